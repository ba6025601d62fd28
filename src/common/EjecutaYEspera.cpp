/*
 * Runs an external program with its standard streams on the null device and keeps the caller's
 * event loop turning until it ends.
 */
#include "common/EjecutaYEspera.h"

#include <QCoreApplication>
#include <QProcess>

bool EjecutaYEspera(const QString &programa, const QString &parametros, const QString & /*verbo*/,
                    bool /*oculto*/, const QString &carpetaTrabajo) {
  QProcess proceso;
  proceso.setProgram(programa);
  // Quoted text stays together: -i "a b" becomes two arguments, -i and a b.
  proceso.setArguments(QProcess::splitCommand(parametros));
  if (!carpetaTrabajo.isEmpty())
    proceso.setWorkingDirectory(carpetaTrabajo);
  proceso.setStandardInputFile(QProcess::nullDevice());
  proceso.setStandardOutputFile(QProcess::nullDevice());
  proceso.setStandardErrorFile(QProcess::nullDevice());
  proceso.start();
  if (!proceso.waitForStarted(-1))
    return false;
  while (proceso.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    proceso.waitForFinished(10);
  }
  // The exit code plays no part in the result.
  return true;
}
