/*
 * Shows the progress state as a small window of stacked bars and switches the wait cursor. Each
 * call brings the whole state; Sincroniza compares the widgets with it, adds or removes bars at
 * the end of the stack, updates those that differ and then has AjustaTamano fit the window. Abre
 * only creates the window, still hidden, and the first Refresca fills it and then shows it.
 * Actualiza does the same and then runs pending events, so other slots can run inside it. These
 * are widget calls, so they belong on the main thread.
 */
#include "hilos/ui/KvnProgressFrm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int anchoInicial = 271;
constexpr int altoInicial = 44;
constexpr int margen = 16;
constexpr int separacion = 40;

QRect AreaPantalla(const QWidget *w) {
  const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A navy gauge with its percentage in black over the empty part and in white over the filled
// part, so that the figure stays readable wherever the bar has reached.
class Indicador : public QProgressBar {
public:
  using QProgressBar::QProgressBar;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRect marco = rect().adjusted(0, 0, -1, -1);
    const QRect interior = rect().adjusted(1, 1, -1, -1);
    const int rango = maximum() - minimum();
    // Multiplied before dividing, in 64 bits so that large counts don't overflow: 237 pixels at 50
    // of 200 fill 59. An empty range draws an empty gauge.
    const int lleno = rango > 0 ? int(qint64(interior.width()) * (value() - minimum()) / rango) : 0;
    const QRect relleno(interior.left(), interior.top(), lleno, interior.height());
    p.fillRect(interior, Qt::white);
    p.fillRect(relleno, QColor(0, 0, 128));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(marco);
    const QString texto = text();
    // The same text is drawn twice in the same rectangle, clipped to either side of the fill's
    // edge, so a digit on the edge changes colour midway.
    p.setClipRect(interior.adjusted(lleno, 0, 0, 0));
    p.setPen(Qt::black);
    p.drawText(interior, Qt::AlignCenter, texto);
    p.setClipRect(relleno);
    p.setPen(Qt::white);
    p.drawText(interior, Qt::AlignCenter, texto);
  }
};

void AtiendeEventos() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TKvnfrmProgress::TKvnfrmProgress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("frmProgress"));
  setWindowTitle(QStringLiteral("Por favor espere…"));
  setModal(false);
  setAutoFillBackground(true);
  setFixedSize(anchoInicial, altoInicial);
  btnCancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancelar_->setObjectName(QStringLiteral("btnCancelar"));
  btnCancelar_->setGeometry(97, 0, 75, 25);
  btnCancelar_->setAutoDefault(false);
  btnCancelar_->hide();
  connect(btnCancelar_, &QPushButton::clicked, this, [this] {
    btnCancelar_->setEnabled(false);
    ProgresoPulsaCancelar();
  });
}

void TKvnfrmProgress::AgregaBarra(const BarraProgreso &barra) {
  const int n = int(barras_.size());
  auto *b = new Indicador(this);
  b->setObjectName(QStringLiteral("pbProgreso%1").arg(n));
  // Bar 0 has its label at y 8 and its gauge at 23, bar 1 at 48 and 63. The current width is used,
  // as the window may already have widened.
  b->setGeometry(margen, n * separacion + 23, width() - 2 * margen, 16);
  b->setTextVisible(true);
  b->setAlignment(Qt::AlignCenter);
  b->setRange(0, qMax(0, barra.maximo));
  // QProgressBar ignores a value outside its range, so the position is clamped: 120 of 100 shows
  // as 100.
  b->setValue(qBound(0, barra.posicion, qMax(0, barra.maximo)));
  // A child added to a window already on screen stays hidden until it is shown explicitly.
  b->show();
  auto *l = new QLabel(barra.etiqueta, this);
  l->setObjectName(QStringLiteral("lblProgreso%1").arg(n));
  l->move(margen, n * separacion + 8);
  l->adjustSize();
  l->show();
  barras_.append(b);
  etiquetas_.append(l);
}

void TKvnfrmProgress::QuitaUltimaBarra() {
  delete barras_.takeLast();
  delete etiquetas_.takeLast();
}

void TKvnfrmProgress::AjustaTamano() {
  const QRect pantalla = AreaPantalla(this);
  int ancho = width();
  for (QLabel *l : etiquetas_)
    if (ancho < l->width() + 2 * margen)
      ancho = qMin(l->width() + 2 * margen, pantalla.width());
  // Two bars need 2 * 40 + 24 = 104 pixels; with the 25-pixel button placed at y 104 and the
  // margin below it, 145.
  const int m = int(barras_.size());
  int necesario = m * separacion + 24;
  // isVisibleTo also answers true while the window itself is still hidden, as on the first fill.
  if (btnCancelar_->isVisibleTo(this)) {
    btnCancelar_->move((ancho - btnCancelar_->width()) / 2, qMax(btnCancelar_->y(), necesario));
    necesario += btnCancelar_->height() + margen;
  }
  const int alto = qMax(necesario, height());
  if (ancho != width() || alto != height()) {
    setFixedSize(ancho, alto);
    for (QProgressBar *b : barras_)
      b->setFixedWidth(ancho - 2 * margen);
  }
  move(pantalla.x() + (pantalla.width() - frameGeometry().width()) / 2,
       pantalla.y() + (pantalla.height() - frameGeometry().height()) / 2);
}

void TKvnfrmProgress::Sincroniza(const EstadoProgreso &estado) {
  setWindowTitle(estado.titulo);
  while (barras_.size() > estado.barras.size())
    QuitaUltimaBarra();
  while (barras_.size() < estado.barras.size())
    AgregaBarra(estado.barras.at(barras_.size()));
  for (int i = 0; i < barras_.size(); ++i) {
    const BarraProgreso &b = estado.barras.at(i);
    // QProgressBar repaints at once on a new value; with updates off it only schedules one.
    QProgressBar *barra = barras_[i];
    // Clamped as in AgregaBarra; a raw out-of-range position would differ from value() on every
    // pass.
    const int valor = qBound(0, b.posicion, qMax(0, b.maximo));
    if (barra->maximum() != qMax(0, b.maximo) || barra->value() != valor) {
      barra->setUpdatesEnabled(false);
      // The range goes first: moving from 10 of 10 to 30 of 50, the value 30 would be refused
      // under the old maximum.
      barra->setRange(0, qMax(0, b.maximo));
      barra->setValue(valor);
      barra->setUpdatesEnabled(true);
    }
    if (etiquetas_[i]->text() != b.etiqueta) {
      etiquetas_[i]->setText(b.etiqueta);
      etiquetas_[i]->adjustSize();
    }
  }
  if (estado.cancelarVisible && !btnCancelar_->isVisibleTo(this))
    btnCancelar_->show();
  AjustaTamano();
}

ProgresoVentana::~ProgresoVentana() {
  if (InterfazProgresoInstalada() == this)
    InstalaInterfazProgreso(nullptr);
  delete ventana_;
  if (cursorPuesto_)
    QApplication::restoreOverrideCursor();
}

void ProgresoVentana::Abre(const EstadoProgreso &) {
  // A second Abre without a Cierra keeps the control remembered first.
  if (!controlEnfocado_) {
    formaEnfocada_ = QApplication::activeWindow();
    controlEnfocado_ = QApplication::focusWidget();
  }
  delete ventana_;
  ventana_ = new TKvnfrmProgress;
  ventana_->setAttribute(Qt::WA_DeleteOnClose, false);
}

void ProgresoVentana::Actualiza(const EstadoProgreso &estado, int indice) {
  if (!ventana_)
    return;
  Refresca(estado);
  // Lets the window paint and its Cancelar button be pressed.
  Q_UNUSED(indice);
  // Kept last: an event run here may close the window and delete ventana_.
  AtiendeEventos();
}

void ProgresoVentana::Refresca(const EstadoProgreso &estado) {
  if (!ventana_)
    return;
  const bool primera = !ventana_->isVisible();
  ventana_->Sincroniza(estado);
  if (primera) {
    ventana_->show();
    ventana_->raise();
  }
}

void ProgresoVentana::Cierra() {
  delete ventana_;
  // Both pointers are QPointers, so a form or control destroyed meanwhile is skipped.
  if (controlEnfocado_) {
    if (formaEnfocada_)
      formaEnfocada_->activateWindow();
    controlEnfocado_->setFocus(Qt::OtherFocusReason);
  }
  controlEnfocado_ = nullptr;
  formaEnfocada_ = nullptr;
}

void ProgresoVentana::CursorOcupado(bool ocupado) {
  // Qt stacks override cursors; the flag keeps at most one of ours there, so a single restore
  // undoes it.
  if (ocupado && !cursorPuesto_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorPuesto_ = true;
  } else if (!ocupado && cursorPuesto_) {
    QApplication::restoreOverrideCursor();
    cursorPuesto_ = false;
  }
}
