#pragma once

#include <QList>
#include <QString>

// How a catalogue column shows its field: the numbering of the database kit the catalogues
// were designed on (text 1, integer 3, currency 7, date 9, time 10, date-time 11).
enum class TipoColumna : quint8 {
  Texto = 1,
  Entero = 3,
  Moneda = 7,
  Fecha = 9,
  Hora = 10,
  FechaHora = 11
};

enum class OrdenColumna : quint8 { Ninguno = 0, Ascendente = 1, Descendente = 2 };

// One column of a catalogue: its select-list expression (optionally ending in " as " + an
// alias), its caption and how it is shown.
struct TColumnDefinition {
  QString Expresion;
  QString Encabezado;
  TipoColumna TipoCampo = TipoColumna::Texto;
  qint32 Ancho = 0; // pixels; 0 or less leaves the width automatic
  bool Visible = true;
  bool EsColor = false; // an integer shown as a colour box
  qint32 IndiceOrden = -1;
  OrdenColumna Orden = OrdenColumna::Ninguno;
  qint32 IndiceGrupo = -1;
  bool EsCasilla = false; // an integer shown as a check box (1 checked, 0 unchecked)
};
using TColumnDefinitionArray = QList<TColumnDefinition>;

void AgregaColumna(TColumnDefinitionArray &columnas, const QString &expresion,
                   const QString &encabezado, TipoColumna tipo, qint32 ancho, bool visible,
                   bool esColor = false, qint32 indiceGrupo = -1, qint32 indiceOrden = -1,
                   OrdenColumna orden = OrdenColumna::Ninguno, bool esCasilla = false);
// Inserts at `posicion`, moving the later ones down; beyond the end it appends.
void InsertaColumna(TColumnDefinitionArray &columnas, const QString &expresion,
                    const QString &encabezado, TipoColumna tipo, qint32 ancho, bool visible,
                    int posicion, bool esColor = false, qint32 indiceGrupo = -1,
                    qint32 indiceOrden = -1, OrdenColumna orden = OrdenColumna::Ninguno);
