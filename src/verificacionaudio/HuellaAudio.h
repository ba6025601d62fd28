#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Chromaprint's raw fingerprint of a signal at kFrecuenciaAnalisis: one 32-bit item per step
// of MuestrasPorItem() samples, each item saying how the spectrum's chroma changes around it.
// Two recordings of the same audio give items that differ in few bits, whatever the level,
// equalisation or compression; unrelated audio differs in about half of them.
std::vector<uint32_t> HuellaCruda(const std::vector<float> &senal);
// Samples of the analysis rate between one item and the next.
int MuestrasPorItem();

// The onset of `master` in `tramo` (samples of the analysis rate, fractional), found by the
// normalised cross-correlation of the two signals within `radio` samples of `aproximado`: the
// lag where the master's first seconds (at most `segundosVentana`) line up best with the stretch.
// Nothing when the stretch does not hold enough of the master around there or either is silent.
struct InicioAfinado {
  double muestra = 0.0;     // the onset in the stretch
  double correlacion = 0.0; // normalised peak, 1 for an exact copy
};
std::optional<InicioAfinado> AfinaInicio(const std::vector<float> &master,
                                         const std::vector<float> &tramo, int64_t aproximado,
                                         int radio, double segundosVentana = 6.0);
