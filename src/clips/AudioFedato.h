#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "reportdb/EventoReporte.h"

// Whether an event's own audio (its master in the booth's audio library) is in the air
// recording around the time the log gives. The batch records it for every clip; the check
// itself lives in its own library (verificacionaudio), which the batch reaches through
// VerificaAudioLote.
enum class EstadoAudio {
  Verificado, // found: `desfaseMs` from the logged start, with its score
  NoCoincide, // the master is not in the stretch: it did not air as logged
  SinAudio,   // no `Archivo`, no library, or the file is not in the library: nothing to compare
  Error       // the recordings or the master could not be read (`mensaje` says why)
};
// "verificado", "no_coincide", "sin_audio", "error".
QString TextoEstado(EstadoAudio estado);
// The state named by TextoEstado's text; nothing for any other text.
std::optional<EstadoAudio> EstadoDeTexto(const QString &texto);

struct ResultadoAudio {
  EstadoAudio estado = EstadoAudio::Error;
  qint64 desfaseMs = 0; // Verificado: the onset in the recording minus the logged start
  // 1 minus the bit error rate of the fingerprints' best alignment (1 identical, about 0.5
  // unrelated); Verificado and NoCoincide only.
  double puntaje = 0.0;
  double correlacion = 0.0; // Verificado: the normalised cross-correlation at the onset
  QString master;           // the library's file, when found
  QString mensaje;          // SinAudio, Error: why
};

// The median of the offsets of the verified results (rounded down to the millisecond when
// their number is even); `cuantos` receives how many there were (0: the median is 0).
qint64 MedianaDesfase(const QList<ResultadoAudio> &resultados, int *cuantos = nullptr);

// The batch's audio check: one result per event, in their order, run on the batch's thread
// before any clip is cut. `avance` is called on that thread with how many are done.
using VerificaAudioLote = std::function<QList<ResultadoAudio>(
    const QList<EventoReporte> &eventos, const std::function<void(int hechos)> &avance)>;

// Why a batch without a check (no audio library for the station) compares nothing.
QString TextoSinCarpetaAudios();
