/*
 * Reads the update settings, opening the ini file anew for each value, and turns seconds and kB/s
 * into the milliseconds and bytes per second the transfer works with.
 */
#include "updates/ConfiguracionActualizaciones.h"

#include <QDir>
#include <QSettings>

#include "common/CarpetaPrograma.h"

namespace {

// A missing key gives an empty text, which callers take as not set.
QString LeeClave(const char *clave) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("ACTUALIZACIONES"));
  return ini.value(QString::fromLatin1(clave)).toString().trimmed();
}

// A positive number of the section, or `omision`.
double LeeNumero(const char *clave, double omision) {
  // The conversion expects a decimal point: "2.5" is read, "2,5" falls back to `omision`.
  bool ok = false;
  const double valor = LeeClave(clave).toDouble(&ok);
  return ok && valor > 0 ? valor : omision;
}

} // namespace

QString URLBaseActualizaciones() {
  return LeeClave("URLBase");
}

QString ArchivoCAActualizaciones() {
  const QString ca = LeeClave("CA");
  if (ca.isEmpty())
    return {};
  return QDir(CarpetaPrograma()).absoluteFilePath(ca);
}

qint64 PlazoRespuestaActualizacionesMs() {
  return qint64(LeeNumero("PlazoRespuesta", 60) * 1000);
}

double VelocidadMinimaDescargaBytesPorSegundo() {
  return LeeNumero("VelocidadMinima", 16) * 1000;
}

qint64 VentanaVelocidadDescargaMs() {
  return qint64(LeeNumero("VentanaVelocidad", 30) * 1000);
}
