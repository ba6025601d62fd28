/*
 * Builds a dialog with a content area above a fixed-height button panel and centres it on its
 * owner the first time it is shown. Double-clicks on registered panels pass through the event
 * filter to pnlBotonesDblClick, which asks the installed callback whether to open the debug
 * window.
 */
#include "forms/ui/BtnPanelBaseFrm.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "forms/ui/ReporteErrores.h"

TFrmBtnPanelBase::TFrmBtnPanelBase(QWidget *owner, Qt::WindowFlags flags)
    : TFrmBase(owner, flags | Qt::MSWindowsFixedSizeDialogHint) {
  disposicion_ = new QVBoxLayout(this);
  disposicion_->setContentsMargins(0, 0, 0, 0);
  disposicion_->setSpacing(0);
  contenido_ = new QWidget(this);
  contenido_->setObjectName(QStringLiteral("pnlContenido"));
  // The stretch of 1 gives spare height to the content.
  disposicion_->addWidget(contenido_, 1);
  pnlBotones_ = new QFrame(this);
  pnlBotones_->setObjectName(QStringLiteral("pnlBotones"));
  pnlBotones_->setFixedHeight(41);
  pnlBotones_->setAutoFillBackground(true);
  QPalette p = pnlBotones_->palette();
  p.setColor(QPalette::Window, QColor::fromRgb(ColorPanel));
  pnlBotones_->setPalette(p);
  disposicion_->addWidget(pnlBotones_);
  ConectaEsquinaDebug(pnlBotones_);
}

void TFrmBtnPanelBase::ConectaEsquinaDebug(QWidget *panel) {
  panelesEsquina_.append(panel);
  panel->installEventFilter(this);
}

void TFrmBtnPanelBase::pnlBotonesDblClick(const QPoint &posicion) {
  if (EsquinaAbreDebug(posicion.x(), posicion.y()))
    MuestraDebug();
}

bool TFrmBtnPanelBase::eventFilter(QObject *objeto, QEvent *event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      panelesEsquina_.contains(qobject_cast<QWidget *>(objeto))) {
    const auto *raton = static_cast<QMouseEvent *>(event);
    // The click may come from another panel, so it is converted through screen coordinates: a
    // click at (105, 208) with pnlBotones at (100, 200) becomes (5, 8).
    const QPoint posicion = pnlBotones_->mapFromGlobal(raton->globalPosition().toPoint());
    EjecutaProtegido([&] { pnlBotonesDblClick(posicion); }, QStringLiteral("pnlBotonesDblClick"));
  }
  return TFrmBase::eventFilter(objeto, event);
}

void TFrmBtnPanelBase::AsignaContenido(QWidget *contenido) {
  // The layout hands back the item that held the old content; it is ours to free.
  delete disposicion_->replaceWidget(contenido_, contenido);
  // Pointers obtained earlier from Contenido() dangle after this, so callers must ask for it
  // again.
  delete contenido_;
  contenido_ = contenido;
}

void TFrmBtnPanelBase::showEvent(QShowEvent *event) {
  // The base runs first because its initialization may still change the form's content and size.
  // centrada_ limits the centring to once, so a position the user chose survives hiding and
  // showing again.
  TFrmBase::showEvent(event);
  if (!event->spontaneous() && !centrada_ && parentWidget()) {
    centrada_ = true;
    const QWidget *dueno = parentWidget()->window();
    const QRect r = dueno->frameGeometry();
    move(r.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
}
