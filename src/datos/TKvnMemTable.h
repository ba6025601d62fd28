#pragma once

#include <QStringList>

#include "datos/TDataSet.h"

// An in-memory table (no file, no server): the broadcast log `memReporte` and the updates
// list. Fields are added while it is closed; closing it drops its rows.
class TKvnMemTable : public TDataSet {
  Q_OBJECT

public:
  explicit TKvnMemTable(QObject *owner = nullptr) : TDataSet(owner) {}

  // Field definitions (the table must be closed).
  void AgregaCampo(const TFieldDef &definicion) { TDataSet::AgregaCampo(definicion); }
  void DefineCampos(const QList<TFieldDef> &definiciones) { TDataSet::DefineCampos(definiciones); }
  // Closes the table and drops its fields.
  void QuitaCampos() { TDataSet::QuitaCampos(); }

  // Drops every row, keeping the table open.
  void EmptyTable();
  // Stable ascending sort of the stored rows by the named fields (null first); the cursor
  // goes to the first row.
  void Ordena(const QStringList &campos);
  // Takes the fields and the rows of `otra` (which is left without rows), as one change for
  // the controls: how a table filled on a worker thread reaches the one a window shows.
  void TomaDe(TKvnMemTable &otra);
  // Replaces every row with `filas` (a store of this table's field types) as one change for
  // the controls; the cursor goes to the first row.
  using TDataSet::AsignaFilas;
  // Rows reserved ahead of a known number of appends.
  void Reserva(int filas) { Filas().Reserva(size_t(filas)); }
};
