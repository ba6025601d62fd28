/*
 * Plain calculations without state or painting: each result depends only on the arguments, in
 * pixels, seconds or level units. The progress functions allow four pixels for margins, and the
 * zone functions turn a level into rectangles, listed so that lit parts come after the dim ones
 * they cover.
 */
#include "audio/GeometriaAudio.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace GeometriaAudio {
namespace {

int Redondea(double v) {
  return int(std::lround(v));
}

QRect Entre(int x0, int y0, int x1, int y1) {
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)); // right and bottom edges excluded
}

} // namespace

// A control 300 wide with bars of 10 leaves 300 - 20 - 8 = 272; LevelBarBounds then puts the bars
// at 276 and 288.
int ProgressWidth(int ancho, bool niveles, int levelsWidth) {
  return niveles ? ancho - 2 * levelsWidth - 8 : ancho;
}

int TimeToX(int pw, double t, double d) {
  return d > 0 ? Redondea((pw - 4) * t / d) + 2 : 0;
}

// With pw 104, 1 s of 400 gives 0.25 pixels, raised to 1 and placed at 3, where TimeToX would give
// 2.
int PositionX(int pw, double posicion, double duracion) {
  const double p = duracion > 0 ? posicion * 100.0 / duracion : 0.0;
  return int(std::ceil((pw - 4) * p / 100.0)) + 2;
}

BarrasNivel LevelBarBounds(int ancho, int levelsWidth) {
  return {ancho - 2 * levelsWidth - 4, ancho - levelsWidth - 2};
}

QString TextoTiempo(bool mostrarTranscurrido, double posicion, double duracion, qint64 desfaseMs,
                    double *segundos) {
  const double t =
      mostrarTranscurrido ? posicion + double(desfaseMs) / 1000.0 : duracion - posicion;
  if (segundos)
    *segundos = t;
  // Written as a negation so that NaN also ends in an empty text; `segundos` has received the raw
  // value by then.
  if (!(t > 0) || !std::isfinite(t))
    return {};
  // The 1e-6 keeps a product just under a whole millisecond from losing it. Days wrap, and
  // left(10) cuts rather than rounds: 65.29 s shows as 00:01:05.2.
  const qint64 ms = qint64(std::floor(t * 1000.0 + 1e-6)) % (24 * 3600 * 1000);
  return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HH:mm:ss.zzz")).left(10);
}

QString TextoCue(double segundos) {
  // Whole hours are dropped: 3605.5 s shows as 00:05.50.
  const qint64 ms = qint64(std::floor(std::max(0.0, segundos) * 1000.0 + 1e-6)) % (3600 * 1000);
  return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("mm:ss.zzz")).left(8);
}

double PosicionDeClic(int x, double duracion, int pw) {
  return pw > 4 ? x * duracion / (pw - 4) : 0.0;
}

double PosicionAntesDelCue(double duracion, double cueSecs) {
  return duracion - (cueSecs + 0.5);
}

QList<int> ReduceColumnas(const QList<int> &muestras, int columnas) {
  QList<int> r;
  const int n = int(muestras.size());
  if (n == 0 || columnas <= 0)
    return r;
  r.reserve(columnas);
  const double q = double(n) / columnas;
  for (int j = 1; j <= columnas; ++j) {
    const int e = std::min(int(j * q), n - 1);
    // With fewer samples than columns the start is pulled back to the end, so each column still
    // reads one: 2 samples in 4 columns use indexes 0, 1, 1, 1.
    const int b = std::max(0, std::min(int((j - 1) * q) + 1, e));
    int v = 0;
    for (int i = b; i <= e; ++i)
      v = std::max(v, muestras[i]);
    r.append(v);
  }
  return r;
}

double UmbralMedio(double rango, int pHi, int pMid) {
  // Shares count from the top: range 90 with pHi 20 and pMid 30 puts this threshold at 45 and the
  // high one at 72.
  return (100 - pHi - pMid) * rango / 100.0;
}

double UmbralAlto(double rango, int pHi) {
  return (100 - pHi) * rango / 100.0;
}

QList<Relleno> ZonasVerticales(int x, int top, int w, int h, int b, int lv, int rango, int pHi,
                               int pMid) {
  // y grows downwards. With top and b 0, h 100, range 90, pHi 20 and pMid 30, level 60 gives yl
  // 33, yh 20 and ym 50: the low zone is fully lit, the middle one from 33 to 50, the high one
  // dim.
  const int izq = x + b, der = x + w - b, t0 = top + b, fondo = top + h - b;
  const int yl = rango > 0 ? t0 + h - Redondea((h - 2 * b) * double(lv) / rango) : t0;
  const int yh = pHi > 0 ? t0 + Redondea((h - 2 * b) * pHi / 100.0) : t0;
  const int ym = pMid > 0 ? t0 + Redondea((h - 2 * b) * (pHi + pMid) / 100.0) : yh;
  const double tHi = UmbralAlto(rango, pHi), tMid = UmbralMedio(rango, pHi, pMid);
  QList<Relleno> r;
  // Low zone.
  if (lv >= tMid) {
    r.append({Entre(izq, ym, der, fondo), Zona::Baja});
  } else {
    r.append({Entre(izq, ym, der, fondo), Zona::BajaTenue});
    if (lv > 0)
      r.append({Entre(izq, yl, der, fondo), Zona::Baja});
  }
  // Middle zone.
  if (lv >= tHi) {
    r.append({Entre(izq, yh, der, ym), Zona::Media});
  } else {
    r.append({Entre(izq, yh, der, ym), Zona::MediaTenue});
    if (lv > tMid)
      r.append({Entre(izq, yl, der, ym), Zona::Media});
  }
  // High zone.
  if (lv < rango) {
    r.append({Entre(izq, t0, der, yh), Zona::AltaTenue});
    if (lv >= tHi)
      r.append({Entre(izq, yl, der, yh), Zona::Alta});
  } else {
    r.append({Entre(izq, t0, der, yh), Zona::Alta});
  }
  return r;
}

QList<Relleno> ZonasHorizontales(int w, int h, int b, int lv, int rango, int pHi, int pMid) {
  const int x0 = b, x1 = w - b, y0 = b, y1 = h - b;
  const int xl = rango > 0 ? Redondea((w - 2 * b) * double(lv) / rango) - b : x1;
  const int xh = pHi > 0 ? x1 - Redondea((w - 2 * b) * pHi / 100.0) : x1;
  const int xm = pMid > 0 ? x1 - Redondea((w - 2 * b) * (pHi + pMid) / 100.0) : xh;
  const double tHi = UmbralAlto(rango, pHi), tMid = UmbralMedio(rango, pHi, pMid);
  QList<Relleno> r;
  if (lv >= tMid) {
    r.append({Entre(x0, y0, xm, y1), Zona::Baja});
  } else {
    r.append({Entre(x0, y0, xm, y1), Zona::BajaTenue});
    // Lit parts grow from the left, so xl is capped at the zone's own right edge.
    if (lv > 0)
      r.append({Entre(x0, y0, std::min(xl, xm), y1), Zona::Baja});
  }
  if (lv >= tHi) {
    r.append({Entre(xm, y0, xh, y1), Zona::Media});
  } else {
    r.append({Entre(xm, y0, xh, y1), Zona::MediaTenue});
    if (lv > tMid)
      r.append({Entre(xm, y0, std::min(xl, xh), y1), Zona::Media});
  }
  if (lv < rango) {
    r.append({Entre(xh, y0, x1, y1), Zona::AltaTenue});
    if (lv >= tHi)
      r.append({Entre(xh, y0, std::min(xl, x1), y1), Zona::Alta});
  } else {
    r.append({Entre(xh, y0, x1, y1), Zona::Alta});
  }
  return r;
}

} // namespace GeometriaAudio
