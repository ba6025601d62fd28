/*
 * Reads an audio file through FFmpeg and hands out 16-bit samples by exact position. Abre chooses
 * the stream, sets up its decoder and fixes the total length; Lee then pulls frames through
 * DecodificaSiguiente and Convierte into one pending buffer and lines that buffer up with the read
 * position. Busca moves the demuxer and the position, and leaves it to Lee to drop what was
 * decoded too early. Positions count samples per channel at the file's rate, while timestamps use
 * the stream's time base, shifted by origen_. Abre has to succeed before Busca or Lee is used.
 */
#include "audio/DecodificadorAudio.h"

#include "audio/BassErrores.h"
#include "common/LongitudExacta.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Frames of AAC (1024 samples each) decoded before a seek target and dropped: the first frame
// after a restart lacks the overlap of its predecessor.
constexpr int64_t muestrasPrevias = 8192;

// FFmpeg's free functions take the address of a pointer so that they can null it. These wrappers
// give them a local copy, which makes them fit as unique_ptr deleters.
void CierraFormato(AVFormatContext *c) {
  avformat_close_input(&c);
}
void LiberaCodec(AVCodecContext *c) {
  avcodec_free_context(&c);
}
void LiberaConversor(SwrContext *c) {
  swr_free(&c);
}
void LiberaPaquete(AVPacket *p) {
  av_packet_free(&p);
}
void LiberaCuadro(AVFrame *f) {
  av_frame_free(&f);
}

} // namespace

DecodificadorAudio::DecodificadorAudio()
    : formato_(nullptr, CierraFormato), codec_(nullptr, LiberaCodec),
      conversor_(nullptr, LiberaConversor), paquete_(nullptr, LiberaPaquete),
      cuadro_(nullptr, LiberaCuadro) {}

DecodificadorAudio::~DecodificadorAudio() = default;

// The clock and the byte count start over at each call, so the bounds cover only what follows.
// Before Abre there is no context and the count starts at 0, so the bytes read by the open count
// too.
void DecodificadorAudio::Limita(Limites limites) {
  limites_ = std::move(limites);
  reloj_.start();
  bytesAlLimitar_ = abriendo_ && abriendo_->pb ? abriendo_->pb->bytes_read : 0;
  agotado_ = false;
}

// FFmpeg calls this while it waits for input, and a non-zero answer makes the operation under way
// fail. With a bound of 1000 bytes set when 400 had been read, it trips once bytes_read passes
// 1400. agotado_ then stays set until the next Limita.
int DecodificadorAudio::Interrumpe(void *decodificador) {
  auto *d = static_cast<DecodificadorAudio *>(decodificador);
  const Limites &l = d->limites_;
  const int64_t leidos =
      d->abriendo_ && d->abriendo_->pb ? d->abriendo_->pb->bytes_read - d->bytesAlLimitar_ : 0;
  if ((l.bytes > 0 && leidos > l.bytes) ||
      (l.milisegundos > 0 && d->reloj_.isValid() && d->reloj_.elapsed() > l.milisegundos) ||
      (l.detener && l.detener())) {
    d->agotado_ = true;
    return 1;
  }
  return 0;
}

int DecodificadorAudio::Abre(const QString &archivo, bool mono) {
  mono_ = mono;
  const QByteArray ruta = archivo.toUtf8();
  AVFormatContext *fmt = avformat_alloc_context();
  if (!fmt)
    return CodigoErrorAudio::Memoria;
  // In place before the open, because the open itself may block.
  fmt->interrupt_callback = {&DecodificadorAudio::Interrumpe, this};
  // Interrumpe can run inside the open, before formato_ owns the context, so it finds the byte
  // count through this pointer.
  abriendo_ = fmt;
  const int r = avformat_open_input(&fmt, ruta.constData(), nullptr, nullptr);
  abriendo_ = fmt; // freed and null on failure
  // A failed open has already freed the context, so there is nothing to release. A path that is
  // missing, denied or a directory gives AbrirArchivo; other failures, a tripped bound included,
  // give FormatoArchivo.
  if (r < 0)
    return r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR)
               ? CodigoErrorAudio::AbrirArchivo
               : CodigoErrorAudio::FormatoArchivo;
  formato_.reset(fmt);
  if (avformat_find_stream_info(fmt, nullptr) < 0)
    return CodigoErrorAudio::FormatoArchivo;

  const AVCodec *decodificador = nullptr;
  flujo_ = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decodificador, 0);
  if (flujo_ == AVERROR_DECODER_NOT_FOUND)
    return CodigoErrorAudio::Codec;
  if (flujo_ < 0 || !decodificador)
    return CodigoErrorAudio::FormatoArchivo;
  // The demuxer may skip the packets of discarded streams. DecodificaSiguiente still checks the
  // stream index of what arrives.
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (int(i) != flujo_)
      fmt->streams[i]->discard = AVDISCARD_ALL;
  AVStream *st = fmt->streams[flujo_];

  codec_.reset(avcodec_alloc_context3(decodificador));
  if (!codec_)
    return CodigoErrorAudio::Memoria;
  if (avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0)
    return CodigoErrorAudio::Codec;
  // Needed for the decoder to move the timestamps of frames it trims (encoder priming).
  codec_->pkt_timebase = st->time_base;
  if (avcodec_open2(codec_.get(), decodificador, nullptr) < 0)
    return CodigoErrorAudio::Codec;

  frecuencia_ = codec_->sample_rate;
  const int canalesArchivo = codec_->ch_layout.nb_channels;
  if (frecuencia_ <= 0 || canalesArchivo <= 0)
    return CodigoErrorAudio::Formato;
  canales_ = mono ? 1 : canalesArchivo;

  paquete_.reset(av_packet_alloc());
  cuadro_.reset(av_frame_alloc());
  if (!paquete_ || !cuadro_)
    return CodigoErrorAudio::Memoria;

  // Timestamps are measured from here. With a start time of 2048 in a 1/48000 base, a frame
  // stamped 3072 gets index 1024 at 48000 Hz.
  origen_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // The container's exact sample count when it states one; otherwise count by decoding once.
  if (LongitudExacta(fmt->iformat->name) &&
      fmt->duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
      st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    // From time base units to samples: 10000 in a 1/1000 base is 10 s, or 441000 samples at 44100
    // Hz.
    total_ = av_rescale_q(st->duration, st->time_base, AVRational{1, frecuencia_});
  } else {
    // Counting runs the stream to its end, hence the return to sample 0 below.
    total_ = CuentaMuestras();
    if (total_ < 0)
      return CodigoErrorAudio::FormatoArchivo;
    if (!Busca(0))
      return CodigoErrorAudio::FormatoArchivo;
  }
  posicion_ = 0;
  return CodigoErrorAudio::Ok;
}

// Measures the length by reading it all through Lee, so silence put in for holes counts as it will
// in later reads. total_ is raised first because Lee stops at it; the caller then stores the real
// count there. A failure after some samples ends the file at that point, and -1 means that nothing
// could be decoded.
int64_t DecodificadorAudio::CuentaMuestras() {
  total_ = INT64_MAX;
  posicion_ = 0;
  std::vector<int16_t> bufer(size_t(8192) * size_t(canales_));
  int64_t cuenta = 0;
  for (;;) {
    const int64_t n = Lee(bufer.data(), 8192);
    if (n < 0)
      return cuenta > 0 ? cuenta : -1;
    if (n == 0)
      return cuenta;
    cuenta += n;
  }
}

// Leaves one converted frame in pendiente_. The decoder is asked for a frame first and fed a
// packet only when it answers EAGAIN, since one packet may give several frames or none. It
// overwrites pendiente_, so Lee calls it only when that buffer is used up.
DecodificadorAudio::Paso DecodificadorAudio::DecodificaSiguiente() {
  AVCodecContext *cc = codec_.get();
  AVFrame *cuadro = cuadro_.get();
  AVPacket *paquete = paquete_.get();
  for (;;) {
    int r = avcodec_receive_frame(cc, cuadro);
    if (r == 0) {
      int64_t ts = cuadro->pts != AV_NOPTS_VALUE ? cuadro->pts : cuadro->best_effort_timestamp;
      int64_t indice;
      // Without a timestamp the frame is taken to follow the one before it or, right after a seek,
      // to start at the read position.
      if (ts != AV_NOPTS_VALUE)
        indice = av_rescale_q(ts - origen_, formato_->streams[flujo_]->time_base,
                              AVRational{1, frecuencia_});
      else
        indice = siguienteIndice_ >= 0 ? siguienteIndice_ : posicion_;
      siguienteIndice_ = indice + cuadro->nb_samples;
      const bool ok = Convierte(cuadro, indice);
      av_frame_unref(cuadro);
      if (!ok)
        return Paso::Error;
      return Paso::Muestras;
    }
    if (r == AVERROR_EOF)
      return Paso::Fin;
    if (r != AVERROR(EAGAIN))
      return Paso::Error;
    // Input is over and the decoder has been told so; asking for more packets here could loop
    // without end.
    if (finEntrada_)
      return Paso::Fin;
    // The decoder wants input: the next packet of our stream, or the end.
    for (;;) {
      r = av_read_frame(formato_.get(), paquete);
      if (r < 0) {
        // End of file, or a file cut short: drain what the decoder holds.
        avcodec_send_packet(cc, nullptr);
        finEntrada_ = true;
        break;
      }
      if (paquete->stream_index != flujo_) {
        av_packet_unref(paquete);
        continue;
      }
      r = avcodec_send_packet(cc, paquete);
      av_packet_unref(paquete);
      if (r == AVERROR_INVALIDDATA)
        continue; // a damaged packet: skip it, as a player would
      if (r < 0 && r != AVERROR(EAGAIN))
        return Paso::Error;
      break;
    }
  }
}

// Brings a frame to interleaved 16-bit samples whose first index is `indice`. For mono the
// converter keeps the input's channels and the mixing is done below; otherwise it maps them to
// canales_, so the output width holds even if the channel count changes within the file.
bool DecodificadorAudio::Convierte(AVFrame *cuadro, int64_t indice) {
  const int canalesEntrada = cuadro->ch_layout.nb_channels;
  const int canalesConversion = mono_ ? canalesEntrada : canales_;
  // Built on the first frame and again when the input format changes. The mask is compared only
  // for the native order, the one in which u.mask has a meaning.
  if (!conversor_ || convFormato_ != cuadro->format || convCanales_ != canalesEntrada ||
      convFrecuencia_ != cuadro->sample_rate ||
      (cuadro->ch_layout.order == AV_CHANNEL_ORDER_NATIVE &&
       convMascara_ != cuadro->ch_layout.u.mask)) {
    AVChannelLayout entrada{};
    if (cuadro->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&entrada, canalesEntrada);
    else if (av_channel_layout_copy(&entrada, &cuadro->ch_layout) < 0)
      return false;
    AVChannelLayout salida{};
    av_channel_layout_default(&salida, canalesConversion);
    SwrContext *s = nullptr;
    // Same rate in and out: only the sample format (and the channel layout) changes.
    const int r =
        swr_alloc_set_opts2(&s, &salida, AV_SAMPLE_FMT_S16, cuadro->sample_rate, &entrada,
                            AVSampleFormat(cuadro->format), cuadro->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&entrada);
    av_channel_layout_uninit(&salida);
    conversor_.reset(s);
    if (r < 0 || swr_init(s) < 0) {
      conversor_.reset();
      return false;
    }
    convFormato_ = cuadro->format;
    convCanales_ = canalesEntrada;
    convFrecuencia_ = cuadro->sample_rate;
    convMascara_ =
        cuadro->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? cuadro->ch_layout.u.mask : 0;
  }

  // This is an upper bound; n below is the real count and sizes pendiente_.
  const int capacidad = swr_get_out_samples(conversor_.get(), cuadro->nb_samples);
  convertidas_.resize(size_t(std::max(capacidad, 0)) * size_t(canalesConversion));
  uint8_t *destino = reinterpret_cast<uint8_t *>(convertidas_.data());
  const int n =
      swr_convert(conversor_.get(), &destino, capacidad,
                  const_cast<const uint8_t **>(cuadro->extended_data), cuadro->nb_samples);
  if (n < 0)
    return false;

  pendiente_.resize(size_t(n) * size_t(canales_));
  // The sum is made in int because 30000 + 30000 does not fit in 16 bits, while its half does.
  if (mono_ && canalesConversion == 2) {
    // Mono is the plain average of the channels (stereo, by far the most common, on its own:
    // a division by a constant is a shift, not a division per sample).
    for (size_t i = 0; i < size_t(n); ++i)
      pendiente_[i] = int16_t((int(convertidas_[2 * i]) + int(convertidas_[2 * i + 1])) / 2);
  } else if (mono_ && canalesConversion > 1) {
    for (int i = 0; i < n; ++i) {
      int suma = 0;
      for (int c = 0; c < canalesConversion; ++c)
        suma += convertidas_[size_t(i) * size_t(canalesConversion) + size_t(c)];
      pendiente_[size_t(i)] = int16_t(suma / canalesConversion);
    }
  } else {
    // Both buffers have the same number of channels here: either mono was not asked for, or the
    // input has a single channel.
    std::memcpy(pendiente_.data(), convertidas_.data(), pendiente_.size() * sizeof(int16_t));
  }
  pendienteInicio_ = 0;
  pendienteIndice_ = indice;
  return true;
}

// Seeking to sample 100000 asks the demuxer for 91808, and Lee drops what lies before the target.
// Muestras() itself is a valid target, where a read gives 0.
bool DecodificadorAudio::Busca(int64_t muestra) {
  if (!formato_ || muestra < 0 || muestra > total_)
    return false;
  AVStream *st = formato_->streams[flujo_];
  // Near the start this lands before the first packet, which the demuxer takes as the first
  // packet itself (with its priming), as a read from the start would see it.
  const int64_t ts =
      origen_ + av_rescale_q(muestra - muestrasPrevias, AVRational{1, frecuencia_}, st->time_base);
  bool buscado = av_seek_frame(formato_.get(), flujo_, ts, AVSEEK_FLAG_BACKWARD) >= 0 ||
                 avformat_seek_file(formato_.get(), flujo_, INT64_MIN, ts, ts, 0) >= 0;
  // Some demuxers refuse a time before the first packet: near the start, go to the start.
  if (!buscado && ts < origen_)
    buscado = av_seek_frame(formato_.get(), flujo_, origen_, AVSEEK_FLAG_BACKWARD) >= 0 ||
              av_seek_frame(formato_.get(), flujo_, 0, AVSEEK_FLAG_BYTE) >= 0;
  if (!buscado)
    return false;
  // The decoder still holds frames of the old place and may have been drained; flushing lets it
  // take packets again.
  avcodec_flush_buffers(codec_.get());
  pendiente_.clear();
  pendienteInicio_ = 0;
  finEntrada_ = false;
  siguienteIndice_ = -1;
  posicion_ = muestra;
  return true;
}

// Compares the index of the first pending sample with posicion_: earlier samples are dropped,
// later ones leave silence before them, and matching ones are copied. At position 5000 with 1024
// samples pending from 4096, 904 are skipped and the other 120 copied.
int64_t DecodificadorAudio::Lee(int16_t *destino, int64_t maximo) {
  if (!formato_)
    return -1;
  // Stopping at total_ leaves out the padding that a decoder may give after the last sample.
  maximo = std::min(maximo, total_ - posicion_);
  int64_t hechos = 0;
  const size_t c = size_t(canales_);
  while (hechos < maximo) {
    const int64_t disponibles = int64_t(pendiente_.size() / c) - int64_t(pendienteInicio_);
    if (disponibles > 0) {
      const int64_t indice = pendienteIndice_ + int64_t(pendienteInicio_);
      if (indice + disponibles <= posicion_) {
        pendiente_.clear(); // wholly before the position (seek pre-roll, priming)
        pendienteInicio_ = 0;
      } else if (indice < posicion_) {
        pendienteInicio_ += size_t(posicion_ - indice);
      } else if (indice > posicion_) {
        // A hole in the timestamps reads as silence.
        const int64_t n = std::min(indice - posicion_, maximo - hechos);
        // The pending samples stay where they are; the loop copies them once the silence has
        // brought posicion_ up to their index.
        std::fill_n(destino + hechos * int64_t(c), n * int64_t(c), int16_t(0));
        hechos += n;
        posicion_ += n;
      } else {
        const int64_t n = std::min(disponibles, maximo - hechos);
        std::memcpy(destino + hechos * int64_t(c), pendiente_.data() + pendienteInicio_ * c,
                    size_t(n) * c * sizeof(int16_t));
        pendienteInicio_ += size_t(n);
        hechos += n;
        posicion_ += n;
      }
      continue;
    }
    const Paso p = DecodificaSiguiente();
    if (p == Paso::Fin)
      break;
    // What was already copied is returned first, so a failure that lasts shows only at the next
    // call.
    if (p == Paso::Error)
      return hechos > 0 ? hechos : -1;
  }
  return hechos;
}
