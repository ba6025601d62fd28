#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "forms/DefinicionColumnas.h"

class TDataSet;

// What a catalogue grid shows, for its printed listing and its spreadsheet: the columns in
// view order (dataset field, caption, type) and the rows in view order (search applied).
struct ContenidoCatalogo {
  struct Columna {
    int campo = 0;
    QString encabezado;
    TipoColumna tipo = TipoColumna::Texto;
  };
  const TDataSet *datos = nullptr;
  QList<Columna> columnas;
  QList<int> filas; // visible positions of the dataset

  // The text of one cell as the grid shows it.
  QString Texto(int fila, int columna) const;
  bool AlineaDerecha(int columna) const;
};

// Writes the content as an .xlsx workbook: one sheet named `hoja`, the captions as a bold
// header row that stays in view, numbers as numbers, dates and times as real date cells, each
// column as wide as its longest text. Written under a temporary name and renamed at the end,
// so a failure leaves any earlier file as it was; the file ends readable by all and writable by
// its owner (0644), as the affidavits are. Throws EKvnError on failure.
void ExportaExcel(const ContenidoCatalogo &contenido, const QString &archivo, const QString &hoja);

// The texts around the printed listing of a catalogue.
struct TextosListado {
  QString titulo;       // "Catálogo de " + plural
  QString pieIzquierdo; // the site text (empty for none)
  QString pieCentro;    // "Impreso el dd/mm/yyyy"
  QString piePlantilla; // "Página %1 de %2": page number and page count
};
TextosListado PreparaListado(const QString &plural, const QDate &hoy);

// The site text of the listings' left footer (empty by default).
QString SitioListado();
void AsignaSitioListado(const QString &sitio);
