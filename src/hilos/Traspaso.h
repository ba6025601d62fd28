#pragma once

// ThreadSanitizer learns that one thread hands data to another only from what it sees: pthread
// calls and atomics in instrumented code. Qt's event queue, QThread's end and the slow path of
// QMutex happen inside libQt6Core, which Debian does not build with the sanitizer, so a
// functor queued from a worker and run on the main thread looks like a race although Qt orders
// the two. These helpers state that order to the sanitizer; in any other build they are empty.
//
//   QMetaObject::invokeMethod(receptor, Traspasa([..] { .. }), Qt::QueuedConnection);
//
// Everything written before the functor was queued is seen by it, and everything it did is
// seen by whichever thread destroys it. IniciaEnPool / IntentaEnPool and EsperaPool do the same
// for a thread pool's tasks and the thread that waits for them; CreaHilo (in place of
// QThread::create) for a thread's work and the thread that destroys it once finished.

#include "hilos/Cancelacion.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define FEDATOS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FEDATOS_TSAN 1
#endif
#endif

#ifdef FEDATOS_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

// What the calling thread did so far is seen by a later Toma on the same address.
inline void SueltaTraspaso([[maybe_unused]] const void *direccion) {
#ifdef FEDATOS_TSAN
  __tsan_release(const_cast<void *>(direccion));
#endif
}

// The calling thread sees what was done before every earlier Suelta on this address.
inline void TomaTraspaso([[maybe_unused]] const void *direccion) {
#ifdef FEDATOS_TSAN
  __tsan_acquire(const_cast<void *>(direccion));
#endif
}

template <typename F> class Traspasado {
public:
  explicit Traspasado(F f) : f_(std::move(f)) { SueltaTraspaso(this); }
  // Qt moves the functor into its slot object as the last write before posting it.
  Traspasado(Traspasado &&o) noexcept(std::is_nothrow_move_constructible_v<F>)
      : f_(std::move(o.f_)) {
    SueltaTraspaso(this);
  }
  Traspasado(const Traspasado &o) : f_(o.f_) { SueltaTraspaso(this); }
  Traspasado &operator=(const Traspasado &) = delete;
  Traspasado &operator=(Traspasado &&) = delete;
  // The posting thread may be the one that frees the slot object, after it ran elsewhere.
  ~Traspasado() { TomaTraspaso(this); }

  void operator()() {
    TomaTraspaso(this);
    struct Fin {
      const void *d;
      ~Fin() { SueltaTraspaso(d); }
    } fin{this};
    f_();
  }

private:
  F f_;
};

template <typename F> Traspasado<std::decay_t<F>> Traspasa(F &&f) {
  return Traspasado<std::decay_t<F>>(std::forward<F>(f));
}

// A thread that runs `f`: it sees what was written before it was created, and whoever deletes it
// (once finished, as Qt requires) sees what `f` did, down to the captures it destroys.
template <typename F> class HiloTraspasado : public QThread {
public:
  explicit HiloTraspasado(F f) : f_(std::move(f)) {}
  ~HiloTraspasado() override { TomaTraspaso(this); }

protected:
  void run() override {
    struct Fin {
      const void *d;
      ~Fin() { SueltaTraspaso(d); }
    } fin{this};
    f_();
  }

private:
  F f_;
};

template <typename F> QThread *CreaHilo(F &&f) {
  return new HiloTraspasado<std::decay_t<F>>(std::forward<F>(f));
}

// A pool's task: it sees what was written before it was queued and what the pool's earlier tasks
// did (Qt's queue orders them); what it did is seen after EsperaPool on the same pool.
template <typename F> class TareaTraspasada : public QRunnable {
public:
  TareaTraspasada(QThreadPool &pool, F f) : pool_(&pool), f_(std::move(f)) { SueltaTraspaso(this); }
  ~TareaTraspasada() override { TomaTraspaso(this); }
  void run() override {
    TomaTraspaso(this);
    TomaTraspaso(pool_);
    struct Fin {
      const void *d;
      ~Fin() { SueltaTraspaso(d); }
    } fin{pool_};
    const HiloInterrumpible interrumpible; // an interruption signal cuts its waits short
    f_();
  }

private:
  QThreadPool *pool_;
  F f_;
};

template <typename F> void IniciaEnPool(QThreadPool &pool, F &&f) {
  pool.start(new TareaTraspasada<std::decay_t<F>>(pool, std::forward<F>(f)));
}

// Only when a thread of the pool is free now; false (and `f` not run) otherwise.
template <typename F> bool IntentaEnPool(QThreadPool &pool, F &&f) {
  auto *tarea = new TareaTraspasada<std::decay_t<F>>(pool, std::forward<F>(f));
  if (pool.tryStart(tarea))
    return true;
  delete tarea;
  return false;
}

// Waits for every task of `pool`; what they did is seen from here on.
inline void EsperaPool(QThreadPool &pool) {
  pool.waitForDone();
  TomaTraspaso(&pool);
}
