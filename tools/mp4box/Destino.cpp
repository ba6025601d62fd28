#include "Destino.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "AudioDecodificado.h"
#include "Error.h"
#include "LimpiezaSenales.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace mp4box {

namespace {

// A hidden name in the destination's folder, never longer than the destination's own name, so
// that a destination name the file system accepts gives a temporary name it accepts too:
// ".<start of the name>.<6 digits>.parcial", or "." and random letters for a short name.
std::string NombreTemporal(const std::string &ruta) {
  namespace fs = std::filesystem;
  const fs::path p(ruta);
  const std::string nombre = p.filename().string();
  static const char letras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device azar;
  for (int intento = 0; intento < 100; ++intento) {
    const std::string cola = "." + std::to_string(100000 + azar() % 900000) + ".parcial";
    std::string t;
    if (nombre.size() >= 2 + cola.size()) {
      t = "." + nombre.substr(0, nombre.size() - 1 - cola.size()) + cola;
    } else {
      t = nombre.size() >= 2 ? "." : "";
      while (t.size() < std::max<size_t>(nombre.size(), 1))
        t += letras[azar() % (sizeof letras - 1)];
    }
    std::error_code ec;
    const fs::path candidato = p.parent_path() / t;
    if (t != nombre && !fs::exists(candidato, ec))
      return candidato.string();
  }
  throw ErrorMp4Box("No se pudo elegir un nombre temporal junto a " + ruta);
}

uint64_t LeeEntero(const unsigned char *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | p[i];
  return v;
}

void PoneEntero(unsigned char *p, int bytes, uint64_t v) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8)
    p[i] = static_cast<unsigned char>(v & 0xff);
}

// The boxes directly inside [inicio, fin) of `datos`: type and where each one's content lies.
struct Caja {
  std::string tipo;
  size_t contenido, fin;
};
std::vector<Caja> Cajas(const std::vector<unsigned char> &datos, size_t inicio, size_t fin) {
  std::vector<Caja> cajas;
  while (inicio + 8 <= fin) {
    uint64_t largo = LeeEntero(&datos[inicio], 4);
    size_t cabecera = 8;
    if (largo == 1 && inicio + 16 <= fin) {
      largo = LeeEntero(&datos[inicio + 8], 8);
      cabecera = 16;
    } else if (largo == 0) {
      largo = fin - inicio;
    }
    if (largo < cabecera || largo > fin - inicio)
      break;
    cajas.push_back({std::string(reinterpret_cast<const char *>(&datos[inicio + 4]), 4),
                     inicio + cabecera, inicio + size_t(largo)});
    inicio += size_t(largo);
  }
  return cajas;
}

const Caja *Busca(const std::vector<Caja> &cajas, const char *tipo) {
  for (const Caja &c : cajas)
    if (c.tipo == tipo)
      return &c;
  return nullptr;
}

} // namespace

// The muxer ends the movie where the last frame's stored length ends; the audio ends earlier:
// the track's last edit and the track's and the movie's length are set to its end.
void TerminaAudioEn(const std::string &ruta, int64_t finAudible, int frecuencia) {
  const auto falla = [&ruta] {
    return ErrorMp4Box("No se pudo ajustar la duración del archivo de salida: " + ruta);
  };
  std::fstream f(ruta, std::ios::in | std::ios::out | std::ios::binary);
  if (!f)
    throw falla();
  // The index (moov) is written last: only it is read and patched in place.
  f.seekg(0, std::ios::end);
  const int64_t tamano = f.tellg();
  int64_t pos = 0, moov = -1, largoMoov = 0;
  while (pos + 8 <= tamano) {
    unsigned char cab[16];
    f.seekg(pos);
    if (!f.read(reinterpret_cast<char *>(cab), 8))
      throw falla();
    int64_t largo = int64_t(LeeEntero(cab, 4));
    if (largo == 1) {
      if (!f.read(reinterpret_cast<char *>(cab + 8), 8))
        throw falla();
      largo = int64_t(LeeEntero(cab + 8, 8));
    } else if (largo == 0) {
      largo = tamano - pos;
    }
    if (largo < 8)
      throw falla();
    if (std::memcmp(cab + 4, "moov", 4) == 0) {
      moov = pos;
      largoMoov = largo;
      break;
    }
    pos += largo;
  }
  if (moov < 0 || largoMoov > (int64_t(64) << 20))
    throw falla();
  std::vector<unsigned char> datos(static_cast<size_t>(largoMoov));
  f.seekg(moov);
  if (!f.read(reinterpret_cast<char *>(datos.data()), std::streamsize(datos.size())))
    throw falla();
  const std::vector<Caja> dentro = Cajas(datos, 8, datos.size());
  const Caja *mvhd = Busca(dentro, "mvhd");
  const Caja *trak = Busca(dentro, "trak");
  if (!mvhd || !trak)
    throw falla();
  const std::vector<Caja> enTrak = Cajas(datos, trak->contenido, trak->fin);
  const Caja *tkhd = Busca(enTrak, "tkhd");
  const Caja *edts = Busca(enTrak, "edts");
  // Kept alive: elst and mdhd below point into these.
  const std::vector<Caja> enEdts =
      edts ? Cajas(datos, edts->contenido, edts->fin) : std::vector<Caja>();
  const Caja *elst = edts ? Busca(enEdts, "elst") : nullptr;
  if (!tkhd || !elst)
    throw falla();
  // The movie's clock (mvhd): version 1 has 64-bit times.
  const size_t m = mvhd->contenido;
  const bool mvhd1 = datos[m] == 1;
  const uint64_t escala = LeeEntero(&datos[m + (mvhd1 ? 20 : 12)], 4);
  if (escala == 0 || frecuencia <= 0)
    throw falla();
  const uint64_t duracion = uint64_t(av_rescale(finAudible, int64_t(escala), frecuencia));
  const size_t e = elst->contenido;
  const bool elst1 = datos[e] == 1;
  const uint64_t entradas = LeeEntero(&datos[e + 4], 4);
  // One edit: the track's media from the hidden pre-roll on. The last one holds the end.
  if (entradas == 0 || e + 8 + entradas * (elst1 ? 20 : 12) > elst->fin)
    throw falla();
  const size_t ultima = e + 8 + (entradas - 1) * (elst1 ? 20 : 12);
  uint64_t antes = 0; // what the edits before the last one take
  for (size_t i = 0; i + 1 < entradas; ++i)
    antes += LeeEntero(&datos[e + 8 + i * (elst1 ? 20 : 12)], elst1 ? 8 : 4);
  if (duracion < antes || (!elst1 && duracion - antes > 0xffffffffu))
    throw falla();
  PoneEntero(&datos[ultima], elst1 ? 8 : 4, duracion - antes);
  // Where the audible media starts (the hidden pre-roll), on the movie's clock.
  const int64_t inicioMedios = int64_t(LeeEntero(&datos[ultima + (elst1 ? 8 : 4)], elst1 ? 8 : 4));
  const Caja *mdia = Busca(enTrak, "mdia");
  const std::vector<Caja> enMdia =
      mdia ? Cajas(datos, mdia->contenido, mdia->fin) : std::vector<Caja>();
  const Caja *mdhd = mdia ? Busca(enMdia, "mdhd") : nullptr;
  if (!mdhd || inicioMedios < 0)
    throw falla();
  const bool mdhd1 = datos[mdhd->contenido] == 1;
  const int64_t escalaMedios = int64_t(LeeEntero(&datos[mdhd->contenido + (mdhd1 ? 20 : 12)], 4));
  if (escalaMedios <= 0)
    throw falla();
  // GStreamer's MP4 reader stops at the movie's length counted on the media from its start,
  // not from where the edit starts: the movie's length also covers the hidden pre-roll, or the
  // last frames would not be played. The track's length and the edit say the audible length.
  const uint64_t pelicula =
      duracion + uint64_t(av_rescale(inicioMedios, int64_t(escala), escalaMedios));
  const size_t t = tkhd->contenido;
  const bool tkhd1 = datos[t] == 1;
  if ((pelicula > 0xffffffffu && !mvhd1) || (duracion > 0xffffffffu && !tkhd1))
    throw falla();
  PoneEntero(&datos[m + (mvhd1 ? 24 : 16)], mvhd1 ? 8 : 4, pelicula);
  PoneEntero(&datos[t + (tkhd1 ? 28 : 20)], tkhd1 ? 8 : 4, duracion);
  f.seekp(moov);
  if (!f.write(reinterpret_cast<const char *>(datos.data()), std::streamsize(datos.size())) ||
      !f.flush())
    throw falla();
}

Destino::Destino(const std::string &ruta, const AVCodecParameters *parametros,
                 const std::vector<mp4box::Etiqueta> &etiquetas)
    : ruta_(ruta), frecuencia_(parametros->sample_rate) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path carpeta = fs::path(ruta).parent_path();
  if (!carpeta.empty() && !fs::is_directory(carpeta, ec))
    throw ErrorMp4Box("No existe la carpeta de destino: " + carpeta.string());
  if (fs::is_directory(ruta, ec))
    throw ErrorMp4Box("El destino es una carpeta: " + ruta);
  // The container follows the destination's extension (.m4a, .mp4...); MP4 when unknown.
  const AVOutputFormat *formato = av_guess_format(nullptr, ruta.c_str(), nullptr);
  if (!formato || !avformat_query_codec(formato, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL))
    formato = av_guess_format("mp4", nullptr, nullptr);
  temporal_ = NombreTemporal(ruta);
  AnotaTemporal(temporal_);

  AVFormatContext *fc = nullptr;
  // Named after the destination (the muxer checks the extension); written to the temporary file.
  if (int r = avformat_alloc_output_context2(&fc, formato, nullptr, ruta.c_str()); r < 0)
    throw ErrorMp4Box("No se pudo preparar el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  salida_.reset(fc);
  flujo_ = avformat_new_stream(fc, nullptr);
  if (!flujo_)
    throw ErrorMp4Box("Memoria insuficiente.");
  if (int r = avcodec_parameters_copy(flujo_->codecpar, parametros); r < 0)
    throw ErrorMp4Box("No se pudo preparar el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  if (parametros->frame_size > 0)
    cuadro_ = parametros->frame_size;
  const std::string nombreFormato = formato->name;
  isoBmff_ = nombreFormato == "mp4" || nombreFormato == "ipod" || nombreFormato == "mov";
  flujo_->codecpar->codec_tag = 0;
  flujo_->codecpar->initial_padding = 0; // the pre-roll travels in the frames' times
  flujo_->time_base = AVRational{1, frecuencia_};
  // Whole samples in the edit list too, not the default millisecond movie clock.
  av_opt_set_int(fc->priv_data, "movie_timescale", frecuencia_, 0);
  av_opt_set_int(fc->priv_data, "use_editlist", 1, 0);
  // The file's creation and modification times (mvhd, tkhd, mdhd) are when it was cut.
  if (av_dict_set(&fc->metadata, "creation_time", "now", 0) < 0)
    throw ErrorMp4Box("Memoria insuficiente.");
  for (const mp4box::Etiqueta &e : etiquetas)
    if (!e.second.empty() && av_dict_set(&fc->metadata, e.first.c_str(), e.second.c_str(), 0) < 0)
      throw ErrorMp4Box("Memoria insuficiente.");

  if (int r = avio_open(&fc->pb, temporal_.c_str(), AVIO_FLAG_WRITE); r < 0)
    throw ErrorMp4Box("No se puede crear el archivo de salida junto a " + ruta + " (" +
                      TextoErrorFfmpeg(r) + ")");
  if (int r = avformat_write_header(fc, nullptr); r < 0) {
    Descarta(); // a constructor that throws gets no destructor call
    throw ErrorMp4Box("No se pudo escribir el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  }
}

void Destino::Descarta() {
  salida_.reset();
  std::error_code ec;
  if (!temporal_.empty())
    std::filesystem::remove(temporal_, ec);
  OlvidaTemporal();
}

Destino::~Destino() {
  if (!terminado_)
    Descarta();
}

void Destino::EscribePaquete(AVPacket *p, int64_t pts, int64_t duracion) {
  p->stream_index = flujo_->index;
  p->pts = p->dts = av_rescale_q(pts, AVRational{1, frecuencia_}, flujo_->time_base);
  p->duration = av_rescale_q(duracion, AVRational{1, frecuencia_}, flujo_->time_base);
  p->pos = -1;
  if (int r = av_write_frame(salida_.get(), p); r < 0)
    throw ErrorMp4Box("Error al escribir el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  ++cuadros_;
}

void Destino::Escribe(CuadroAac &cuadro, int64_t pts, int64_t duracion) {
  if (hayPendiente_)
    EscribePaquete(pendiente_.get(), ptsPendiente_, duracionPendiente_);
  if (!pendiente_)
    pendiente_ = NuevoPaqueteAv();
  av_packet_unref(pendiente_.get());
  if (av_packet_ref(pendiente_.get(), cuadro.paquete.get()) < 0)
    throw ErrorMp4Box("Memoria insuficiente.");
  hayPendiente_ = true;
  ptsPendiente_ = pts;
  duracionPendiente_ = duracion;
}

// The file written is decoded before it gets its name: every frame must decode, and together
// they must yield the samples they were written for, within one frame, whatever the header
// says. A frame the decoder refuses (damaged in the recording) is a gap in the proof, and times
// that place a frame where it is not heard give another length: either way, no file.
AudioDecodificado Destino::CompruebaDecodificado(int64_t finAudible) const {
  const AudioDecodificado a = DecodificaAudio(temporal_);
  const double esperado = double(finAudible) / frecuencia_;
  const double cuadro = double(cuadro_) / frecuencia_;
  if (a.cuadros > 0 && a.danados == 0 &&
      std::abs(a.segundos - esperado) <= std::max(cuadro, a.cuadro) + 1e-9)
    return a;
  char texto[160];
  std::snprintf(texto, sizeof texto, "%.3f s de audio en lugar de %.3f s", a.segundos, esperado);
  throw ErrorMp4Box(
      std::string("El archivo de salida no se decodifica completo (") + texto +
      (a.danados > 0 ? ", " + std::to_string(a.danados) + " cuadros dañados" : std::string()) +
      "): la grabación está dañada; no se escribió " + ruta_);
}

AudioDecodificado Destino::Termina() {
  if (!hayPendiente_)
    throw ErrorMp4Box("No hay audio que escribir en " + ruta_);
  const int64_t finAudible = ptsPendiente_ + duracionPendiente_;
  const bool recorta = isoBmff_ && duracionPendiente_ < cuadro_;
  EscribePaquete(pendiente_.get(), ptsPendiente_, recorta ? cuadro_ : duracionPendiente_);
  hayPendiente_ = false;
  if (int r = av_write_trailer(salida_.get()); r < 0)
    throw ErrorMp4Box("Error al cerrar el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  if (int r = avio_closep(&salida_->pb); r < 0)
    throw ErrorMp4Box("Error al cerrar el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  if (isoBmff_)
    TerminaAudioEn(temporal_, finAudible, frecuencia_);
  const AudioDecodificado audio = CompruebaDecodificado(finAudible);
  std::error_code ec;
  std::filesystem::rename(temporal_, ruta_, ec);
  if (!ec)
    OlvidaTemporal();
  if (ec)
    throw ErrorMp4Box("No se pudo dar su nombre al archivo de salida " + ruta_ + " (" +
                      ec.message() + ")");
  terminado_ = true;
  return audio;
}

} // namespace mp4box
