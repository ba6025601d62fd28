/*
 * Sends FFmpeg's log output to the program's activity log and puts FFmpeg's English error texts
 * into Spanish. The two jobs share no state: one installs a process-wide callback, the other
 * replaces known texts inside a string, using a table built from error codes. Each sets itself up
 * once, on its first call, whichever thread makes it.
 */
#include "clips/RegistroFFmpeg.h"

#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

void RegistroFFmpeg(void *contexto, int nivel, const char *formato, va_list argumentos) {
  // FFmpeg's levels grow as severity falls, so this drops warnings and information and lets
  // errors, fatal errors and panics through.
  if (nivel > AV_LOG_ERROR || !ModoDebug())
    return;
  char linea[1024];
  // Reset to 1 on every call, so each message carries its context's name, even one that continues
  // a line. Text beyond the buffer is cut.
  int prefijo = 1;
  av_log_format_line2(contexto, nivel, formato, argumentos, linea, sizeof linea, &prefijo);
  EscribeLog(QStringLiteral("FFmpeg: ") + QString::fromUtf8(linea).trimmed(), -1, true, true);
}

} // namespace

void DesviaRegistroFFmpeg() {
  static std::once_flag hecho;
  std::call_once(hecho, [] { av_log_set_callback(RegistroFFmpeg); });
}

namespace {

// FFmpeg's own codes and what they mean for the user.
const std::pair<int, const char *> kCodigosFFmpeg[] = {
    {AVERROR_INVALIDDATA, "el archivo está dañado o no es del formato esperado"},
    {AVERROR_EOF, "el archivo termina antes de lo esperado"},
    {AVERROR_DECODER_NOT_FOUND, "no hay decodificador para el formato del audio"},
    {AVERROR_ENCODER_NOT_FOUND, "no hay codificador para el formato pedido"},
    {AVERROR_DEMUXER_NOT_FOUND, "no se reconoce el formato del archivo"},
    {AVERROR_MUXER_NOT_FOUND, "no se puede escribir el formato pedido"},
    {AVERROR_STREAM_NOT_FOUND, "el archivo no tiene la pista de audio esperada"},
    {AVERROR_PROTOCOL_NOT_FOUND, "no se reconoce la ruta del archivo"},
    {AVERROR_OPTION_NOT_FOUND, "una opción no es válida"},
    {AVERROR_BSF_NOT_FOUND, "falta un filtro de FFmpeg"},
    {AVERROR_FILTER_NOT_FOUND, "falta un filtro de FFmpeg"},
    {AVERROR_EXIT, "se interrumpió"},
    {AVERROR_EXTERNAL, "falló una biblioteca externa de FFmpeg"},
    {AVERROR_BUFFER_TOO_SMALL, "un búfer interno resultó demasiado pequeño"},
    {AVERROR_PATCHWELCOME, "FFmpeg no admite esta variante del formato"},
    {AVERROR_BUG, "error interno de FFmpeg"},
    {AVERROR_BUG2, "error interno de FFmpeg"},
    {AVERROR_UNKNOWN, "error desconocido de FFmpeg"},
};

// The C library's codes that FFmpeg reports as its own (AVERROR(e)).
const int kErroresSistema[] = {ENOENT,       EACCES,     EPERM,   ENOSPC, EDQUOT, EROFS,
                               EEXIST,       EISDIR,     ENOTDIR, EXDEV,  EBUSY,  EIO,
                               ENAMETOOLONG, EMFILE,     ENOMEM,  EINVAL, EAGAIN, EINTR,
                               ETIMEDOUT,    ECONNRESET, EPIPE,   EFBIG,  ESTALE, EOPNOTSUPP};

// (FFmpeg's text, ours), the longer texts first so that none is replaced inside another.
const std::vector<std::pair<QString, QString>> &Traducciones() {
  static const std::vector<std::pair<QString, QString>> tabla = [] {
    std::vector<std::pair<QString, QString>> t;
    // The English text is asked of the FFmpeg library in use, so the keys match what it prints. A
    // code it has no text for is left out, and so is an empty text, which as a key would match at
    // every position.
    const auto agrega = [&t](int codigo, const QString &nuestro) {
      char texto[AV_ERROR_MAX_STRING_SIZE] = {};
      if (av_strerror(codigo, texto, sizeof texto) == 0 && texto[0] != 0)
        t.emplace_back(QString::fromLocal8Bit(texto), nuestro);
    };
    for (const auto &[codigo, nuestro] : kCodigosFFmpeg)
      agrega(codigo, QString::fromUtf8(nuestro));
    for (const int e : kErroresSistema)
      agrega(AVERROR(e), ResumenErrorSistema(e));
    // Stable, so texts of equal length keep the order of insertion: FFmpeg's own codes before the
    // system's.
    std::stable_sort(t.begin(), t.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    return t;
  }();
  return tabla;
}

} // namespace

QString ResumenFFmpeg(const QString &texto) {
  QString resumen = texto;
  // Each replacement searches the result of the earlier ones, so a Spanish text must not contain a
  // shorter English key that comes later.
  for (const auto &[deFFmpeg, nuestro] : Traducciones())
    resumen.replace(deFFmpeg, nuestro);
  if (resumen != texto)
    EscribeLog(QStringLiteral("FFmpeg: ") + texto);
  return resumen;
}
