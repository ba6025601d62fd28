#include "updates/ConfiguracionActualizaciones.h"

#include <QDir>
#include <QSettings>

#include "common/CarpetaPrograma.h"

namespace {

QString LeeClave(const char *clave) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("ACTUALIZACIONES"));
  return ini.value(QString::fromLatin1(clave)).toString().trimmed();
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
