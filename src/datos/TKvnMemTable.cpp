/*
 * Empties, sorts and refills the in-memory table by working directly on the base class's row
 * store. The three methods cancel a pending edit first when the table is active, because the rows
 * under it are about to be removed, moved or replaced. EmptyTable and Ordena end with
 * FilasReordenadas, so the dataset hears of changes made behind its back.
 */
#include "datos/TKvnMemTable.h"

#include <algorithm>

#include "common/Errores.h"

void TKvnMemTable::EmptyTable() {
  if (!Active())
    return;
  Cancel();
  Filas().Vacia();
  FilasReordenadas();
}

void TKvnMemTable::Ordena(const QStringList &campos) {
  QList<QPair<int, TipoCampo>> claves;
  for (const QString &nombre : campos) {
    const TField *f = FieldByName(nombre);
    claves.append({f->Index(), f->DataType()});
  }
  if (!Active())
    return;
  Cancel();
  const AlmacenFilas &filas = Almacen();
  const int n = filas.Filas();
  // Null sorts before any value; texts compare ignoring case.
  auto compara = [&filas](int campo, TipoCampo tipo, int x, int y) {
    const bool nulaX = filas.EsNulo(x, campo), nulaY = filas.EsNulo(y, campo);
    // Two nulls tie, so the next sort field decides between those rows.
    if (nulaX || nulaY)
      return nulaX == nulaY ? 0 : (nulaX ? -1 : 1);
    switch (tipo) {
    case TipoCampo::Flotante: {
      const double a = filas.Flotante(x, campo), b = filas.Flotante(y, campo);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case TipoCampo::Texto:
      return QString::compare(filas.Texto(x, campo), filas.Texto(y, campo), Qt::CaseInsensitive);
    case TipoCampo::Blob:
      return filas.Valor(x, campo).toByteArray().compare(filas.Valor(y, campo).toByteArray());
    // Entero, Fecha, FechaHora and Hora are compared through the store's integer form.
    default: {
      const qint64 a = filas.Entero(x, campo), b = filas.Entero(y, campo);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    }
  };
  // Row numbers are sorted instead of rows: values 30, 10, 20 give the order 1, 2, 0, which
  // Reordena then applies in one go.
  std::vector<int> orden(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    orden[size_t(i)] = i;
  std::stable_sort(orden.begin(), orden.end(), [&](int x, int y) {
    for (const auto &[campo, tipo] : claves)
      if (const int r = compara(campo, tipo, x, y); r != 0)
        return r < 0;
    return false;
  });
  Filas().Reordena(orden);
  FilasReordenadas();
}

void TKvnMemTable::TomaDe(TKvnMemTable &otra) {
  QList<TFieldDef> definiciones;
  for (const auto &f : otra.Fields())
    definiciones << f->Def();
  // The fields match only with the same count, order, names and types; otherwise this table is
  // redefined from the other's definitions.
  bool iguales = definiciones.size() == FieldCount();
  for (int i = 0; iguales && i < FieldCount(); ++i)
    iguales = Field(i)->FieldName() == definiciones[i].nombre &&
              Field(i)->DataType() == definiciones[i].tipo;
  ControlesSuspendidos suspendidos(*this);
  if (Active())
    Cancel();
  if (!iguales)
    DefineCampos(definiciones);
  if (!Active())
    Open();
  AsignaFilas(otra.Filas().Toma());
  otra.EmptyTable();
}
