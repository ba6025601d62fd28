#include "common/RutasSeguras.h"

#include <QStringList>

namespace {

bool ComponenteSeguro(const QString &parte) {
  if (parte.isEmpty() || parte == QStringLiteral(".") || parte == QStringLiteral(".."))
    return false;
  for (const QChar c : parte) {
    // A backslash is a separator on Windows and a ":" names a drive or a stream there; an
    // update for any platform has no use for either.
    if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
        c.unicode() == 0x7F)
      return false;
  }
  return true;
}

} // namespace

bool EsRutaRelativaSegura(const QString &ruta) {
  if (ruta.isEmpty() || ruta.startsWith(QLatin1Char('/')))
    return false;
  const QStringList partes = ruta.split(QLatin1Char('/'));
  for (const QString &parte : partes)
    if (!ComponenteSeguro(parte))
      return false;
  return true;
}

bool EsNombreArchivoSeguro(const QString &nombre) {
  return !nombre.contains(QLatin1Char('/')) && ComponenteSeguro(nombre);
}
