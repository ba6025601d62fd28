#pragma once

#include <QList>
#include <QPair>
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
  Error,      // the recordings or the master could not be read (`mensaje` says why)
  Incompleto, // it began as logged but only the parts of the master in `oidoMs` were heard
  OtraVersion // another master of the library aired in its place (`audioAire`, `desfaseMs`)
};
// "verificado", "no_coincide", "sin_audio", "error", "incompleto", "otra_version".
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
  QString mensaje;          // SinAudio, Error: why; Incompleto, OtraVersion: what was heard
  // Verificado, Incompleto, OtraVersion: the stretches of the master (ms from its start; of
  // `audioAire` for OtraVersion) heard on the air, and that master's length.
  QList<QPair<qint64, qint64>> oidoMs;
  qint64 duracionMasterMs = 0;
  QString audioAire;   // OtraVersion: the library's file that aired instead
  double escala = 1.0; // how much faster than the master it aired (1.040: 4 % faster)
  // The search was centred this far from the logged start (the logger's clock is off, as the
  // run's other spots showed); 0 when around the logged time.
  qint64 centroMs = 0;
};

// The heard part as the message and the manifest write it: "0–18 s de 30 s (60 %)", or
// "0–10 s y 20–30 s de 30 s (67 %)"; empty without a length.
QString TextoOido(const QList<QPair<qint64, qint64>> &oidoMs, qint64 duracionMs);

// The median of the offsets of the verified results (rounded down to the millisecond when
// their number is even); `cuantos` receives how many there were (0: the median is 0).
qint64 MedianaDesfase(const QList<ResultadoAudio> &resultados, int *cuantos = nullptr);

// The batch's audio check: one result per event, in their order, run on the batch's thread
// before any clip is cut. `avance` is called on that thread with how many are done.
using VerificaAudioLote = std::function<QList<ResultadoAudio>(
    const QList<EventoReporte> &eventos, const std::function<void(int hechos)> &avance)>;

// What the closing counts say when the search of some results was centred away from the
// logged times (the logger's clock is off): "La búsqueda se centró 40.0 s antes de la hora del
// registro en 12 comerciales: el reloj del grabador no coincide con el de la cabina."; empty
// when none was.
QString TextoCentrado(const QList<ResultadoAudio> &resultados);

// What a row that is not a commercial records instead of a check.
ResultadoAudio ResultadoNoComercial();

// Why a batch without a check (no audio library for the station) compares nothing.
QString TextoSinCarpetaAudios();
