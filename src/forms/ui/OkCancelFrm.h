#pragma once

#include <QStringList>

#include "forms/ui/BtnPanelFrm.h"

class QAction;
class QPushButton;

// The OK/Cancel dialog: &Aceptar validates first (Valida), lets the descendant veto
// (AntesDeAceptar) and closes with Accepted; &Cancelar (also Esc) lets the descendant veto
// (AntesDeCancelar) and closes with Rejected. A failed validation shows its reasons under
// EncabezadoErrores, or cancels when CancelaSiNoValida is set.
class TFrmOKCancel : public TFrmBtnPanel {
  Q_OBJECT

public:
  explicit TFrmOKCancel(QWidget *owner = nullptr);

  QAction *actOK() const { return actOK_; }
  QAction *actCancel() const { return actCancel_; }
  QPushButton *btnAceptar() const { return btnAceptar_; }
  QPushButton *btnCancelar() const { return btnCancelar_; }

  bool CancelaSiNoValida() const { return cancelaSiNoValida_; }
  void AsignaCancelaSiNoValida(bool valor) { cancelaSiNoValida_ = valor; }

  void actOKExecute();
  void actCancelExecute();

  // Esc and the window's own closing go through actCancel.
  void reject() override;

protected:
  virtual void AntesDeAceptar(bool &continuar) { Q_UNUSED(continuar); }
  virtual void AntesDeCancelar(bool &continuar) { Q_UNUSED(continuar); }
  virtual QString EncabezadoErrores() const;
  virtual bool Valida(QStringList &motivos) {
    Q_UNUSED(motivos);
    return true;
  }

private:
  QAction *actOK_;
  QAction *actCancel_;
  QPushButton *btnAceptar_;
  QPushButton *btnCancelar_;
  bool cancelaSiNoValida_ = false;
};
