#include "verificacionaudio/HuellaAudio.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <chromaprint.h>

#include "verificacionaudio/SenalAudio.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace {

using Contexto = std::unique_ptr<ChromaprintContext, void (*)(ChromaprintContext *)>;

Contexto NuevoContexto() {
  // The default algorithm keeps leading silence, so item 0 always sits at the signal's start.
  return Contexto(chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT), chromaprint_free);
}

class Fft {
public:
  // A failed setup leaves the context null, so valida() must be checked before the first
  // transform. With scale 1 neither direction divides by n: a forward and inverse round trip
  // multiplies by n, which AfinaInicio divides out.
  Fft(int n, bool inversa) {
    float escala = 1.0f;
    if (av_tx_init(&ctx_, &fn_, AV_TX_FLOAT_FFT, inversa ? 1 : 0, n, &escala, 0) < 0)
      ctx_ = nullptr;
  }
  ~Fft() { av_tx_uninit(&ctx_); }
  Fft(const Fft &) = delete;
  Fft &operator=(const Fft &) = delete;
  bool valida() const { return ctx_ != nullptr; }
  // No in-place flag is given at setup, so input and output must be different buffers. The stride
  // is in bytes, here one complex value.
  void operator()(AVComplexFloat *salida, AVComplexFloat *entrada) {
    fn_(ctx_, salida, entrada, sizeof(AVComplexFloat));
  }

private:
  AVTXContext *ctx_ = nullptr;
  av_tx_fn fn_ = nullptr;
};

// FFmpeg's transforms read and write with SIMD: their buffers come from av_malloc (aligned).
class Complejos {
public:
  // The zero fill matters: AfinaInicio writes only the start of its inputs and relies on the rest
  // being zero padding.
  explicit Complejos(size_t n)
      : datos_(static_cast<AVComplexFloat *>(av_calloc(n, sizeof(AVComplexFloat)))) {}
  ~Complejos() { av_free(datos_); }
  Complejos(const Complejos &) = delete;
  Complejos &operator=(const Complejos &) = delete;
  bool valido() const { return datos_ != nullptr; }
  AVComplexFloat *data() { return datos_; }
  AVComplexFloat &operator[](size_t i) { return datos_[i]; }

private:
  AVComplexFloat *datos_;
};

// A thread's transforms and buffers of the last size it used, kept for its next onset: making
// a transform's tables and getting and zeroing four fresh buffers cost more than the
// correlation itself, and the stretches of one run mostly need the same size.
struct Correlador {
  int n = 0;
  std::unique_ptr<Fft> directa, inversa;
  std::unique_ptr<Complejos> x, y, fx, fy;
  std::vector<double> acumulada;

  bool Prepara(int tamano) {
    if (tamano == n)
      return true;
    n = 0;
    directa = std::make_unique<Fft>(tamano, false);
    inversa = std::make_unique<Fft>(tamano, true);
    for (std::unique_ptr<Complejos> *b : {&x, &y, &fx, &fy})
      *b = std::make_unique<Complejos>(size_t(tamano));
    if (!directa->valida() || !inversa->valida() || !x->valido() || !y->valido() || !fx->valido() ||
        !fy->valido())
      return false;
    n = tamano;
    return true;
  }
};

} // namespace

std::vector<uint32_t> HuellaCruda(const std::vector<float> &senal) {
  Contexto ctx = NuevoContexto();
  if (!ctx || !chromaprint_start(ctx.get(), kFrecuenciaAnalisis, 1))
    return {};
  constexpr size_t bloque = 8192;
  std::vector<int16_t> enteros(bloque);
  for (size_t i = 0; i < senal.size(); i += bloque) {
    const size_t n = std::min(bloque, senal.size() - i);
    // Rounded half away from zero, as lround does, without its call per sample.
    for (size_t k = 0; k < n; ++k) {
      const float v = std::clamp(senal[i + k] * 32767.0f, -32768.0f, 32767.0f);
      enteros[k] = int16_t(v < 0 ? v - 0.5f : v + 0.5f);
    }
    if (!chromaprint_feed(ctx.get(), enteros.data(), int(n)))
      return {};
  }
  if (!chromaprint_finish(ctx.get()))
    return {};
  uint32_t *items = nullptr;
  int cuantos = 0;
  if (!chromaprint_get_raw_fingerprint(ctx.get(), &items, &cuantos) || !items)
    return {};
  std::vector<uint32_t> huella(items, items + cuantos);
  chromaprint_dealloc(items);
  return huella;
}

int MuestrasPorItem() {
  // Computed on the first call only; it depends on the algorithm, not on any signal.
  static const int muestras = [] {
    Contexto ctx = NuevoContexto();
    return chromaprint_get_item_duration(ctx.get());
  }();
  return muestras;
}

std::optional<InicioAfinado> AfinaInicio(const std::vector<float> &master,
                                         const std::vector<float> &tramo, int64_t aproximado,
                                         int radio, double segundosVentana) {
  // The master's window starts at `a`, so that the stretch holds it at every lag tried.
  const int64_t a = std::max<int64_t>(0, int64_t(radio) - aproximado);
  int64_t ventana = std::llround(segundosVentana * kFrecuenciaAnalisis);
  ventana = std::min<int64_t>(ventana, int64_t(master.size()) - a);
  ventana = std::min<int64_t>(ventana, int64_t(tramo.size()) - (a + aproximado + radio));
  if (ventana < kFrecuenciaAnalisis / 2)
    return std::nullopt;
  const int64_t inicioX = a + aproximado - radio; // stretch sample of lag 0
  const int64_t largoX = ventana + 2 * int64_t(radio);
  int n = 1;
  while (n < largoX)
    n *= 2;
  thread_local Correlador correlador;
  if (!correlador.Prepara(n))
    return std::nullopt;
  Complejos &x = *correlador.x, &y = *correlador.y, &fx = *correlador.fx, &fy = *correlador.fy;
  for (int64_t i = 0; i < n; ++i)
    x[size_t(i)] = {i < largoX ? tramo[size_t(inicioX + i)] : 0.0f, 0.0f};
  double energiaY = 0;
  for (int64_t i = 0; i < n; ++i) {
    const float v = i < ventana ? master[size_t(a + i)] : 0.0f;
    y[size_t(i)] = {v, 0.0f};
    energiaY += double(v) * v;
  }
  if (energiaY <= 0)
    return std::nullopt;
  Fft &directa = *correlador.directa, &inversa = *correlador.inversa;
  directa(fx.data(), x.data());
  directa(fy.data(), y.data());
  for (int i = 0; i < n; ++i) {
    const AVComplexFloat p = fx[size_t(i)], q = fy[size_t(i)];
    // x times the conjugate of y: the correlation of x against y.
    fx[size_t(i)] = {p.re * q.re + p.im * q.im, p.im * q.re - p.re * q.im};
  }
  inversa(x.data(), fx.data());
  // The stretch's energy under the window at every lag, from running sums.
  std::vector<double> &acumulada = correlador.acumulada;
  acumulada.assign(size_t(largoX) + 1, 0.0);
  for (int64_t i = 0; i < largoX; ++i) {
    const double v = tramo[size_t(inicioX + i)];
    acumulada[size_t(i) + 1] = acumulada[size_t(i)] + v * v;
  }
  const int lags = 2 * radio + 1;
  std::vector<double> ncc(size_t(lags), 0.0);
  int mejor = -1;
  for (int k = 0; k < lags; ++k) {
    const double energiaX = acumulada[size_t(k + ventana)] - acumulada[size_t(k)];
    if (energiaX <= 0)
      continue;
    ncc[size_t(k)] = double(x[size_t(k)].re) / double(n) / std::sqrt(energiaY * energiaX);
    if (mejor < 0 || ncc[size_t(k)] > ncc[size_t(mejor)])
      mejor = k;
  }
  if (mejor < 0)
    return std::nullopt;
  // The peak between samples, from the parabola through it and its neighbours.
  double fraccion = 0;
  if (mejor > 0 && mejor + 1 < lags) {
    const double izq = ncc[size_t(mejor - 1)], cen = ncc[size_t(mejor)],
                 der = ncc[size_t(mejor + 1)];
    const double denominador = izq - 2 * cen + der;
    if (denominador < 0)
      fraccion = std::clamp(0.5 * (izq - der) / denominador, -0.5, 0.5);
  }
  InicioAfinado r;
  r.muestra = double(aproximado - radio + mejor) + fraccion;
  r.correlacion = ncc[size_t(mejor)];
  return r;
}
