#include "clips/HerramientaMp4Box.h"

#include "clips/MP4BoxParams.h"
#include "common/Cancelacion.h"
#include "common/RegistroFFmpeg.h"
#include "common/Versiones.h"
#include "mp4box/OrdenMp4Box.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <mutex>

#include <string>
#include <vector>

namespace {

bool Comprueba(const QString &exe) {
  const QFileInfo info(exe);
  if (!info.isFile())
    return false;
  const QString canonica = info.canonicalFilePath();
  if (canonica == QFileInfo(MP4BoxExePathPredeterminado()).canonicalFilePath())
    return true;
  return info.fileName() == QLatin1String("mp4box") && VersionDeArchivo(exe) == VersionPrograma();
}

} // namespace

bool EsMp4BoxPropio(const QString &exe) {
  // Reading the version marker means reading the file: once per path and modification time.
  static QMutex candado;
  static QHash<QString, std::pair<QDateTime, bool>> vistos;
  const QFileInfo info(exe);
  const QDateTime cambio = info.lastModified();
  QMutexLocker l(&candado);
  const auto it = vistos.constFind(exe);
  if (it != vistos.constEnd() && it->first == cambio)
    return it->second;
  const bool propio = Comprueba(exe);
  vistos.insert(exe, {cambio, propio});
  return propio;
}

namespace {

// As for a clip tool process: an interruption signal or abandoned work stops the run.
bool DebeInterrumpirse() {
  return SenalRecibida() != 0 || TrabajoAbandonado();
}

// The "-out" argument: what a stopped run must not leave behind.
QString ArchivoDeSalida(const QStringList &argumentos) {
  const qsizetype i = argumentos.indexOf(QStringLiteral("-out"));
  return i >= 0 && i + 1 < argumentos.size() ? argumentos.at(i + 1) : QString();
}

} // namespace

void PreparaMp4BoxEnProceso() {
  DesviaRegistroFFmpeg();
  static std::once_flag una;
  std::call_once(una, [] { AsignaInterrupcionMp4Box(&DebeInterrumpirse); });
}

ResultadoProceso EjecutaHerramientaMp4Box(const QString &exe, const QStringList &argumentos) {
  if (!EsMp4BoxPropio(exe))
    return EjecutaProcesoYEspera(exe, argumentos);
  ResultadoProceso r;
  if (DebeInterrumpirse()) {
    r.iniciado = true;
    r.detenido = true;
    return r;
  }
  PreparaMp4BoxEnProceso();
  std::vector<std::string> args;
  args.reserve(size_t(argumentos.size()));
  for (const QString &a : argumentos)
    args.push_back(QFile::encodeName(a).toStdString());
  const ResultadoOrdenMp4Box orden = EjecutaOrdenMp4Box(args);
  // As while waiting for a process: what this thread was sent meanwhile (a Cancelar pressed,
  // a repaint) is handled before the caller goes on.
  QCoreApplication::processEvents();
  r.iniciado = true;
  if (DebeInterrumpirse()) {
    // The cut cannot be stopped half-way in this process: what it wrote is removed instead.
    const QString salida = ArchivoDeSalida(argumentos);
    if (!salida.isEmpty())
      QFile::remove(salida);
    r.detenido = true;
    return r;
  }
  r.codigoSalida = orden.codigo;
  r.correcto = orden.codigo == 0;
  if (!orden.error.empty())
    r.salidaError = QStringLiteral("mp4box: ") + QString::fromUtf8(orden.error).trimmed();
  return r;
}
