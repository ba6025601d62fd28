#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mp4box {

// The settings an AAC stream's set-up bytes (its AudioSpecificConfig) describe. Two encoders may
// write the same settings differently (with or without the trailing "no SBR" extension), so
// joins compare these and not the bytes.
struct ConfiguracionAac {
  int tipoObjeto = 0;     // audio object type of the core: 1 Main, 2 LC, 3 SSR, 4 LTP...
  int frecuencia = 0;     // core sample rate, Hz
  int canales = 0;        // channel count
  int muestrasCuadro = 0; // 1024 or 960 samples per frame
  bool sbr = false;       // spectral band replication (HE-AAC)
  bool ps = false;        // parametric stereo (HE-AAC v2)
};

// Reads the settings from the stream's parameters: its set-up bytes first, what the demuxer
// found out (profile, rate, channels) where those say nothing.
ConfiguracionAac LeeConfiguracionAac(const AVCodecParameters *parametros);

// Empty when a file with `b` can follow one with `a` in one stream; otherwise what differs, as
// "distinta frecuencia de muestreo: 44100 y 48000 Hz".
std::string DiferenciaConfiguracion(const ConfiguracionAac &a, const ConfiguracionAac &b);

} // namespace mp4box
