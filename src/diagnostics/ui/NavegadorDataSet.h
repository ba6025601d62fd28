#pragma once

#include <QToolBar>

class QTableView;
class ModeloDataSet;

// The navigator of the debug windows' grids: First, Prior, Next, Last, Insert, Delete, on the
// dataset shown by a view through a ModeloDataSet. Errors of the dataset are shown, not thrown.
class NavegadorDataSet : public QToolBar {
  Q_OBJECT

public:
  NavegadorDataSet(QTableView *vista, ModeloDataSet *modelo, QWidget *parent = nullptr);

private:
  void Mueve(int fila);
  void Inserta();
  void Borra();

  QTableView *vista_;
  ModeloDataSet *modelo_;
};

// The read-only switch of the debug windows: off lets the grid edit every field, append and
// delete, shows the navigator and selects single cells; on reverses all of it.
void AplicaSoloLectura(QTableView *vista, ModeloDataSet *modelo, QWidget *navegador,
                       bool soloLectura);
