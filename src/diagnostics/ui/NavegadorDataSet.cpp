/*
 * Moves through, inserts into and deletes from the dataset behind a table view, and switches that
 * view between reading and editing. Moves go through the view's current cell, inserts and deletes
 * through the dataset; a failure of those two is shown as a message and does not leave the
 * toolbar.
 */
#include "diagnostics/ui/NavegadorDataSet.h"

#include <QAction>
#include <QTableView>

#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "hilos/Dialogos.h"

NavegadorDataSet::NavegadorDataSet(QTableView *vista, ModeloDataSet *modelo, QWidget *parent)
    : QToolBar(parent), vista_(vista), modelo_(modelo) {
  setObjectName(QStringLiteral("navegador"));
  auto boton = [this](const QString &texto, auto accion) {
    QAction *a = addAction(texto);
    a->setToolTip(texto);
    connect(a, &QAction::triggered, this, accion);
  };
  boton(QStringLiteral("Primero"), [this] { Mueve(0); });
  // With no current cell row() is -1: Anterior asks for -2 and Siguiente for 0, and Mueve brings
  // both to row 0.
  boton(QStringLiteral("Anterior"), [this] { Mueve(vista_->currentIndex().row() - 1); });
  boton(QStringLiteral("Siguiente"), [this] { Mueve(vista_->currentIndex().row() + 1); });
  boton(QStringLiteral("Último"), [this] { Mueve(modelo_->rowCount() - 1); });
  boton(QStringLiteral("Insertar"), [this] { Inserta(); });
  boton(QStringLiteral("Borrar"), [this] { Borra(); });
}

void NavegadorDataSet::Mueve(int fila) {
  // An empty model would give qBound a maximum of -1, below its minimum.
  if (modelo_->rowCount() == 0)
    return;
  fila = qBound(0, fila, modelo_->rowCount() - 1);
  const int columna = qMax(0, vista_->currentIndex().column());
  vista_->setCurrentIndex(modelo_->index(fila, columna));
}

void NavegadorDataSet::Inserta() {
  TDataSet *ds = modelo_->DataSet();
  if (!ds || !ds->Active())
    return;
  try {
    // The new record is posted at once, before anything is typed in it; if that fails, Cancel
    // drops it.
    ds->Append();
    ds->Post();
    Mueve(ds->RecNo());
  } catch (const std::exception &e) {
    ds->Cancel();
    MuestraError(MensajeDeError(e));
  }
}

void NavegadorDataSet::Borra() {
  TDataSet *ds = modelo_->DataSet();
  const int fila = vista_->currentIndex().row();
  if (!ds || !ds->Active() || fila < 0)
    return;
  if (!Dialogos().PreguntaNoPorDefecto(QString(), QStringLiteral("¿Borrar el registro?")))
    return;
  try {
    // Delete acts on the dataset's current record, so the dataset is first moved to the view's
    // row.
    ds->SetRecNo(fila);
    ds->Delete();
  } catch (const std::exception &e) {
    MuestraError(MensajeDeError(e));
  }
}

void AplicaSoloLectura(QTableView *vista, ModeloDataSet *modelo, QWidget *navegador,
                       bool soloLectura) {
  QStringList campos;
  // In read-only mode, or with no dataset, the list of editable fields stays empty.
  if (!soloLectura && modelo->DataSet())
    for (const auto &f : modelo->DataSet()->Fields())
      campos << f->FieldName();
  modelo->AsignaCamposEditables(campos);
  vista->setEditTriggers(soloLectura ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked |
                                           QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
  vista->setSelectionBehavior(soloLectura ? QAbstractItemView::SelectRows
                                          : QAbstractItemView::SelectItems);
  navegador->setVisible(!soloLectura);
}
