#include "verificacionaudio/PartesOidas.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "verificacionaudio/HuellaAudio.h"

namespace {

// Lags tried either side of where a part is expected, in samples: the onset is known to the
// sample, and a logger's clock drifts by far less than this over a spot.
constexpr int kRadioParte = 32;
// Below this RMS a part of the master is silence: its waveform says nothing.
constexpr double kRmsSilencio = 0.002;

// The parts' bounds in samples of the master: parts of about kMuestrasParte each.
std::vector<int64_t> LimitesPartes(int64_t muestras) {
  const int64_t n = std::max<int64_t>(1, std::llround(double(muestras) / kMuestrasParte));
  std::vector<int64_t> limites(size_t(n) + 1);
  for (int64_t p = 0; p <= n; ++p)
    limites[size_t(p)] = p * muestras / n;
  return limites;
}

// Each part's first item of the master's fingerprint (and one past the last part's).
std::vector<int> ItemsPartes(const std::vector<int64_t> &limites, int items) {
  const int paso = MuestrasPorItem();
  std::vector<int> r(limites.size());
  for (size_t p = 0; p < limites.size(); ++p)
    r[p] = std::min<int>(items, int((limites[p] + paso - 1) / paso));
  return r;
}

struct Alineacion {
  bool hallada = false;
  int desplazamiento = 0;
  int buenas = -1;
  double error = 1.0;
};

// The shift (stretch item = master item + shift) where most parts are heard by their
// fingerprints alone, the lower mean error among equals; only shifts where the stretch holds
// at least `minimo` of the master's items.
Alineacion MejorAlineacionPorPartes(const std::vector<uint32_t> &master,
                                    const std::vector<uint32_t> &tramo,
                                    const std::vector<int> &items, int minimo) {
  Alineacion mejor;
  const int m = int(master.size()), t = int(tramo.size());
  if (m == 0 || t == 0 || minimo > t)
    return mejor;
  for (int d = minimo - m; d <= t - minimo; ++d) {
    const int desde = std::max(0, -d), hasta = std::min(m, t - d);
    if (hasta - desde < minimo)
      continue;
    int buenas = 0;
    long bitsTotal = 0;
    for (size_t p = 0; p + 1 < items.size(); ++p) {
      const int a = items[p], b = items[p + 1];
      if (a >= b || a < desde || b > hasta)
        continue;
      int bits = 0;
      for (int i = a; i < b; ++i)
        bits += std::popcount(master[size_t(i)] ^ tramo[size_t(i + d)]);
      bitsTotal += bits;
      buenas += double(bits) / (32.0 * (b - a)) <= kErrorBitsParte ? 1 : 0;
    }
    // The items outside every whole part (at the stretch's edges) count in the mean too.
    for (int i = desde; i < hasta; ++i)
      if (i < items.front() || i >= items.back())
        bitsTotal += std::popcount(master[size_t(i)] ^ tramo[size_t(i + d)]);
    const double error = double(bitsTotal) / (32.0 * (hasta - desde));
    if (buenas > mejor.buenas || (buenas == mejor.buenas && error < mejor.error)) {
      mejor.hallada = true;
      mejor.desplazamiento = d;
      mejor.buenas = buenas;
      mejor.error = error;
    }
  }
  return mejor;
}

double Punto(const float *a, const float *b, int64_t n) {
  float s[8] = {};
  int64_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k)
      s[k] += a[i + k] * b[i + k];
  double total = 0;
  for (float v : s)
    total += v;
  for (; i < n; ++i)
    total += double(a[i]) * b[i];
  return total;
}

double Energia(const float *a, int64_t n) {
  return Punto(a, a, n);
}

// The best normalised correlation of master[desde, hasta) with the stretch at `centro` ±
// kRadioParte (the stretch sample where `desde` is expected); `lag` receives its lag. Nothing
// (0) where the stretch does not hold the whole part at every lag.
double CorrelacionParte(const std::vector<float> &master, int64_t desde, int64_t hasta,
                        const std::vector<float> &tramo, int64_t centro, int &lag) {
  lag = 0;
  const int64_t n = hasta - desde;
  if (centro - kRadioParte < 0 || centro + kRadioParte + n > int64_t(tramo.size()) || n <= 0)
    return 0.0;
  const float *m = master.data() + desde;
  const double em = Energia(m, n);
  if (em <= 0)
    return 0.0;
  const float *t = tramo.data() + centro - kRadioParte;
  double et = Energia(t, n);
  double mejor = -1.0;
  for (int k = 0; k <= 2 * kRadioParte; ++k) {
    if (k > 0)
      et += double(t[k + n - 1]) * t[k + n - 1] - double(t[k - 1]) * t[k - 1];
    if (et <= 1e-12)
      continue;
    const double c = Punto(m, t + k, n) / std::sqrt(em * et);
    if (c > mejor) {
      mejor = c;
      lag = k - kRadioParte;
    }
  }
  return std::max(0.0, mejor);
}

} // namespace

int Escucha::Oidas() const {
  return int(
      std::count_if(partes.cbegin(), partes.cend(), [](const ParteOida &p) { return p.oida; }));
}

std::vector<std::pair<int64_t, int64_t>> Escucha::Tramos() const {
  std::vector<std::pair<int64_t, int64_t>> r;
  const std::vector<int64_t> limites = LimitesPartes(muestrasMaster);
  for (size_t p = 0; p < partes.size(); ++p) {
    if (!partes[p].oida)
      continue;
    if (!r.empty() && r.back().second == limites[p])
      r.back().second = limites[p + 1];
    else
      r.emplace_back(limites[p], limites[p + 1]);
  }
  return r;
}

Escucha EscuchaMaster(const std::vector<float> &master, const std::vector<uint32_t> &huellaMaster,
                      const std::vector<float> &tramo, const std::vector<uint32_t> &huellaTramo,
                      double coberturaMinima) {
  Escucha e;
  e.muestrasMaster = int64_t(master.size());
  const std::vector<int64_t> limites = LimitesPartes(e.muestrasMaster);
  const size_t n = limites.size() - 1;
  e.partes.assign(n, ParteOida{});
  if (master.empty() || huellaMaster.empty())
    return e;
  const std::vector<int> items = ItemsPartes(limites, int(huellaMaster.size()));
  const int minimo = std::max(1, int(std::ceil(coberturaMinima * double(huellaMaster.size()))));
  const Alineacion a = MejorAlineacionPorPartes(huellaMaster, huellaTramo, items, minimo);
  if (!a.hallada)
    return e;
  e.errorBits = a.error;
  const int paso = MuestrasPorItem();

  // Each part's fingerprint error at that shift (a part the stretch does not hold stays 1).
  for (size_t p = 0; p < n; ++p) {
    const int desde = items[p], hasta = items[p + 1];
    if (desde >= hasta || desde + a.desplazamiento < 0 ||
        hasta + a.desplazamiento > int(huellaTramo.size()))
      continue;
    int bits = 0;
    for (int i = desde; i < hasta; ++i)
      bits += std::popcount(huellaMaster[size_t(i)] ^ huellaTramo[size_t(i + a.desplazamiento)]);
    e.partes[p].errorBits = double(bits) / (32.0 * (hasta - desde));
  }

  // The onset to the sample, from the first part its fingerprint hears (the master's start
  // may not have aired).
  size_t primera = 0;
  while (primera < n && e.partes[primera].errorBits > kErrorBitsParte)
    ++primera;
  if (primera == n)
    primera = 0;
  const int64_t aproximado = int64_t(a.desplazamiento) * paso;
  e.inicio = double(aproximado);
  {
    const int64_t desde = limites[primera];
    const std::vector<float> ventana(master.begin() + desde, master.end());
    if (const auto fino = AfinaInicio(ventana, tramo, aproximado + desde, paso + paso / 2)) {
      e.inicio = fino->muestra - double(desde);
      e.correlacion = fino->correlacion;
    }
  }

  // Every part's waveform at its place, following the small drift of the logger's clock.
  const int64_t inicio = std::llround(e.inicio);
  int64_t deriva = 0;
  for (size_t p = 0; p < n; ++p) {
    ParteOida &parte = e.partes[p];
    const int64_t desde = limites[p], hasta = limites[p + 1];
    int lag = 0;
    parte.correlacion = CorrelacionParte(master, desde, hasta, tramo, inicio + desde + deriva, lag);
    if (parte.correlacion >= kCorrelacionParte)
      deriva += lag;
    const bool dentro = inicio + desde >= 0 && inicio + hasta <= int64_t(tramo.size());
    parte.oida =
        dentro && (parte.correlacion >= kCorrelacionParte || parte.errorBits <= kErrorBitsParte);
  }
  // A silent part of the master (a pause, its last fade) can be heard by neither: it takes the
  // state of the part before it, or after it for the first, while the stretch holds it.
  for (size_t p = 0; p < n; ++p) {
    const int64_t desde = limites[p], hasta = limites[p + 1];
    const double rms = std::sqrt(Energia(master.data() + desde, hasta - desde) /
                                 double(std::max<int64_t>(1, hasta - desde)));
    const bool dentro = inicio + desde >= 0 && inicio + hasta <= int64_t(tramo.size());
    if (rms >= kRmsSilencio || !dentro || e.partes[p].oida)
      continue;
    if (p > 0)
      e.partes[p].oida = e.partes[p - 1].oida;
    else if (n > 1)
      e.partes[p].oida = e.partes[1].oida;
  }
  int seguidas = 0, mayor = 0;
  for (const ParteOida &p : e.partes) {
    seguidas = p.oida ? seguidas + 1 : 0;
    mayor = std::max(mayor, seguidas);
  }
  e.hallada = mayor >= std::min<int>(kPartesMinimas, int(n));
  return e;
}
