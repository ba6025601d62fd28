#include "AudioDecodificado.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Error.h"
#include "Fuente.h"
#include "Recursos.h"

namespace mp4box {

namespace {

struct LiberaCodecAv {
  void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct LiberaCuadroAv {
  void operator()(AVFrame *f) const { av_frame_free(&f); }
};

} // namespace

AudioDecodificado DecodificaAudio(const std::string &ruta) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ruta, ec))
    throw ErrorMp4Box("No es un archivo común: " + ruta);
  AVFormatContext *fc = avformat_alloc_context();
  if (!fc)
    throw ErrorMp4Box("Memoria insuficiente.");
  fc->interrupt_callback = Interrupcion();
  if (int r = avformat_open_input(&fc, ruta.c_str(), nullptr, nullptr); r < 0)
    throw ErrorMp4Box("No se puede abrir el audio para decodificarlo: " + ruta + " (" +
                      TextoErrorFfmpeg(r) + ")");
  EntradaAv entrada(fc);
  const AVCodec *decodificador = nullptr;
  const int indice = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &decodificador, 0);
  if (indice < 0 || !decodificador || fc->streams[indice]->codecpar->codec_id != AV_CODEC_ID_AAC)
    throw ErrorMp4Box("El archivo no contiene audio AAC que decodificar: " + ruta);
  for (unsigned i = 0; i < fc->nb_streams; ++i)
    if (int(i) != indice)
      fc->streams[i]->discard = AVDISCARD_ALL;
  const AVStream *flujo = fc->streams[indice];
  std::unique_ptr<AVCodecContext, LiberaCodecAv> cc(avcodec_alloc_context3(decodificador));
  if (!cc || avcodec_parameters_to_context(cc.get(), flujo->codecpar) < 0)
    throw ErrorMp4Box("Memoria insuficiente.");
  cc->pkt_timebase = flujo->time_base;
  if (int r = avcodec_open2(cc.get(), decodificador, nullptr); r < 0)
    throw ErrorMp4Box("No se puede decodificar el audio de " + ruta + " (" + TextoErrorFfmpeg(r) +
                      ")");
  PaqueteAv paquete = NuevoPaqueteAv();
  std::unique_ptr<AVFrame, LiberaCuadroAv> cuadro(av_frame_alloc());
  if (!cuadro)
    throw ErrorMp4Box("Memoria insuficiente.");

  AudioDecodificado a;
  const auto recibe = [&] {
    for (;;) {
      const int r = avcodec_receive_frame(cc.get(), cuadro.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return;
      if (r < 0) { // a frame the decoder gave up on: none of its samples is heard
        ++a.danados;
        return;
      }
      if (cuadro->sample_rate > 0 && cuadro->nb_samples > 0) {
        const double s = double(cuadro->nb_samples) / cuadro->sample_rate;
        a.segundos += s;
        a.cuadro = std::max(a.cuadro, s);
        ++a.cuadros;
      }
      av_frame_unref(cuadro.get());
    }
  };
  for (;;) {
    const int r = av_read_frame(fc, paquete.get());
    if (r == AVERROR_EXIT)
      throw ErrorMp4Box("Se interrumpió la lectura de " + ruta);
    if (r < 0)
      break; // the end, or a file cut short: what was read is what a player hears
    if (paquete->stream_index == indice) {
      const int enviado = avcodec_send_packet(cc.get(), paquete.get());
      if (enviado < 0 && enviado != AVERROR(EAGAIN))
        ++a.danados;
      recibe();
    }
    av_packet_unref(paquete.get());
  }
  avcodec_send_packet(cc.get(), nullptr);
  recibe();
  // The last frame is decoded whole; where the file ends the audio inside it (its edit list) is
  // where a player stops. The header can only shorten the measure, never lengthen it.
  if (flujo->duration != AV_NOPTS_VALUE && flujo->duration > 0)
    a.segundos = std::min(a.segundos, double(flujo->duration) * av_q2d(flujo->time_base));
  return a;
}

} // namespace mp4box
