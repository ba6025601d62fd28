#pragma once

#include <QFrame>

#include "forms/ui/BtnPanelBaseFrm.h"

// A raised panel with rounded corners, drawn by itself: background, grey border, corner arc.
class TPanelRedondeado : public QFrame {
  Q_OBJECT

public:
  explicit TPanelRedondeado(QWidget *parent = nullptr);
  int Arco() const { return arco_; }
  void AsignaArco(int arco) {
    arco_ = arco;
    update();
  }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int arco_ = 20;
};

// The button-panel form whose client area is the rounded panel pnlMain.
class TFrmBtnPanel : public TFrmBtnPanelBase {
  Q_OBJECT

public:
  explicit TFrmBtnPanel(QWidget *owner = nullptr, Qt::WindowFlags flags = {});
  TPanelRedondeado *pnlMain() const { return pnlMain_; }

private:
  TPanelRedondeado *pnlMain_;
};

class QAction;
class QPushButton;

// A bold 81x28 button of a button panel that triggers `accion` and follows its caption and
// enabled state (and its visibility, with `sigueVisibilidad`).
QPushButton *CreaBotonAccion(QWidget *padre, const char *nombre, QAction *accion,
                             bool sigueVisibilidad = false);
