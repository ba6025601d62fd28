#pragma once

#include <atomic>
#include <memory>

// How long work on a thread learns that it must stop. The work that waits on a server, a
// process or a disk polls DebeDetenerse() between steps; whoever started it asks for the stop
// through its Cancelacion. An abandoned piece of work (its result will be dropped) also stops
// drawing progress and showing messages, so that it cannot touch a newer request's window.
//
// Every live Cancelacion is also cancelled by the process's first interruption signal once
// InstalaManejoInterrupciones has run (one made after it is born cancelled), so work that polls
// only its own cancellation, on any thread, stops as well.
class Cancelacion {
public:
  Cancelacion();
  ~Cancelacion();
  Cancelacion(const Cancelacion &) = delete;
  Cancelacion &operator=(const Cancelacion &) = delete;

  void Cancela() { cancelada_.store(true); }
  // Cancels and marks the work's late progress calls and messages to be dropped.
  void Abandona() {
    abandonada_.store(true);
    cancelada_.store(true);
  }
  bool Cancelada() const { return cancelada_.load(); }
  bool Abandonada() const { return abandonada_.load(); }

private:
  std::atomic<bool> cancelada_{false};
  std::atomic<bool> abandonada_{false};
};

// The cancellation of the work running on the calling thread; nullptr when there is none.
std::shared_ptr<Cancelacion> CancelacionDelHilo();

// Makes `c` the calling thread's cancellation for a scope.
class CancelacionEnHilo {
public:
  explicit CancelacionEnHilo(std::shared_ptr<Cancelacion> c);
  ~CancelacionEnHilo();
  CancelacionEnHilo(const CancelacionEnHilo &) = delete;
  CancelacionEnHilo &operator=(const CancelacionEnHilo &) = delete;

private:
  std::shared_ptr<Cancelacion> anterior_;
};

// Whether the work on the calling thread must stop: its cancellation was asked for, or the
// process received an interruption signal.
bool DebeDetenerse();
// Whether the calling thread's work was abandoned (see Cancelacion::Abandona).
bool TrabajoAbandonado();

// The command line's interruptions: the first SIGINT, SIGTERM or SIGHUP is noted (SenalRecibida,
// DebeDetenerse) and, through a pipe to a thread of its own (a signal handler may do little
// else), turned into the cancellation of every live Cancelacion, so that the work in progress
// stops at its next check, ends the clip tool it started and removes its half-made files. A
// second one, of any of the three, ends the process at once.
void InstalaManejoInterrupciones();
// The signal received (SIGINT, SIGTERM, SIGHUP); 0 when none.
int SenalRecibida();

// Marks the calling thread, for a scope, as one whose waits in the kernel (an open() of a file on
// a share that went away or of a named pipe, a read that does not come) the first interruption
// signal cuts short: from then on the signal's thread sends it SIGURG, whose handler does
// nothing, every tenth of a second until the scope ends, so that the wait fails with EINTR and
// the work learns that it must stop. Pooled tasks (IniciaEnPool) run so. Nothing is noted in a
// process that did not call InstalaManejoInterrupciones (the window, the tests).
class HiloInterrumpible {
public:
  HiloInterrumpible();
  ~HiloInterrumpible();
  HiloInterrumpible(const HiloInterrumpible &) = delete;
  HiloInterrumpible &operator=(const HiloInterrumpible &) = delete;

private:
  bool anotado_ = false;
};
