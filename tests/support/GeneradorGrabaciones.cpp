/*
 * Synthesises AAC recordings in MP4 with FFmpeg, and decodes audio files back to find their loud
 * marks and length. When writing, Senal computes samples, Codificador turns numbered frames into
 * numbered packets, and EscribeGrabacion muxes them, reusing one reference packet where EsEstable
 * says the content repeats and encoding the stretches around marks and, for a tone, the ends of
 * the file. AplicaDefecto then spoils the closed file if asked. When reading, Decodifica streams
 * blocks of the first channel to a callback, through which BuscaMarcas spots the bursts. Failures
 * leave as EKvnError through Falla.
 */
#include "GeneradorGrabaciones.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "common/Errores.h"
#include "texto/Formatos.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

// RAII for every FFmpeg context used here.
struct LiberaCodec {
  void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct LiberaPaquete {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct LiberaCuadro {
  void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct CierraEntrada {
  void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CierraSalida {
  void operator()(AVFormatContext *f) const {
    // Freeing an output context does not close its file, so the file is closed first, which also
    // flushes what is still buffered.
    if (f->pb)
      avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using Codec = std::unique_ptr<AVCodecContext, LiberaCodec>;
using Paquete = std::unique_ptr<AVPacket, LiberaPaquete>;
using Cuadro = std::unique_ptr<AVFrame, LiberaCuadro>;
using Entrada = std::unique_ptr<AVFormatContext, CierraEntrada>;
using Salida = std::unique_ptr<AVFormatContext, CierraSalida>;

[[noreturn]] void Falla(const QString &que, int codigo = 0) {
  QString texto = que;
  // FFmpeg errors are negative; with the default 0 the message goes out without FFmpeg's text.
  if (codigo < 0) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(codigo, buf, sizeof buf);
    texto += QStringLiteral(": ") + QString::fromUtf8(buf);
  }
  throw EKvnError(QStringLiteral("EGeneradorGrabaciones"), texto);
}

Paquete NuevoPaquete() {
  Paquete p(av_packet_alloc());
  if (!p)
    Falla(QStringLiteral("Sin memoria"));
  return p;
}

// The signal of one channel, sample by sample, on the file's own timeline.
class Senal {
public:
  // Turns each mark into a half-open range of samples, at least one sample long: at 8000 Hz a mark
  // at 2.0 s lasting 0.05 s becomes [16000, 16400). The options are held by reference, so they
  // must outlive this object.
  Senal(const OpcionesGrabacion &op, qint64 total) : op_(op), total_(total) {
    for (double t : op.marcas) {
      const qint64 desde = std::llround(t * op.frecuenciaMuestreo);
      const qint64 largo =
          std::max<qint64>(1, std::llround(op.duracionMarca * op.frecuenciaMuestreo));
      marcas_.push_back({desde, desde + largo});
    }
    std::sort(marcas_.begin(), marcas_.end());
  }

  float Muestra(qint64 i) const {
    if (i < 0 || i >= total_)
      return 0.0f;
    const double r = op_.frecuenciaMuestreo;
    // A mark replaces the steady content instead of being added to it, and where marks overlap the
    // one that starts first wins. Its phase counts from its own start, so each burst begins at
    // sin(0) = 0.
    for (const auto &[desde, hasta] : marcas_)
      if (i >= desde && i < hasta)
        return float(op_.amplitudMarca *
                     std::sin(2.0 * M_PI * op_.frecuenciaMarca * double(i - desde) / r));
    if (op_.contenido == ContenidoGrabacion::Tono)
      return float(op_.amplitudTono * std::sin(2.0 * M_PI * op_.frecuenciaTono * double(i) / r));
    return 0.0f;
  }

  // Whether samples [desde, hasta) hold only the steady content (no mark, inside the file).
  bool EsEstable(qint64 desde, qint64 hasta, bool tonoPeriodico) const {
    // Two half-open ranges overlap when each starts before the other ends; a mark that merely
    // touches the range does not count.
    for (const auto &[d, h] : marcas_)
      if (d < hasta && h > desde)
        return false;
    if (op_.contenido == ContenidoGrabacion::Silencio)
      return true; // outside the file is silence too
    // A tone stops at the file's ends, so a range reaching before sample 0 or past the total is
    // not steady and has to be encoded for real.
    return tonoPeriodico && desde >= 0 && hasta <= total_;
  }

private:
  const OpcionesGrabacion &op_;
  qint64 total_;
  std::vector<std::pair<qint64, qint64>> marcas_;
};

class Codificador {
public:
  explicit Codificador(const OpcionesGrabacion &op) : op_(op) {
    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
      Falla(QStringLiteral("No hay codificador AAC"));
    ctx_.reset(avcodec_alloc_context3(aac));
    if (!ctx_)
      Falla(QStringLiteral("Sin memoria"));
    ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx_->sample_rate = op.frecuenciaMuestreo;
    av_channel_layout_default(&ctx_->ch_layout, op.canales);
    // Without an explicit rate each channel gets twice the sample rate, held between 16000 and
    // 96000 bits per second: 8000 Hz mono gives 16000, and 44100 Hz stereo gives 88200 * 2 =
    // 176400.
    ctx_->bit_rate =
        op.bitsPorSegundo > 0
            ? op.bitsPorSegundo
            : std::min<qint64>(96000, std::max<qint64>(16000, op.frecuenciaMuestreo * 2)) *
                  op.canales;
    ctx_->time_base = AVRational{1, op.frecuenciaMuestreo};
    // Puts the codec set-up bytes in extradata, where the MP4 muxer takes them from, instead of in
    // the stream. It has to be set before the encoder is opened.
    ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (op.perfilAac >= 0)
      ctx_->profile = op.perfilAac;
    // The fast coder: test content needs no transparency, and files may be many and long.
    av_opt_set(ctx_->priv_data, "aac_coder", "fast", 0);
    if (int r = avcodec_open2(ctx_.get(), aac, nullptr); r < 0)
      Falla(QStringLiteral("No se pudo abrir el codificador AAC"), r);
    cuadro_.reset(av_frame_alloc());
    cuadro_->format = AV_SAMPLE_FMT_FLTP;
    // The frame size is known only once the encoder is open, so the input frame is built after
    // avcodec_open2.
    cuadro_->nb_samples = ctx_->frame_size;
    cuadro_->sample_rate = op.frecuenciaMuestreo;
    av_channel_layout_copy(&cuadro_->ch_layout, &ctx_->ch_layout);
    if (int r = av_frame_get_buffer(cuadro_.get(), 0); r < 0)
      Falla(QStringLiteral("Sin memoria"), r);
  }

  AVCodecContext *ctx() const { return ctx_.get(); }
  int tamanoCuadro() const { return ctx_->frame_size; }

  // Encodes input frames [primero, ultimo] of the signal (frame j holds samples from j * size),
  // then drains; returns the packets by the global packet index (pts / size + 1).
  std::map<qint64, Paquete> Codifica(const Senal &senal, qint64 primero, qint64 ultimo) {
    std::map<qint64, Paquete> salida;
    const int n = tamanoCuadro();
    for (qint64 j = primero; j <= ultimo; ++j) {
      // The encoder may still hold a reference to the buffer of the previous frame; this gives the
      // frame a buffer of its own when that is so, before the samples are overwritten.
      if (int r = av_frame_make_writable(cuadro_.get()); r < 0)
        Falla(QStringLiteral("Sin memoria"), r);
      float *c0 = reinterpret_cast<float *>(cuadro_->data[0]);
      for (int i = 0; i < n; ++i)
        c0[i] = senal.Muestra(j * n + i);
      // All channels carry the same signal, so the first is computed and the others are copies of
      // it.
      for (int c = 1; c < op_.canales; ++c)
        std::copy(c0, c0 + n, reinterpret_cast<float *>(cuadro_->data[c]));
      cuadro_->pts = j * n;
      Envia(cuadro_.get(), salida);
    }
    // A null frame starts the drain, which delivers the packets still held back. The encoder takes
    // no more input after that, so each run of Codifica needs a new Codificador.
    Envia(nullptr, salida);
    return salida;
  }

private:
  void Envia(AVFrame *f, std::map<qint64, Paquete> &salida) {
    if (int r = avcodec_send_frame(ctx_.get(), f); r < 0)
      Falla(QStringLiteral("Error al codificar"), r);
    for (;;) {
      Paquete p = NuevoPaquete();
      const int r = avcodec_receive_packet(ctx_.get(), p.get());
      // EAGAIN means that the encoder wants more input, EOF that the drain is over; both end the
      // loop normally.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        break;
      if (r < 0)
        Falla(QStringLiteral("Error al codificar"), r);
      // The encoder stamps its output one frame early because of its priming: fed from frame 0,
      // the first packet has pts -1024 and gets index 0; fed from frame 8, the first has pts 7 *
      // 1024 and gets index 8.
      const qint64 k = p->pts / tamanoCuadro() + 1;
      salida[k] = std::move(p);
    }
  }

  const OpcionesGrabacion &op_;
  Codec ctx_;
  Cuadro cuadro_;
};

// Offset of the top-level box `tipo` in an MP4 file, or -1.
qint64 PosicionCaja(QFile &f, const char *tipo) {
  // Hops from box to box by their sizes without reading the contents. Each header is a 32-bit
  // big-endian size and a four-letter type, with a 64-bit size after them when the first one is 1.
  qint64 pos = 0;
  const qint64 total = f.size();
  while (pos + 8 <= total) {
    f.seek(pos);
    const QByteArray cab = f.read(16);
    if (cab.size() < 8)
      return -1;
    quint64 largo =
        (quint8(cab[0]) << 24) | (quint8(cab[1]) << 16) | (quint8(cab[2]) << 8) | quint8(cab[3]);
    if (cab.mid(4, 4) == tipo)
      return pos;
    if (largo == 1 && cab.size() >= 16) {
      largo = 0;
      for (int i = 8; i < 16; ++i)
        largo = (largo << 8) | quint8(cab[i]);
    }
    // A box of size 0 reaches the end of the file, so no other box can follow it. The type was
    // compared before this, so such a box can still be the one found.
    if (largo == 0)
      return -1;
    pos += qint64(largo);
  }
  return -1;
}

void AplicaDefecto(const QString &ruta, DefectoGrabacion defecto) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadWrite))
    Falla(QStringLiteral("No se pudo abrir ") + ruta);
  switch (defecto) {
  case DefectoGrabacion::Ninguno:
    break;
  case DefectoGrabacion::SinMoov: {
    const qint64 moov = PosicionCaja(f, "moov");
    if (moov < 0)
      Falla(QStringLiteral("Sin caja moov en ") + ruta);
    // In a plain file the index is written after the audio, so cutting where it starts leaves the
    // audio data in place and drops the index.
    f.resize(moov);
    break;
  }
  case DefectoGrabacion::Truncado:
    f.resize(f.size() * 6 / 10);
    break;
  case DefectoGrabacion::Vacio:
    f.resize(0);
    break;
  case DefectoGrabacion::FragmentoIncompleto: {
    // Half-way through the first fragment (moof + mdat) that starts beyond 60 % of the file.
    f.seek(0);
    const QByteArray todo = f.readAll();
    // The search finds the type, which comes four bytes after the start of its box, hence the - 4.
    // When nothing is found indexOf gives -1 and the result is -5, still negative for the check
    // below.
    const qint64 moof = todo.indexOf("moof", todo.size() * 6 / 10) - 4;
    if (moof < 0)
      Falla(QStringLiteral("Sin fragmento que cortar en ") + ruta);
    // Starting at moof + 8 skips this box's own type. With fragments at 700 and 900 the file is
    // cut at 800; if no other fragment follows, the cut falls half-way to the end of the file.
    qint64 siguiente = todo.indexOf("moof", moof + 8) - 4;
    if (siguiente < 0)
      siguiente = todo.size();
    f.resize(moof + (siguiente - moof) / 2);
    break;
  }
  }
}

} // namespace

namespace GeneradorGrabaciones {

OpcionesGrabacion HoraEstereo() {
  OpcionesGrabacion o;
  o.segundos = 3600.0;
  o.frecuenciaMuestreo = 44100;
  o.canales = 2;
  o.contenido = ContenidoGrabacion::Tono;
  return o;
}

QString NombreGrabacion(FechaHora inicio, const QString &extension) {
  return Formatos::FormateaFechaHora(QStringLiteral("yyyymmdd_hhnnss"), inicio) + extension;
}

void EscribeGrabacion(const QString &ruta, const OpcionesGrabacion &opciones) {
  if (opciones.frecuenciaMuestreo <= 0 || opciones.canales <= 0 || opciones.segundos <= 0)
    Falla(QStringLiteral("Opciones de grabación inválidas"));
  av_log_set_level(AV_LOG_ERROR); // the encoder's statistics at close are noise in test output
  // A copy, because the tone's frequency is adjusted below. The encoders and the signal refer to
  // it, so it has to live as long as they do.
  OpcionesGrabacion op = opciones;
  Codificador cod(op);
  const int n = cod.tamanoCuadro();
  // The tone is moved to the nearest frequency with a whole number of periods per frame, so
  // that its steady frames are all alike and copied instead of encoded.
  const double porCuadro = std::max(1.0, std::round(op.frecuenciaTono * n / op.frecuenciaMuestreo));
  // With 1024 samples per frame, 500 Hz at 8000 Hz is exactly 64 periods and stays as it is; at
  // 44100 Hz it is 11.6 periods, rounded to 12, which gives about 516.8 Hz. The minimum of one
  // period keeps very low tones from becoming 0 Hz.
  op.frecuenciaTono = porCuadro * op.frecuenciaMuestreo / n;
  const qint64 total = std::llround(op.segundos * op.frecuenciaMuestreo);
  const Senal senal(op, total);
  // Rounded up, so the last frame may be partly filled, with zeros after the end. Ten seconds at
  // 8000 Hz are 80000 samples: 79 frames of 1024, hence 80 packets, numbered 0 to 79.
  const qint64 cuadros = (total + n - 1) / n; // input frames
  const qint64 paquetes = cuadros + 1;        // one more: the encoder's priming
  // Packet k is the transform of samples [(k - 1) n, (k + 1) n).
  const bool tonoPeriodico = true;
  auto estable = [&](qint64 k) { return senal.EsEstable((k - 1) * n, (k + 1) * n, tonoPeriodico); };

  // One encoded frame of the steady content stands for all the steady frames.
  Paquete patron;
  {
    OpcionesGrabacion solo = op;
    solo.marcas.clear();
    Codificador aparte(op);
    // The huge total makes the samples asked for below count as inside the file, so even a very
    // short recording gets a reference packet of uninterrupted content.
    const Senal base(solo, std::numeric_limits<qint64>::max() / 4);
    auto ps = aparte.Codifica(base, 8, 15); // away from the start, fully inside the content
    // Packet 13 is made from frames 12 and 13. Four frames come before them for the encoder to
    // settle and two after them, so neither its start nor its drain shows in the packet that is
    // copied.
    auto it = ps.find(8 + 5);
    if (it == ps.end())
      Falla(QStringLiteral("El codificador no entregó el cuadro de referencia"));
    patron = std::move(it->second);
  }

  std::unique_ptr<AVFormatContext, CierraSalida> salida;
  {
    AVFormatContext *fc = nullptr;
    const QByteArray nombre = QFile::encodeName(ruta);
    if (int r = avformat_alloc_output_context2(&fc, nullptr, "ipod", nombre.constData()); r < 0)
      Falla(QStringLiteral("No se pudo crear ") + ruta, r);
    salida.reset(fc);
  }
  AVStream *st = avformat_new_stream(salida.get(), nullptr);
  if (!st)
    Falla(QStringLiteral("Sin memoria"));
  avcodec_parameters_from_context(st->codecpar, cod.ctx());
  if (op.configuracionCorta && st->codecpar->extradata_size > 2)
    st->codecpar->extradata_size = 2; // object type, rate and channels only
  st->time_base = AVRational{1, op.frecuenciaMuestreo};
  AVDictionary *opcionesMuxer = nullptr;
  // Moves the index to the front, so that cutting off the tail later loses audio data and keeps
  // the index.
  if (op.defecto == DefectoGrabacion::Truncado)
    av_dict_set(&opcionesMuxer, "movflags", "faststart", 0);
  if (op.segundosFragmento > 0) {
    // Replaces any movflags set above, so a fragmented file does not get faststart.
    av_dict_set(&opcionesMuxer, "movflags", "frag_keyframe+empty_moov", 0);
    // The muxer takes this duration in microseconds: 2.5 s becomes 2500000.
    av_dict_set_int(&opcionesMuxer, "frag_duration", std::llround(op.segundosFragmento * 1e6), 0);
  }
  if (int r = avio_open(&salida->pb, QFile::encodeName(ruta).constData(), AVIO_FLAG_WRITE); r < 0)
    Falla(QStringLiteral("No se pudo crear ") + ruta, r);
  const int rh = avformat_write_header(salida.get(), &opcionesMuxer);
  av_dict_free(&opcionesMuxer);
  if (rh < 0)
    Falla(QStringLiteral("No se pudo escribir la cabecera de ") + ruta, rh);

  // Takes a new reference to the source's data and sets its times from k, so the one reference
  // packet can stand at many positions. Packet 0 gets a negative time, -n, which is the priming.
  auto escribe = [&](const AVPacket *fuente, qint64 k) {
    Paquete p = NuevoPaquete();
    av_packet_ref(p.get(), fuente);
    p->pts = p->dts = (k - 1) * n;
    // The last packet lasts only up to the real end: with 80000 samples, packet 79 starts at 78 *
    // 1024 = 79872 and lasts 128. This is what lets a reader leave out the padding.
    p->duration = (k == paquetes - 1) ? total - (k - 1) * n : n;
    p->stream_index = 0;
    // The muxer may choose another time base when it writes the header, so the stream's is read
    // here, at each write.
    av_packet_rescale_ts(p.get(), AVRational{1, op.frecuenciaMuestreo}, st->time_base);
    if (int r = av_write_frame(salida.get(), p.get()); r < 0)
      Falla(QStringLiteral("Error al escribir ") + ruta, r);
  };

  // Stretches that need real encoding, widened so that the encoder's own window switching
  // (long, start, short, stop) stays inside them; close stretches are merged.
  std::vector<std::pair<qint64, qint64>> tramos;
  for (qint64 k = 0; k < paquetes; ++k) {
    if (estable(k))
      continue;
    // An unsteady packet 10 gives the stretch [8, 12]. If 18 is the next one, its stretch starts
    // at 16, within 12 + 4, and the two become [8, 20]; with 19 it would start at 17 and stay
    // separate.
    const qint64 desde = std::max<qint64>(0, k - 2);
    const qint64 hasta = std::min<qint64>(paquetes - 1, k + 2);
    if (!tramos.empty() && desde <= tramos.back().second + 4)
      tramos.back().second = hasta;
    else
      tramos.push_back({desde, hasta});
  }

  // Runs through the packet numbers once and in order across all the stretches: reference packets
  // up to a stretch, encoded ones inside it, and reference packets again after the last.
  qint64 k = 0;
  for (const auto &[desde, hasta] : tramos) {
    for (; k < desde; ++k)
      escribe(patron.get(), k);
    // A fresh encoder, started two frames early so that its first packets (which assume
    // silence before them) are not used.
    Codificador tramo(op);
    const qint64 primerCuadro = std::max<qint64>(0, desde - 2);
    // Two more frames follow the stretch, so its last packets are made with the real samples that
    // come next. For [8, 12] frames 6 to 14 go in, and packets 8 to 12 are taken from what comes
    // out.
    const qint64 ultimoCuadro = std::min<qint64>(cuadros - 1, hasta + 2);
    const auto ps = tramo.Codifica(senal, primerCuadro, ultimoCuadro);
    for (; k <= hasta; ++k) {
      auto it = ps.find(k);
      if (it == ps.end())
        Falla(QStringLiteral("El codificador no entregó el cuadro %1").arg(k));
      escribe(it->second.get(), k);
    }
  }
  for (; k < paquetes; ++k)
    escribe(patron.get(), k);
  if (int r = av_write_trailer(salida.get()); r < 0)
    Falla(QStringLiteral("Error al cerrar ") + ruta, r);
  // The file must be closed, with its buffers written, before AplicaDefecto opens it again to cut
  // it.
  salida.reset();
  if (op.defecto != DefectoGrabacion::Ninguno)
    AplicaDefecto(ruta, op.defecto);
}

QString EscribeGrabacion(const QString &carpeta, FechaHora inicio,
                         const OpcionesGrabacion &opciones) {
  QString ruta = carpeta;
  if (!ruta.endsWith(QLatin1Char('/')))
    ruta += QLatin1Char('/');
  ruta += NombreGrabacion(inicio);
  EscribeGrabacion(ruta, opciones);
  return ruta;
}

} // namespace GeneradorGrabaciones

namespace {

// Decodes a file through libavformat/libavcodec and hands each decoded block of samples of the
// first channel, as floats, to `porBloque`, with the index of its first sample on the listener's
// timeline. The demuxer turns the edit list into discard flags and skip side data that the
// decoder honours; the end of the edit list is honoured here, from the last packet's end.
template <typename F> AudioDecodificado Decodifica(const QString &archivo, F &&porBloque) {
  Entrada entrada;
  {
    AVFormatContext *fc = nullptr;
    if (int r = avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr);
        r < 0)
      Falla(QStringLiteral("No se pudo abrir ") + archivo, r);
    entrada.reset(fc);
  }
  if (int r = avformat_find_stream_info(entrada.get(), nullptr); r < 0)
    Falla(QStringLiteral("No se pudo leer ") + archivo, r);
  const int indice = av_find_best_stream(entrada.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (indice < 0)
    Falla(QStringLiteral("Sin audio en ") + archivo, indice);
  AVStream *st = entrada->streams[indice];
  const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!dec)
    Falla(QStringLiteral("Sin decodificador para ") + archivo);
  Codec ctx(avcodec_alloc_context3(dec));
  avcodec_parameters_to_context(ctx.get(), st->codecpar);
  // Tells the decoder the unit of the packets' timestamps, which it needs to handle skipped
  // samples and frame times.
  ctx->pkt_timebase = st->time_base;
  if (int r = avcodec_open2(ctx.get(), dec, nullptr); r < 0)
    Falla(QStringLiteral("No se pudo abrir el decodificador"), r);

  AudioDecodificado info;
  info.frecuenciaMuestreo = ctx->sample_rate;
  info.canales = ctx->ch_layout.nb_channels;
  qint64 finAudible = -1; // in samples, from the packets' timestamps
  qint64 escritas = 0;
  Paquete pkt = NuevoPaquete();
  Cuadro cuadro(av_frame_alloc());
  std::vector<float> bloque;

  // Takes out the frames that are ready, until the decoder asks for more input or has been
  // drained. It runs after each packet sent, which leaves the decoder room for the next.
  auto recibe = [&]() {
    for (;;) {
      const int r = avcodec_receive_frame(ctx.get(), cuadro.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return;
      if (r < 0)
        Falla(QStringLiteral("Error al decodificar ") + archivo, r);
      info.frecuenciaMuestreo = cuadro->sample_rate;
      const int n = cuadro->nb_samples;
      bloque.resize(size_t(n));
      const auto fmt = AVSampleFormat(cuadro->format);
      const bool planar = av_sample_fmt_is_planar(fmt);
      // Planar formats keep each channel in a plane of its own, so the first is read sample by
      // sample; interleaved ones need a step of one sample per channel to stay on the first.
      const int paso = planar ? 1 : cuadro->ch_layout.nb_channels;
      for (int i = 0; i < n; ++i) {
        const int j = i * paso;
        // The packed equivalent of the format lets one case serve both layouts. Integers are
        // divided by their full scale, so a 16-bit -16384 becomes -0.5.
        switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
          bloque[size_t(i)] = reinterpret_cast<const float *>(cuadro->data[0])[j];
          break;
        case AV_SAMPLE_FMT_S16:
          bloque[size_t(i)] = reinterpret_cast<const int16_t *>(cuadro->data[0])[j] / 32768.0f;
          break;
        case AV_SAMPLE_FMT_S32:
          bloque[size_t(i)] =
              float(reinterpret_cast<const int32_t *>(cuadro->data[0])[j] / 2147483648.0);
          break;
        case AV_SAMPLE_FMT_DBL:
          bloque[size_t(i)] = float(reinterpret_cast<const double *>(cuadro->data[0])[j]);
          break;
        default:
          Falla(QStringLiteral("Formato de muestras no previsto"));
        }
      }
      // The block's storage is reused for the next frame, so the callback must not keep the
      // pointer. Blocks past the audible end are handed over too, because that end is known only
      // after the last packet.
      porBloque(escritas, bloque.data(), n, cuadro->sample_rate);
      escritas += n;
      av_frame_unref(cuadro.get());
    }
  };

  for (;;) {
    const int r = av_read_frame(entrada.get(), pkt.get());
    if (r == AVERROR_EOF)
      break;
    if (r < 0)
      Falla(QStringLiteral("Error al leer ") + archivo, r);
    if (pkt->stream_index == indice) {
      // Keeps the latest packet end, converted to samples. A last packet at 79872 lasting 128
      // gives 80000, even if the decoder delivers that whole frame of 1024.
      if (pkt->pts != AV_NOPTS_VALUE)
        finAudible =
            std::max<qint64>(finAudible, av_rescale_q(pkt->pts + pkt->duration, st->time_base,
                                                      AVRational{1, ctx->sample_rate}));
      if (int e = avcodec_send_packet(ctx.get(), pkt.get()); e < 0 && e != AVERROR(EAGAIN))
        Falla(QStringLiteral("Error al decodificar ") + archivo, e);
      recibe();
    }
    av_packet_unref(pkt.get());
  }
  // A null packet drains the decoder, so the frames it still holds are counted as well.
  avcodec_send_packet(ctx.get(), nullptr);
  recibe();
  // If the packets carry no timestamps, the length is simply what was decoded.
  info.muestras = finAudible >= 0 ? std::min(escritas, finAudible) : escritas;
  return info;
}

} // namespace

AudioDecodificado DecodificaGrabacion(const QString &archivo) {
  // The samples are not needed here, but the whole file is still decoded to count them.
  return Decodifica(archivo, [](qint64, const float *, int, int) {});
}

QList<double> BuscaMarcas(const QString &archivo, double umbral, double silencioMinimo) {
  // Candidate starts: loud samples after a quiet stretch; kept once the audible end is known.
  std::vector<qint64> inicios;
  // Far enough back for a loud sample at position 0 to count as a start, and halved so that the
  // subtraction below cannot overflow.
  qint64 ultimaFuerte = std::numeric_limits<qint64>::min() / 2;
  const AudioDecodificado info =
      Decodifica(archivo, [&](qint64 primera, const float *m, int n, int frecuencia) {
        const qint64 hueco = std::llround(silencioMinimo * frecuencia);
        for (int i = 0; i < n; ++i)
          if (std::abs(m[i]) >= umbral) {
            const qint64 s = primera + i;
            // The gap runs from the last loud sample, so the short dips of a tone around zero do
            // not split a mark. At 8000 Hz with 0.2 s, 1600 samples are needed: after a loud 16399
            // a new mark can start from 17999 on.
            if (s - ultimaFuerte >= hueco)
              inicios.push_back(s);
            ultimaFuerte = s;
          }
      });
  QList<double> marcas;
  // Drops starts found in the padding after the audible end. Rounding to the millisecond absorbs
  // small delays: sample 16001 at 8000 Hz is 2.000125 s and is reported as 2.0.
  for (qint64 s : inicios)
    if (s < info.muestras)
      marcas.append(std::round(double(s) * 1000.0 / info.frecuenciaMuestreo) / 1000.0);
  return marcas;
}
