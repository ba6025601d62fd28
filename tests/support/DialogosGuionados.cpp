/*
 * Stands in for the user's dialogs: each dialog method appends a Llamada to one list in call
 * order, then returns a fixed answer or the next one from a queue. Yes/no answers and texts wait
 * in separate queues, each shared by several methods. A test therefore queues answers before
 * running the code, in the order the prompts will come, and inspects the list afterwards.
 */
#include "DialogosGuionados.h"

DialogosGuionados::DialogosGuionados() {
  InstalaDialogos(this);
}

DialogosGuionados::~DialogosGuionados() {
  // Uninstalls only while this object is still the current one, so a replacement installed later
  // stays in place.
  if (&Dialogos() == this)
    InstalaDialogos(nullptr);
}

QList<DialogosGuionados::Llamada> DialogosGuionados::llamadasDe(Tipo tipo) const {
  QList<Llamada> r;
  for (const Llamada &l : llamadas_)
    if (l.tipo == tipo)
      r.append(l);
  return r;
}

QStringList DialogosGuionados::mensajes(IconoDialogo icono) const {
  QStringList r;
  for (const Llamada &l : llamadas_)
    if (l.tipo == Tipo::Mensaje && l.icono == icono)
      r.append(l.texto);
  return r;
}

// Drops unused answers along with the record, so nothing queued for one step reaches the next.
void DialogosGuionados::Limpia() {
  llamadas_.clear();
  preguntas_.clear();
  textos_.clear();
}

// The caller sees the same result from an empty queue and from a queued cancellation; only the
// latter uses up an entry.
std::optional<QString> DialogosGuionados::SiguienteTexto() {
  if (textos_.isEmpty())
    return std::nullopt;
  return textos_.dequeue();
}

void DialogosGuionados::Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) {
  llamadas_.append({Tipo::Mensaje, icono, titulo, texto, {}});
}

bool DialogosGuionados::Pregunta(const QString &titulo, const QString &texto) {
  llamadas_.append({Tipo::Pregunta, IconoDialogo::Pregunta, titulo, texto, {}});
  // Confirma takes from this same queue, so a "yes" meant for one is used by whichever asks first.
  return preguntas_.isEmpty() ? false : preguntas_.dequeue();
}

std::optional<QString> DialogosGuionados::PideCarpeta(const QString &titulo,
                                                      const QString &inicial) {
  // The initial folder is recorded as texto, because this prompt has no message of its own.
  llamadas_.append({Tipo::PideCarpeta, IconoDialogo::Pregunta, titulo, inicial, {}});
  return SiguienteTexto();
}

std::optional<QString> DialogosGuionados::PideArchivoGuardar(const QString &titulo,
                                                             const QString &inicial,
                                                             const QString &filtro) {
  llamadas_.append({Tipo::PideArchivoGuardar, IconoDialogo::Pregunta, titulo, inicial, filtro});
  return SiguienteTexto();
}

std::optional<QString> DialogosGuionados::PideArchivoAbrir(const QString &titulo,
                                                           const QString &inicial,
                                                           const QString &filtro) {
  llamadas_.append({Tipo::PideArchivoAbrir, IconoDialogo::Pregunta, titulo, inicial, filtro});
  return SiguienteTexto();
}

std::optional<QString> DialogosGuionados::PideContrasena(const QString &titulo,
                                                         const QString &texto) {
  llamadas_.append({Tipo::PideContrasena, IconoDialogo::Pregunta, titulo, texto, {}});
  return SiguienteTexto();
}

bool DialogosGuionados::MuestraTexto(const QString &titulo, const QString &indicacion,
                                     const QString &texto, bool) {
  // Here texto holds the prompt and the long text goes to contenido; the empty braces between them
  // are filtro.
  llamadas_.append({Tipo::MuestraTexto, IconoDialogo::Informacion, titulo, indicacion, {}, texto});
  return true;
}

bool DialogosGuionados::Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) {
  llamadas_.append({Tipo::Confirma, icono, titulo, texto, {}});
  return preguntas_.isEmpty() ? false : preguntas_.dequeue();
}

bool DialogosGuionados::AbreCarpeta(const QString &carpeta) {
  llamadas_.append({Tipo::AbreCarpeta, IconoDialogo::Informacion, {}, carpeta, {}});
  return true;
}
