#include "LimpiezaSenales.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace mp4box {

namespace {

// Written before the temporary file exists and cleared after it is renamed or removed; read
// only by the handler, which may run at any moment, hence the fixed buffer and the flag.
char rutaTemporal[4096];
volatile std::sig_atomic_t hayTemporal = 0;
// Only the executable installs the handlers; called in-process (maybe from several threads at
// once) the library leaves the buffer alone.
std::atomic<bool> instalada{false};

extern "C" void AlRecibirSenal(int senal) {
  if (hayTemporal)
    unlink(rutaTemporal);
  signal(senal, SIG_DFL);
  raise(senal);
}

} // namespace

void InstalaLimpiezaSenales() {
  instalada = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    std::signal(s, AlRecibirSenal);
}

void AnotaTemporal(const std::string &ruta) {
  if (!instalada)
    return;
  hayTemporal = 0;
  if (ruta.size() >= sizeof rutaTemporal)
    return;
  std::memcpy(rutaTemporal, ruta.c_str(), ruta.size() + 1);
  hayTemporal = 1;
}

void OlvidaTemporal() {
  hayTemporal = 0;
}

} // namespace mp4box
