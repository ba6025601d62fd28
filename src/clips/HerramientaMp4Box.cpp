#include "clips/HerramientaMp4Box.h"

#include "clips/MP4BoxParams.h"
#include "clips/RegistroFFmpeg.h"
#include "hilos/Cancelacion.h"
#include "mp4box/OrdenMp4Box.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// The path as it reaches a file: links resolved where it exists, only cleaned where it does not.
QString Canonica(const QString &ruta) {
  const QFileInfo info(ruta);
  const QString canonica = info.canonicalFilePath();
  return canonica.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonica;
}

// As for a clip tool process: an interruption signal or abandoned work stops the run.
bool DebeInterrumpirse() {
  return SenalRecibida() != 0 || TrabajoAbandonado();
}

} // namespace

bool EsMp4BoxPropio(const QString &exe) {
  return !exe.isEmpty() && Canonica(exe) == Canonica(MP4BoxExePathPredeterminado());
}

void PreparaMp4BoxEnProceso() {
  DesviaRegistroFFmpeg();
  static std::once_flag una;
  std::call_once(una, [] { AsignaInterrupcionMp4Box(&DebeInterrumpirse); });
}
