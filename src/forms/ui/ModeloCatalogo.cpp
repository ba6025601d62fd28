/*
 * Lays the catalogue's column definitions over the dataset model. Both overrides answer first for
 * the roles a definition, a replaced caption or the highlighted column decides, and leave the rest
 * to ModeloDataSet. The setters store that state and emit headerDataChanged so that attached views
 * redraw their captions.
 */
#include "forms/ui/ModeloCatalogo.h"

#include <QFont>

void ModeloCatalogo::AsignaDefiniciones(const TColumnDefinitionArray &definiciones) {
  definiciones_ = definiciones;
  // With no columns the last section would be -1; qMax holds it at 0.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
}

void ModeloCatalogo::AsignaEncabezado(int columna, const QString &encabezado) {
  encabezados_[columna] = encabezado;
  Q_EMIT headerDataChanged(Qt::Horizontal, columna, columna);
}

void ModeloCatalogo::AsignaColumnaResaltada(int columna) {
  resaltada_ = columna;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
}

const TColumnDefinition *ModeloCatalogo::Definicion(int columna) const {
  // Null for -1 and for columns past the definitions. The pointer looks into definiciones_, so it
  // must not be kept across AsignaDefiniciones.
  return columna >= 0 && columna < definiciones_.size() ? &definiciones_.at(columna) : nullptr;
}

QVariant ModeloCatalogo::data(const QModelIndex &index, int role) const {
  const TColumnDefinition *d = Definicion(index.column());
  const bool entero = d && d->TipoCampo == TipoColumna::Entero;
  if (entero && d->EsCasilla) {
    // Only the value 1 is checked; null, 0 or 2 give an empty box. The display text is blanked so
    // the number isn't drawn beside it.
    if (role == Qt::CheckStateRole)
      return ModeloDataSet::data(index, Qt::EditRole).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole)
      return {};
  }
  if (entero && d->EsColor) {
    // The integer is a colour in the platform's order: red in the low byte.
    const QVariant v = ModeloDataSet::data(index, Qt::EditRole);
    if (role == Qt::DecorationRole && v.isValid()) {
      // For example 255 gives pure red and 16711680 (0xFF0000) pure blue.
      const uint c = uint(v.toLongLong());
      return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    if (role == Qt::DisplayRole)
      return {};
  }
  if (role == Qt::TextAlignmentRole) {
    const TDataSet *ds = DataSet();
    const bool numero = ds && index.column() < ds->FieldCount() &&
                        (ds->Field(index.column())->DataType() == TipoCampo::Entero ||
                         ds->Field(index.column())->DataType() == TipoCampo::Flotante);
    // Currency goes right whatever its field type, while a check box column stays out although its
    // field is an integer.
    if ((d && d->TipoCampo == TipoColumna::Moneda) || (numero && !(d && d->EsCasilla)))
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  return ModeloDataSet::data(index, role);
}

QVariant ModeloCatalogo::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::FontRole && section == resaltada_) {
      QFont f;
      f.setBold(true);
      return f;
    }
    if (role == Qt::TextAlignmentRole)
      if (const TColumnDefinition *d = Definicion(section))
        if (d->TipoCampo == TipoColumna::Moneda || d->EsCasilla)
          return QVariant((d->EsCasilla ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
    if (role == Qt::DisplayRole) {
      // A caption from AsignaEncabezado wins over the definition's, even when it is empty, because
      // presence is what is tested.
      if (encabezados_.contains(section))
        return encabezados_.value(section);
      if (const TColumnDefinition *d = Definicion(section))
        return d->Encabezado.trimmed();
    }
  }
  return ModeloDataSet::headerData(section, orientation, role);
}
