#pragma once

#include <QFrame>

#include "forms/ui/BaseFrm.h"

class QVBoxLayout;

// A base form with a bottom button panel (pnlBotones, 41 pixels, light grey), a fixed border
// and its place at the centre of its owner. Descendants put their controls in Contenido().
class TFrmBtnPanelBase : public TFrmBase {
  Q_OBJECT

public:
  explicit TFrmBtnPanelBase(QWidget *owner = nullptr, Qt::WindowFlags flags = {});

  QFrame *pnlBotones() const { return pnlBotones_; }
  // The area above the button panel.
  QWidget *Contenido() const { return contenido_; }

protected:
  void showEvent(QShowEvent *event) override;
  // Replaces the area above the button panel (the old one is deleted).
  void AsignaContenido(QWidget *contenido);

private:
  QVBoxLayout *disposicion_;
  QWidget *contenido_;
  QFrame *pnlBotones_;
  bool centrada_ = false;
};

// The light grey of the button panels and rounded panels.
inline constexpr unsigned ColorPanel = 0xD2D2D2;
