#include "estadograbaciones/LecturaGrabacion.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "clips/FedatosUtils.h"
#include "hilos/Cancelacion.h"
#include "mp4box/Fuente.h"
#include "mp4box/Recursos.h"

namespace {

std::atomic<long long> decodificadas{0};

int InterrumpeSiSeDetiene(void *) {
  return DebeDetenerse() ? 1 : 0;
}

QString TextoFfmpeg(int r) {
  char texto[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(r, texto, sizeof texto);
  return QString::fromUtf8(texto);
}

struct LiberaAvio {
  void operator()(AVIOContext *c) const {
    if (c)
      av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct LiberaHash {
  void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// Why the file is not one the index can be read from at all; empty when it may be.
QString MotivoSinArchivo(const QString &archivo) {
  const QFileInfo info(archivo);
  if (!info.exists())
    return QStringLiteral("El archivo no existe.");
  if (const QString motivo = NoEsArchivoComun(archivo); !motivo.isEmpty())
    return motivo;
  if (info.size() == 0)
    return QStringLiteral("El archivo está vacío.");
  return {};
}

// The AAC track of an opened container, or why there is none.
AVStream *PistaAac(AVFormatContext *fc, QString &error) {
  const int i = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (i < 0) {
    error = QStringLiteral("El archivo no contiene audio.");
    return nullptr;
  }
  AVStream *s = fc->streams[i];
  if (s->codecpar->codec_id != AV_CODEC_ID_AAC || s->codecpar->sample_rate <= 0) {
    error = QStringLiteral("El audio del archivo no es AAC.");
    return nullptr;
  }
  for (unsigned j = 0; j < fc->nb_streams; ++j)
    if (int(j) != i)
      fc->streams[j]->discard = AVDISCARD_ALL;
  return s;
}

double Segundos(const AVStream *s, int64_t ts) {
  return ts == AV_NOPTS_VALUE ? 0.0 : std::max(0.0, double(ts) * av_q2d(s->time_base));
}

} // namespace

EstructuraGrabacion LeeEstructuraGrabacion(const QString &archivo) {
  EstructuraGrabacion e;
  e.error = MotivoSinArchivo(archivo);
  if (!e.error.isEmpty())
    return e;
  const qint64 tamano = QFileInfo(archivo).size();
  AVFormatContext *crudo = avformat_alloc_context();
  if (!crudo) {
    e.error = QStringLiteral("No hay memoria para abrir el archivo.");
    return e;
  }
  crudo->interrupt_callback = {&InterrumpeSiSeDetiene, nullptr};
  if (const int r =
          avformat_open_input(&crudo, QFile::encodeName(archivo).constData(), nullptr, nullptr);
      r < 0) {
    e.error = QStringLiteral("No se puede leer su índice: no es un MP4 completo (%1).")
                  .arg(TextoFfmpeg(r));
    return e;
  }
  const mp4box::EntradaAv fc(crudo);
  if (std::strstr(fc->iformat->name, "mp4") == nullptr) {
    e.error = QStringLiteral("No es un archivo MP4.");
    return e;
  }
  AVStream *s = PistaAac(fc.get(), e.error);
  if (!s)
    return e;
  const int n = avformat_index_get_entries_count(s);
  if (n <= 0) {
    e.error = QStringLiteral("Su índice no tiene cuadros de audio (todavía se está grabando o "
                             "se cortó al empezar).");
    return e;
  }
  e.segundos = s->duration != AV_NOPTS_VALUE ? Segundos(s, s->duration) : 0.0;
  e.legibles = e.segundos;
  e.lectura = LecturaContenedor::Completa;
  // A frame whose bytes lie past the end of the file was never written: the file was cut there.
  // What can be cut follows the clip tool's own rule: a fragmented recording up to the start of
  // its unfinished fragment, any other file not at all.
  const int64_t incompleto =
      mp4box::InicioFragmentoIncompleto(QFile::encodeName(archivo).toStdString(), tamano);
  const int64_t limite = incompleto >= 0 ? incompleto : tamano;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *entrada = avformat_index_get_entry(s, i);
    if (entrada && entrada->pos + entrada->size > limite) {
      e.lectura = incompleto >= 0 ? LecturaContenedor::Cortada : LecturaContenedor::Truncada;
      e.legibles = std::min(e.segundos, Segundos(s, entrada->timestamp));
      e.error = QStringLiteral("El archivo está cortado: su índice dura %1 s, pero sólo hay "
                               "audio para %2 s.")
                    .arg(qRound(e.segundos))
                    .arg(qRound(e.legibles));
      if (e.lectura == LecturaContenedor::Truncada)
        e.error += QStringLiteral(" No está fragmentado, así que no se puede cortar ningún "
                                  "fedato de él.");
      break;
    }
  }
  e.error.squeeze();
  return e;
}

namespace {

// The file's bytes for the demuxer, hashed in file order as they go by: a forward seek first
// hashes what it skips, a backward one what was already hashed is not hashed again.
class LectorConHuella {
public:
  bool Abre(const QString &archivo) {
    fd_ = ::open(QFile::encodeName(archivo).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
      return false;
    tamano_ = ::lseek(fd_, 0, SEEK_END);
    hash_.reset(EVP_MD_CTX_new());
    return tamano_ >= 0 && hash_ && EVP_DigestInit_ex(hash_.get(), EVP_sha256(), nullptr) == 1;
  }
  ~LectorConHuella() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  LectorConHuella() = default;
  LectorConHuella(const LectorConHuella &) = delete;
  LectorConHuella &operator=(const LectorConHuella &) = delete;

  static int Lee(void *opaco, uint8_t *destino, int n) {
    auto *l = static_cast<LectorConHuella *>(opaco);
    if (l->pos_ > l->hecho_ && !l->HashHasta(l->pos_))
      return AVERROR(EIO);
    const int64_t quedan = l->tamano_ - l->pos_;
    if (quedan <= 0)
      return AVERROR_EOF;
    const ssize_t r = ::pread(l->fd_, destino, size_t(std::min<int64_t>(n, quedan)), l->pos_);
    if (r < 0)
      return AVERROR(errno);
    if (r == 0)
      return AVERROR_EOF;
    l->Suma(destino, l->pos_, r);
    l->pos_ += r;
    return int(r);
  }
  static int64_t Busca(void *opaco, int64_t desplazamiento, int desde) {
    auto *l = static_cast<LectorConHuella *>(opaco);
    switch (desde & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return l->tamano_;
    case SEEK_SET:
      l->pos_ = desplazamiento;
      break;
    case SEEK_CUR:
      l->pos_ += desplazamiento;
      break;
    case SEEK_END:
      l->pos_ = l->tamano_ + desplazamiento;
      break;
    default:
      return AVERROR(EINVAL);
    }
    return l->pos_;
  }

  // Hashes what the demuxer never asked for and returns the file's SHA-256.
  QString Termina() {
    if (!HashHasta(tamano_))
      return {};
    unsigned char resumen[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_DigestFinal_ex(hash_.get(), resumen, &largo) != 1)
      return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(resumen), int(largo)).toHex());
  }
  int64_t tamano() const { return tamano_; }

private:
  void Suma(const uint8_t *datos, int64_t pos, int64_t n) {
    if (pos <= hecho_ && pos + n > hecho_) {
      EVP_DigestUpdate(hash_.get(), datos + (hecho_ - pos), size_t(pos + n - hecho_));
      hecho_ = pos + n;
    }
  }
  bool HashHasta(int64_t hasta) {
    QByteArray bloque(1 << 20, Qt::Uninitialized);
    while (hecho_ < hasta) {
      const ssize_t r = ::pread(fd_, bloque.data(),
                                size_t(std::min<int64_t>(bloque.size(), hasta - hecho_)), hecho_);
      if (r <= 0)
        return false;
      Suma(reinterpret_cast<const uint8_t *>(bloque.constData()), hecho_, r);
    }
    return true;
  }

  int fd_ = -1;
  int64_t tamano_ = 0;
  int64_t pos_ = 0;
  int64_t hecho_ = 0; // bytes hashed, from the start
  std::unique_ptr<EVP_MD_CTX, LiberaHash> hash_;
};

// Follows the stretches whose level stays under the threshold: the RMS of every 20 ms block, all
// channels together. A level, not a peak: the hiss of a dead transmitter or a receiver stays under
// it even where one sample of it does not.
class BuscadorSilencios {
public:
  BuscadorSilencios(double umbralDb, int frecuencia)
      : umbralCuadrado_(std::pow(10.0, umbralDb / 10.0)), frecuencia_(frecuencia),
        bloque_(std::max(1, frecuencia / 50)),
        minimo_(int64_t(kSilencioMinimoGuardado * frecuencia)) {}

  // One decoded frame, in any of the sample formats AAC decoders give. A block's sum runs over
  // each channel's contiguous samples (the decoder's planar floats: a loop the compiler
  // vectorises).
  bool Agrega(const AVFrame *c) {
    const int canales = c->ch_layout.nb_channels;
    const auto fmt = AVSampleFormat(c->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const AVSampleFormat empaquetado = av_get_packed_sample_fmt(fmt);
    if (empaquetado != AV_SAMPLE_FMT_FLT && empaquetado != AV_SAMPLE_FMT_S16 &&
        empaquetado != AV_SAMPLE_FMT_S32)
      return false;
    const int planos = planar ? canales : 1;
    const int paso = planar ? 1 : canales; // values per sample frame in a plane
    for (int i = 0; i < c->nb_samples;) {
      const int n = std::min(bloque_ - enBloque_, c->nb_samples - i);
      for (int k = 0; k < planos; ++k) {
        const uint8_t *datos = c->extended_data[k];
        const int desde = i * paso, hasta = (i + n) * paso;
        switch (empaquetado) {
        case AV_SAMPLE_FMT_FLT:
          suma_ += SumaCuadrados(reinterpret_cast<const float *>(datos), desde, hasta, 1.0f);
          break;
        case AV_SAMPLE_FMT_S16:
          suma_ += SumaCuadrados(reinterpret_cast<const int16_t *>(datos), desde, hasta,
                                 1.0f / 32768.0f);
          break;
        default:
          suma_ += SumaCuadrados(reinterpret_cast<const int32_t *>(datos), desde, hasta,
                                 1.0f / 2147483648.0f);
          break;
        }
      }
      cuenta_ += int64_t(n) * canales;
      enBloque_ += n;
      i += n;
      if (enBloque_ == bloque_)
        CierraBloque();
    }
    return true;
  }
  QList<TramoSegundos> Termina() {
    if (enBloque_ > 0)
      CierraBloque();
    Cierra(muestras_);
    return tramos_;
  }

private:
  // Eight sums side by side: floats are not reassociated, so one sum would go one value at a time.
  template <typename T>
  static double SumaCuadrados(const T *v, int desde, int hasta, float escala) {
    float parciales[8] = {};
    int j = desde;
    for (; j + 8 <= hasta; j += 8)
      for (int l = 0; l < 8; ++l) {
        const float x = float(v[j + l]) * escala;
        parciales[l] += x * x;
      }
    float suma = 0;
    for (; j < hasta; ++j) {
      const float x = float(v[j]) * escala;
      suma += x * x;
    }
    for (const float p : parciales)
      suma += p;
    return double(suma);
  }
  void CierraBloque() {
    const int64_t inicioBloque = muestras_;
    muestras_ += enBloque_;
    const bool alto = cuenta_ > 0 && suma_ / double(cuenta_) >= umbralCuadrado_;
    if (alto)
      Cierra(inicioBloque);
    else if (inicio_ < 0)
      inicio_ = inicioBloque;
    suma_ = 0;
    cuenta_ = 0;
    enBloque_ = 0;
  }
  void Cierra(int64_t fin) {
    if (inicio_ >= 0 && fin - inicio_ >= minimo_)
      tramos_.append({double(inicio_) / frecuencia_, double(fin) / frecuencia_});
    inicio_ = -1;
  }

  double umbralCuadrado_; // the threshold as a mean square
  int frecuencia_;
  int bloque_; // samples per channel in a block
  int64_t minimo_;
  double suma_ = 0;
  int64_t cuenta_ = 0;
  int enBloque_ = 0;
  int64_t muestras_ = 0; // per channel, up to the last block closed
  int64_t inicio_ = -1;  // where the silence in progress started; -1: none
  QList<TramoSegundos> tramos_;
};

} // namespace

long long GrabacionesDecodificadas() {
  return decodificadas.load();
}

EscaneoGrabacion EscaneaGrabacion(const QString &archivo, double umbralDb,
                                  const std::function<bool()> &detener) {
  EscaneoGrabacion r;
  r.error = MotivoSinArchivo(archivo);
  if (!r.error.isEmpty())
    return r;
  LectorConHuella lector;
  if (!lector.Abre(archivo)) {
    r.error = QStringLiteral("No se puede abrir el archivo.");
    return r;
  }
  constexpr int kBufer = 1 << 16;
  auto *bufer = static_cast<unsigned char *>(av_malloc(kBufer));
  std::unique_ptr<AVIOContext, LiberaAvio> avio(avio_alloc_context(
      bufer, kBufer, 0, &lector, &LectorConHuella::Lee, nullptr, &LectorConHuella::Busca));
  if (!avio) {
    av_free(bufer);
    r.error = QStringLiteral("No hay memoria para leer el archivo.");
    return r;
  }
  AVFormatContext *crudo = avformat_alloc_context();
  if (!crudo) {
    r.error = QStringLiteral("No hay memoria para leer el archivo.");
    return r;
  }
  crudo->pb = avio.get();
  crudo->flags |= AVFMT_FLAG_CUSTOM_IO;
  crudo->interrupt_callback = {&InterrumpeSiSeDetiene, nullptr};
  if (const int e = avformat_open_input(&crudo, "", nullptr, nullptr); e < 0) {
    r.error = QStringLiteral("No se puede leer su índice (%1).").arg(TextoFfmpeg(e));
    return r;
  }
  const mp4box::EntradaAv fc(crudo);
  AVStream *s = PistaAac(fc.get(), r.error);
  if (!s)
    return r;
  const AVCodec *codec = avcodec_find_decoder(s->codecpar->codec_id);
  const mp4box::CodecAv dec(avcodec_alloc_context3(codec));
  if (!codec || !dec || avcodec_parameters_to_context(dec.get(), s->codecpar) < 0 ||
      avcodec_open2(dec.get(), codec, nullptr) < 0) {
    r.error = QStringLiteral("No se puede abrir el decodificador de audio.");
    return r;
  }
  ++decodificadas;
  const mp4box::PaqueteAv paquete(av_packet_alloc());
  const mp4box::CuadroAv cuadro(av_frame_alloc());
  BuscadorSilencios silencios(umbralDb, s->codecpar->sample_rate);
  const auto recibe = [&]() -> bool {
    for (;;) {
      const int e = avcodec_receive_frame(dec.get(), cuadro.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF)
        return true;
      if (e < 0)
        return false;
      const bool ok = silencios.Agrega(cuadro.get());
      av_frame_unref(cuadro.get());
      if (!ok)
        return false;
    }
  };
  for (int leidos = 0;; ++leidos) {
    if (detener && (leidos & 63) == 0 && detener()) {
      r.error = QStringLiteral("Se canceló.");
      return r;
    }
    const int e = av_read_frame(fc.get(), paquete.get());
    if (e == AVERROR_EOF)
      break;
    if (e < 0) {
      r.error = QStringLiteral("Se cortó la lectura del audio (%1).").arg(TextoFfmpeg(e));
      return r;
    }
    const bool nuestro = paquete->stream_index == s->index;
    const int enviado = nuestro ? avcodec_send_packet(dec.get(), paquete.get()) : 0;
    av_packet_unref(paquete.get());
    // A damaged frame is skipped as a player skips it; a decoder that fails to take it is not.
    if (enviado < 0 && enviado != AVERROR_INVALIDDATA) {
      r.error = QStringLiteral("No se pudo decodificar el audio (%1).").arg(TextoFfmpeg(enviado));
      return r;
    }
    if (nuestro && !recibe()) {
      r.error = QStringLiteral("No se pudo decodificar el audio.");
      return r;
    }
  }
  avcodec_send_packet(dec.get(), nullptr);
  if (!recibe()) {
    r.error = QStringLiteral("No se pudo decodificar el audio.");
    return r;
  }
  r.silencios = silencios.Termina();
  r.sha256 = lector.Termina();
  r.tamano = lector.tamano();
  if (r.sha256.isEmpty()) {
    r.error = QStringLiteral("No se pudo leer el archivo completo.");
    return r;
  }
  r.hecho = true;
  return r;
}
