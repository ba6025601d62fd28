#include "Fuente.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Error.h"

Fuente::Fuente(const std::string &ruta) : ruta_(ruta) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(ruta, ec))
    throw ErrorMp4Box("No se encuentra el archivo: " + ruta);
  const auto tamano = fs::file_size(ruta, ec);
  if (ec)
    throw ErrorMp4Box("No se puede leer el archivo: " + ruta + " (" + ec.message() + ")");
  if (tamano == 0)
    throw ErrorMp4Box("El archivo está vacío: " + ruta);

  AVFormatContext *fc = nullptr;
  if (int r = avformat_open_input(&fc, ruta.c_str(), nullptr, nullptr); r < 0)
    throw ErrorMp4Box("El archivo está incompleto o dañado (¿todavía se está grabando?): " + ruta +
                      " (" + TextoErrorFfmpeg(r) + ")");
  entrada_.reset(fc);
  if (int r = avformat_find_stream_info(fc, nullptr); r < 0)
    throw ErrorMp4Box("No se puede leer el archivo: " + ruta + " (" + TextoErrorFfmpeg(r) + ")");
  const int indice = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (indice < 0)
    throw ErrorMp4Box("El archivo no contiene audio: " + ruta);
  flujo_ = fc->streams[indice];
  if (flujo_->codecpar->codec_id != AV_CODEC_ID_AAC)
    throw ErrorMp4Box("El audio del archivo no es AAC: " + ruta);
  if (flujo_->codecpar->sample_rate <= 0)
    throw ErrorMp4Box("El archivo no declara su frecuencia de muestreo: " + ruta);
  for (unsigned i = 0; i < fc->nb_streams; ++i)
    if (int(i) != indice)
      fc->streams[i]->discard = AVDISCARD_ALL;
  CompruebaCompleto(int64_t(tamano));
}

// A file whose index points past its end was cut short (a copy or a recording that stopped).
void Fuente::CompruebaCompleto(int64_t tamano) const {
  const int n = avformat_index_get_entries_count(flujo_);
  if (n <= 0)
    throw ErrorMp4Box("El archivo no contiene cuadros de audio: " + ruta_);
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(flujo_, i);
    if (e && e->pos + e->size > tamano)
      throw ErrorMp4Box("El archivo está incompleto (truncado): " + ruta_);
  }
}

double Fuente::segundosDeclarados() const {
  if (flujo_->duration == AV_NOPTS_VALUE || flujo_->duration <= 0)
    return 0;
  return double(flujo_->duration) * av_q2d(flujo_->time_base);
}

void Fuente::AcercaA(int64_t muestra) {
  // Some frames of margin: the frame before the wanted one is needed as pre-roll.
  const int64_t margen = 8 * int64_t(std::max(flujo_->codecpar->frame_size, 2048));
  if (muestra - margen <= 0)
    return;
  const int64_t ts = av_rescale_q(muestra - margen, AVRational{1, frecuencia()}, flujo_->time_base);
  if (av_seek_frame(entrada_.get(), flujo_->index, ts, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(entrada_.get(), flujo_->index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
}

bool Fuente::Siguiente(CuadroAac &cuadro) {
  if (!cuadro.paquete)
    cuadro.paquete = NuevoPaqueteAv();
  for (;;) {
    av_packet_unref(cuadro.paquete.get());
    const int r = av_read_frame(entrada_.get(), cuadro.paquete.get());
    if (r == AVERROR_EOF)
      return false;
    if (r < 0)
      throw ErrorMp4Box("Error al leer el archivo: " + ruta_ + " (" + TextoErrorFfmpeg(r) + ")");
    AVPacket *p = cuadro.paquete.get();
    if (p->stream_index != flujo_->index)
      continue;
    if (p->flags & AV_PKT_FLAG_CORRUPT)
      throw ErrorMp4Box("El archivo está dañado o incompleto: " + ruta_);
    const AVRational muestras{1, frecuencia()};
    const int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (t == AV_NOPTS_VALUE)
      throw ErrorMp4Box("El archivo no tiene tiempos en su índice: " + ruta_);
    cuadro.pts = av_rescale_q(t, flujo_->time_base, muestras);
    cuadro.duracion = av_rescale_q(p->duration, flujo_->time_base, muestras);
    // What the edit list already says travels in the times; the copy carries none of it.
    av_packet_free_side_data(p);
    p->flags &= ~AV_PKT_FLAG_DISCARD;
    return true;
  }
}
