#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "texto/FechaHora.h"

class ArbolGrabador;

// Audio for the proof-of-air tests, made with the system's own tools: spoken spots (espeak-ng
// over a short jingle), masters in the formats a booth keeps (ffmpeg: MP3, M4A, WAV), songs, and
// air recordings where they sound as a station puts them on the air: mixed into a programme,
// through an air chain made with sox (compression, equalisation, a level change), with noise
// added and encoded to AAC like the logger's files. Every step is deterministic. Failures
// throw EKvnError.
namespace AudioAire {

// A spot's source: `texto` spoken by espeak-ng (voice pitch and speed from `semilla`) over a
// jingle drawn from `semilla`, as 16-bit mono WAV at 22.05 kHz in `carpeta`/`nombre`.wav.
QString CreaSpot(const QString &carpeta, const QString &nombre, const QString &texto, int semilla);
// Four different spots of 11 to 14 s (furniture, a clinic, cars, a bakery), as CreaSpot makes
// them: "spot0" ... "spot3".
QStringList CreaSpotsDePrueba(const QString &carpeta);
// Two versions of one advertiser's spot (about 16 s), as stations get them: the same jingle
// before and after, the same music bed and voice, other words (another offer): "versionA" and
// "versionB" in `carpeta`, as CreaSpot makes them.
QStringList CreaVersiones(const QString &carpeta);
// A song-like piece (chords and a melody with a beat) of `segundos`, as WAV like a spot's.
QString CreaCancion(const QString &carpeta, const QString &nombre, double segundos, int semilla);

// The master as the booth keeps it, converted by ffmpeg from the source; the format follows
// `destino`'s extension (.mp3, .m4a, .wav).
void ExportaMaster(const QString &fuenteWav, const QString &destino);

// A source's length in seconds.
double Segundos(const QString &fuenteWav);

// What plays on the air: `fuente` from second `segundo` of the programme (may be negative or
// run past the end: only what falls inside is heard).
struct Aparicion {
  QString fuente;
  double segundo = 0.0;
};

struct OpcionesAire {
  int frecuencia = 44100;
  int canales = 2;
  bool cadena = true; // compand, equalizer and gain
  // Steady noise added after the chain: its RMS this many dB under the loudest appearance's RMS
  // on the air; without it, a light hiss (-55 dBFS).
  std::optional<double> ruidoBajoSpotDb;
  // What plays where nothing appears: a song source looped, or silence when empty.
  QString relleno;
};

// The programme from `inicio`, cut into consecutive recordings of `duraciones` seconds each,
// written into `arbol`'s month folders under the logger's names; returns their paths.
QStringList EscribeAire(const ArbolGrabador &arbol, FechaHora inicio,
                        const QList<double> &duraciones, const QList<Aparicion> &apariciones,
                        const OpcionesAire &opciones);

} // namespace AudioAire
