#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

#ifndef FEDATOS_CLI_LIGERA
#include <QGuiApplication>
#endif

#include "app/cli/Ordenes.h"
#include "common/Versiones.h"
#include "hilos/Cancelacion.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "texto/TraduccionMexicana.h"

QList<Orden> &OrdenesRegistradas() {
  static QList<Orden> ordenes;
  return ordenes;
}

namespace {
bool senalSinEfecto = false;
} // namespace

void SenalLlegoSinEfecto() {
  senalSinEfecto = true;
}

bool SenalLlegoSinEfectoAnotada() {
  return senalSinEfecto;
}

namespace {

QString AyudaPrograma() {
  QString texto = QStringLiteral(
      "Uso: fedatos-cli ORDEN [opciones]\n\n"
      "Fedatos de transmisión desde la línea de órdenes: el registro de la cabina de una\n"
      "estación y los fedatos cortados de sus grabaciones.\n\nÓrdenes:\n");
  qsizetype ancho = 0;
  for (const Orden &o : OrdenesRegistradas())
    ancho = qMax(ancho, o.nombre.size());
  for (const Orden &o : OrdenesRegistradas())
    texto += QStringLiteral("  ") + o.nombre.leftJustified(ancho + 2) + o.descripcion + u'\n';
  texto += QStringLiteral(
      "\n«fedatos-cli ORDEN --help» muestra las opciones de cada orden.\n\n"
      "Códigos de salida: 0 terminó bien; 1 falló (el motivo en la salida de errores);\n"
      "2 error de uso (orden u opción desconocida, valor inválido); 3 generar hizo todos\n"
      "los fedatos, pero algún comercial no se verificó por audio; 128 + la señal cuando\n"
      "se interrumpió (Ctrl+C: 130).\n");
  return texto;
}

#ifdef FEDATOS_CLI_LIGERA
// This program holds only the commands that read (buscar, reporte), without FFmpeg, Qt Gui or
// libarchive, so that they start fast. Anything else (a command that cuts or draws, the help, which
// lists every command, an unknown command) is handed to fedatos-cli-completo beside it with the
// same arguments: exec keeps the process, its streams and its signals, so the output and exit code
// are that program's. Returns only when it could not be started.
int PasaAlProgramaCompleto(char **argv) {
  char ruta[4096];
  const ssize_t n = ::readlink("/proc/self/exe", ruta, sizeof ruta - 1);
  QByteArray programa = n > 0 ? QByteArray(ruta, n) : QByteArray(argv[0]);
  programa.truncate(programa.lastIndexOf('/') + 1);
  programa += "fedatos-cli-completo";
  ::execv(programa.constData(), argv);
  const int error = errno;
  QTextStream(stderr) << "fedatos-cli: no se pudo ejecutar " << QString::fromLocal8Bit(programa)
                      << ": " << TextoErrorSistema(error) << '\n';
  return 1;
}
#else
// While the offscreen platform starts, Qt looks for a display server's socket in the session's
// runtime folder and warns when there is none (cron, ssh): noise, for a command without windows.
QtMessageHandler manejadorPrevio = nullptr;
void SinAvisoCarpetaEjecucion(QtMsgType tipo, const QMessageLogContext &contexto,
                              const QString &mensaje) {
  if (!mensaje.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")))
    manejadorPrevio(tipo, contexto, mensaje);
}
#endif

const Orden *BuscaOrden(const QString &nombre) {
  for (const Orden &o : OrdenesRegistradas())
    if (o.nombre == nombre)
      return &o;
  return nullptr;
}

int MuestraUso(const QString &motivo) {
  QTextStream err(stderr);
  err << "fedatos-cli: " << motivo << '\n' << AyudaPrograma();
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  // A command that draws (the affidavits' PDF) needs Qt Gui's fonts, hence a QGuiApplication;
  // the command line never opens a window, so it runs on the offscreen platform, display or
  // not. The others keep the plain core application.
  std::unique_ptr<QCoreApplication> app;
  const Orden *pedida = argc > 1 ? BuscaOrden(QString::fromLocal8Bit(argv[1])) : nullptr;
#ifdef FEDATOS_CLI_LIGERA
  if (!pedida && !(argc > 1 && std::strcmp(argv[1], "--version") == 0))
    return PasaAlProgramaCompleto(argv);
  app = std::make_unique<QCoreApplication>(argc, argv);
#else
  if (pedida && pedida->grafica) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    manejadorPrevio = qInstallMessageHandler(SinAvisoCarpetaEjecucion);
    app = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(manejadorPrevio);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
#endif
  QCoreApplication::setApplicationName(QStringLiteral("fedatos-cli"));
  QCoreApplication::setApplicationVersion(VersionPrograma());
  // Qt's own messages (network, JSON, the database driver) in Mexico's Spanish, as the window's.
  InstalaTraduccionMexicana();
  // Ctrl+C, SIGTERM or SIGHUP stop the work at its next check: the clip tool is ended and
  // what was half made is removed before the exit.
  InstalaManejoInterrupciones();
  // The command's cancellation, which the first signal cancels: work that asks its thread's
  // cancellation (and hands it to its workers) stops on it as on the signal itself.
  const CancelacionEnHilo cancelacion(std::make_shared<Cancelacion>());
  QStringList argumentos = QCoreApplication::arguments().mid(1);
  if (argumentos.isEmpty())
    return MuestraUso(QStringLiteral("falta la orden"));
  const QString nombre = argumentos.takeFirst();
  if (nombre == QStringLiteral("--help") || nombre == QStringLiteral("-h") ||
      nombre == QStringLiteral("help")) {
    QTextStream(stdout) << AyudaPrograma();
    return 0;
  }
  if (nombre == QStringLiteral("--version")) {
    QTextStream(stdout) << "fedatos-cli " << VersionPrograma() << '\n';
    return 0;
  }
  if (const Orden *orden = BuscaOrden(nombre)) {
    const int codigo = orden->manejador(argumentos);
    TerminaRegistro();
    return SenalRecibida() != 0 && !SenalLlegoSinEfectoAnotada() ? 128 + SenalRecibida() : codigo;
  }
  return MuestraUso(QStringLiteral("orden desconocida: ") + nombre);
}
