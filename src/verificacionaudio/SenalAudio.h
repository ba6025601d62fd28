#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Audio as the check compares it: mono, 32-bit float, at one rate for every file (Chromaprint's
// own working rate, so that it does not resample again).
inline constexpr int kFrecuenciaAnalisis = 11025;

// Decodes `archivo` from sample `desdeSegundos` for at most `segundos` (negative: to the end),
// mixed down to mono and resampled to kFrecuenciaAnalisis. Sample 0 of the result is the
// file's sample at `desdeSegundos` (the resampler's delay is taken out). Empty with `error` set
// when the file cannot be opened, sought or decoded.
std::vector<float> DecodificaSenal(const QString &archivo, double desdeSegundos, double segundos,
                                   QString &error);
