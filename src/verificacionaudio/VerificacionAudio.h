#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "clips/AudioFedato.h"
#include "texto/FechaHora.h"
#include "verificacionaudio/BibliotecaAudios.h"

// An event as the log gives it: start, aired length and the `Archivo` the automation played.
struct EventoAudio {
  FechaHora inicio;
  qint64 duracionMs = 0;
  QString archivo;
};

// The stretch of the recordings searched: the event with this many seconds either side.
inline constexpr int kSegundosAlrededor = 15;
// The event's span with this many seconds either side is searched first: a spot that aired
// about when logged is found there, and only one that is not makes the whole stretch decoded.
inline constexpr int kSegundosCerca = 3;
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

// Where `master` starts in the audio file `archivo` (a clip, up to its first ten minutes),
// found as Verifica finds it in the recordings: Verificado with `desfaseMs` the onset from the
// file's start, NoCoincide, or Error.
ResultadoAudio BuscaMasterEnArchivo(const QString &master, const QString &archivo);
