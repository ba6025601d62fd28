// mp4box: cuts and joins AAC audio in MP4 (.m4a) by stream copy, with MP4Box's command syntax
// for the two forms the clip extractor uses (-splitx and -cat) and -version. The work is the
// library's (OrdenMp4Box.h), which the program also calls in-process.
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "LimpiezaSenales.h"
#include "OrdenMp4Box.h"

int main(int argc, char **argv) {
  mp4box::InstalaLimpiezaSenales();
  av_log_set_level(AV_LOG_FATAL); // our own messages say what went wrong
  const ResultadoOrdenMp4Box r =
      EjecutaOrdenMp4Box(std::vector<std::string>(argv + 1, argv + argc));
  std::fputs(r.salida.c_str(), stdout);
  if (!r.error.empty())
    std::fprintf(stderr, "mp4box: %s\n", r.error.c_str());
  return r.codigo;
}
