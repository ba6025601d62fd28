#pragma once

#include <QList>
#include <QRect>
#include <QString>

// The arithmetic of the progress display (TKvnAudioProgress) and the level meter (TKvnLevel),
// apart from painting so that it can be checked on its own. Rounding is to nearest.
namespace GeometriaAudio {

// Width of the progress area: the control's width less the two level bars and their gaps when
// levels are shown.
int ProgressWidth(int ancho, bool niveles, int levelsWidth);
// x of time `t` in a progress area `pw` wide for a file of `d` seconds (0 when d is 0).
int TimeToX(int pw, double t, double d);
// The right edge of the progress fill: rounded up so that any progress shows.
int PositionX(int pw, double posicion, double duracion);
// Left x of the left and the right level bar.
struct BarrasNivel {
  int izquierda, derecha;
};
BarrasNivel LevelBarBounds(int ancho, int levelsWidth);

// The time text: remaining (duracion - posicion) or played (posicion plus the offset, a clock
// time in milliseconds of the day), as "hh:nn:ss.z", tenths shown. `segundos` gets the time.
QString TextoTiempo(bool mostrarTranscurrido, double posicion, double duracion, qint64 desfaseMs,
                    double *segundos = nullptr);
// The cue text: "nn:ss.zz".
QString TextoCue(double segundos);
// A click at x: the new position, and the right button's target half a second before the cue.
double PosicionDeClic(int x, double duracion, int pw);
double PosicionAntesDelCue(double duracion, double cueSecs);

// The wave outline's columns: `columnas` values, each the largest peak of its share of
// `muestras` (at least 0).
QList<int> ReduceColumnas(const QList<int> &muestras, int columnas);

// The level meter's zones.
enum class Zona { BajaTenue, Baja, MediaTenue, Media, AltaTenue, Alta };
struct Relleno {
  QRect rect;
  Zona zona;
};
// Thresholds of the middle and the high zone, in level units above the minimum.
double UmbralMedio(double rango, int pHi, int pMid);
double UmbralAlto(double rango, int pHi);
// What a vertical bar at (x, top), w by h with an inner border b shows for level `lv` (above
// the minimum) of a range `rango`, in painting order.
QList<Relleno> ZonasVerticales(int x, int top, int w, int h, int b, int lv, int rango, int pHi,
                               int pMid);
// The horizontal bar: low zone at the left, high zone at the right.
QList<Relleno> ZonasHorizontales(int w, int h, int b, int lv, int rango, int pHi, int pMid);

} // namespace GeometriaAudio
