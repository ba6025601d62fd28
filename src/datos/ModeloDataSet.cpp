/*
 * Adapts a dataset to Qt's model interface without copying rows: every read goes to the dataset by
 * visible position. The dataset's signals drive the refreshes: a whole change resets the model,
 * while a changed row becomes one dataChanged across its columns. A write moves the dataset's
 * cursor to the row, opens an edit, sets the field and posts, so the row change returns to the
 * view through the same signals.
 */
#include "datos/ModeloDataSet.h"

#include "common/Errores.h"

ModeloDataSet::ModeloDataSet(TDataSet *dataSet, QObject *parent) : QAbstractTableModel(parent) {
  AsignaDataSet(dataSet);
}

void ModeloDataSet::AsignaDataSet(TDataSet *dataSet) {
  beginResetModel();
  if (dataSet_)
    disconnect(dataSet_, nullptr, this, nullptr);
  dataSet_ = dataSet;
  if (dataSet_) {
    connect(dataSet_, &TDataSet::datosCambiados, this, &ModeloDataSet::Reinicia);
    connect(dataSet_, &TDataSet::filaCambiada, this, [this](int fila) {
      Q_EMIT dataChanged(index(fila, 0), index(fila, columnCount() - 1));
    });
    // QObject clears QPointers before it emits destroyed, so dataSet_ is already null when
    // Reinicia runs and the view finds an empty model.
    connect(dataSet_, &QObject::destroyed, this, &ModeloDataSet::Reinicia);
  }
  endResetModel();
}

void ModeloDataSet::Reinicia() {
  beginResetModel();
  endResetModel();
}

int ModeloDataSet::rowCount(const QModelIndex &parent) const {
  return parent.isValid() || !dataSet_ || !dataSet_->Active() ? 0 : dataSet_->RecordCount();
}

int ModeloDataSet::columnCount(const QModelIndex &parent) const {
  return parent.isValid() || !dataSet_ ? 0 : dataSet_->FieldCount();
}

QVariant ModeloDataSet::data(const QModelIndex &index, int role) const {
  if (!dataSet_ || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  const QVariant valor = dataSet_->ValorEn(index.row(), index.column());
  switch (role) {
  case Qt::DisplayRole:
    return TextoDeValor(dataSet_->Field(index.column())->DataType(), valor);
  case Qt::EditRole:
    return valor;
  default:
    return {};
  }
}

QVariant ModeloDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !dataSet_)
    return {};
  if (orientation == Qt::Horizontal)
    return section < columnCount() ? dataSet_->Field(section)->FieldName() : QVariant();
  // Rows are numbered from 1 for people: section 0 shows as 1.
  return section + 1;
}

Qt::ItemFlags ModeloDataSet::flags(const QModelIndex &index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (dataSet_ && index.isValid() &&
      editables_.contains(dataSet_->Field(index.column())->FieldName(), Qt::CaseInsensitive))
    f |= Qt::ItemIsEditable;
  return f;
}

bool ModeloDataSet::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
    return false;
  // Edit works on the cursor's record, so the cursor must reach the row first; the move also posts
  // an edit left open on another row.
  dataSet_->SetRecNo(index.row());
  dataSet_->Edit();
  // Errors must not cross the view's code: the edit is dropped and the window told why.
  try {
    dataSet_->Field(index.column())->SetValue(value);
    dataSet_->Post();
  } catch (const std::exception &e) {
    dataSet_->Cancel();
    Q_EMIT edicionRechazada(MensajeDeError(e));
    return false;
  }
  return true;
}
