#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolBar;
class ModeloDataSet;
class TKVNZQuery;

// A developers' window that runs any SQL text and shows what it returns. SELECT and SHOW open
// as a query on the chosen connection; any other statement runs on the program's default
// connection whichever is chosen, and the window says so under the list. While "Solo lectura"
// is ticked the grid cannot edit and the database engine refuses any statement that would
// change data (see SentenciaDebug.h).
class TFrmQryBrowser : public QDialog {
  Q_OBJECT

public:
  explicit TFrmQryBrowser(QWidget *parent = nullptr);
  ~TFrmQryBrowser() override;

  // Adds a connection under its component name unless an item already holds it.
  void AgregaConexion(const QSqlDatabase &conexion, const QString &nombre = {});

  QComboBox *cboConnection() const { return cboConnection_; }
  QPlainTextEdit *memQry() const { return memQry_; }
  QPushButton *btnEjecutar() const { return btnEjecutar_; }
  QTableView *cxdbtv() const { return cxdbtv_; }
  QCheckBox *chkReadOnly() const { return chkReadOnly_; }
  QLabel *lblRegistrosAfectados() const { return lblRegistrosAfectados_; }
  QLabel *lblServer() const { return lblServer_; }
  QLabel *lblBD() const { return lblBD_; }
  QLabel *lblEjecutaEn() const { return lblEjecutaEn_; }
  TKVNZQuery *ZQuery() const { return ZQuery_; }

  // "Ejecutar" (also F9 and Ctrl+Enter in the editor).
  void btnEjecutarClick();
  // Choosing an item of the connection list.
  void cboConnectionCloseUp();
  // The type of a column's field, as the header click shows it.
  void MuestraTipoColumna(int columna);
  // The editor's pop-up commands "Guardar" and "Cargar".
  void Guardar();
  void Cargar();

protected:
  bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
  void CreaControles();
  void chkReadOnlyChange();
  void ActualizaEjecutaEn();

  QComboBox *cboConnection_;
  QLabel *lblServer_;
  QLabel *lblBD_;
  QLabel *lblEjecutaEn_;
  QPlainTextEdit *memQry_;
  QPushButton *btnEjecutar_;
  QTableView *cxdbtv_;
  QToolBar *navegador_;
  QCheckBox *chkReadOnly_;
  QLabel *lblRegistrosAfectados_;
  QPushButton *btnCancelar_;
  TKVNZQuery *ZQuery_;
  ModeloDataSet *modelo_;
};
