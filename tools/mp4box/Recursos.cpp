/*
 * Makes packets that are never null, throwing when allocation fails, and turns FFmpeg's error
 * codes into text.
 */
#include "Recursos.h"

#include "Error.h"

namespace mp4box {

PaqueteAv NuevoPaqueteAv() {
  PaqueteAv p(av_packet_alloc());
  if (!p)
    throw ErrorMp4Box("Memoria insuficiente.");
  return p;
}

std::string TextoErrorFfmpeg(int codigo) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codigo, buf, sizeof buf);
  return buf;
}

} // namespace mp4box
