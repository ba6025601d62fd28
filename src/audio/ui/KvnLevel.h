#pragma once

#include <QColor>
#include <QWidget>

#include "audio/PantallaAudio.h"

enum class TLevelStyle { lsHorizontal, lsVertical };
enum class TBorderStyle { bsLowered, bsRaised, bsFlat, bsNone };

// A level meter: one value as a bar of three zones (low, middle, high), lit up to the level
// and dim above it, vertical or horizontal, with an optional bevel and tick lines.
class TKvnLevel : public QWidget, public MedidorNivel {
  Q_OBJECT

public:
  explicit TKvnLevel(QWidget *parent = nullptr);

  int TickHeight() const { return tickHeight_; }
  void setTickHeight(int v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void setBorderStyle(TBorderStyle v);
  int Level() const { return level_; }
  void setLevel(int v);
  int MaxValue() const { return maxValue_; }
  void setMaxValue(int v);
  int MinValue() const { return minValue_; }
  void setMinValue(int v);
  QColor HiLevelColor() const { return colores_[0]; }
  QColor MidLevelColor() const { return colores_[1]; }
  QColor LowLevelColor() const { return colores_[2]; }
  void setHiLevelColor(const QColor &c);
  void setMidLevelColor(const QColor &c);
  void setLowLevelColor(const QColor &c);
  int HiLevelPercent() const { return hiPercent_; }
  void setHiLevelPercent(int v);
  int MidLevelPercent() const { return midPercent_; }
  void setMidLevelPercent(int v);
  TLevelStyle Style() const { return style_; }
  void setStyle(TLevelStyle v);
  // The colour a zone's dim part is painted with: each component halved.
  static QColor Tenue(const QColor &c);
  // Border width of a style: 2 for a bevel, 1 flat, 0 none.
  static int AnchoBorde(TBorderStyle estilo);

  QObject *ObjetoMedidor() override { return this; }
  int ValorMinimo() const override { return minValue_; }
  void AsignaNivel(int valor) override { setLevel(valor); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int tickHeight_ = 0;
  TBorderStyle borderStyle_ = TBorderStyle::bsLowered;
  int level_ = 0;
  int maxValue_ = 90;
  int minValue_ = 0;
  QColor colores_[3] = {Qt::red, Qt::yellow, Qt::green}; // high, middle, low
  int hiPercent_ = 25;
  int midPercent_ = 20;
  TLevelStyle style_ = TLevelStyle::lsVertical;
};
