#pragma once

#include <QDialog>
#include <QPointer>

#include "datos/TDataSet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class ModeloDataSet;

// A developers' window that lists every dataset of a form (datasets of its panels and frames
// as "panel.dataset"), shows the chosen one in a grid with its SQL and connection, and lets
// the developer open or close it, filter it and hand its SQL to the query browser.
class TFrmViewDataset : public QDialog {
  Q_OBJECT

public:
  explicit TFrmViewDataset(QWidget *parent = nullptr);
  ~TFrmViewDataset() override;

  void AsignaForma(QWidget *forma);
  // Adds the datasets owned by `componente`, each as prefix + its name; its widgets are
  // searched in turn with prefix + the widget's name + ".".
  void AgregaDatasets(QObject *componente, const QString &prefijo);
  // True makes the window free itself when closed.
  void AsignaNoModal(bool noModal);
  bool NoModal() const { return noModal_; }

  // Shows the dataset of the chosen item (choosing an item of cboDebug).
  void SeleccionaDataset();
  TDataSet *DatasetMostrado() const { return mostrado_; }

  QComboBox *cboDebug() const { return cboDebug_; }
  QTableView *dbtvDebug() const { return dbtvDebug_; }
  QPlainTextEdit *memSQL() const { return memSQL_; }
  QCheckBox *chkReadOnly() const { return chkReadOnly_; }
  QCheckBox *chkActive() const { return chkActive_; }
  QCheckBox *chkFiltered() const { return chkFiltered_; }
  QLineEdit *edFilter() const { return edFilter_; }
  QLabel *lblConnection() const { return lblConnection_; }
  QLabel *lblServer() const { return lblServer_; }
  QLabel *lblBD() const { return lblBD_; }

  // The pop-up commands.
  void AbrirEnQueryBrowser();
  void TipoDeDatoDeColumna();
  void NuevaVentana();

protected:
  void resizeEvent(QResizeEvent *evento) override;
  void showEvent(QShowEvent *evento) override;

private:
  void CreaControles();
  void CreaColumnas();
  void AcomodaEtiquetas();
  void chkReadOnlyChange();
  void edFilterChange();
  void GuardarEnArchivo();

  QPointer<QWidget> forma_;
  bool noModal_ = false;
  bool filtradoInicial_ = false;
  int columnaRecordada_ = -1;
  QString intentado_; // the last filter text tried
  QPointer<TDataSet> mostrado_;

  QComboBox *cboDebug_;
  QLabel *lblTitConexion_;
  QLabel *lblConnection_;
  QLabel *lblTitServidor_;
  QLabel *lblServer_;
  QLabel *lblTitBD_;
  QLabel *lblBD_;
  QWidget *pnlEtiquetas_;
  QTableView *dbtvDebug_;
  QWidget *navegador_;
  QPlainTextEdit *memSQL_;
  QCheckBox *chkReadOnly_;
  QCheckBox *chkActive_;
  QCheckBox *chkFiltered_;
  QLineEdit *edFilter_;
  ModeloDataSet *dsDebug_;
};
