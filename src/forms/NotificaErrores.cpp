/*
 * Passes error texts to whoever can show them and keeps a trace of each notice.
 * NotificaErroresLista joins its lines and hands them to NotificaErrores, which filters blank
 * text, asks the optional question, records the outcome and calls MuestraTexto. That last step
 * uses the viewer held in one static slot, or the user dialogs while the slot is empty.
 */
#include "forms/NotificaErrores.h"

#include "hilos/Dialogos.h"
#include "sql/KvnDBUtils.h"

#include <QSqlDatabase>

namespace {

VisorTexto &Visor() {
  static VisorTexto visor;
  return visor;
}

void Registra(const QString &texto) {
  try {
    RegistraActividad(QSqlDatabase(), texto);
  } catch (...) {
    // The notice matters more than its trace.
  }
}

} // namespace

void InstalaVisorTexto(VisorTexto visor) {
  Visor() = std::move(visor);
}

int MuestraTexto(const QString &caption, const QString &prompt, const QString &texto,
                 bool muestraCancelar) {
  if (Visor())
    return Visor()(caption, prompt, texto, muestraCancelar);
  return Dialogos().MuestraTexto(caption, prompt, texto, muestraCancelar) ? 1 : 0;
}

int NotificaErrores(const QString &errores, const QString &pregunta, const QString &caption,
                    const QString &prompt, bool muestraCancelar) {
  // The trimmed text is what gets tested, recorded and shown, so a text of only spaces or line
  // breaks ends here without a question or a record.
  const QString texto = errores.trimmed();
  if (texto.isEmpty())
    return 0;
  if (!pregunta.isEmpty() && !Dialogos().Pregunta(QString(), pregunta)) {
    Registra(QStringLiteral("El usuario eligió no ver los siguientes errores: \r\n") + texto);
    return 2;
  }
  Registra(QStringLiteral("Se notificó al usuario de errores: \r\n") + texto);
  return MuestraTexto(caption, prompt, texto, muestraCancelar);
}

int NotificaErroresLista(const QStringList &errores, const QString &pregunta,
                         const QString &caption, const QString &prompt, bool muestraCancelar) {
  if (errores.isEmpty())
    return 0;
  return NotificaErrores(errores.join(QStringLiteral("\r\n")), pregunta, caption, prompt,
                         muestraCancelar);
}
