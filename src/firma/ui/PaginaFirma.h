#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TfrmEstacion;

// The station editor's "Firma" page: the station's own signing identity (FIRMA/<ID>/), shown
// with the fingerprint the station prints on its contracts and invoices, made when it has none
// and replaced (the old certificate kept) when asked. What it shows comes from
// ResumeIdentidadEstacion, as `fedatos-cli firma mostrar` prints it; it is read again each time
// the page is shown.
class PaginaFirma : public QWidget {
  Q_OBJECT

public:
  explicit PaginaFirma(TfrmEstacion &editor);

  QLabel *lblEstadoFirma() const { return lblEstado_; }
  QLineEdit *edSujetoFirma() const { return edSujeto_; }
  QLineEdit *edVigenciaFirma() const { return edVigencia_; }
  // The fingerprint on two lines (sixteen pairs each), selectable.
  QLabel *lblHuellaFirma() const { return lblHuella_; }
  QLabel *lblAnterioresFirma() const { return lblAnteriores_; }
  QPushButton *btnCrearFirma() const { return btnCrear_; }
  QPushButton *btnReemplazarFirma() const { return btnReemplazar_; }

  void Actualiza();
  void btnCrearFirmaClick();
  void btnReemplazarFirmaClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  int IdEstacion() const;
  QString NombreEstacion() const;

  TfrmEstacion &editor_;
  QLabel *lblEstado_;
  QLineEdit *edSujeto_;
  QLineEdit *edVigencia_;
  QLabel *lblHuella_;
  QLabel *lblAnteriores_;
  QPushButton *btnCrear_;
  QPushButton *btnReemplazar_;
};

// Adds the page to every station editor built afterwards (the program does it when it starts).
void InstalaPaginaFirma();
