#include "clips/RegistroFFmpeg.h"

#include "registro/kvnDebugUtils.h"

#include <QString>

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

void RegistroFFmpeg(void *contexto, int nivel, const char *formato, va_list argumentos) {
  if (nivel > AV_LOG_ERROR || !ModoDebug())
    return;
  char linea[1024];
  int prefijo = 1;
  av_log_format_line2(contexto, nivel, formato, argumentos, linea, sizeof linea, &prefijo);
  EscribeLog(QStringLiteral("FFmpeg: ") + QString::fromUtf8(linea).trimmed(), -1, true, true);
}

} // namespace

void DesviaRegistroFFmpeg() {
  static std::once_flag hecho;
  std::call_once(hecho, [] { av_log_set_callback(RegistroFFmpeg); });
}
