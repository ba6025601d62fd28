#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "clips/AudioFedato.h"
#include "texto/FechaHora.h"
#include "verificacionaudio/BibliotecaAudios.h"
#include "verificacionaudio/HuellasBiblioteca.h"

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
// Over the whole stretch a master is looked for where the stretch holds at least this
// fraction of it (the rest, outside, counts as not heard); in a clip, at least kCoberturaMinima.
inline constexpr double kCoberturaBusqueda = 0.30;
inline constexpr double kCoberturaMinima = 0.90;

// Checks events of one station: the logger's recordings under `rutaGrabalia` (found through
// the clips' own plan, PlanificaFedato) and the masters in `biblioteca`, whose fingerprints
// (to know its masters' siblings) are read from and kept in `archivoCache`. Each master is
// read and fingerprinted once per run; the library once per verifier.
class VerificadorAudio {
public:
  VerificadorAudio(const QString &rutaGrabalia, BibliotecaAudios biblioteca,
                   const QString &archivoCache = ArchivoCacheHuellas());
  ~VerificadorAudio();
  VerificadorAudio(const VerificadorAudio &) = delete;
  VerificadorAudio &operator=(const VerificadorAudio &) = delete;

  // One result per event, in their order. The recordings are planned on the calling thread;
  // decoding and matching run on `hilos` threads (0: one per core). `avance`, when given, is
  // called on the calling thread after each event with how many are done.
  QList<ResultadoAudio> Verifica(const QList<EventoAudio> &eventos, int hilos = 0,
                                 const std::function<void(int hechos)> &avance = {});
  ResultadoAudio Verifica(const EventoAudio &evento);

  // The library's fingerprints, loaded on first use (on `hilos` threads).
  const HuellasBiblioteca &Huellas(int hilos = 0);

private:
  QString rutaGrabalia_;
  BibliotecaAudios biblioteca_;
  QString archivoCache_;
  std::unique_ptr<HuellasBiblioteca> huellas_;
};

// Where `master` starts in the audio file `archivo` (a clip, up to its first ten minutes),
// found as Verifica finds it in the recordings: Verificado with `desfaseMs` the onset from the
// file's start, Incompleto, NoCoincide, or Error.
ResultadoAudio BuscaMasterEnArchivo(const QString &master, const QString &archivo);
