#include "hilos/Cancelacion.h"

#include <csignal>
#include <utility>

#include <signal.h>

namespace {

thread_local std::shared_ptr<Cancelacion> gDelHilo;
volatile std::sig_atomic_t gSenal = 0;

extern "C" void AlRecibirInterrupcion(int senal) {
  gSenal = senal;
  // The next one ends the process as if nobody were listening.
  std::signal(senal, SIG_DFL);
}

} // namespace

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
  struct sigaction accion = {};
  accion.sa_handler = AlRecibirInterrupcion;
  sigemptyset(&accion.sa_mask);
  // No SA_RESTART: a wait on a pipe or a socket returns, so the check comes sooner.
  accion.sa_flags = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    sigaction(s, &accion, nullptr);
}

int SenalRecibida() {
  return int(gSenal);
}
