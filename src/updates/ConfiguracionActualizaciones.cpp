/*
 * Each call opens the ini section anew, and no value is kept here between calls. Text goes through
 * LeeClave, fractional numbers through LeeNumero with their default and range. The public
 * functions turn seconds, kB/s and MiB into milliseconds, bytes per second and bytes.
 */
#include "updates/ConfiguracionActualizaciones.h"

#include <QDir>
#include <QSettings>

#include "common/AjusteAcotado.h"
#include "common/CarpetaPrograma.h"
#include "registro/kvnDebugUtils.h"

namespace {

QString LeeClave(const char *clave) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("ACTUALIZACIONES"));
  return ini.value(QString::fromLatin1(clave)).toString().trimmed();
}

// A number of the section from `minimo` to `maximo`, or `omision`.
double LeeNumero(const char *clave, double omision, double minimo, double maximo) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("ACTUALIZACIONES"));
  return LeeAjusteAcotado(ini, QString::fromLatin1(clave), omision, minimo, maximo);
}

} // namespace

QString URLBaseActualizaciones() {
  return LeeClave("URLBase");
}

QString ArchivoCAActualizaciones() {
  const QString ca = LeeClave("CA");
  // Without this return, an empty name would resolve to the program folder itself.
  if (ca.isEmpty())
    return {};
  return QDir(CarpetaPrograma()).absoluteFilePath(ca);
}

qint64 PlazoRespuestaActualizacionesMs() {
  // Multiplied before the cast to keep fractions: 0.1 s gives 100 ms, not 0, which OpcionesHttps
  // reads as no limit.
  return qint64(LeeNumero("PlazoRespuesta", 60, 0.1, 3600) * 1000);
}

double VelocidadMinimaDescargaBytesPorSegundo() {
  return LeeNumero("VelocidadMinima", 16, 0.001, 1e6) * 1000;
}

qint64 VentanaVelocidadDescargaMs() {
  return qint64(LeeNumero("VentanaVelocidad", 30, 0.1, 3600) * 1000);
}

qint64 LimiteDescomprimidoBytes() {
  constexpr qint64 kMiB = 1024 * 1024;
  constexpr qint64 omision = 512, minimo = 1, maximo = 64 * 1024;
  const QString texto = LeeClave("LimiteDescomprimido");
  // A missing or blank value takes the default without a log line.
  if (texto.isEmpty())
    return omision * kMiB;
  bool ok = false;
  const qint64 valor = texto.toLongLong(&ok);
  // The range is checked in MiB before multiplying, so the product cannot overflow.
  if (ok && valor >= minimo && valor <= maximo)
    return valor * kMiB;
  // Out of range or unreadable: the default, and the activity log says so.
  EscribeLog(
      QStringLiteral("ConfiguracionActualizaciones: [ACTUALIZACIONES] LimiteDescomprimido=") +
      texto +
      QStringLiteral(" no es un número entero de %1 a %2 (MiB); se usa %3")
          .arg(minimo)
          .arg(maximo)
          .arg(omision));
  return omision * kMiB;
}
