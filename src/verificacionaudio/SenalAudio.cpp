/*
 * Turns a span of an audio file into mono float samples at kFrecuenciaAnalisis.
 * LectorSenal::Decodifica keeps or opens a decoder, sets its limits and hands it to Lee, which
 * seeks, pulls 16-bit blocks and pushes them through the resampler held by RemuestreoSenal.
 * Failures travel as text in `error`: that text, not an empty result, marks a failure, and it
 * makes the reader drop its decoder. DecodificaSenal takes the same path with a reader used once.
 */
#include "verificacionaudio/SenalAudio.h"

#include <cmath>
#include <memory>

#include "audio/BassErrores.h"
#include "audio/DecodificadorAudio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// The analysis resampler of one input rate, kept between stretches: making its filter bank is
// costly, and swr_init on a context of the same rates starts it afresh keeping the bank.
class RemuestreoSenal {
public:
  // Ready for a stretch at `frecuencia`, with nothing of the last stretch in its delay line;
  // nullptr when it cannot be made.
  SwrContext *Para(int frecuencia) {
    // A restart that fails falls through to building a new context.
    if (contexto_ && frecuencia_ == frecuencia && swr_init(contexto_.get()) >= 0)
      return contexto_.get();
    // Dropped first: if building fails, the null context makes the next call build again, whatever
    // rate frecuencia_ still holds.
    contexto_.reset();
    SwrContext *c = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&c, &mono, AV_SAMPLE_FMT_FLT, kFrecuenciaAnalisis, &mono,
                            AV_SAMPLE_FMT_S16, frecuencia, 0, nullptr) < 0)
      return nullptr;
    // Owned before swr_init, so that a failed start still frees it.
    contexto_.reset(c);
    frecuencia_ = frecuencia;
    if (swr_init(c) < 0) {
      contexto_.reset();
      return nullptr;
    }
    return c;
  }

private:
  // swr_free wants the address of a pointer, so the deleter passes that of its own copy.
  std::unique_ptr<SwrContext, void (*)(SwrContext *)> contexto_{
      nullptr, [](SwrContext *c) { swr_free(&c); }};
  int frecuencia_ = 0;
};

namespace {

QString MensajeDecodificador(int codigo, const QString &archivo) {
  const QString nombre = BassErrorName(codigo);
  return QStringLiteral("No se pudo leer el audio de %1 (%2).")
      .arg(archivo, nombre.isEmpty() ? QString::number(codigo) : nombre);
}

// From sample `desdeSegundos` of the open file `d`, as DecodificaSenal, through `remuestreo`.
std::vector<float> Lee(DecodificadorAudio &d, RemuestreoSenal &remuestreo, const QString &archivo,
                       double desdeSegundos, double segundos, QString &error) {
  const int frecuencia = d.Frecuencia();
  const int64_t desde = std::llround(std::max(0.0, desdeSegundos) * frecuencia);
  // A start exactly at the end is accepted, with nothing left to read.
  if (desde > d.Muestras()) {
    error = QStringLiteral("%1 dura %2 s; no llega al segundo %3.")
                .arg(archivo)
                .arg(double(d.Muestras()) / frecuencia, 0, 'f', 3)
                .arg(desdeSegundos);
    return {};
  }
  // A stretch that begins where the last read stopped needs no seek.
  if (desde != d.Posicion() && !d.Busca(desde)) {
    error = MensajeDecodificador(CodigoErrorAudio::Posicion, archivo);
    return {};
  }
  // Counted in samples at the file's rate and cut at its end: 5 s asked from second 8 of a 10 s
  // file at 44100 Hz gives min(88200, 220500) = 88200.
  int64_t faltan =
      segundos < 0 ? d.Muestras() - desde
                   : std::min<int64_t>(d.Muestras() - desde, std::llround(segundos * frecuencia));
  SwrContext *const r = remuestreo.Para(frecuencia);
  if (!r) {
    error = QStringLiteral("No se pudo preparar el remuestreo de %1.").arg(archivo);
    return {};
  }
  std::vector<float> salida;
  salida.reserve(size_t(double(faltan) * kFrecuenciaAnalisis / frecuencia) + 64);
  constexpr int64_t bloque = 16384;
  std::vector<int16_t> entrada(bloque);
  std::vector<float> convertidas;
  // Converts `n` input samples and appends the result; null `datos` makes swr_convert flush what
  // it still holds.
  auto agrega = [&](const uint8_t *datos, int n) -> bool {
    // An upper bound that counts the samples already buffered inside; swr_convert returns how many
    // were really written.
    const int capacidad = swr_get_out_samples(r, n);
    if (capacidad < 0)
      return false;
    convertidas.resize(size_t(capacidad) + 16);
    uint8_t *destino = reinterpret_cast<uint8_t *>(convertidas.data());
    const uint8_t **fuente = datos ? &datos : nullptr;
    const int hechas = swr_convert(r, &destino, int(convertidas.size()), fuente, n);
    if (hechas < 0)
      return false;
    salida.insert(salida.end(), convertidas.begin(), convertidas.begin() + hechas);
    return true;
  };
  while (faltan > 0) {
    const int64_t leidas = d.Lee(entrada.data(), std::min(bloque, faltan));
    if (leidas < 0) {
      error = MensajeDecodificador(CodigoErrorAudio::Codec, archivo);
      return {};
    }
    // Data ending before the declared length is not an error: what was decoded is kept.
    if (leidas == 0)
      break;
    faltan -= leidas;
    if (!agrega(reinterpret_cast<const uint8_t *>(entrada.data()), int(leidas))) {
      error = QStringLiteral("No se pudo remuestrear el audio de %1.").arg(archivo);
      return {};
    }
  }
  // The filter holds back the last samples until it is flushed; without this the end of the
  // stretch would be missing.
  if (!agrega(nullptr, 0)) {
    error = QStringLiteral("No se pudo remuestrear el audio de %1.").arg(archivo);
    return {};
  }
  return salida;
}

} // namespace

std::vector<float> DecodificaSenal(const QString &archivo, double desdeSegundos, double segundos,
                                   QString &error, const std::function<bool()> &detener) {
  return LectorSenal(detener).Decodifica(archivo, desdeSegundos, segundos, error);
}

LectorSenal::LectorSenal(std::function<bool()> detener)
    : detener_(std::move(detener)), remuestreo_(std::make_unique<RemuestreoSenal>()) {}
// Defined here, where the types the header only declares are complete and can be deleted.
LectorSenal::~LectorSenal() = default;

std::vector<float> LectorSenal::Decodifica(const QString &archivo, double desdeSegundos,
                                           double segundos, QString &error) {
  // Text left from an earlier call would be taken below for a failure of this one.
  error.clear();
  // The hour still being recorded grows: a stretch past the end of the file as it was opened
  // is read from the file as it is now.
  const bool sirve =
      decodificador_ && abierto_ == archivo &&
      (segundos < 0 || std::llround((std::max(0.0, desdeSegundos) + segundos) *
                                    decodificador_->Frecuencia()) <= decodificador_->Muestras());
  const DecodificadorAudio::Limites limites{kBytesPorLectura, kMilisegundosPorLectura, detener_};
  // A bound that ended the read says so, in place of the decoder's code.
  const auto agotado = [&] {
    // Asked again to tell a requested stop from a spent bound.
    if (detener_ && detener_())
      error = QStringLiteral("La lectura de %1 se interrumpió.").arg(archivo);
    else
      error = QStringLiteral("La lectura de %1 pasó de %2 MB o %3 s sin terminar: revise que sea "
                             "un archivo de audio y que su carpeta responda.")
                  .arg(archivo)
                  .arg(kBytesPorLectura >> 20)
                  .arg(kMilisegundosPorLectura / 1000);
  };
  if (!sirve) {
    decodificador_ = std::make_unique<DecodificadorAudio>();
    decodificador_->Limita(limites);
    if (const int codigo = decodificador_->Abre(archivo, true); codigo != 0) {
      if (decodificador_->Agotado())
        agotado();
      else
        error = MensajeDecodificador(codigo, archivo);
      // Dropped only after Agotado was asked. abierto_ may still name an earlier file, but without
      // a decoder it is not matched.
      decodificador_.reset();
      return {};
    }
    abierto_ = archivo;
  }
  // A kept decoder skips the branch above, so it gets this call's limits here.
  decodificador_->Limita(limites);
  std::vector<float> salida =
      Lee(*decodificador_, *remuestreo_, archivo, desdeSegundos, segundos, error);
  if (!error.isEmpty()) {
    if (decodificador_->Agotado())
      agotado();
    // A start past the end also comes through here, so the next call sees the file's new length if
    // it grew.
    decodificador_.reset();
  }
  return salida;
}
