// Preloaded by `scripts/test --tsan`: makes QMutex, QRecursiveMutex and the end of a QThread
// visible to ThreadSanitizer where our code takes them or waits for it. QMutex's free path is
// inline atomics, which the sanitizer sees in our instrumented code, but a contended lock or unlock
// goes through libQt6Core (not instrumented) and QRecursiveMutex is there whole; without these
// marks two threads that really take turns on a QMutex of ours could be reported as a race. Each
// entry point that our code calls through the PLT is wrapped: the real one is called, and the
// sanitizer is told of the acquire or release on the mutex's address, the same address its
// inline atomics use. A QThread's end is marked when it emits its finished signal (seen through
// Qt's signal spy hook, set when our code first starts a thread), and taken when wait() or
// isFinished() tell our code that it ended. The marks are weak: in a process without the
// sanitizer they do nothing.
//
// QProcess (Qt 6.4) starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory, and the sanitizer's after-fork bookkeeping, done in the child, then resets
// the parent's own, so that what the parent's threads did before is no longer ordered and
// any later hand-off looks like a race. As the sanitizer itself does for vfork, such a clone
// becomes a plain fork-like one here (the child's start is reported through a pipe, not
// through shared memory).
#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
void __tsan_acquire(void *addr) __attribute__((weak));
void __tsan_release(void *addr) __attribute__((weak));
}

namespace {

template <typename F> F Real(const char *nombre) {
  void *f = dlvsym(RTLD_NEXT, nombre, "Qt_6");
  if (!f)
    f = dlsym(RTLD_NEXT, nombre);
  if (!f) {
    std::fprintf(stderr, "candados_tsan: falta %s\n", nombre);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

void Toma(void *m) {
  if (__tsan_acquire)
    __tsan_acquire(m);
}

void Suelta(void *m) {
  if (__tsan_release)
    __tsan_release(m);
}

// Qt's QSignalSpyCallbackSet (qobject_p.h): four hooks called around every signal and slot.
struct GanchosSenales {
  void (*senalEmpieza)(void *emisor, int indice, void **args);
  void (*ranuraEmpieza)(void *emisor, int indice, void **args);
  void (*senalTermina)(void *emisor, int indice);
  void (*ranuraTermina)(void *emisor, int indice);
};

void *(*hiloActual)() = nullptr;

// A QThread emits only on its own thread at its start and its end (finished), after its work.
void AlEmitir(void *emisor, int, void **) {
  if (emisor == hiloActual())
    Suelta(emisor);
}

GanchosSenales ganchos{AlEmitir, nullptr, nullptr, nullptr};

void PonGanchos() {
  static std::once_flag una;
  std::call_once(una, [] {
    hiloActual = Real<void *(*)()>("_ZN7QThread13currentThreadEv");
    Real<void (*)(GanchosSenales *)>(
        "_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet")(&ganchos);
  });
}

// QDeadlineTimer as passed by value: two 8-byte words.
struct Plazo {
  long long t1;
  unsigned t2;
  int tipo;
};

} // namespace

extern "C" {

int clone(int (*funcion)(void *), void *pila, int banderas, void *arg, ...) {
  static const auto real =
      Real<int (*)(int (*)(void *), void *, int, void *, pid_t *, void *, pid_t *)>("clone");
  va_list resto;
  va_start(resto, arg);
  pid_t *padre = va_arg(resto, pid_t *);
  void *tls = va_arg(resto, void *);
  pid_t *hijo = va_arg(resto, pid_t *);
  va_end(resto);
  const int vfork = CLONE_VM | CLONE_VFORK;
  if (__tsan_acquire && (banderas & vfork) == vfork)
    banderas &= ~vfork;
  return real(funcion, pila, banderas, arg, padre, tls, hijo);
}

// void QThread::start(QThread::Priority)
void _ZN7QThread5startENS_8PriorityE(void *hilo, int prioridad) {
  static const auto real = Real<void (*)(void *, int)>("_ZN7QThread5startENS_8PriorityE");
  PonGanchos();
  real(hilo, prioridad);
}

// bool QThread::wait(QDeadlineTimer)
bool _ZN7QThread4waitE14QDeadlineTimer(void *hilo, Plazo plazo) {
  static const auto real = Real<bool (*)(void *, Plazo)>("_ZN7QThread4waitE14QDeadlineTimer");
  const bool termino = real(hilo, plazo);
  if (termino)
    Toma(hilo);
  return termino;
}

// bool QThread::isFinished() const
bool _ZNK7QThread10isFinishedEv(void *hilo) {
  static const auto real = Real<bool (*)(void *)>("_ZNK7QThread10isFinishedEv");
  const bool termino = real(hilo);
  if (termino)
    Toma(hilo);
  return termino;
}

// void QBasicMutex::lockInternal()
void _ZN11QBasicMutex12lockInternalEv(void *m) {
  static const auto real = Real<void (*)(void *)>("_ZN11QBasicMutex12lockInternalEv");
  real(m);
  Toma(m);
}

// bool QBasicMutex::lockInternal(int timeout)
bool _ZN11QBasicMutex12lockInternalEi(void *m, int ms) {
  static const auto real = Real<bool (*)(void *, int)>("_ZN11QBasicMutex12lockInternalEi");
  const bool tomado = real(m, ms);
  if (tomado)
    Toma(m);
  return tomado;
}

// void QBasicMutex::unlockInternal()
void _ZN11QBasicMutex14unlockInternalEv(void *m) {
  static const auto real = Real<void (*)(void *)>("_ZN11QBasicMutex14unlockInternalEv");
  Suelta(m);
  real(m);
}

// bool QRecursiveMutex::tryLock(int timeout); lock() is this with -1
bool _ZN15QRecursiveMutex7tryLockEi(void *m, int ms) {
  static const auto real = Real<bool (*)(void *, int)>("_ZN15QRecursiveMutex7tryLockEi");
  const bool tomado = real(m, ms);
  if (tomado)
    Toma(m);
  return tomado;
}

// void QRecursiveMutex::unlock()
void _ZN15QRecursiveMutex6unlockEv(void *m) {
  static const auto real = Real<void (*)(void *)>("_ZN15QRecursiveMutex6unlockEv");
  Suelta(m);
  real(m);
}
}
