#pragma once

#include <QColor>

#include "datos/ModeloDataSet.h"
#include "forms/DefinicionColumnas.h"

// The dataset model of the catalogue grids: captions instead of field names, numbers and
// currency to the right, integers shown as a check box or a colour box where the column's
// definition says so, and one highlighted header (the column of the incremental search).
class ModeloCatalogo : public ModeloDataSet {
  Q_OBJECT

public:
  using ModeloDataSet::ModeloDataSet;

  // The definition of each field's column (by field position; missing ones keep the name).
  void AsignaDefiniciones(const TColumnDefinitionArray &definiciones);
  void AsignaEncabezado(int columna, const QString &encabezado);
  void AsignaColumnaResaltada(int columna);
  int ColumnaResaltada() const { return resaltada_; }

  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

private:
  const TColumnDefinition *Definicion(int columna) const;
  TColumnDefinitionArray definiciones_;
  QHash<int, QString> encabezados_;
  int resaltada_ = -1;
};
