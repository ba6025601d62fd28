#pragma once

#include "forms/Estacion.h"
#include "forms/ui/ItemFrm.h"

class QLabel;
class QLineEdit;
class QToolButton;

// The editor of one station: name, booth host, recorder folder and output folder (each folder
// with a picker), and the notes page. The folders are stored with a final separator.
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

  void btnRutaGrabaliaClick();
  void btnRutaFedatosClick();
  // The folder chosen in the folder prompt, or empty text when cancelled.
  static QString SeleccionaCarpeta(const QString &indicacion, const QString &inicial = {});

protected:
  void AntesDeGuardar() override;

private:
  QLineEdit *cxDBTextEdit1_;
  QLineEdit *cxDBTextEdit2_;
  QLineEdit *edRutaGrabalia_;
  QLineEdit *edRutaFedatos_;
  QToolButton *btnRutaGrabalia_;
  QToolButton *btnRutaFedatos_;
};

// The station class with its editor window.
class TClaseFrmEstacion : public TClaseEstacion {
public:
  TFrmItem *CreaVentana() const override { return new TfrmEstacion(*this); }
};
const TClaseItem &ClaseEstacion();

// The station catalogue, shown modally until the user closes it.
void MuestraCatalogoEstaciones(QWidget *owner);
