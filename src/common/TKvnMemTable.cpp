/*
 * Empties, sorts and takes over a table's rows as whole-set operations. EmptyTable and Ordena work
 * in place on the row vector that Filas() returns by reference, call Cancel() before touching it,
 * and finish with FilasReordenadas() because row positions have changed. Both leave a closed
 * table's rows alone, while TomaDe opens the table if it has to and moves in another table's rows,
 * leaving that one empty.
 */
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
  // Text and blob comparisons may return any negative or positive number, so callers must test
  // only the sign. Ignoring case makes "abc" and "ABC" tie.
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
  const int n = int(filas.size());
  // Numeric keys are read out of the variants once; texts and blobs compare as variants.
  struct Clave {
    // For a numeric key only one of enteros and reales is filled, chosen by flotante, with nulos
    // running parallel to it; for texts and blobs all three stay empty.
    bool numerica;
    bool flotante;
    std::vector<qint64> enteros;
    std::vector<double> reales;
    std::vector<char> nulos;
  };
  std::vector<Clave> valores;
  for (const auto &[indice, tipo] : claves) {
    Clave k{tipo != TipoCampo::Texto && tipo != TipoCampo::Blob,
            tipo == TipoCampo::Flotante,
            {},
            {},
            {}};
    if (k.numerica) {
      k.nulos.resize(size_t(n));
      (k.flotante ? k.reales.resize(size_t(n)) : k.enteros.resize(size_t(n)));
      for (int i = 0; i < n; ++i) {
        const QVariant &v = filas[size_t(i)].at(indice);
        // A null row keeps a zero in its value slot, which the comparison never reads because it
        // looks at nulos first.
        k.nulos[size_t(i)] = !v.isValid();
        if (!v.isValid())
          continue;
        if (k.flotante)
          k.reales[size_t(i)] = v.toDouble();
        else if (tipo == TipoCampo::Entero)
          k.enteros[size_t(i)] = v.toLongLong();
        else
          k.enteros[size_t(i)] = v.value<FechaHora>().ms();
      }
    }
    valores.push_back(std::move(k));
  }
  // Row numbers are sorted instead of rows, since the extracted keys are indexed by original
  // position. Values 30, null, 10 give the order 1, 2, 0.
  std::vector<int> orden(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    orden[size_t(i)] = i;
  std::stable_sort(orden.begin(), orden.end(), [&](int x, int y) {
    for (size_t c = 0; c < valores.size(); ++c) {
      const Clave &k = valores[c];
      int r;
      if (!k.numerica) {
        r = ComparaValores(claves[qsizetype(c)].second,
                           filas[size_t(x)].at(claves[qsizetype(c)].first),
                           filas[size_t(y)].at(claves[qsizetype(c)].first));
      } else if (k.nulos[size_t(x)] || k.nulos[size_t(y)]) {
        r = k.nulos[size_t(x)] == k.nulos[size_t(y)] ? 0 : (k.nulos[size_t(x)] ? -1 : 1);
      } else if (k.flotante) {
        const double a = k.reales[size_t(x)], b = k.reales[size_t(y)];
        r = a < b ? -1 : (a > b ? 1 : 0);
      } else {
        const qint64 a = k.enteros[size_t(x)], b = k.enteros[size_t(y)];
        r = a < b ? -1 : (a > b ? 1 : 0);
      }
      // The first key that differs decides; later keys only break ties.
      if (r != 0)
        return r < 0;
    }
    // Rows equal on every key must answer false to keep a strict ordering; the stable sort then
    // leaves them in their previous order.
    return false;
  });
  std::vector<Fila> ordenadas;
  ordenadas.reserve(size_t(n));
  // Each row number appears once in the order, so no row is moved twice.
  for (int i : orden)
    ordenadas.push_back(std::move(filas[size_t(i)]));
  filas = std::move(ordenadas);
  FilasReordenadas();
}

void TKvnMemTable::TomaDe(TKvnMemTable &otra) {
  QList<TFieldDef> definiciones;
  for (const auto &f : otra.Fields())
    definiciones << f->Def();
  // Fields match by count, then by name and type at the same position; a difference elsewhere in
  // the definition does not cause a redefinition.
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
  AsignaFilas(std::move(otra.Filas()));
  // Moving may leave the source's vector in an unspecified state, so it is cleared explicitly.
  otra.EmptyTable();
}
