/*
 * Measures audio files with FFmpeg in two ways: from the length their container declares, and by
 * decoding them and counting samples. A recording's declared length, with its frame and clock
 * tick, serves both to plan a cut and, afterwards, as the yardstick in VerificaDuracionFedato.
 * When the container declares nothing usable, DuracionGrabacion falls back on the full measure,
 * which reaches MideArchivoAudio through DuracionArchivo. A finished clip is judged by its decoded
 * length alone. Both functions here that open files through FFmpeg divert its log first.
 */
#include "clips/DuracionFedato.h"

#include "clips/FedatosUtils.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/RegistroFFmpeg.h"
#include "common/LongitudExacta.h"
#include "hilos/Cancelacion.h"
#include "mp4box/OrdenMp4Box.h"
#include "mp4box/Recursos.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

QString Segundos(double s) {
  return QString::number(s, 'f', 3);
}

} // namespace

// Takes the first audio stream with a sample rate and prefers the stream's own length to the
// container's. Stream details are not probed, so only what opening the file reveals is used; each
// failure returns with `valida` still false.
DuracionContenedor LeeDuracionContenedor(const QString &archivo) {
  DesviaRegistroFFmpeg();
  DuracionContenedor d;
  // Opening a named pipe could block waiting for a writer, so special files are turned away first.
  // A missing path passes this test and fails at the opening.
  if (!NoEsArchivoComun(archivo).isEmpty())
    return d;
  // Allocated by hand because the interrupt callback must be in place before the opening starts to
  // read.
  AVFormatContext *fc = avformat_alloc_context();
  if (!fc)
    return d;
  // A cancelled batch or an interruption signal stops the reading.
  fc->interrupt_callback = {[](void *) { return DebeDetenerse() ? 1 : 0; }, nullptr};
  // On failure avformat_open_input frees the context itself, so returning here leaks nothing.
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return d;
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream *st = fc->streams[i];
    const AVCodecParameters *p = st->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_AUDIO || p->sample_rate <= 0)
      continue;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      // Stream lengths count ticks of the stream's clock: 1440000 ticks of 1/48000 s are 30 s.
      d.segundos = double(st->duration) * av_q2d(st->time_base);
      d.tic = av_q2d(st->time_base);
    } else if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0) {
      // The container's length is in microseconds, so the tick becomes a millionth of a second.
      d.segundos = double(fc->duration) / AV_TIME_BASE;
      d.tic = 1.0 / AV_TIME_BASE;
    } else {
      // Later audio streams are not tried: the result stays invalid, which sends DuracionGrabacion
      // to the full measure.
      break;
    }
    // Without a stated frame size, 1024 samples are assumed, the usual AAC frame: 1024 / 48000 is
    // about 0.021 s.
    d.cuadro = double(p->frame_size > 0 ? p->frame_size : 1024) / p->sample_rate;
    d.valida = true;
    break;
  }
  avformat_close_input(&fc);
  return d;
}

namespace {

// The audio component's names for why a file cannot be opened (the player's Error() texts).
const char *const errorAbrir = "BASS_ERROR_FILEOPEN";
const char *const errorFormatoArchivo = "BASS_ERROR_FILEFORM";
const char *const errorCodec = "BASS_ERROR_CODEC";
const char *const errorFormato = "BASS_ERROR_FORMAT";
const char *const errorMemoria = "BASS_ERROR_MEM";

// Samples from the first audible one to the end, by decoding: what the frames' times place at
// or after sample 0 (priming left out; a hole in the times counts as silence). -1 on failure.
int64_t CuentaMuestras(AVFormatContext *fc, AVCodecContext *cc, const AVStream *st) {
  mp4box::PaqueteAv paquete(av_packet_alloc());
  mp4box::CuadroAv cuadro(av_frame_alloc());
  if (!paquete || !cuadro)
    return -1;
  const int frecuencia = cc->sample_rate;
  const int64_t origen = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // `fin` is the furthest sample reached, and `siguiente` is where a frame without a time would be
  // placed, -1 until a first frame arrives.
  int64_t fin = 0, siguiente = -1;
  bool entradaTerminada = false, algo = false;
  for (;;) {
    int r = avcodec_receive_frame(cc, cuadro.get());
    if (r == 0) {
      const int64_t ts =
          cuadro->pts != AV_NOPTS_VALUE ? cuadro->pts : cuadro->best_effort_timestamp;
      const int64_t indice =
          ts != AV_NOPTS_VALUE ? av_rescale_q(ts - origen, st->time_base, AVRational{1, frecuencia})
                               : (siguiente >= 0 ? siguiente : fin);
      siguiente = indice + cuadro->nb_samples;
      // Taking the maximum keeps overlapping or late frames from shortening the count. A frame of
      // 1024 samples at -1024 ends at 0 and adds nothing; one at 4096 after an end at 1024 gives
      // 5120, hole included.
      fin = std::max(fin, siguiente);
      algo = true;
      av_frame_unref(cuadro.get());
      continue;
    }
    if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && entradaTerminada))
      return fin;
    // A decoder error after some audio keeps the length counted so far; -1 is left for files that
    // gave no frame.
    if (r != AVERROR(EAGAIN))
      return algo ? fin : -1;
    // Feeds packets until the decoder takes one of the chosen stream, then goes back to collect
    // frames.
    for (;;) {
      r = av_read_frame(fc, paquete.get());
      if (r < 0) { // the end, or a file cut short: what the decoder holds is drained
        avcodec_send_packet(cc, nullptr);
        entradaTerminada = true;
        break;
      }
      if (paquete->stream_index != st->index) {
        av_packet_unref(paquete.get());
        continue;
      }
      r = avcodec_send_packet(cc, paquete.get());
      av_packet_unref(paquete.get());
      if (r == AVERROR_INVALIDDATA)
        continue; // a damaged packet is skipped, as a player would
      if (r < 0 && r != AVERROR(EAGAIN))
        return algo ? fin : -1;
      break;
    }
  }
}

} // namespace

double MideArchivoAudio(const QString &archivo, QString &error) {
  DesviaRegistroFFmpeg();
  error.clear();
  if (archivo.isEmpty()) {
    error = QStringLiteral("Se paso un nombre de archivo vacio al reproductor");
    return 0;
  }
  if (!QFileInfo::exists(archivo)) {
    error = QStringLiteral("El archivo ") + archivo + QStringLiteral(" no existe");
    return 0;
  }
  // Returns 0 so that each failure below can set the message and leave in one statement.
  const auto falla = [&](const char *nombre) {
    error = QStringLiteral("Ocurrió un error al abrir el archivo \"") + archivo +
            QStringLiteral("\" (") + QLatin1String(nombre) + QStringLiteral(")");
    return 0.0;
  };
  if (!QFileInfo(archivo).isFile())
    return falla(errorAbrir);
  AVFormatContext *abierto = nullptr;
  if (const int r =
          avformat_open_input(&abierto, QFile::encodeName(archivo).constData(), nullptr, nullptr);
      r < 0)
    return falla(r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR)
                     ? errorAbrir
                     : errorFormatoArchivo);
  mp4box::EntradaAv fc(abierto);
  if (avformat_find_stream_info(fc.get(), nullptr) < 0)
    return falla(errorFormatoArchivo);
  const AVCodec *decodificador = nullptr;
  // Also picks the decoder, and tells audio without a decoder (codec error) from a file without
  // audio (format error).
  const int indice = av_find_best_stream(fc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decodificador, 0);
  if (indice == AVERROR_DECODER_NOT_FOUND)
    return falla(errorCodec);
  if (indice < 0 || !decodificador)
    return falla(errorFormatoArchivo);
  // Lets the demuxer skip the other streams' packets, such as video, which would only slow the
  // count.
  for (unsigned i = 0; i < fc->nb_streams; ++i)
    if (int(i) != indice)
      fc->streams[i]->discard = AVDISCARD_ALL;
  const AVStream *st = fc->streams[indice];
  mp4box::CodecAv cc(avcodec_alloc_context3(decodificador));
  if (!cc)
    return falla(errorMemoria);
  if (avcodec_parameters_to_context(cc.get(), st->codecpar) < 0)
    return falla(errorCodec);
  // The decoder needs the packets' clock to shift a frame's time when it trims priming samples
  // from its start; CuentaMuestras places frames by those times.
  cc->pkt_timebase = st->time_base;
  if (avcodec_open2(cc.get(), decodificador, nullptr) < 0)
    return falla(errorCodec);
  const int frecuencia = cc->sample_rate;
  if (frecuencia <= 0 || cc->ch_layout.nb_channels <= 0)
    return falla(errorFormato);
  int64_t muestras = 0;
  // The stated length is used only if the format passes LongitudExacta and FFmpeg took the
  // duration from the streams, not from an estimate such as one by bit rate. Otherwise the whole
  // file is decoded.
  if (LongitudExacta(fc->iformat ? fc->iformat->name : nullptr) &&
      fc->duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
      st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    muestras = av_rescale_q(st->duration, st->time_base, AVRational{1, frecuencia});
  } else {
    muestras = CuentaMuestras(fc.get(), cc.get(), st);
    if (muestras < 0)
      return falla(errorFormatoArchivo);
  }
  return double(muestras) / double(frecuencia);
}

// An invalid container is not yet a failure: if the fallback can decode the file, its measured
// length is returned with `error` empty.
double DuracionGrabacion(const QString &archivo, const DuracionContenedor &contenedor,
                         QString &error) {
  if (!contenedor.valida)
    return DuracionArchivo(archivo, error);
  error.clear();
  return contenedor.segundos;
}

QString VerificaDuracionFedato(const QString &fedato, const DuracionContenedor &fuente,
                               double inicio, double fin, DuracionContenedor *medida,
                               const QString &nombre, const DuracionContenedor *decodificado) {
  const QString mostrado = nombre.isEmpty() ? fedato : nombre;
  // Decoded, not read from the header: a header can state the whole stretch over a frame or
  // two of audio (a recording with an impossible timescale gave such clips).
  // A stopped batch keeps no clip that it has not checked.
  const auto interrumpida = [&mostrado]() -> QString {
    return QStringLiteral("Se interrumpió la revisión del fedato generado: \"") + mostrado +
           QStringLiteral("\".");
  };
  if (DebeDetenerse())
    return interrumpida();
  DuracionContenedor clip;
  if (decodificado) {
    clip = *decodificado;
  } else {
    PreparaMp4BoxEnProceso();
    const AudioMedidoMp4Box audio = MideAudioMp4Box(QFile::encodeName(fedato).toStdString());
    // Asked again after measuring, so that a stop during the decoding is reported as an
    // interruption and not as a damaged clip.
    if (DebeDetenerse())
      return interrumpida();
    clip.valida = audio.error.empty();
    clip.segundos = audio.segundos;
    clip.cuadro = audio.cuadro;
  }
  // Filled before the clip is judged, so the caller gets the measure of a refused clip too, though
  // not after an interruption.
  if (medida)
    *medida = clip;
  if (!clip.valida)
    return QStringLiteral("El fedato generado no se puede decodificar completo y se descartó: "
                          "\"") +
           mostrado + QStringLiteral("\".");
  // A stretch from 10 to 45 s of a 40 s source can only give 30 s, so that is what the clip must
  // last.
  const double hasta = fuente.valida ? std::min(fin, fuente.segundos) : fin;
  const double pedida = std::max(0.0, hasta - inicio);
  // A source's clock coarser than a frame is no reason to accept more.
  const double cuadro = std::max(clip.cuadro, fuente.cuadro);
  // With 1024-sample frames and a 1/48000 s tick, the margin is about 0.0214 s: for 30 s asked,
  // 30.020 passes and 30.050 is refused. A tick of a whole second adds just one more frame, about
  // 0.043 s in all.
  const double tolerancia = cuadro + std::min(fuente.tic, cuadro);
  if (std::abs(clip.segundos - pedida) <= tolerancia)
    return {};
  return QStringLiteral("El fedato generado dura ") + Segundos(clip.segundos) +
         QStringLiteral(" segundos en lugar de ") + Segundos(pedida) +
         QStringLiteral(" y se descartó: \"") + mostrado + QStringLiteral("\".");
}
