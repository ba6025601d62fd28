// Preloaded by `scripts/test --tsan`: makes QMutex and QRecursiveMutex visible to
// ThreadSanitizer where our code takes them. QMutex's free path is inline atomics, which the
// sanitizer sees in our instrumented code, but a contended lock or unlock goes through
// libQt6Core (not instrumented) and QRecursiveMutex is there whole; without these marks two
// threads that really take turns on a QMutex of ours could be reported as a race. Each entry
// point that our code calls through the PLT is wrapped: the real one is called, and the
// sanitizer is told of the acquire or release on the mutex's address, the same address its
// inline atomics use. The marks are weak: in a process without the sanitizer they do nothing.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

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

} // namespace

extern "C" {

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
