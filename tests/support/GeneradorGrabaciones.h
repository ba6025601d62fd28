#pragma once

#include <QList>
#include <QString>

#include "texto/FechaHora.h"

// Test recordings like the air logger's: AAC-LC in MP4 (.m4a) made with libavcodec's own "aac"
// encoder, of any length, rate and channel count, holding silence or a steady tone plus short
// loud marks at chosen seconds. Long stretches whose content repeats frame after frame are not
// encoded again: one encoded frame is copied, so an hour-long file takes a fraction of a second.

enum class ContenidoGrabacion { Silencio, Tono };

// Ways to spoil a file, for the error paths of its readers.
enum class DefectoGrabacion {
  Ninguno,
  SinMoov,  // the index box never written: a file the logger is still recording
  Truncado, // index at the front, audio data cut short: a copy that stopped half-way
  Vacio,    // zero bytes
  // A fragmented recording cut off half-way through the fragment that starts after 60 % of its
  // bytes: one a crash-safe logger is still writing (needs `segundosFragmento` > 0).
  FragmentoIncompleto
};

struct OpcionesGrabacion {
  double segundos = 10.0;
  int frecuenciaMuestreo = 8000;
  int canales = 1;
  ContenidoGrabacion contenido = ContenidoGrabacion::Silencio;
  // Moved to the nearest multiple of rate / 1024 (a whole number of periods per AAC frame), so
  // that the steady tone is copied frame by frame (fast): 500 Hz stays 500 at 8 or 16 kHz.
  double frecuenciaTono = 500.0;
  double amplitudTono = 0.1;
  // Loud marks: bursts of a full-scale tone starting at these seconds of the file's timeline.
  QList<double> marcas;
  double duracionMarca = 0.05;
  double frecuenciaMarca = 1000.0;
  double amplitudMarca = 1.0;
  qint64 bitsPorSegundo = 0; // 0: a modest rate fitting the sample rate and channels
  // AAC profile as libavcodec numbers it (FF_PROFILE_AAC_MAIN...); -1: AAC-LC. Another profile
  // gives a file that cannot be joined to an AAC-LC one.
  int perfilAac = -1;
  // Fragmented MP4 as a crash-safe logger writes it (FFmpeg's movflags frag_keyframe+empty_moov):
  // an empty index up front, then a fragment every this many seconds. 0: a plain file.
  double segundosFragmento = 0;
  // The codec set-up bytes in their short form ("12 10", as other encoders write them) instead
  // of libavcodec's, which add an explicit "no SBR" extension ("12 10 56 e5 00").
  bool configuracionCorta = false;
  DefectoGrabacion defecto = DefectoGrabacion::Ninguno;
};

namespace GeneradorGrabaciones {

// An hour as a station's logger records it: 44.1 kHz stereo, with a steady tone (copied frame by
// frame, so that long recordings are written fast).
OpcionesGrabacion HoraEstereo();

// "YYYYMMDD_HHNNSS.m4a" for a recording that starts at `inicio`.
QString NombreGrabacion(FechaHora inicio, const QString &extension = QStringLiteral(".m4a"));

// Writes the recording to `ruta` (any folder must exist). Throws EKvnError on failure.
void EscribeGrabacion(const QString &ruta, const OpcionesGrabacion &opciones);

// Writes `carpeta`/NombreGrabacion(inicio) and returns its path.
QString EscribeGrabacion(const QString &carpeta, FechaHora inicio,
                         const OpcionesGrabacion &opciones);

} // namespace GeneradorGrabaciones

// What a listener hears in a file: decoded with libavcodec, the priming and the edit list
// honoured, so that a sample at t seconds of the source timeline is reported at t.
struct AudioDecodificado {
  int frecuenciaMuestreo = 0;
  int canales = 0;
  qint64 muestras = 0; // per channel, the edit list's end honoured
  double segundos() const {
    return frecuenciaMuestreo > 0 ? double(muestras) / frecuenciaMuestreo : 0.0;
  }
};

// Times (seconds, rounded to the millisecond) where loud marks begin: the first sample whose
// level reaches `umbral` after at least `silencioMinimo` seconds under it. Throws EKvnError
// when the file cannot be decoded.
QList<double> BuscaMarcas(const QString &archivo, double umbral = 0.5, double silencioMinimo = 0.2);

// Decodes the whole file and reports its rate, channels and audible length.
AudioDecodificado DecodificaGrabacion(const QString &archivo);
