#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include "forms/DefinicionColumnas.h"

class TClaseItem;
class TDataSet;

// The statement of a catalogue and the values bound to its "?" marks.
struct SentenciaCatalogo {
  QString sql;
  QVariantList parametros;
};

// What a catalogue list knows without its window: the answers of its editor class (or neutral
// ones without one), its columns with the key column put in front, the statement that lists
// the live rows, and the search over the listed columns. The typed search text is bound as a
// value; it never becomes part of the statement.
class TCatalogo {
public:
  // `nombreForma` names the catalogue in the fallback noun when there is no editor class.
  TCatalogo(const TClaseItem *clase, QString filtro, QString nombreForma);
  virtual ~TCatalogo() = default;

  const TClaseItem *ClaseItem() const { return clase_; }
  const QString &Filtro() const { return filtro_; }

  // ---- Answers ----
  virtual int Genero() const;
  virtual QString Sustantivo() const;
  virtual QString Plural() const;
  virtual QString Titulo() const;
  QString ArticuloDefinido() const;
  QString ArticuloIndefinido() const;
  QString NingunoSeleccionado() const;
  // The noun inside a sentence ("estación" for "Estación").
  QString SustantivoEnOracion() const;
  QString UnItem() const { return ArticuloIndefinido() + u' ' + SustantivoEnOracion(); }
  QString ElItem() const { return ArticuloDefinido() + u' ' + SustantivoEnOracion(); }
  virtual QString CampoLlave() const;
  virtual QString TablaCatalogo() const;
  virtual QString CondicionCatalogo() const;
  virtual QString AgrupaCatalogo() const;
  virtual QString OrdenCatalogo() const;
  virtual QString AliasTabla() const;
  virtual QString CondicionExtra() const { return {}; }
  // The editor class's columns with the key column "ID(Debug)" in front when none of them is
  // captioned as the key (visible only in debug mode).
  virtual TColumnDefinitionArray Columnas() const;

  // ---- Statement ----
  // The statement for the search text (empty: no search). Conditions: the catalogue's, the
  // filter, live rows only (Borrado = 0), and the search as LIKE alternatives over the listed
  // columns; with a GROUP BY the search goes to HAVING. Without a table the statement is
  // empty (the form keeps what it had).
  SentenciaCatalogo Sentencia(const QString &textoBusqueda);
  // The search condition alone, with its bound values appended to `parametros`. Capitals and
  // accents do not count: "estereo" finds "Estéreo" (both sides folded, see TextoPlegado).
  QString CondicionBusqueda(const QString &texto, QVariantList &parametros);
  // The names of the listed columns, worked out once from the first statement built.
  QStringList CamposBusqueda();

  // The key of the dataset's current row: an integer, a text that reads as one, else -1.
  int IDActual(const TDataSet &datos) const;

private:
  const TClaseItem *clase_;
  QString filtro_;
  QString nombreForma_;
  QString ultimaSentencia_;
  QStringList camposBusqueda_;
  bool camposCalculados_ = false;
};

// The text as a LIKE pattern that matches it anywhere, its own "%", "_" and "!" taken
// literally (the statements say ESCAPE '!').
QString PatronContiene(const QString &texto);

// A search folds accents away on both sides of LIKE, with the same table: the text typed in
// the program, the column in SQL (nested REPLACE, which SQLite and MySQL both have). The
// accented vowels of Spanish become plain small vowels and Ñ becomes ñ; LIKE itself already
// ignores the case of A-Z.
QString TextoPlegado(const QString &texto);
QString ExpresionPlegada(const QString &expresion);
