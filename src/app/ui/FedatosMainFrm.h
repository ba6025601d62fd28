#pragma once

#include <QMainWindow>

#include <memory>

class ConfiguracionEstaciones;
class TfrmFedatos;

// The start-up form and main window: opens Config.db (the program's default connection from
// then on), reads the margin, the last station and the class boxes from the ini file and holds
// the working window, to which it answers every question about stations. However the program
// ends (this window closed, "&Salir", the menu), those choices are stored again.
class TFrmFedatosMain : public QMainWindow {
  Q_OBJECT

public:
  explicit TFrmFedatosMain(QWidget *parent = nullptr);
  ~TFrmFedatosMain() override;

  // Nullptr when the configuration could not be opened (the error was reported).
  TfrmFedatos *frmFedatos() const { return frmFedatos_; }
  // The column reader of the configuration store; empty without a configuration.
  QString ObtenerCampoEstacion(int id, const QString &columna) const;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void FormCreate();
  void AlCerrarFedatos(TfrmFedatos *frm);
  // Once per run.
  void GuardaPreferencias();

  std::unique_ptr<ConfiguracionEstaciones> dbConfig_;
  TfrmFedatos *frmFedatos_ = nullptr;
  bool actualizacionesRevisadas_ = false;
  bool preferenciasGuardadas_ = false;
};

// "Fedatos de transmisión v" + the program's version in four numbers.
QString TituloPrincipal();
