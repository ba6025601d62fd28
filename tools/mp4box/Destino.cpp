#include "Destino.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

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

} // namespace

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
  flujo_->codecpar->codec_tag = 0;
  flujo_->codecpar->initial_padding = 0; // the pre-roll travels in the frames' times
  flujo_->time_base = AVRational{1, frecuencia_};
  // Whole samples in the edit list too, not the default millisecond movie clock.
  av_opt_set_int(fc->priv_data, "movie_timescale", frecuencia_, 0);
  av_opt_set_int(fc->priv_data, "use_editlist", 1, 0);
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

void Destino::Escribe(CuadroAac &cuadro, int64_t pts, int64_t duracion) {
  AVPacket *p = cuadro.paquete.get();
  p->stream_index = flujo_->index;
  p->pts = p->dts = av_rescale_q(pts, AVRational{1, frecuencia_}, flujo_->time_base);
  p->duration = av_rescale_q(duracion, AVRational{1, frecuencia_}, flujo_->time_base);
  p->pos = -1;
  if (int r = av_write_frame(salida_.get(), p); r < 0)
    throw ErrorMp4Box("Error al escribir el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  ++cuadros_;
}

void Destino::Termina() {
  if (cuadros_ == 0)
    throw ErrorMp4Box("No hay audio que escribir en " + ruta_);
  if (int r = av_write_trailer(salida_.get()); r < 0)
    throw ErrorMp4Box("Error al cerrar el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  if (int r = avio_closep(&salida_->pb); r < 0)
    throw ErrorMp4Box("Error al cerrar el archivo de salida (" + TextoErrorFfmpeg(r) + ")");
  std::error_code ec;
  std::filesystem::rename(temporal_, ruta_, ec);
  if (!ec)
    OlvidaTemporal();
  if (ec)
    throw ErrorMp4Box("No se pudo dar su nombre al archivo de salida " + ruta_ + " (" +
                      ec.message() + ")");
  terminado_ = true;
}

} // namespace mp4box
