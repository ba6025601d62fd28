/*
 * Keeps what a player reports and what the owner configures, and turns it into a picture: setters
 * change fields and ask for a repaint, and paintEvent lays the image out from those fields. The
 * bar's end, the intro time left and the cue caption are worked out earlier, when the position or
 * the cue arrives. The wave exists twice, as full samples and as a copy reduced to the bar's
 * width. The link with the player is held on both sides, so setPlayer has to update both. Clicks
 * go the other way, to the handler first and then to the player.
 */
#include "audio/ui/KvnAudioProgress.h"

#include "audio/GeometriaAudio.h"
#include "audio/KvnDXPlayer.h"
#include "audio/ui/KvnLevel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace G = GeometriaAudio;

TKvnAudioProgress::TKvnAudioProgress(QWidget *parent) : QWidget(parent) {
  // paintEvent fills the entire widget itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Emptying the reduced copy makes its count differ from the bar's width, which is what tells
  // PintaOnda to build it again.
  waveSamples_.OnChange = [this] {
    displaySamples_.Clear();
    if (showWave_)
      update();
  };
}

TKvnAudioProgress::~TKvnAudioProgress() {
  // The handler captures this, so it is removed before the members it uses are destroyed.
  waveSamples_.OnChange = nullptr;
  setPlayer(nullptr);
}

void TKvnAudioProgress::setPlayer(TKvnDXPlayer *p) {
  if (player_ == p)
    return;
  TKvnDXPlayer *anterior = player_;
  // The field changes before either player is told. If one of them calls back with the same
  // pointer, the check at the top ends the recursion.
  player_ = p;
  // A previous player that already shows on another display keeps that display.
  if (anterior && anterior->AudioProgress() == this)
    anterior->setAudioProgress(nullptr);
  if (p && p->AudioProgress() != this)
    p->setAudioProgress(this);
}

int TKvnAudioProgress::ProgressWidth() const {
  return G::ProgressWidth(width(), ShowAudioLevel(), levelsWidth_);
}

void TKvnAudioProgress::setShowWave(bool v) {
  showWave_ = v;
  update();
}

void TKvnAudioProgress::setWaveSamples(const TIntegerList &l) {
  // The repaint is left to the list's OnChange handler set in the constructor.
  waveSamples_.Asigna(l.Lista());
}

void TKvnAudioProgress::setFadeTimeMS(int v) {
  // Zero and negative times are stored as 0, which paintEvent draws as a vertical line at the cue.
  fadeTimeMS_ = v < 1 ? 0 : v;
  update();
}

void TKvnAudioProgress::setMaxLevelValue(int v) {
  maxLevel_ = v;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::setMinLevelValue(int v) {
  minLevel_ = v;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::setHiLevelColor(const QColor &c) {
  if (c == hiColor_)
    return;
  hiColor_ = c;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::setMidLevelColor(const QColor &c) {
  if (c == midColor_)
    return;
  midColor_ = c;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::setLowLevelColor(const QColor &c) {
  if (c == lowColor_)
    return;
  lowColor_ = c;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::setHiLevelPercent(int v) {
  if (v == hiPercent_)
    return;
  hiPercent_ = v;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::setMidLevelPercent(int v) {
  if (v == midPercent_)
    return;
  midPercent_ = v;
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::AsignaDuracion(double s) {
  duration_ = s;
  update();
}

void TKvnAudioProgress::AsignaPosicion(double s) {
  position_ = s;
  // With an intro of 12 s, position 4.5 leaves 7.5 s, and position 15 leaves 0, which hides the
  // caption.
  introLeft_ = s <= intro_ ? intro_ - s : 0;
  // Uses the duration and width of this moment, so a new duration reaches the bar's end with the
  // next position.
  positionX_ = G::PositionX(ProgressWidth(), position_, duration_);
  update();
}

void TKvnAudioProgress::AsignaTitulo(const QString &t) {
  title_ = t;
  update();
}

void TKvnAudioProgress::AsignaInterprete(const QString &t) {
  performer_ = t;
  update();
}

void TKvnAudioProgress::AsignaAutor(const QString &t) {
  author_ = t;
  update();
}

void TKvnAudioProgress::AsignaCodigo(const QString &t) {
  code_ = t;
  update();
}

void TKvnAudioProgress::AsignaCue(double s) {
  cue_ = s;
  cueCaption_ = G::TextoCue(s);
  update();
}

void TKvnAudioProgress::AsignaIntro(double s) {
  intro_ = s;
  update();
}

void TKvnAudioProgress::AsignaNivelIzquierdo(int v) {
  // std::clamp needs its upper bound not to be below the lower one, hence the inner max. With a
  // range of 0 to 90, 120 becomes 90; with a maximum below the minimum, the result is the minimum.
  leftLevel_ = std::clamp(v, minLevel_, std::max(minLevel_, maxLevel_));
  if (ShowAudioLevel())
    update();
}

void TKvnAudioProgress::AsignaNivelDerecho(int v) {
  rightLevel_ = std::clamp(v, minLevel_, std::max(minLevel_, maxLevel_));
  if (ShowAudioLevel())
    update();
}

QString TKvnAudioProgress::TextoFila1() const {
  // The title has its own row in this style.
  if (style_ == TAudioProgressStyle::asMulti)
    return performer_;
  if (!performer_.isEmpty() && !title_.isEmpty())
    return performer_ + QStringLiteral(" - ") + title_;
  // At least one of the two is empty here, so joining them gives the other without a separator.
  return performer_ + title_;
}

QString TKvnAudioProgress::TextoTiempo() const {
  return G::TextoTiempo(timeleftStyle_ == TTimeleftStyle::tsShowPlayed, position_, duration_,
                        timeleftOffsetMs_);
}

int TKvnAudioProgress::CueX(int pw) const {
  // The cue is counted back from the end of the audio. In a 300 pixel bar a cue worth 50 pixels
  // starts at 300 - 50 - 2 = 248; with no cue, or with its area hidden, the result is 298, the
  // inner right edge.
  return (visibles_ & veCue) && cue_ > 0 ? pw - G::TimeToX(pw, cue_, duration_) - 2 : pw - 2;
}

// Paints from back to front: areas, progress, wave, markers, captions, frame and level bars. A
// later layer covers an earlier one, so the order matters.
void TKvnAudioProgress::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int w = width(), h = height(), pw = ProgressWidth();
  p.fillRect(rect(), color_);
  // Areas: intro, middle, cue.
  const int introX = (visibles_ & veIntro) ? G::TimeToX(pw, intro_, duration_) : 2;
  const int cueX = CueX(pw);
  // QRect includes both corner points, hence the -1. With the intro hidden introX is 2, so the
  // rectangle runs from 2 to 1 and is empty.
  p.fillRect(QRect(QPoint(2, 2), QPoint(introX - 1, h - 3)), introColor_);
  p.fillRect(QRect(QPoint(introX, 2), QPoint(cueX - 1, h - 3)), color_);
  p.fillRect(QRect(QPoint(cueX, 1), QPoint(pw - 1, h - 2)), cue_ > 0 ? cueColor_ : color_);
  // Progress.
  if (duration_ > 0 && position_ > 0) {
    // Leaves room for the frame: in a height of 40 the bar fills rows 2 to 37 with the 3D frame
    // and 1 to 38 with the flat one.
    const int m = ctl3D_ ? 2 : 1, b = ctl3D_ ? h - 2 : h - 1;
    p.fillRect(QRect(QPoint(m, m), QPoint(positionX_ - 1, b - 1)), progressColor_);
  }
  if (showWave_ && !pintandoOnda_)
    PintaOnda(p, pw);
  if (paintFadeTime_) {
    // The fade line falls from the top at the cue to the bottom where the fade ends, stopped at
    // the inner right edge. TimeToX takes seconds, hence the division.
    const int a = std::min(
        cueX + (fadeTimeMS_ >= 1 ? G::TimeToX(pw, fadeTimeMS_ / 1000.0, duration_) : 0), pw - 2);
    p.setPen(fadeColor_);
    p.drawLine(cueX, 0, a, h);
  }
  if (player_ && paintCueIn_ && player_->CueInEnabled() && player_->CueInSecs() > 0) {
    const int x = G::TimeToX(pw, player_->CueInSecs(), duration_);
    p.setPen(cueInColor_);
    p.drawLine(x, 4, x, h - 4);
  }
  // Captions.
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm(font());
  int filas = (style_ == TAudioProgressStyle::asMulti && !title_.isEmpty() ? 2 : 1) +
              ((visibles_ & veTimeLeft) ? 1 : 0);
  // Twice the rows makes each half as high, which keeps the captions in the upper half, above the
  // wave. At height 64, three rows of 20 pixels become three of 10.
  if (showWave_)
    filas *= 2;
  const double r = double(h - 4) / filas;
  // pointSize() is -1 for a font sized in pixels; the metrics' height stands in for it.
  const int puntos = font().pointSize() > 0 ? font().pointSize() : fm.height();
  // Top of row n, counted from 1, with the text centred in it. For rows of 20 and a size of 8, row
  // 2 starts at 20 + 2 + 6 = 28. Text taller than its row gets no negative shift.
  auto arriba = [&](int n) { return int((n - 1) * r) + 2 + std::max(0, int((r - puntos) / 2)); };
  auto ajusta = [&](QString s) {
    while (!s.isEmpty() && fm.horizontalAdvance(s) > pw - 3)
      s.chop(1);
    return s;
  };
  // Receives the uncut text, so a caption that is too wide gives a small or negative x and starts
  // at 3, where its shortened form is then drawn.
  auto izquierda = [&](const QString &s) {
    const int x = (pw - fm.horizontalAdvance(s)) / 2;
    return x <= 2 ? 3 : x;
  };
  auto escribe = [&](int x, int fila, const QString &s) {
    // drawText places the baseline, so the ascent is added to the row's top.
    p.drawText(x + CaptionOffset(), arriba(fila) + fm.ascent(), s);
  };
  const int filaTiempo = style_ == TAudioProgressStyle::asMulti ? 3 : 2;
  const QString fila1 = TextoFila1();
  escribe(izquierda(fila1), 1, ajusta(fila1));
  if (style_ == TAudioProgressStyle::asMulti)
    escribe(izquierda(title_), 2, ajusta(title_));
  double t = 0;
  // Also hands back the time's value in t; at zero or below no time is drawn.
  const QString tiempo = G::TextoTiempo(timeleftStyle_ == TTimeleftStyle::tsShowPlayed, position_,
                                        duration_, timeleftOffsetMs_, &t);
  if ((visibles_ & veTimeLeft) && t > 0)
    escribe(izquierda(tiempo), filaTiempo, tiempo);
  if ((visibles_ & veIntroTimeLeft) && introLeft_ > 0 && intro_ > 0)
    escribe(4, filaTiempo, G::TextoCue(introLeft_).left(7));
  if ((visibles_ & veCueTime) && cue_ > 0)
    escribe(pw - fm.horizontalAdvance(cueCaption_) - 4, filaTiempo, cueCaption_);
  // Drawn after the fills because the cue area reaches into the frame's two pixels.
  PaintFrame(p);
  PaintLevelBackground(p);
  if (ShowAudioLevel()) {
    const G::BarrasNivel barras = G::LevelBarBounds(w, levelsWidth_);
    PintaNivel(p, barras.izquierda, leftLevel_);
    PintaNivel(p, barras.derecha, rightLevel_);
  }
}

void TKvnAudioProgress::PaintFrame(QPainter &p) {
  const int pw = ProgressWidth();
  if (ctl3D_) {
    QStyleOptionFrame o;
    o.initFrom(this);
    o.rect = QRect(0, 0, pw, height());
    o.lineWidth = 2;
    o.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &o, &p, this);
  } else {
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The outline's right side falls on column pw, which is why the level background starts at pw
    // + 1.
    p.drawRect(0, 0, pw, height() - 1);
  }
}

void TKvnAudioProgress::PaintLevelBackground(QPainter &p) {
  const int pw = ProgressWidth();
  if (pw + 1 < width())
    p.fillRect(QRect(QPoint(pw + 1, 0), QPoint(width() - 1, height() - 1)), levelBackground_);
}

void TKvnAudioProgress::PintaNivel(QPainter &p, int x, int valor) {
  const int b = levelBorder_ ? 1 : 0;
  // Level and range are both moved to start at zero: with limits 10 and 90, a level of 50 is
  // passed as 40 of 80.
  const auto zonas = G::ZonasVerticales(x, 0, levelsWidth_, height(), b, valor - minLevel_,
                                        maxLevel_ - minLevel_, hiPercent_, midPercent_);
  for (const auto &z : zonas) {
    QColor c;
    switch (z.zona) {
    case G::Zona::Baja:
      c = lowColor_;
      break;
    case G::Zona::BajaTenue:
      c = TKvnLevel::Tenue(lowColor_);
      break;
    case G::Zona::Media:
      c = midColor_;
      break;
    case G::Zona::MediaTenue:
      c = TKvnLevel::Tenue(midColor_);
      break;
    case G::Zona::Alta:
      c = hiColor_;
      break;
    case G::Zona::AltaTenue:
      c = TKvnLevel::Tenue(hiColor_);
      break;
    }
    // Clipped so that no zone paints outside its own bar.
    p.fillRect(z.rect.intersected(QRect(x, 0, levelsWidth_, height())), c);
  }
  if (levelBorder_) {
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The pen adds one pixel to the size, so a bar 10 wide is outlined from x to x + 9.
    p.drawRect(x, 0, levelsWidth_ - 1, height() - 1);
  }
}

void TKvnAudioProgress::PintaOnda(QPainter &p, int pw) {
  if (waveSamples_.Count() == 0 || pw <= 0)
    return;
  pintandoOnda_ = true;
  try {
    // Differs after new samples, which empty the copy, and after a change of the bar's width.
    if (displaySamples_.Count() != pw) {
      displaySamples_.Asigna(G::ReduceColumnas(waveSamples_.Lista(), pw));
      displayMax_ = displaySamples_.Max();
    }
    const int n = displaySamples_.Count(), h = height();
    // An all-zero wave draws nothing and would otherwise divide by zero.
    if (displayMax_ > 0) {
      p.setPen(waveColor_);
      for (int i = 0; i < n; ++i) {
        const int x = i * pw / n;
        // The highest column takes half the height. With height 60 and maximum 200, a sample of
        // 100 rises 100 * 30 / 200 = 15 pixels. Multiplying first keeps the precision of the
        // integer division.
        const int y = h - (displaySamples_.Items(i) * (h / 2)) / displayMax_;
        p.drawLine(x, h, x, y);
      }
    }
  } catch (...) {
    // A failure costs only the wave: the copy is dropped for the next paint to rebuild, and the
    // flag below is still cleared.
    displaySamples_.Clear();
  }
  pintandoOnda_ = false;
}

void TKvnAudioProgress::mousePressEvent(QMouseEvent *event) {
  const Qt::KeyboardModifiers teclas = event->modifiers();
  // The required keys must all be held, and extra ones do no harm. NoModifier accepts every click.
  if (allowChangePosition_ &&
      (shiftButtons_ == Qt::NoModifier || (teclas & shiftButtons_) == shiftButtons_)) {
    const double nueva = G::PosicionDeClic(int(event->position().x()), duration_, ProgressWidth());
    bool manejado = false;
    if (OnClickToPosition)
      OnClickToPosition(this, position_, nueva, duration_, event->button(), manejado);
    // The handler runs even with no player bound; moving the playback needs one.
    if (!manejado && player_) {
      if (event->button() == Qt::LeftButton)
        player_->setPosition(nueva);
      else if (event->button() == Qt::RightButton)
        player_->setPosition(G::PosicionAntesDelCue(player_->Duration(), player_->CueSecs()));
    }
  }
  // QWidget's version ignores the event, so the parent widget also receives the click.
  QWidget::mousePressEvent(event);
}
