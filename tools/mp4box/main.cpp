// mp4box: cuts and joins AAC audio in MP4 (.m4a) by stream copy, with MP4Box's command syntax
// for the two forms the clip extractor uses (-splitx and -cat) and -version.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "Argumentos.h"
#include "Error.h"
#include "LimpiezaSenales.h"
#include "Operaciones.h"

int main(int argc, char **argv) {
  InstalaLimpiezaSenales();
  av_log_set_level(AV_LOG_FATAL); // our own messages say what went wrong
  try {
    const Orden orden = LeeArgumentos(std::vector<std::string>(argv + 1, argv + argc));
    switch (orden.tipo) {
    case Orden::Tipo::Version:
      std::printf("mp4box (Fedatos) %s - corta y une audio AAC en MP4, compatible con MP4Box\n",
                  FEDATOS_VERSION);
      return 0;
    case Orden::Tipo::Cortar:
      CortaTramo(orden.base, orden.inicio, orden.fin, orden.salida);
      return 0;
    case Orden::Tipo::Unir:
      UneArchivos(orden.base, orden.anexos, orden.salida);
      return 0;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "mp4box: %s\n", e.what());
  }
  return 1;
}
