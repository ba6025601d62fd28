/*
 * Starts a process with its input and standard output on the null device, then alternates event
 * handling with short waits until it ends, gathering its error output along the way.
 */
#include "clips/EjecutaHerramienta.h"

#include <QCoreApplication>
#include <QProcess>

ResultadoHerramienta EjecutaHerramienta(const QString &programa, const QStringList &argumentos) {
  ResultadoHerramienta r;
  QProcess proceso;
  proceso.setProgram(programa);
  proceso.setArguments(argumentos);
  proceso.setStandardInputFile(QProcess::nullDevice());
  proceso.setStandardOutputFile(QProcess::nullDevice());
  proceso.start();
  if (!proceso.waitForStarted(-1))
    return r;
  r.iniciado = true;
  QByteArray error;
  while (proceso.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    proceso.waitForFinished(10);
    error += proceso.readAllStandardError();
    // Past 16384 bytes only the last 8192 are kept, so a tool that writes without pause cannot
    // make the buffer grow without limit.
    if (error.size() > 16384)
      error = error.right(8192);
  }
  error += proceso.readAllStandardError();
  r.salidaError = QString::fromUtf8(error.right(8192)).trimmed();
  r.codigoSalida = proceso.exitCode();
  r.correcto = proceso.exitStatus() == QProcess::NormalExit && r.codigoSalida == 0;
  return r;
}
