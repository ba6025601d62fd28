/*
 * Builds the rounded-panel form and the buttons that stand in for actions. The form installs a
 * self-painted frame as its content, and CreaBotonAccion ties a button to an action both ways: a
 * click triggers the action, and a change in the action updates the button.
 */
#include "forms/ui/BtnPanelFrm.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

TPanelRedondeado::TPanelRedondeado(QWidget *parent) : QFrame(parent) {
  setAttribute(Qt::WA_TranslucentBackground, false);
  setContentsMargins(6, 6, 6, 6);
}

void TPanelRedondeado::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset keeps both 1-pixel strokes inside the widget. At width 100 the first outline runs
  // from 1.5 to 98.5 and the second, shifted by half a pixel, from 2 to 99.
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  const qreal radio = arco_ / 2.0;
  // Raised: a light edge above-left and a darker one below-right, then the grey border.
  p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 1));
  p.setBrush(QColor::fromRgb(ColorPanel));
  p.drawRoundedRect(r, radio, radio);
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, 0.5, 0.5), radio, radio);
}

TFrmBtnPanel::TFrmBtnPanel(QWidget *owner, Qt::WindowFlags flags) : TFrmBtnPanelBase(owner, flags) {
  pnlMain_ = new TPanelRedondeado(this);
  pnlMain_->setObjectName(QStringLiteral("pnlMain"));
  AsignaContenido(pnlMain_);
}

QPushButton *CreaBotonAccion(QWidget *padre, const char *nombre, QAction *accion,
                             bool sigueVisibilidad) {
  auto *b = new QPushButton(accion->text(), padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setFixedSize(81, 28);
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  // In a QDialog an auto-default button can be pressed by Enter typed in another control.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, accion, &QAction::trigger);
  QObject::connect(accion, &QAction::changed, b, [b, accion, sigueVisibilidad] {
    b->setText(accion->text());
    b->setEnabled(accion->isEnabled());
    if (sigueVisibilidad)
      b->setVisible(accion->isVisible());
  });
  return b;
}
