#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "datos/TDataSet.h"

// Shows any dataset in a view: one column per field, one row per visible row. Display texts
// are the fields' texts; the edit role gives and takes the stored value, and a write edits the
// row and posts it at once. Follows the dataset's notifications (none while its controls are
// disabled, one full refresh when they are enabled again).
class ModeloDataSet : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit ModeloDataSet(TDataSet *dataSet = nullptr, QObject *parent = nullptr);

  void AsignaDataSet(TDataSet *dataSet);
  TDataSet *DataSet() const { return dataSet_; }
  // Fields that accept edits through the view (none by default).
  void AsignaCamposEditables(const QStringList &campos) { editables_ = campos; }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
  // An edit the dataset refused (dropped, the row as it was): the window shows `mensaje`.
  void edicionRechazada(const QString &mensaje);

private:
  void Reinicia();
  QPointer<TDataSet> dataSet_;
  QStringList editables_;
};
