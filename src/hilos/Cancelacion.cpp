#include "hilos/Cancelacion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

thread_local std::shared_ptr<Cancelacion> gDelHilo;
volatile std::sig_atomic_t gSenal = 0;
// The pipe's write end, for the handler; -1 before InstalaManejoInterrupciones.
volatile std::sig_atomic_t gAviso = -1;

constexpr int kSenales[] = {SIGINT, SIGTERM, SIGHUP};

// The live cancellations, for the thread that turns a signal into their cancellation.
std::mutex &CandadoVivas() {
  static std::mutex m;
  return m;
}
std::vector<Cancelacion *> &Vivas() {
  static std::vector<Cancelacion *> v;
  return v;
}
// The threads inside a HiloInterrumpible scope, with as many entries as scopes.
std::vector<pthread_t> &Interrumpibles() {
  static std::vector<pthread_t> v;
  return v;
}

extern "C" void AlDespertar(int) {}

extern "C" void AlRecibirInterrupcion(int senal) {
  const int error = errno;
  gSenal = senal;
  // The next one, of any kind, ends the process as if nobody were listening.
  struct sigaction predeterminada = {};
  predeterminada.sa_handler = SIG_DFL;
  sigemptyset(&predeterminada.sa_mask);
  for (int s : kSenales)
    sigaction(s, &predeterminada, nullptr);
  if (gAviso >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(int(gAviso), &c, 1);
  }
  errno = error;
}

sigset_t Senales() {
  sigset_t senales;
  sigemptyset(&senales);
  for (int s : kSenales)
    sigaddset(&senales, s);
  return senales;
}

// Waits on the pipe; the first byte cancels every live cancellation. Its thread never takes
// the signals (it is born with them blocked), so that a wait they should cut short elsewhere
// is cut short.
void Vigila(int lectura) {
  char c = 0;
  ssize_t n = 0;
  do
    n = ::read(lectura, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0)
    return;
  {
    const std::lock_guard<std::mutex> bloqueo(CandadoVivas());
    for (Cancelacion *v : Vivas())
      v->Cancela();
  }
  // A thread may enter its wait just after a wake-up: it is woken again until it leaves.
  for (;;) {
    {
      const std::lock_guard<std::mutex> bloqueo(CandadoVivas());
      for (const pthread_t h : Interrumpibles())
        pthread_kill(h, SIGURG);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

} // namespace

Cancelacion::Cancelacion() {
  const std::lock_guard<std::mutex> bloqueo(CandadoVivas());
  Vivas().push_back(this);
  if (gSenal != 0)
    cancelada_.store(true);
}

Cancelacion::~Cancelacion() {
  const std::lock_guard<std::mutex> bloqueo(CandadoVivas());
  std::vector<Cancelacion *> &v = Vivas();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

HiloInterrumpible::HiloInterrumpible() {
  // Without the handling there is nobody to wake it, and the lock would order pooled tasks
  // for ThreadSanitizer where nothing else does.
  if (gAviso < 0)
    return;
  const std::lock_guard<std::mutex> bloqueo(CandadoVivas());
  Interrumpibles().push_back(pthread_self());
  anotado_ = true;
}

HiloInterrumpible::~HiloInterrumpible() {
  if (!anotado_)
    return;
  const std::lock_guard<std::mutex> bloqueo(CandadoVivas());
  std::vector<pthread_t> &v = Interrumpibles();
  const pthread_t yo = pthread_self();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (pthread_equal(*it, yo)) {
      v.erase(it);
      break;
    }
}

std::shared_ptr<Cancelacion> CancelacionDelHilo() {
  return gDelHilo;
}

CancelacionEnHilo::CancelacionEnHilo(std::shared_ptr<Cancelacion> c)
    : anterior_(std::exchange(gDelHilo, std::move(c))) {}

CancelacionEnHilo::~CancelacionEnHilo() {
  gDelHilo = std::move(anterior_);
}

bool DebeDetenerse() {
  return gSenal != 0 || (gDelHilo && gDelHilo->Cancelada());
}

bool TrabajoAbandonado() {
  return gDelHilo && gDelHilo->Abandonada();
}

void InstalaManejoInterrupciones() {
  static std::once_flag una;
  std::call_once(una, [] {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) == 0) {
      // The handler never waits on a full pipe; one byte is all it has to say.
      ::fcntl(tubo[1], F_SETFL, ::fcntl(tubo[1], F_GETFL) | O_NONBLOCK);
      gAviso = tubo[1];
      const sigset_t senales = Senales();
      sigset_t antes;
      pthread_sigmask(SIG_BLOCK, &senales, &antes);
      std::thread(Vigila, tubo[0]).detach();
      pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    }
  });
  struct sigaction accion = {};
  accion.sa_handler = AlRecibirInterrupcion;
  sigemptyset(&accion.sa_mask);
  // No SA_RESTART: a wait on a pipe or a socket returns, so the check comes sooner.
  accion.sa_flags = 0;
  for (int s : kSenales)
    sigaction(s, &accion, nullptr);
  // The wake-up of HiloInterrumpible: it only has to cut a wait short (no SA_RESTART either).
  struct sigaction despertar = {};
  despertar.sa_handler = AlDespertar;
  sigemptyset(&despertar.sa_mask);
  sigaction(SIGURG, &despertar, nullptr);
}

int SenalRecibida() {
  return int(gSenal);
}
