/*
 * Routes each message, question and prompt to the installed responder, or to a terminal one that
 * writes to standard error and reads standard input. Dialogos() chooses by thread: the main thread
 * gets the responder itself, another thread a forwarder whose methods repeat the call on the main
 * thread through Pasa and wait for it. Answers come back in locals captured by reference, and
 * their starting values (false or no value) stand as the refusal when the call is skipped.
 */
#include "hilos/Dialogos.h"

#include <QTextStream>

#include <functional>

#include "hilos/Cancelacion.h"
#include "hilos/Hilos.h"
#include "registro/kvnDebugUtils.h"

#include <cstdio>
#include <unistd.h>

namespace {

// No lock guards this pointer: the forwarder reads it inside the function it hands to the main
// thread, so installing belongs on that thread too. The object must outlive its installation.
DialogosUsuario *gInstalados = nullptr;

bool EntradaEsTerminal() {
  return isatty(fileno(stdin)) != 0;
}

QString LeeLinea() {
  QTextStream entrada(stdin);
  return entrada.readLine();
}

// With the initial value "/tmp" the prompt ends in " [/tmp]: ". A bare Enter returns "/tmp", typed
// text replaces it, and end of input counts as a cancel.
std::optional<QString> PreguntaTexto(const QString &titulo, const QString &inicial) {
  if (!EntradaEsTerminal())
    return std::nullopt;
  QTextStream err(stderr);
  err << titulo
      << (inicial.isEmpty() ? QString() : QStringLiteral(" [") + inicial + QLatin1Char(']'))
      << QStringLiteral(": ") << Qt::flush;
  const QString linea = LeeLinea();
  // End of input gives a null string, which also passes isEmpty(), so this test must come first or
  // a closed input would accept the initial value.
  if (linea.isNull())
    return std::nullopt;
  return linea.isEmpty() ? inicial : linea;
}

DialogosUsuario &DialogosDelPrincipal() {
  static DialogosTerminal terminal;
  return gInstalados ? *gInstalados : terminal;
}

// Every call runs on the main thread, unless the calling work was abandoned by then.
class DialogosDesdeOtroHilo : public DialogosUsuario {
public:
  void Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) override {
    // A message has no answer that could tell the caller it was skipped, so its text is logged
    // instead. The title is not.
    if (!Pasa([&] { DialogosDelPrincipal().Mensaje(icono, titulo, texto); }))
      EscribeLog(texto);
  }
  bool Pregunta(const QString &titulo, const QString &texto) override {
    bool si = false;
    Pasa([&] { si = DialogosDelPrincipal().Pregunta(titulo, texto); });
    return si;
  }
  std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) override {
    std::optional<QString> r;
    Pasa([&] { r = DialogosDelPrincipal().PideCarpeta(titulo, inicial); });
    return r;
  }
  std::optional<QString> PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                            const QString &filtro) override {
    std::optional<QString> r;
    Pasa([&] { r = DialogosDelPrincipal().PideArchivoGuardar(titulo, inicial, filtro); });
    return r;
  }
  std::optional<QString> PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                          const QString &filtro) override {
    std::optional<QString> r;
    Pasa([&] { r = DialogosDelPrincipal().PideArchivoAbrir(titulo, inicial, filtro); });
    return r;
  }
  std::optional<QString> PideContrasena(const QString &titulo, const QString &texto) override {
    std::optional<QString> r;
    Pasa([&] { r = DialogosDelPrincipal().PideContrasena(titulo, texto); });
    return r;
  }
  bool Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) override {
    bool si = false;
    Pasa([&] { si = DialogosDelPrincipal().Confirma(icono, titulo, texto); });
    return si;
  }
  bool MuestraTexto(const QString &titulo, const QString &indicacion, const QString &texto,
                    bool mostrarCancelar) override {
    bool r = false;
    Pasa([&] {
      r = DialogosDelPrincipal().MuestraTexto(titulo, indicacion, texto, mostrarCancelar);
    });
    return r;
  }

  bool AbreCarpeta(const QString &carpeta) override {
    bool r = false;
    Pasa([&] { r = DialogosDelPrincipal().AbreCarpeta(carpeta); });
    return r;
  }

private:
  // Whether `f` ran.
  static bool Pasa(const std::function<void()> &f) {
    // Taken before the hop because the cancellation is thread-local: inside the lambda the lookup
    // would give the main thread's. The shared pointer also keeps it alive during the wait.
    const std::shared_ptr<Cancelacion> c = CancelacionDelHilo();
    bool corrio = false;
    EjecutaEnHiloPrincipal([&] {
      // Tested on the main thread just before showing, so work abandoned while its call was queued
      // shows nothing. Work without a cancellation always goes ahead.
      if (c && c->Abandonada())
        return;
      f();
      corrio = true;
    });
    return corrio;
  }
};

} // namespace

DialogosUsuario &Dialogos() {
  if (!EsHiloPrincipal()) {
    // One forwarder serves every worker thread, which works because it has no fields and each call
    // keeps its answer on its own stack.
    static DialogosDesdeOtroHilo desdeOtroHilo;
    return desdeOtroHilo;
  }
  return DialogosDelPrincipal();
}

void InstalaDialogos(DialogosUsuario *dialogos) {
  gInstalados = dialogos;
}

void MuestraError(const QString &texto, const QString &titulo) {
  Dialogos().Mensaje(IconoDialogo::Error, titulo, texto);
}

void MuestraInformacion(const QString &texto, const QString &titulo) {
  Dialogos().Mensaje(IconoDialogo::Informacion, titulo, texto);
}

// Fallback for responders without a text viewer: the prompt line, a blank line and the text go out
// as one message. There is no Cancel to offer, so the answer is always true.
bool DialogosUsuario::MuestraTexto(const QString &titulo, const QString &indicacion,
                                   const QString &texto, bool) {
  Mensaje(IconoDialogo::Informacion, titulo, indicacion + QStringLiteral("\n\n") + texto);
  return true;
}

void DialogosTerminal::Mensaje(IconoDialogo, const QString &titulo, const QString &texto) {
  QTextStream err(stderr);
  if (!titulo.isEmpty())
    err << titulo << QStringLiteral(":\n");
  err << texto << Qt::endl;
}

bool DialogosTerminal::Pregunta(const QString &titulo, const QString &texto) {
  Mensaje(IconoDialogo::Pregunta, titulo, texto);
  if (!EntradaEsTerminal())
    return false;
  QTextStream(stderr) << QStringLiteral("[s/N] ") << Qt::flush;
  // Trimming and lowering let " S " or "SI" count as yes. Enter alone, end of input or any other
  // word gives false.
  const QString r = LeeLinea().trimmed().toLower();
  return r == QStringLiteral("s") || r == QStringLiteral("si") || r == QStringLiteral("sí");
}

std::optional<QString> DialogosTerminal::PideCarpeta(const QString &titulo,
                                                     const QString &inicial) {
  return PreguntaTexto(titulo, inicial);
}

std::optional<QString> DialogosTerminal::PideArchivoGuardar(const QString &titulo,
                                                            const QString &inicial,
                                                            const QString &) {
  return PreguntaTexto(titulo, inicial);
}

std::optional<QString> DialogosTerminal::PideArchivoAbrir(const QString &titulo,
                                                          const QString &inicial, const QString &) {
  return PreguntaTexto(titulo, inicial);
}

std::optional<QString> DialogosTerminal::PideContrasena(const QString &titulo,
                                                        const QString &texto) {
  if (!EntradaEsTerminal())
    return std::nullopt;
  QTextStream(stderr) << titulo << QStringLiteral(": ") << texto << QStringLiteral(" ")
                      << Qt::flush;
  // No echo control here: the terminal responder is for scripts; the desktop program masks input.
  const QString linea = LeeLinea();
  if (linea.isNull())
    return std::nullopt;
  // An empty line is returned as an empty password, not as a cancel; only end of input cancels.
  return linea;
}
