/*
 * Fills catalogue column lists, turning positional arguments into TColumnDefinition entries.
 */
#include "forms/DefinicionColumnas.h"

void AgregaColumna(TColumnDefinitionArray &columnas, const QString &expresion,
                   const QString &encabezado, TipoColumna tipo, qint32 ancho, bool visible,
                   bool esColor, qint32 indiceGrupo, qint32 indiceOrden, OrdenColumna orden,
                   bool esCasilla) {
  // The braces follow the struct's field order, not the parameters': indiceOrden and orden come
  // before indiceGrupo. Both indices are qint32, so swapping them would still compile.
  columnas.append({expresion, encabezado, tipo, ancho, visible, esColor, indiceOrden, orden,
                   indiceGrupo, esCasilla});
}

void InsertaColumna(TColumnDefinitionArray &columnas, const QString &expresion,
                    const QString &encabezado, TipoColumna tipo, qint32 ancho, bool visible,
                    int posicion, bool esColor, qint32 indiceGrupo, qint32 indiceOrden,
                    OrdenColumna orden) {
  if (posicion < 0 || posicion >= columnas.size()) {
    AgregaColumna(columnas, expresion, encabezado, tipo, ancho, visible);
    return;
  }
  // With three columns and posicion 1, the old columns 1 and 2 become 2 and 3.
  columnas.insert(posicion, {expresion, encabezado, tipo, ancho, visible, esColor, indiceOrden,
                             orden, indiceGrupo, false});
}
