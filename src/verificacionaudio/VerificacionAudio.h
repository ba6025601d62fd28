#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "texto/FechaHora.h"
#include "verificacionaudio/BibliotecaAudios.h"

// Whether an event's own audio (its master in the booth's audio library) is in the air
// recording around the time the log gives.
enum class EstadoAudio {
  Verificado, // found: `desfaseMs` from the logged start, with its score
  NoCoincide, // the master is not in the stretch: it did not air as logged
  SinAudio,   // no `Archivo`, no library, or the file is not in the library: nothing to compare
  Error       // the recordings or the master could not be read (`mensaje` says why)
};
// "verificado", "no_coincide", "sin_audio", "error".
QString TextoEstado(EstadoAudio estado);

// An event as the log gives it: start, aired length and the `Archivo` the automation played.
struct EventoAudio {
  FechaHora inicio;
  qint64 duracionMs = 0;
  QString archivo;
};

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

// The stretch of the recordings searched: the event with this many seconds either side.
inline constexpr int kSegundosAlrededor = 15;
// The master must lie at least this fraction inside the stretch, and its fingerprint differ
// in at most this fraction of bits from the recording's there (see README, "Verificación por
// audio", for how they were chosen).
inline constexpr double kCoberturaMinima = 0.90;
inline constexpr double kErrorBitsMaximo = 0.25;

// Checks events of one station: the logger's recordings under `rutaGrabalia` (found through
// the clips' own plan, PlanificaFedato) and the masters in `biblioteca`. Each master is read
// and fingerprinted once per verifier.
class VerificadorAudio {
public:
  VerificadorAudio(const QString &rutaGrabalia, BibliotecaAudios biblioteca);

  // One result per event, in their order. The recordings are planned on the calling thread;
  // decoding and matching run on `hilos` threads (0: one per core). `avance`, when given, is
  // called on the calling thread after each event with how many are done.
  QList<ResultadoAudio> Verifica(const QList<EventoAudio> &eventos, int hilos = 0,
                                 const std::function<void(int hechos)> &avance = {});
  ResultadoAudio Verifica(const EventoAudio &evento);

private:
  QString rutaGrabalia_;
  BibliotecaAudios biblioteca_;
};

// The median of the offsets of the verified results (rounded down to the millisecond when
// their number is even); `cuantos` receives how many there were (0: the median is 0).
qint64 MedianaDesfase(const QList<ResultadoAudio> &resultados, int *cuantos = nullptr);
