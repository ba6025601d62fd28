#pragma once

#include <cstdint>
#include <vector>

#include "verificacionaudio/SenalAudio.h"

// How much of a master a decoded stretch of the recordings holds, decided part by part: a
// single score over the whole master lets a spot cut short, or one whose middle was replaced,
// pass on the strength of what did air. Each part of kMuestrasParte samples of the master is
// heard when its fingerprint differs little from the recording's there, or when its waveform
// correlates with the recording's at the onset's lag (the waveform holds under an announcer
// talking over it or heavy noise, where the fingerprint's chroma does not).
inline constexpr int kMuestrasParte = kFrecuenciaAnalisis; // one second
// A part is heard with at most this fraction of differing bits in its fingerprint...
inline constexpr double kErrorBitsParte = 0.22;
// ...or at least this normalised correlation of its waveform (see README, "Verificación por
// audio", for the distributions they were chosen from).
inline constexpr double kCorrelacionParte = 0.30;
// Where the master lies (onset and speed) is chosen by the parts whose fingerprint differs in
// at most this fraction: looser than hearing, since a speed change or the chain raise it, and
// the waveform then decides each part.
inline constexpr double kErrorBitsAlineacion = 0.30;
// Fewer consecutive parts heard than this (or than the master has) is not the master at all.
inline constexpr int kPartesMinimas = 3;
// Stations play spots up to 5 % faster or slower: speeds 1 ± k·kPasoEscala are tried, k up to
// kPasosEscala, when not every part is heard at the master's own.
inline constexpr double kPasoEscala = 0.005;
inline constexpr int kPasosEscala = 10;

struct ParteOida {
  double errorBits = 1.0;   // of the part's fingerprint items (1: outside the stretch)
  double correlacion = 0.0; // of its waveform at its lag
  bool oida = false;
};

struct Escucha {
  bool hallada = false;   // enough consecutive parts heard to say the master is there
  double inicio = 0.0;    // the master's sample 0 in the stretch (fractional; may be negative)
  double errorBits = 1.0; // mean over the items the master and stretch share at that onset
  double correlacion = 0.0;
  double escala = 1.0; // how many times as fast as the master it aired
  std::vector<ParteOida> partes;
  int64_t muestrasMaster = 0;

  int Oidas() const;
  bool Completa() const { return hallada && Oidas() == int(partes.size()); }
  // Runs of heard parts as [from, to) samples of the master.
  std::vector<std::pair<int64_t, int64_t>> Tramos() const;
};

// The master (its signal and fingerprint) in the stretch (likewise): the onset and speed where
// most of its parts are heard by their fingerprints, the onset refined by cross-correlation,
// then every part decided. `coberturaMinima`: the fraction of the master the stretch must hold at
// the onset.
Escucha EscuchaMaster(const std::vector<float> &master, const std::vector<uint32_t> &huellaMaster,
                      const std::vector<float> &tramo, const std::vector<uint32_t> &huellaTramo,
                      double coberturaMinima);
