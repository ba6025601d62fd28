#pragma once

#include <cstdint>
#include <string>

namespace mp4box {

// What a listener's decoder makes of a file's AAC track, counted from the decoded frames alone:
// the container's times and lengths play no part, only the priming and pre-roll the file marks
// as hidden (which libavformat hands to the decoder) are left out. A clip is checked with this,
// not with what its header states: a header can state any length over a frame or two of audio.
struct AudioDecodificado {
  // The decoded samples, each frame at its own rate, up to the end the file states when that
  // comes earlier (the last frame's padding is not heard).
  double segundos = 0;
  double cuadro = 0;   // the longest decoded frame, in seconds (0: none)
  int64_t cuadros = 0; // frames decoded
  int64_t danados = 0; // packets the decoder refused
};

// Decodes the whole audio track of `ruta`. Throws ErrorMp4Box when the file cannot be opened or
// holds no AAC audio; reading stops as the sources' reads do (AsignaInterrupcion).
AudioDecodificado DecodificaAudio(const std::string &ruta);

} // namespace mp4box
