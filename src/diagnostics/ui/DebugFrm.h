#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;

// The developers' debug window for one form: the query browser with the form's connections,
// the dataset viewer on the form, the reset of the form's stored grid layouts (modal result
// kResultadoReiniciaColumnas) and the switch of debug mode. Out of debug mode it first warns
// that it is meant for the developers only, with OK and Cancel. Opening the dataset viewer
// (modeless, owned by the inspected form's window) closes this modal window, which would
// otherwise stay above the viewer and keep it from taking input.
class TFrmDebug : public QDialog {
  Q_OBJECT

public:
  static constexpr int kResultadoReiniciaColumnas = 10;

  explicit TFrmDebug(QWidget *parent = nullptr);

  QPointer<QWidget> FormaDepurada;
  // The owner of the program's default connection, when known.
  QPointer<QObject> FormaConexion;

  QPushButton *btnQueryBrowser() const { return btnQueryBrowser_; }
  QPushButton *btnViewDataset() const { return btnViewDataset_; }
  QPushButton *BtnResetIniGrid() const { return BtnResetIniGrid_; }
  QPushButton *btnToogleDebug() const { return btnToogleDebug_; }
  QPushButton *btnCancelar() const { return btnCancelar_; }

  int exec() override;

  void btnQueryBrowserClick();
  void btnViewDatasetClick();

private:
  QPushButton *btnQueryBrowser_;
  QPushButton *btnViewDataset_;
  QPushButton *BtnResetIniGrid_;
  QPushButton *btnToogleDebug_;
  QPushButton *btnCancelar_;
};

// The warning shown before the window out of debug mode.
extern const QString kAdvertenciaDebug;

// Shows the debug window modally for `forma` and returns its modal result.
int MuestraVentanaDebug(QWidget *forma);
// Gives every base form this window: its debug keys and, through the password prompt, its
// button panel's hidden corner.
void InstalaDebugEnFormas();
