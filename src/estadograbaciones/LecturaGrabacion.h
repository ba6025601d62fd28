#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// What one recording of the logger says about itself, read from the file alone. Two depths: its
// structure from the container (the index, no decoding), and its silences and SHA-256 from one
// pass over its bytes that decodes the audio.

enum class LecturaContenedor {
  Completa, // the index reads and every frame it names is in the file
  // A fragmented recording whose last fragment is cut short: the fragments before it play and
  // can be cut (`legibles`), as the clip tool reads them.
  Cortada,
  Ilegible, // no index to read (not MP4, no AAC, empty, index not written yet): nothing plays
  // Not fragmented, and its index names frames past the end of the file (a copy that stopped):
  // `legibles` plays, but the clip tool refuses the whole file, so no clip can be cut from it.
  Truncada
};

struct EstructuraGrabacion {
  LecturaContenedor lectura = LecturaContenedor::Ilegible;
  double segundos = 0; // the length the container declares
  double legibles = 0; // what can be played: `segundos` when complete, the part before the cut
  QString error;       // why it is not complete, for the details
  friend bool operator==(const EstructuraGrabacion &, const EstructuraGrabacion &) = default;
};

// Reads the container's index (the moov box) without decoding a frame.
EstructuraGrabacion LeeEstructuraGrabacion(const QString &archivo);

// A stretch of a recording, in seconds from its start.
struct TramoSegundos {
  double desde = 0;
  double hasta = 0;
  friend bool operator==(const TramoSegundos &, const TramoSegundos &) = default;
};

struct EscaneoGrabacion {
  bool hecho = false;             // false: stopped, or the file could not be decoded
  QString error;                  // why not
  QList<TramoSegundos> silencios; // every stretch of at least kSilencioMinimoGuardado s
  QString sha256;                 // of the whole file, lower-case hex
  qint64 tamano = 0;              // bytes hashed
};

// Silences shorter than this are not kept: the setting's minimum is compared with what is kept.
inline constexpr double kSilencioMinimoGuardado = 1.0;

// Decodes the whole recording and finds where its level (the RMS of each 20 ms, all channels)
// stays under `umbralDb` dBFS, while hashing the file's bytes as the decoder reads them (each byte
// read once: what the demuxer skips is hashed when skipped). `detener` is asked between frames.
EscaneoGrabacion EscaneaGrabacion(const QString &archivo, double umbralDb,
                                  const std::function<bool()> &detener = {});

// How many recordings this process has decoded (EscaneaGrabacion calls that opened a decoder):
// what a look that should have read no audio is checked with.
long long GrabacionesDecodificadas();
