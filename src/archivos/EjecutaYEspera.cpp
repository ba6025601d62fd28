/*
 * Runs an external program and waits for it in one polling loop, which also notices interruptions,
 * keeps the main thread's events moving and drains the error output. The second function only
 * splits its parameters and reports whether the program started.
 */
#include "archivos/EjecutaYEspera.h"

#include <QCoreApplication>
#include <QProcess>

#include "hilos/Cancelacion.h"
#include "hilos/Hilos.h"

ResultadoProceso EjecutaProcesoYEspera(const QString &programa, const QStringList &argumentos,
                                       const QString &carpetaTrabajo) {
  constexpr qsizetype kErrorGuardado = 8192;
  ResultadoProceso r;
  QProcess proceso;
  proceso.setProgram(programa);
  proceso.setArguments(argumentos);
  if (!carpetaTrabajo.isEmpty())
    proceso.setWorkingDirectory(carpetaTrabajo);
  proceso.setStandardInputFile(QProcess::nullDevice());
  proceso.setStandardOutputFile(QProcess::nullDevice());
  proceso.start();
  if (!proceso.waitForStarted(-1))
    return r;
  r.iniciado = true;
  QByteArray error;
  const bool principal = EsHiloPrincipal();
  while (proceso.state() != QProcess::NotRunning) {
    if (principal)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    // `detenido` makes the request to end happen once; the loop then goes on until the process is
    // really gone.
    if (!r.detenido && (SenalRecibida() != 0 || TrabajoAbandonado())) {
      r.detenido = true;
      proceso.terminate();
      if (!proceso.waitForFinished(3000))
        proceso.kill();
    }
    proceso.waitForFinished(principal ? 10 : 50);
    error += proceso.readAllStandardError();
    // Cut only past 16384 bytes, back to the last 8192, so a talkative program neither fills
    // memory nor forces a copy on every turn.
    if (error.size() > 2 * kErrorGuardado)
      error = error.right(kErrorGuardado);
  }
  error += proceso.readAllStandardError();
  r.salidaError = QString::fromUtf8(error.right(kErrorGuardado)).trimmed();
  r.codigoSalida = proceso.exitCode();
  // The exit code means nothing after a crash or a kill, so a normal exit is required too.
  r.correcto = proceso.exitStatus() == QProcess::NormalExit && r.codigoSalida == 0;
  return r;
}

bool EjecutaYEspera(const QString &programa, const QString &parametros, const QString & /*verbo*/,
                    bool /*oculto*/, const QString &carpetaTrabajo) {
  return EjecutaProcesoYEspera(programa, QProcess::splitCommand(parametros), carpetaTrabajo)
      .iniciado;
}
