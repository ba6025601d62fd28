#include "AudioDecodificado.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Error.h"
#include "Fuente.h"
#include "Recursos.h"

namespace mp4box {

namespace {

// Frames decoded by one thread at least: below that a thread costs more than it saves.
constexpr size_t kCuadrosPorTramo = 16;
constexpr unsigned kTramosMaximos = 8;

// Decodes packets [desde, hasta) of `paquetes` with a decoder of its own. Each AAC packet is one
// frame that decodes on its own, with no delay (FFmpeg's decoder gives a frame per packet), so
// a stretch that starts after the first one takes the packet before it as pre-roll: that
// packet's output and errors belong to the stretch before.
AudioDecodificado DecodificaTramo(const AVCodec *decodificador, const AVStream *flujo,
                                  const std::vector<PaqueteAv> &paquetes, size_t desde,
                                  size_t hasta, std::string &error) {
  AudioDecodificado a;
  CodecAv cc(avcodec_alloc_context3(decodificador));
  CuadroAv cuadro(av_frame_alloc());
  if (!cc || !cuadro || avcodec_parameters_to_context(cc.get(), flujo->codecpar) < 0) {
    error = "Memoria insuficiente.";
    return a;
  }
  cc->pkt_timebase = flujo->time_base;
  if (int r = avcodec_open2(cc.get(), decodificador, nullptr); r < 0) {
    error = "No se puede decodificar el audio (" + TextoErrorFfmpeg(r) + ")";
    return a;
  }
  const auto recibe = [&](bool cuenta) {
    for (;;) {
      const int r = avcodec_receive_frame(cc.get(), cuadro.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return;
      if (r < 0) { // a frame the decoder gave up on: none of its samples is heard
        a.danados += cuenta ? 1 : 0;
        return;
      }
      if (cuenta && cuadro->sample_rate > 0 && cuadro->nb_samples > 0) {
        const double s = double(cuadro->nb_samples) / cuadro->sample_rate;
        a.segundos += s;
        a.cuadro = std::max(a.cuadro, s);
        ++a.cuadros;
      }
      av_frame_unref(cuadro.get());
    }
  };
  for (size_t i = desde > 0 ? desde - 1 : 0; i < hasta; ++i) {
    const bool cuenta = i >= desde;
    const int enviado = avcodec_send_packet(cc.get(), paquetes[i].get());
    if (enviado < 0 && enviado != AVERROR(EAGAIN))
      a.danados += cuenta ? 1 : 0;
    recibe(cuenta);
  }
  avcodec_send_packet(cc.get(), nullptr);
  recibe(true);
  return a;
}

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

  // The packets first (a clip's compressed audio: about 1 MB a minute), then decoded in a few
  // stretches at once: the check of every clip of a batch is most of the batch's time.
  std::vector<PaqueteAv> paquetes;
  for (;;) {
    PaqueteAv p = NuevoPaqueteAv();
    const int r = av_read_frame(fc, p.get());
    if (r == AVERROR_EXIT)
      throw ErrorMp4Box("Se interrumpió la lectura de " + ruta);
    if (r < 0)
      break; // the end, or a file cut short: what was read is what a player hears
    if (p->stream_index == indice)
      paquetes.push_back(std::move(p));
  }
  const unsigned hilos = std::max(1u, std::thread::hardware_concurrency());
  const size_t tramos =
      std::clamp<size_t>(paquetes.size() / kCuadrosPorTramo, 1, std::min(hilos, kTramosMaximos));
  std::vector<AudioDecodificado> partes(tramos);
  std::vector<std::string> errores(tramos);
  const auto decodifica = [&](size_t t) {
    const size_t desde = paquetes.size() * t / tramos, hasta = paquetes.size() * (t + 1) / tramos;
    partes[t] = DecodificaTramo(decodificador, flujo, paquetes, desde, hasta, errores[t]);
  };
  std::vector<std::thread> trabajadores;
  for (size_t t = 1; t < tramos; ++t)
    trabajadores.emplace_back(decodifica, t);
  decodifica(0);
  for (std::thread &h : trabajadores)
    h.join();

  AudioDecodificado a;
  for (size_t t = 0; t < tramos; ++t) {
    if (!errores[t].empty())
      throw ErrorMp4Box(errores[t] + ": " + ruta);
    a.segundos += partes[t].segundos;
    a.cuadro = std::max(a.cuadro, partes[t].cuadro);
    a.cuadros += partes[t].cuadros;
    a.danados += partes[t].danados;
  }
  // The last frame is decoded whole; where the file ends the audio inside it (its edit list) is
  // where a player stops. The header can only shorten the measure, never lengthen it.
  if (flujo->duration != AV_NOPTS_VALUE && flujo->duration > 0)
    a.segundos = std::min(a.segundos, double(flujo->duration) * av_q2d(flujo->time_base));
  return a;
}

} // namespace mp4box
