#include "Fuente.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <system_error>

#include "ConfiguracionAac.h"
#include "Error.h"

namespace mp4box {

namespace {

// The sources kept between commands, newest last.
struct Guardada {
  std::string ruta;
  std::uintmax_t tamano;
  std::filesystem::file_time_type cambio;
  std::unique_ptr<Fuente> fuente;
};
constexpr size_t kGuardadas = 6;
std::mutex candado;
std::list<Guardada> guardadas;
std::atomic<long long> indicesLeidos{0};
std::atomic<bool (*)()> debeParar{nullptr};

int Interrumpe(void *) {
  const auto parar = debeParar.load();
  return parar && parar() ? 1 : 0;
}

// FFmpeg's own text for a failure, or ours when the read was stopped on purpose.
std::string Motivo(int r) {
  return r == AVERROR_EXIT ? std::string("se interrumpió la lectura") : TextoErrorFfmpeg(r);
}

bool Sello(const std::string &ruta, std::uintmax_t &tamano,
           std::filesystem::file_time_type &cambio) {
  std::error_code ec, ec2;
  tamano = std::filesystem::file_size(ruta, ec);
  cambio = std::filesystem::last_write_time(ruta, ec2);
  return !ec && !ec2;
}

} // namespace

int64_t InicioFragmentoIncompleto(const std::string &ruta, int64_t tamano) {
  std::ifstream f(ruta, std::ios::binary);
  int64_t pos = 0, fragmento = -1;
  bool fragmentado = false;
  while (f && pos + 8 <= tamano) {
    unsigned char cab[16];
    f.seekg(pos);
    if (!f.read(reinterpret_cast<char *>(cab), 8))
      break;
    uint64_t largo = (uint64_t(cab[0]) << 24) | (uint64_t(cab[1]) << 16) | (uint64_t(cab[2]) << 8) |
                     uint64_t(cab[3]);
    const bool moof = std::memcmp(cab + 4, "moof", 4) == 0;
    if (moof) {
      fragmentado = true;
      fragmento = pos;
    }
    if (largo == 1) {
      if (!f.read(reinterpret_cast<char *>(cab + 8), 8))
        return fragmentado ? (moof ? pos : fragmento) : -1;
      largo = 0;
      for (int i = 8; i < 16; ++i)
        largo = (largo << 8) | cab[i];
    } else if (largo == 0) {
      largo = uint64_t(tamano - pos); // the box runs to the end of the file
    }
    if (largo < 8)
      break;
    if (pos + int64_t(largo) > tamano)
      return fragmentado ? fragmento : -1;
    pos += int64_t(largo);
  }
  // A box header cut short: the fragment it begins is not complete either.
  return fragmentado && pos < tamano ? std::max(fragmento, pos) : -1;
}

namespace {

// Whether the MP4 index already describes an AAC track wholly: its set-up bytes, rate and
// channels.
bool IndiceCompleto(const AVFormatContext *fc) {
  if (std::strstr(fc->iformat->name, "mp4") == nullptr)
    return false;
  bool aac = false;
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVCodecParameters *p = fc->streams[i]->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_AUDIO)
      continue;
    if (p->codec_id != AV_CODEC_ID_AAC || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0 ||
        p->extradata_size < 2)
      return false;
    aac = true;
  }
  return aac;
}

} // namespace

Fuente::Fuente(const std::string &ruta) : ruta_(ruta) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status estado = fs::status(ruta, ec);
  if (!fs::exists(estado))
    throw ErrorMp4Box("No se encuentra el archivo: " + ruta);
  // A pipe, a device or a folder would hold the open() or the reads for good.
  if (!fs::is_regular_file(estado))
    throw ErrorMp4Box("No es un archivo común (es una tubería, un dispositivo o una carpeta): " +
                      ruta);
  const auto tamano = fs::file_size(ruta, ec);
  if (ec)
    throw ErrorMp4Box("No se puede leer el archivo: " + ruta + " (" + ec.message() + ")");
  if (tamano == 0)
    throw ErrorMp4Box("El archivo está vacío: " + ruta);

  AVFormatContext *fc = avformat_alloc_context();
  if (!fc)
    throw ErrorMp4Box("No hay memoria para abrir el archivo: " + ruta);
  fc->interrupt_callback = Interrupcion();
  if (int r = avformat_open_input(&fc, ruta.c_str(), nullptr, nullptr); r < 0) {
    if (r == AVERROR_EXIT || r == AVERROR(EINTR))
      throw ErrorMp4Box("Se interrumpió la apertura del archivo: " + ruta);
    throw ErrorMp4Box("El archivo está incompleto o dañado (¿todavía se está grabando?): " + ruta +
                      " (" + TextoErrorFfmpeg(r) + ")");
  }
  entrada_.reset(fc);
  ++indicesLeidos; // opening reads the whole index (the moov box)
  // An MP4 index states the AAC set-up, rate and channels: reading packets to learn them again
  // (most of an opening's time) is only needed when it does not.
  if (!IndiceCompleto(fc))
    if (int r = avformat_find_stream_info(fc, nullptr); r < 0)
      throw ErrorMp4Box("No se puede leer el archivo: " + ruta + " (" + Motivo(r) + ")");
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
  const ConfiguracionAac aac = LeeConfiguracionAac(flujo_->codecpar);
  cuadro_ = aac.muestrasCuadro > 0 ? aac.muestrasCuadro : 1024;
  if (aac.frecuencia > 0 && frecuencia() == 2 * aac.frecuencia)
    cuadro_ *= 2; // the rate stated is SBR's output: a frame yields twice the core's samples
  CompruebaCompleto(int64_t(tamano));
  CompruebaTiempos();
}

namespace {

std::string Segundos(double s) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.3f", s);
  return texto;
}

} // namespace

// Every AAC frame yields the same number of samples, so its place on the track's clock is one
// frame after the one before it. A damaged or forged header breaks that: a timescale of 0 or
// 2^32-1 (read as one tick per second) makes each frame last over a quarter of an hour, a
// timescale of 1000 over a second, and a cut of the stretch asked for would hold a frame or
// two of audio under a header that states the whole stretch. Such a file is refused before
// anything is written. (A length stated past the frames is no danger: libavformat takes the
// length from the frames' times.)
void Fuente::CompruebaTiempos() {
  const AVRational tb = flujo_->time_base;
  ticMuestras_ = tb.num > 0 && tb.den > 0 ? double(frecuencia()) * tb.num / tb.den : 0;
  if (ticMuestras_ <= 0 || ticMuestras_ > double(cuadro_) / 2)
    throw ErrorMp4Box("La pista de audio declara una escala de tiempo imposible para su audio de " +
                      std::to_string(frecuencia()) + " Hz (se lee como " +
                      std::to_string(tb.num > 0 ? tb.den / tb.num : 0) +
                      " por segundo): el encabezado del archivo está dañado: " + ruta_);
  const int n = avformat_index_get_entries_count(flujo_);
  int64_t anterior = INT64_MIN;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(flujo_, i);
    if (!e)
      continue;
    const int64_t m = Muestras(e->timestamp);
    if (anterior != INT64_MIN)
      CompruebaPaso(anterior, m);
    anterior = m;
  }
}

// `a` and `b` are the times (samples) of two frames in a row.
void Fuente::CompruebaPaso(int64_t a, int64_t b) const {
  const double paso = double(b) - double(a);
  if (std::abs(paso - double(cuadro_)) > ticMuestras_ + 1)
    throw ErrorMp4Box("Los tiempos de los cuadros de audio no pueden ser reales (un cuadro de " +
                      std::to_string(cuadro_) + " muestras, " +
                      Segundos(double(cuadro_) / frecuencia()) + " s, empieza " +
                      Segundos(paso / frecuencia()) +
                      " s después del anterior): el índice del archivo está dañado: " + ruta_);
}

void Fuente::CompruebaCuadro(const CuadroAac &cuadro) {
  if (double(cuadro.duracion) > double(cuadro_) + ticMuestras_ + 1)
    throw ErrorMp4Box("Los tiempos de los cuadros de audio no pueden ser reales (un cuadro de " +
                      std::to_string(cuadro_) + " muestras dura " +
                      Segundos(double(cuadro.duracion) / frecuencia()) + " s en lugar de " +
                      Segundos(double(cuadro_) / frecuencia()) +
                      " s): el índice del archivo está dañado: " + ruta_);
  if (ptsAnterior_ != INT64_MIN)
    CompruebaPaso(ptsAnterior_, cuadro.pts);
  ptsAnterior_ = cuadro.pts;
}

// A file whose index points past its end was cut short (a copy or a recording that stopped),
// unless it is a fragmented recording still being written: its complete fragments are there to
// be read, only the one being written is left out.
void Fuente::CompruebaCompleto(int64_t tamano) {
  const int n = avformat_index_get_entries_count(flujo_);
  if (n <= 0)
    throw ErrorMp4Box("El archivo no contiene cuadros de audio: " + ruta_);
  const int64_t incompleto = InicioFragmentoIncompleto(ruta_, tamano);
  const int64_t limite = incompleto >= 0 ? incompleto : tamano;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(flujo_, i);
    if (!e || e->pos + e->size <= limite)
      continue;
    if (incompleto < 0)
      throw ErrorMp4Box("El archivo está incompleto (truncado): " + ruta_);
    if (i == 0)
      throw ErrorMp4Box("El archivo todavía se está grabando y aún no tiene un fragmento "
                        "completo: " +
                        ruta_);
    limite_ = incompleto;
    finCompleto_ = Muestras(e->timestamp);
    return;
  }
  // The unfinished fragment is not even in the index yet (its moof box is cut short): what the
  // index holds is complete, and the recording goes on after it.
  if (incompleto >= 0) {
    limite_ = incompleto;
    finCompleto_ = flujo_->duration != AV_NOPTS_VALUE ? Muestras(flujo_->duration) : 0;
    if (finCompleto_ <= 0)
      throw ErrorMp4Box("El archivo todavía se está grabando y aún no tiene un fragmento "
                        "completo: " +
                        ruta_);
  }
}

int64_t Fuente::Muestras(int64_t ts) const {
  return av_rescale_q(ts, flujo_->time_base, AVRational{1, frecuencia()});
}

double Fuente::segundosDeclarados() const {
  if (grabandose())
    return double(finCompleto_) / frecuencia();
  if (flujo_->duration == AV_NOPTS_VALUE || flujo_->duration <= 0)
    return 0;
  return double(flujo_->duration) * av_q2d(flujo_->time_base);
}

double Fuente::segundosCuadro() const {
  return double(cuadro_) / frecuencia();
}

void Fuente::AcercaA(int64_t muestra) {
  hayReserva_ = false;
  ptsAnterior_ = INT64_MIN;
  // Some frames of margin: the frame before the wanted one is needed as pre-roll.
  const int64_t margen = 8 * int64_t(std::max(flujo_->codecpar->frame_size, 2048));
  if (muestra - margen <= 0) {
    if (leido_) // back to the first frame, as a freshly opened file reads
      av_seek_frame(entrada_.get(), flujo_->index, avformat_index_get_entry(flujo_, 0)->timestamp,
                    AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    return;
  }
  const int64_t ts = av_rescale_q(muestra - margen, AVRational{1, frecuencia()}, flujo_->time_base);
  if (av_seek_frame(entrada_.get(), flujo_->index, ts, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(entrada_.get(), flujo_->index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
}

bool Fuente::Lee(AVPacket *p) {
  leido_ = true;
  if (hayReserva_) {
    hayReserva_ = false;
    av_packet_unref(p);
    av_packet_move_ref(p, reserva_.get());
    return true;
  }
  for (;;) {
    av_packet_unref(p);
    const int r = av_read_frame(entrada_.get(), p);
    if (r == AVERROR_EOF)
      return false;
    if (r < 0)
      throw ErrorMp4Box("Error al leer el archivo: " + ruta_ + " (" + Motivo(r) + ")");
    if (p->stream_index != flujo_->index)
      continue;
    if (grabandose() && p->pos >= limite_)
      return false; // the fragment being written
    if (p->flags & AV_PKT_FLAG_CORRUPT)
      throw ErrorMp4Box("El archivo está dañado o incompleto: " + ruta_);
    if (p->pts == AV_NOPTS_VALUE && p->dts == AV_NOPTS_VALUE)
      throw ErrorMp4Box("El archivo no tiene tiempos en su índice: " + ruta_);
    return true;
  }
}

bool Fuente::Siguiente(CuadroAac &cuadro) {
  if (!cuadro.paquete)
    cuadro.paquete = NuevoPaqueteAv();
  AVPacket *p = cuadro.paquete.get();
  if (!Lee(p))
    return false;
  cuadro.pts = Muestras(p->pts != AV_NOPTS_VALUE ? p->pts : p->dts);
  cuadro.duracion = Muestras(p->duration);
  if (cuadro.duracion <= 0) {
    // A packet without a duration (the first one of a fragmented file written by FFmpeg)
    // lasts until the next packet's time, or its codec frame when none follows.
    if (!reserva_)
      reserva_ = NuevoPaqueteAv();
    hayReserva_ = Lee(reserva_.get());
    if (hayReserva_) {
      const AVPacket *q = reserva_.get();
      cuadro.duracion = Muestras(q->pts != AV_NOPTS_VALUE ? q->pts : q->dts) - cuadro.pts;
    }
    if (cuadro.duracion <= 0)
      cuadro.duracion = cuadro_;
  }
  CompruebaCuadro(cuadro);
  // What the edit list already says travels in the times; the copy carries none of it.
  av_packet_free_side_data(p);
  p->flags &= ~AV_PKT_FLAG_DISCARD;
  return true;
}

std::unique_ptr<Fuente> AbreFuente(const std::string &ruta) {
  std::uintmax_t tamano = 0;
  std::filesystem::file_time_type cambio;
  if (Sello(ruta, tamano, cambio)) {
    std::lock_guard<std::mutex> l(candado);
    for (auto it = guardadas.begin(); it != guardadas.end(); ++it)
      if (it->ruta == ruta) {
        std::unique_ptr<Fuente> f = std::move(it->fuente);
        const bool igual = it->tamano == tamano && it->cambio == cambio;
        guardadas.erase(it);
        if (igual) {
          f->AcercaA(0);
          return f;
        }
        break;
      }
  }
  return std::make_unique<Fuente>(ruta);
}

void AsignaInterrupcion(bool (*parar)()) {
  debeParar = parar;
}

AVIOInterruptCB Interrupcion() {
  return {&Interrumpe, nullptr};
}

long long IndicesLeidos() {
  return indicesLeidos;
}

void GuardaFuente(std::unique_ptr<Fuente> fuente) {
  std::uintmax_t tamano = 0;
  std::filesystem::file_time_type cambio;
  if (!fuente || fuente->grabandose() || !Sello(fuente->ruta(), tamano, cambio))
    return;
  std::lock_guard<std::mutex> l(candado);
  guardadas.push_back({fuente->ruta(), tamano, cambio, std::move(fuente)});
  if (guardadas.size() > kGuardadas)
    guardadas.pop_front();
}

} // namespace mp4box
