#pragma once

#include "forms/Estacion.h"
#include "forms/ui/ItemFrm.h"

#include <functional>

class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

// The editor of one station: name, booth host, recorder folder, output folder and the folder
// where this computer reaches the booth's audio library (each folder with a picker), and the
// notes page. The folders are stored with a final separator. A page of
// its own holds the account of the booth servers (user, password, port), which all stations
// share and which lives in cabina.cnf, not in Config.db: it is written when OK is pressed and
// only when the user changed it. The password field never shows the stored password; left
// empty, it keeps it.
class TfrmEstacion : public TFrmItem {
  Q_OBJECT

public:
  explicit TfrmEstacion(const TClaseItem &clase, QWidget *owner = nullptr);

  QLineEdit *cxDBTextEdit1() const { return cxDBTextEdit1_; }
  QLineEdit *cxDBTextEdit2() const { return cxDBTextEdit2_; }
  QLineEdit *edRutaGrabalia() const { return edRutaGrabalia_; }
  QLineEdit *edRutaFedatos() const { return edRutaFedatos_; }
  QToolButton *btnRutaGrabalia() const { return btnRutaGrabalia_; }
  QToolButton *btnRutaFedatos() const { return btnRutaFedatos_; }
  QLineEdit *edRutaAudiosCabina() const { return edRutaAudiosCabina_; }
  QToolButton *btnRutaAudiosCabina() const { return btnRutaAudiosCabina_; }
  QWidget *tsCuentaCabina() const { return tsCuentaCabina_; }
  QLineEdit *edUsuarioCabina() const { return edUsuarioCabina_; }
  QLineEdit *edContrasenaCabina() const { return edContrasenaCabina_; }
  QSpinBox *edPuertoCabina() const { return edPuertoCabina_; }
  QLabel *lblAvisoCabina() const { return lblAvisoCabina_; }

  void btnRutaGrabaliaClick();
  void btnRutaFedatosClick();
  void btnRutaAudiosCabinaClick();
  // The folder chosen in the folder prompt, or empty text when cancelled.
  static QString SeleccionaCarpeta(const QString &indicacion, const QString &inicial = {});

  // Pages that folders further down the layers add to every editor built afterwards (the
  // signing identity's "Firma"): each is called with the editor being built.
  using CreaPagina = std::function<void(TfrmEstacion &editor)>;
  static void InstalaPagina(const QString &nombre, CreaPagina crea);

protected:
  // Why the clips cannot go to `carpeta` (among the recordings); empty when they can.
  QString MotivoCarpetaFedatos(const QString &carpeta) const;
  void AntesDeGuardar() override;
  void AntesDeAceptar(bool &continuar) override;
  void AlPrepararMostrar() override;

private:
  void CreaCuentaCabina();
  void LeeCuentaCabinaEnControles();

  QLineEdit *cxDBTextEdit1_;
  QLineEdit *cxDBTextEdit2_;
  QLineEdit *edRutaGrabalia_;
  QLineEdit *edRutaFedatos_;
  QToolButton *btnRutaGrabalia_;
  QToolButton *btnRutaFedatos_;
  QLineEdit *edRutaAudiosCabina_;
  QToolButton *btnRutaAudiosCabina_;
  QWidget *tsCuentaCabina_;
  QLineEdit *edUsuarioCabina_;
  QLineEdit *edContrasenaCabina_;
  QSpinBox *edPuertoCabina_;
  QLabel *lblAvisoCabina_;
  bool cuentaCambiada_ = false;
};

// The station class with its editor window.
class TClaseFrmEstacion : public TClaseEstacion {
public:
  TFrmItem *CreaVentana() const override { return new TfrmEstacion(*this); }
};
const TClaseItem &ClaseEstacion();

// The station catalogue, shown modally until the user closes it.
void MuestraCatalogoEstaciones(QWidget *owner);
