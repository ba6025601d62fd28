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

  // The hidden debug corner: a double-click within 10 pixels of pnlBotones' top-left corner
  // (position in pnlBotones coordinates) opens the debug window, through the password prompt
  // unless in debug mode.
  void pnlBotonesDblClick(const QPoint &posicion);
  // Another panel whose double-click serves the corner, measured against pnlBotones.
  void ConectaEsquinaDebug(QWidget *panel);

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *objeto, QEvent *event) override;
  // Replaces the area above the button panel (the old one is deleted).
  void AsignaContenido(QWidget *contenido);

private:
  QVBoxLayout *disposicion_;
  QWidget *contenido_;
  QFrame *pnlBotones_;
  QList<QWidget *> panelesEsquina_;
  bool centrada_ = false;
};

// The light grey of the button panels and rounded panels.
inline constexpr unsigned ColorPanel = 0xD2D2D2;
