#include "common/TKvnMemTable.h"

#include <algorithm>

#include "common/Errores.h"

namespace {

// -1, 0 or 1; null sorts before any value.
int ComparaValores(TipoCampo tipo, const QVariant &a, const QVariant &b) {
  const bool nulaA = !a.isValid(), nulaB = !b.isValid();
  if (nulaA || nulaB)
    return nulaA == nulaB ? 0 : (nulaA ? -1 : 1);
  switch (tipo) {
  case TipoCampo::Entero: {
    const qint64 x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  case TipoCampo::Flotante: {
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  case TipoCampo::Fecha:
  case TipoCampo::FechaHora:
  case TipoCampo::Hora: {
    const qint64 x = a.value<FechaHora>().ms(), y = b.value<FechaHora>().ms();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  case TipoCampo::Texto:
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
  case TipoCampo::Blob:
    return a.toByteArray().compare(b.toByteArray());
  }
  return 0;
}

} // namespace

void TKvnMemTable::EmptyTable() {
  if (!Active())
    return;
  Cancel();
  Filas().clear();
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
  auto &filas = Filas();
  std::stable_sort(filas.begin(), filas.end(), [&claves](const Fila &x, const Fila &y) {
    for (const auto &[indice, tipo] : claves) {
      const int c = ComparaValores(tipo, x.at(indice), y.at(indice));
      if (c != 0)
        return c < 0;
    }
    return false;
  });
  FilasReordenadas();
}
