/*
 * Resolves the clip tool's path and its two command templates once per process, and fills a
 * template as text or as an argument list. The three getters share one routine which, under a
 * mutex, looks at the kept value, then the command-line switch, then the ini file with its
 * default, and keeps the result in a global. The argument builders split a template first and then
 * fill each piece, and both kinds of filling end in the same scanning function.
 */
#include "clips/MP4BoxParams.h"

#include "common/CarpetaPrograma.h"
#include "common/Parametros.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSettings>

using namespace Qt::StringLiterals;

const char *const MP4BoxSplitParamsPredeterminado =
    "-splitx %TIEMPOS% \"%ARCHIVO_ORIGEN%\" -out \"%ARCHIVO_DESTINO%\" -tmp \"%RUTA_TEMP%\"";
const char *const MP4BoxCatParamsPredeterminado =
    "-cat \"%ARCHIVO_FIN%\" \"%ARCHIVO_INICIO%\" -out \"%ARCHIVO_DESTINO%\"";

namespace {

QMutex candado;
// Guarded by candado. Empty means not resolved yet, so an empty result is looked up again on the
// next call.
QString exePath, splitParams, catParams;

// When a value the ini file lacks is written back: in any case, or just when it names an existing
// file, so that a default path leading nowhere is not recorded.
enum class Escritura { SiFaltaLaClave, SiFaltaLaClaveYExisteElArchivo };

QString LeeAjuste(QString &guardado, const char *interruptor, const char *clave,
                  const QString &predeterminado, Escritura escritura) {
  // Held through the ini read and write as well, so two threads asking at once cannot both resolve
  // the same setting.
  QMutexLocker l(&candado);
  if (!guardado.isEmpty())
    return guardado;
  QString valor;
  if (LeeParametro(QString::fromLatin1(interruptor), valor)) {
    // A switch's value stays in memory and is not written to the ini file.
    guardado = valor;
    return guardado;
  }
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  const QString llave = QStringLiteral("MP4BOX/") + QLatin1String(clave);
  // Asked apart from the value, which cannot tell a stored text from the default. A key present
  // but empty yields the empty text, not the default.
  const bool estaba = ini.contains(llave);
  guardado = ini.value(llave, predeterminado).toString();
  if (!estaba && (escritura == Escritura::SiFaltaLaClave || QFileInfo(guardado).isFile())) {
    ini.setValue(llave, guardado);
    ini.sync();
  }
  return guardado;
}

} // namespace

QString MP4BoxExePathPredeterminado() {
  return CarpetaEjecutable() + QStringLiteral("mp4box");
}

QString MP4BoxExePath() {
  return LeeAjuste(exePath, "MP4BOXEXEPATH", "EXEPATH", MP4BoxExePathPredeterminado(),
                   Escritura::SiFaltaLaClaveYExisteElArchivo);
}

QString MP4BoxSplitParams() {
  return LeeAjuste(splitParams, "MP4BOXSPLITPARAMS", "SPLITPARAMS",
                   QString::fromUtf8(MP4BoxSplitParamsPredeterminado), Escritura::SiFaltaLaClave);
}

QString MP4BoxCatParams() {
  return LeeAjuste(catParams, "MP4BOXCATPARAMS", "CATPARAMS",
                   QString::fromUtf8(MP4BoxCatParamsPredeterminado), Escritura::SiFaltaLaClave);
}

void OlvidaParametrosMP4Box() {
  QMutexLocker l(&candado);
  exePath.clear();
  splitParams.clear();
  catParams.clear();
}

QStringList ArgumentosPlantillaCat(const QString &plantilla, const QString &archivoFin,
                                   const QString &archivoInicio, const QString &archivoDestino) {
  QStringList argumentos = QProcess::splitCommand(plantilla);
  for (QString &a : argumentos)
    a = LlenaPlantillaCat(a, archivoFin, archivoInicio, archivoDestino);
  return argumentos;
}

QStringList ArgumentosPlantillaSplit(const QString &plantilla, const QString &tiempos,
                                     const QString &archivoOrigen, const QString &archivoDestino,
                                     const QString &rutaTemp) {
  QStringList argumentos = QProcess::splitCommand(plantilla);
  for (QString &a : argumentos)
    a = LlenaPlantillaSplit(a, tiempos, archivoOrigen, archivoDestino, rutaTemp);
  return argumentos;
}

namespace {

// Fills the placeholders in one pass over the template: a value is never searched again, so a
// path or a station name holding "%RUTA_TEMP%" stays as it is.
QString
LlenaPlantilla(const QString &plantilla,
               std::initializer_list<std::pair<QLatin1StringView, const QString &>> valores) {
  QString r;
  r.reserve(plantilla.size() + 256);
  // No increment in the header: a match advances past the whole placeholder, anything else by one
  // character. In the default split template %TIEMPOS% starts at i = 8 and has 9 characters, so
  // the scan goes on at 17.
  for (qsizetype i = 0; i < plantilla.size();) {
    bool lleno = false;
    for (const auto &[marcador, valor] : valores)
      if (QStringView(plantilla).mid(i).startsWith(marcador)) {
        r += valor;
        i += marcador.size();
        lleno = true;
        break;
      }
    if (!lleno)
      r += plantilla.at(i++);
  }
  return r;
}

} // namespace

QString LlenaPlantillaCat(QString plantilla, const QString &archivoFin,
                          const QString &archivoInicio, const QString &archivoDestino) {
  return LlenaPlantilla(plantilla, {{"%ARCHIVO_FIN%"_L1, archivoFin},
                                    {"%ARCHIVO_INICIO%"_L1, archivoInicio},
                                    {"%ARCHIVO_DESTINO%"_L1, archivoDestino}});
}

QString LlenaPlantillaSplit(QString plantilla, const QString &tiempos, const QString &archivoOrigen,
                            const QString &archivoDestino, const QString &rutaTemp) {
  return LlenaPlantilla(plantilla, {{"%TIEMPOS%"_L1, tiempos},
                                    {"%ARCHIVO_ORIGEN%"_L1, archivoOrigen},
                                    {"%ARCHIVO_DESTINO%"_L1, archivoDestino},
                                    {"%RUTA_TEMP%"_L1, rutaTemp}});
}
