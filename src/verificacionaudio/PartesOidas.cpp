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
// Lags tried for a part played at another speed: the speed is known to a few thousandths,
// which over a part moves it by a few ms more than the clock's drift.
constexpr int kRadioEscala = 96;
// Lags tried for a quarter of a part played at another tempo (its segments move a little).
constexpr int kRadioTempo = 160;
// How many more parts another speed must hear than the master's own to be taken.
constexpr int kPartesMasEscala = 2;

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
  double escala = 1.0;
  int desplazamiento = 0; // the stretch's item of the master's item 0
  int buenas = -1;
  double error = 1.0;
};

// The stretch's item of each master item when it aired `escala` times as fast.
std::vector<int> ItemsEnTramo(int items, double escala) {
  std::vector<int> r(static_cast<size_t>(items));
  for (int i = 0; i < items; ++i)
    r[size_t(i)] = int(std::lround(i / escala));
  return r;
}

// The shift (stretch item = master item mapped by the scale + shift) where most parts are heard
// by their fingerprints alone, the lower mean error among equals; only shifts where the stretch
// holds at least `minimo` of the master's items.
Alineacion MejorAlineacionPorPartes(const std::vector<uint32_t> &master,
                                    const std::vector<uint32_t> &tramo,
                                    const std::vector<int> &items, int minimo, double escala) {
  Alineacion mejor;
  mejor.escala = escala;
  const int m = int(master.size()), t = int(tramo.size());
  if (m == 0 || t == 0 || minimo > t)
    return mejor;
  const std::vector<int> en = ItemsEnTramo(m, escala);
  for (int d = -en.back(); d < t; ++d) {
    // The master's items the stretch holds at this shift: [desde, hasta).
    int desde = 0, hasta = m;
    while (desde < m && en[size_t(desde)] + d < 0)
      ++desde;
    while (hasta > desde && en[size_t(hasta - 1)] + d >= t)
      --hasta;
    if (hasta - desde < minimo)
      continue;
    int buenas = 0;
    long bitsTotal = 0;
    for (int i = desde; i < hasta; ++i)
      bitsTotal += std::popcount(master[size_t(i)] ^ tramo[size_t(en[size_t(i)] + d)]);
    for (size_t p = 0; p + 1 < items.size(); ++p) {
      const int a = items[p], b = items[p + 1];
      if (a >= b || a < desde || b > hasta)
        continue;
      int bits = 0;
      for (int i = a; i < b; ++i)
        bits += std::popcount(master[size_t(i)] ^ tramo[size_t(en[size_t(i)] + d)]);
      buenas += double(bits) / (32.0 * (b - a)) <= kErrorBitsAlineacion ? 1 : 0;
    }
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

// `senal` from sample `desde` played `escala` times as fast, `n` samples of it (linear
// interpolation: enough for a correlation at the analysis rate).
std::vector<float> Acelerada(const std::vector<float> &senal, int64_t desde, int64_t n,
                             double escala) {
  std::vector<float> r;
  r.reserve(size_t(std::max<int64_t>(0, n)));
  for (int64_t k = 0; k < n; ++k) {
    const double x = double(desde) + double(k) * escala;
    const int64_t i = int64_t(x);
    if (i + 1 >= int64_t(senal.size()))
      break;
    const double f = x - double(i);
    r.push_back(float(senal[size_t(i)] * (1.0 - f) + senal[size_t(i + 1)] * f));
  }
  return r;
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
                        const std::vector<float> &tramo, int64_t centro, int &lag,
                        int radio = kRadioParte) {
  lag = 0;
  const int64_t n = hasta - desde;
  if (centro - radio < 0 || centro + radio + n > int64_t(tramo.size()) || n <= 0)
    return 0.0;
  const float *m = master.data() + desde;
  const double em = Energia(m, n);
  if (em <= 0)
    return 0.0;
  const float *t = tramo.data() + centro - radio;
  double et = Energia(t, n);
  double mejor = -1.0;
  for (int k = 0; k <= 2 * radio; ++k) {
    if (k > 0)
      et += double(t[k + n - 1]) * t[k + n - 1] - double(t[k - 1]) * t[k - 1];
    if (et <= 1e-12)
      continue;
    const double c = Punto(m, t + k, n) / std::sqrt(em * et);
    if (c > mejor) {
      mejor = c;
      lag = k - radio;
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
  // As fast as the master first; other speeds only when not every part is heard so.
  const Alineacion uno = MejorAlineacionPorPartes(huellaMaster, huellaTramo, items, minimo, 1.0);
  Alineacion a = uno;
  if (a.buenas < int(n)) {
    Alineacion otra;
    for (int k = -kPasosEscala; k <= kPasosEscala; ++k) {
      if (k == 0)
        continue;
      const Alineacion b =
          MejorAlineacionPorPartes(huellaMaster, huellaTramo, items, minimo, 1.0 + k * kPasoEscala);
      if (b.hallada &&
          (b.buenas > otra.buenas || (b.buenas == otra.buenas && b.error < otra.error)))
        otra = b;
    }
    // Another speed only where clearly more parts are heard: a part not heard at the master's
    // own speed (cut, covered by the announcer) is not a reason to change it.
    if (otra.hallada && otra.buenas >= uno.buenas + kPartesMasEscala)
      a = otra;
  }
  if (!a.hallada)
    return e;
  e.errorBits = a.error;
  e.escala = a.escala;
  const int paso = MuestrasPorItem();
  const std::vector<int> en = ItemsEnTramo(int(huellaMaster.size()), a.escala);

  // Each part's fingerprint error there (a part the stretch does not hold stays 1).
  for (size_t p = 0; p < n; ++p) {
    const int desde = items[p], hasta = items[p + 1];
    if (desde >= hasta || en[size_t(desde)] + a.desplazamiento < 0 ||
        en[size_t(hasta - 1)] + a.desplazamiento >= int(huellaTramo.size()))
      continue;
    int bits = 0;
    for (int i = desde; i < hasta; ++i)
      bits += std::popcount(huellaMaster[size_t(i)] ^
                            huellaTramo[size_t(en[size_t(i)] + a.desplazamiento)]);
    e.partes[p].errorBits = double(bits) / (32.0 * (hasta - desde));
  }

  // The onset to the sample, from the first part its fingerprint hears (the master's start
  // may not have aired).
  size_t primera = 0;
  while (primera < n && e.partes[primera].errorBits > kErrorBitsAlineacion)
    ++primera;
  if (primera == n)
    primera = 0;
  const int64_t aproximado = int64_t(a.desplazamiento) * paso;
  e.inicio = double(aproximado);
  {
    const int64_t desde = limites[primera];
    const int64_t enTramo = aproximado + std::llround(double(desde) / a.escala);
    const auto prueba = [&](const std::vector<float> &ventana, double segundos) {
      const auto fino = AfinaInicio(ventana, tramo, enTramo, paso + paso / 2, segundos);
      if (fino && fino->correlacion > e.correlacion) {
        e.inicio = fino->muestra - double(desde) / a.escala;
        e.correlacion = fino->correlacion;
      }
    };
    if (a.escala == 1.0) {
      prueba(std::vector<float>(master.begin() + desde, master.end()), 6.0);
    } else {
      // Played faster or slower: the master's window at that speed (a speed change) or a
      // short one as it is (a tempo change keeps the waveform over a few tens of ms).
      prueba(Acelerada(master, desde, 2 * kFrecuenciaAnalisis, a.escala), 2.0);
      prueba(std::vector<float>(master.begin() + desde, master.end()), 0.6);
    }
  }

  // Every part's waveform at its place, following the small drift of the logger's clock.
  const int64_t inicio = std::llround(e.inicio);
  const auto oye = [&](double escala) {
    std::vector<ParteOida> partes = e.partes;
    int64_t deriva = 0;
    for (size_t p = 0; p < n; ++p) {
      ParteOida &parte = partes[p];
      const int64_t desde = limites[p], hasta = limites[p + 1];
      const int64_t enTramo = inicio + std::llround(double(desde) / escala);
      const int64_t largo = std::llround(double(hasta - desde) / escala);
      int lag = 0;
      if (escala == 1.0) {
        parte.correlacion = CorrelacionParte(master, desde, hasta, tramo, enTramo + deriva, lag);
      } else {
        // A speed change: the part at that speed. A tempo change (the pitch kept) copies the
        // master's waveform a few tens of ms at a time: its quarters as they are, each where
        // it falls, their mean.
        const std::vector<float> acelerada = Acelerada(master, desde, largo, escala);
        parte.correlacion = CorrelacionParte(acelerada, 0, int64_t(acelerada.size()), tramo,
                                             enTramo + deriva, lag, kRadioEscala);
        double suma = 0;
        for (int q = 0; q < 4; ++q) {
          const int64_t d = desde + (hasta - desde) * q / 4;
          const int64_t h = desde + (hasta - desde) * (q + 1) / 4;
          int l = 0;
          suma +=
              CorrelacionParte(master, d, h, tramo,
                               inicio + std::llround(double(d) / escala) + deriva, l, kRadioTempo);
        }
        if (suma / 4 > parte.correlacion) {
          parte.correlacion = suma / 4;
          lag = 0;
        }
      }
      if (parte.correlacion >= kCorrelacionParte)
        deriva += lag;
      const bool dentro = enTramo >= 0 && enTramo + largo <= int64_t(tramo.size());
      parte.oida =
          dentro && (parte.correlacion >= kCorrelacionParte || parte.errorBits <= kErrorBitsParte);
    }
    return partes;
  };
  const auto puntua = [](const std::vector<ParteOida> &partes) {
    double r = 0;
    for (const ParteOida &p : partes)
      r += (p.oida ? 10.0 : 0.0) + p.correlacion;
    return r;
  };
  e.partes = oye(a.escala);
  // Another speed found on the fingerprints' grid: the waveforms settle it between the grid's
  // steps.
  if (a.escala != 1.0) {
    double mejor = puntua(e.partes);
    for (const double d : {-0.5, 0.5}) {
      const double escala = a.escala + d * kPasoEscala;
      std::vector<ParteOida> partes = oye(escala);
      if (const double x = puntua(partes); x > mejor) {
        mejor = x;
        e.partes = std::move(partes);
        e.escala = escala;
      }
    }
  }
  // A silent part of the master (a pause, its last fade) can be heard by neither: it takes the
  // state of the part before it, or after it for the first, while the stretch holds it.
  for (size_t p = 0; p < n; ++p) {
    const int64_t desde = limites[p], hasta = limites[p + 1];
    const double rms = std::sqrt(Energia(master.data() + desde, hasta - desde) /
                                 double(std::max<int64_t>(1, hasta - desde)));
    const int64_t enTramo = inicio + std::llround(double(desde) / e.escala);
    const bool dentro = enTramo >= 0 && enTramo + std::llround(double(hasta - desde) / e.escala) <=
                                            int64_t(tramo.size());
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
