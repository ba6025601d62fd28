/*
 * Draws a level meter from a value, its limits and three colours. The setters for level and limits
 * adjust the stored values and ask for a repaint; paintEvent then draws border, zones and tick
 * lines in that order. GeometriaAudio divides the bar into lit and dim zones, and this code only
 * picks the colour for each. Tenue also serves the level bars of TKvnAudioProgress.
 */
#include "audio/ui/KvnLevel.h"

#include "audio/GeometriaAudio.h"

#include <QPainter>

#include <algorithm>

using GeometriaAudio::Zona;

TKvnLevel::TKvnLevel(QWidget *parent) : QWidget(parent) {
  // Narrow and tall, to suit the default vertical style.
  resize(15, 100);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TKvnLevel::Tenue(const QColor &c) {
  // Integer halves: yellow (255, 255, 0) becomes (127, 127, 0).
  return QColor(c.red() / 2, c.green() / 2, c.blue() / 2);
}

int TKvnLevel::AnchoBorde(TBorderStyle estilo) {
  switch (estilo) {
  case TBorderStyle::bsLowered:
  case TBorderStyle::bsRaised:
    return 2;
  case TBorderStyle::bsFlat:
    return 1;
  case TBorderStyle::bsNone:
    break;
  }
  return 0;
}

void TKvnLevel::setLevel(int v) {
  if (v == level_)
    return;
  // The inner max keeps the bounds in order for std::clamp, which setMaxValue relies on while the
  // new maximum is still below the minimum.
  level_ = std::clamp(v, minValue_, std::max(minValue_, maxValue_));
  update();
}

void TKvnLevel::setMaxValue(int v) {
  // Stored first, because setLevel clamps against it. With minimum 10 and level 40, setMaxValue(5)
  // brings the level to 10, and the maximum is then raised to 10 as well.
  maxValue_ = v;
  if (v < level_)
    setLevel(v);
  if (maxValue_ < minValue_)
    maxValue_ = minValue_;
  update();
}

void TKvnLevel::setMinValue(int v) {
  minValue_ = v;
  // The level follows a rising minimum: at level 5, a minimum of 10 lifts it to 10.
  if (level_ < v)
    level_ = v;
  if (maxValue_ < minValue_)
    minValue_ = maxValue_;
  update();
}

void TKvnLevel::setTickHeight(int v) {
  if (v == tickHeight_)
    return;
  tickHeight_ = v;
  update();
}

void TKvnLevel::setBorderStyle(TBorderStyle v) {
  if (v == borderStyle_)
    return;
  borderStyle_ = v;
  update();
}

void TKvnLevel::setHiLevelColor(const QColor &c) {
  colores_[0] = c;
  update();
}

void TKvnLevel::setMidLevelColor(const QColor &c) {
  colores_[1] = c;
  update();
}

void TKvnLevel::setLowLevelColor(const QColor &c) {
  colores_[2] = c;
  update();
}

void TKvnLevel::setHiLevelPercent(int v) {
  hiPercent_ = v;
  update();
}

void TKvnLevel::setMidLevelPercent(int v) {
  midPercent_ = v;
  update();
}

void TKvnLevel::setStyle(TLevelStyle v) {
  style_ = v;
  update();
}

void TKvnLevel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int w = width(), h = height();
  p.fillRect(rect(), palette().window());
  const int b = AnchoBorde(borderStyle_);
  if (borderStyle_ == TBorderStyle::bsLowered || borderStyle_ == TBorderStyle::bsRaised) {
    // Lowered and raised share the same lines with light and dark swapped, so the light seems to
    // come from the top left.
    const bool hundido = borderStyle_ == TBorderStyle::bsLowered;
    const QColor gris(0x80, 0x80, 0x80), blanco(0xFF, 0xFF, 0xFF), oscuro(0x40, 0x40, 0x40),
        claro(0xD4, 0xD0, 0xC8);
    auto linea = [&p](const QColor &c, QList<QPoint> puntos) {
      p.setPen(c);
      p.drawPolyline(puntos.data(), int(puntos.size()));
    };
    // Outer ring first, then the inner one, each as a top-left and a bottom-right half. The second
    // half repaints the corners they share.
    linea(hundido ? gris : blanco, {{0, h - 2}, {0, 0}, {w - 1, 0}});
    linea(hundido ? blanco : gris, {{w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}});
    linea(hundido ? oscuro : claro, {{1, h - 3}, {1, 1}, {w - 2, 1}});
    linea(hundido ? claro : oscuro, {{w - 2, 1}, {w - 2, h - 2}, {1, h - 2}});
  } else if (borderStyle_ == TBorderStyle::bsFlat) {
    p.setPen(Qt::black);
    // One less in each direction, since the pen adds a pixel to the outline.
    p.drawRect(0, 0, w - 1, h - 1);
  }
  // Both are counted from the minimum: limits 10 and 90 with level 50 give 40 of 80.
  const int lv = level_ - minValue_, rango = maxValue_ - minValue_;
  const auto zonas =
      style_ == TLevelStyle::lsVertical
          ? GeometriaAudio::ZonasVerticales(0, 0, w, h, b, lv, rango, hiPercent_, midPercent_)
          : GeometriaAudio::ZonasHorizontales(w, h, b, lv, rango, hiPercent_, midPercent_);
  for (const auto &z : zonas) {
    QColor c;
    switch (z.zona) {
    case Zona::Baja:
      c = colores_[2];
      break;
    case Zona::BajaTenue:
      c = Tenue(colores_[2]);
      break;
    case Zona::Media:
      c = colores_[1];
      break;
    case Zona::MediaTenue:
      c = Tenue(colores_[1]);
      break;
    case Zona::Alta:
      c = colores_[0];
      break;
    case Zona::AltaTenue:
      c = Tenue(colores_[0]);
      break;
    }
    // Keeps a zone from painting beyond the widget.
    p.fillRect(z.rect.intersected(rect()), c);
  }
  if (tickHeight_ > 0) {
    p.setPen(Qt::black);
    // Each tick is tickHeight_ pixels of bar plus one black line: a height of 3 repeats every 4
    // pixels.
    const int paso = tickHeight_ + 1;
    if (style_ == TLevelStyle::lsVertical) {
      // Counted up from the bottom, where the bar begins: with height 100 and border 2 the lines
      // fall on 97, 93, 89 and so on.
      for (int y = h - b - 1; y >= b; y -= paso)
        p.drawLine(b, y, w - b, y);
    } else {
      // Counted from the widget's left edge, not from the border: with border 2 and a step of 4
      // the first line is at 4.
      for (int x = b; x <= w - b - 1; ++x)
        if (x % paso == 0)
          p.drawLine(x, b, x, h - b);
    }
  }
}
