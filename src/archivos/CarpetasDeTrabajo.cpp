/*
 * Builds the name template for a process's working folder and sweeps away folders whose process
 * has ended. Both sides spell the name from the same prefix and machine name, so the template and
 * the sweep's pattern must change together. The process id captured from a matching name then
 * decides whether the folder goes.
 */
#include "archivos/CarpetasDeTrabajo.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <cstdint>

#include <signal.h>
#include <unistd.h>

namespace {

// This machine's name as it goes into a folder name: letters, digits and "-" only.
QString Maquina() {
  static const QString nombre = [] {
    QString n = QSysInfo::machineHostName().left(32);
    for (QChar &c : n)
      if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
        c = u'-';
    return n.isEmpty() ? QStringLiteral("local") : n;
  }();
  return nombre;
}

bool ProcesoVive(qint64 pid) {
  if (pid <= 0 || pid > qint64(INT32_MAX))
    return true; // not a process id of ours: never taken for a dead one
  if (pid == qint64(::getpid()))
    return true;
  // Signal 0 delivers nothing and only tests for the process. A failure such as EPERM means it
  // exists under another user, so only ESRCH counts as dead.
  return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

QString PlantillaCarpetaDeTrabajo(const QString &carpeta, const QString &prefijo) {
  QString base = carpeta;
  if (!base.endsWith(u'/'))
    base += u'/';
  return base + prefijo + Maquina() + u'-' + QString::number(qint64(::getpid())) +
         QStringLiteral("-XXXXXX");
}

int LimpiaCarpetasDeTrabajo(const QString &carpeta, const QString &prefijo) {
  static QMutex candado;
  static QSet<QString> hechas;
  const QString clave = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath()) + u'\n' + prefijo;
  {
    const QMutexLocker bloqueo(&candado);
    if (hechas.contains(clave))
      return 0;
    // Marked before the sweep, which runs without the lock, so a second caller gets 0 at once even
    // while the first is still deleting.
    hechas.insert(clave);
  }
  const QRegularExpression forma(QStringLiteral("^") + QRegularExpression::escape(prefijo) +
                                 QRegularExpression::escape(Maquina()) +
                                 QStringLiteral("-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
  int quitadas = 0;
  const QDir dir(carpeta);
  for (const QFileInfo &info :
       dir.entryInfoList({prefijo + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (info.isSymLink())
      continue; // not a folder a run makes
    const QRegularExpressionMatch m = forma.match(info.fileName());
    if (!m.hasMatch() || ProcesoVive(m.captured(1).toLongLong()))
      continue;
    if (QDir(info.absoluteFilePath()).removeRecursively())
      ++quitadas;
  }
  return quitadas;
}
