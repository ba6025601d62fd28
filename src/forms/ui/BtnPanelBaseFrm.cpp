#include "forms/ui/BtnPanelBaseFrm.h"

#include <QShowEvent>
#include <QVBoxLayout>

TFrmBtnPanelBase::TFrmBtnPanelBase(QWidget *owner, Qt::WindowFlags flags)
    : TFrmBase(owner, flags | Qt::MSWindowsFixedSizeDialogHint) {
  disposicion_ = new QVBoxLayout(this);
  disposicion_->setContentsMargins(0, 0, 0, 0);
  disposicion_->setSpacing(0);
  contenido_ = new QWidget(this);
  contenido_->setObjectName(QStringLiteral("pnlContenido"));
  disposicion_->addWidget(contenido_, 1);
  pnlBotones_ = new QFrame(this);
  pnlBotones_->setObjectName(QStringLiteral("pnlBotones"));
  pnlBotones_->setFixedHeight(41);
  pnlBotones_->setAutoFillBackground(true);
  QPalette p = pnlBotones_->palette();
  p.setColor(QPalette::Window, QColor::fromRgb(ColorPanel));
  pnlBotones_->setPalette(p);
  disposicion_->addWidget(pnlBotones_);
}

void TFrmBtnPanelBase::AsignaContenido(QWidget *contenido) {
  // The layout hands back the item that held the old content; it is ours to free.
  delete disposicion_->replaceWidget(contenido_, contenido);
  delete contenido_;
  contenido_ = contenido;
}

void TFrmBtnPanelBase::showEvent(QShowEvent *event) {
  TFrmBase::showEvent(event);
  if (!event->spontaneous() && !centrada_ && parentWidget()) {
    centrada_ = true;
    const QWidget *dueno = parentWidget()->window();
    const QRect r = dueno->frameGeometry();
    move(r.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
}
