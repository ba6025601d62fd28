/*
 * Gives the catalogue its station columns as select-list expressions and completes folder paths
 * with a final separator.
 */
#include "forms/Estacion.h"

#include <QDir>

void TClaseEstacion::Columnas(TColumnDefinitionArray &definiciones) const {
  // Each alias repeats the column's name, so the result field keeps it despite the cast.
  AgregaColumna(definiciones, QStringLiteral("Cast(Nombre as Char(50)) as Nombre"),
                QStringLiteral("Estación"), TipoColumna::Texto, 50, true);
  AgregaColumna(definiciones, QStringLiteral("Cast(CabinaIP as Char(50)) as CabinaIP"),
                QStringLiteral("Computadora"), TipoColumna::Texto, 50, true);
  AgregaColumna(definiciones, QStringLiteral("Cast(RutaGrabalia as Char(200)) as RutaGrabalia"),
                QStringLiteral("Ruta Grabalia"), TipoColumna::Texto, 50, true);
  AgregaColumna(definiciones, QStringLiteral("Cast(RutaGuardar as Char(200)) as RutaGuardar"),
                QStringLiteral("Ruta Guardar"), TipoColumna::Texto, 50, true);
}

QString TerminaRutaEstacion(const QString &ruta) {
  // Both slashes are accepted on every platform, so applying this twice adds nothing. On Linux
  // "/srv/a" becomes "/srv/a/", while "D:\a\" stays as it is.
  if (ruta.isEmpty() || ruta.endsWith(u'/') || ruta.endsWith(u'\\') ||
      ruta.endsWith(QDir::separator()))
    return ruta;
  return ruta + QDir::separator();
}
