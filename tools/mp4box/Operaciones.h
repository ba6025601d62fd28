#pragma once

#include <string>
#include <vector>

#include "Argumentos.h"
#include "AudioDecodificado.h"

namespace mp4box {

// Copies the stretch [inicio, fin) seconds of `entrada`, as a listener hears it, to `salida`.
// The frame before the stretch is kept as hidden pre-roll so that the first audible frame
// decodes cleanly. A `fin` past the end is cut at the end. `etiquetas` are written as the
// file's MP4/iTunes tags.
void CortaTramo(const std::string &entrada, double inicio, double fin, const std::string &salida,
                const std::vector<mp4box::Etiqueta> &etiquetas = {});

// The same cut over several recordings read one after another on one continuous timeline (as
// UneArchivos joins them), written straight into `salida`: `inicio` and `fin` are seconds of
// the first recording's timeline. Nothing but the clip is written. Returns what the clip
// decodes to (checked against the frames written before it got its name).
AudioDecodificado CortaTramos(const std::vector<std::string> &entradas, double inicio, double fin,
                              const std::string &salida,
                              const std::vector<mp4box::Etiqueta> &etiquetas = {});

// Writes `base` followed by each of `anexos` to `salida` on one continuous timeline: each
// appended file's own encoder delay is trimmed and its first audible sample placed where the
// audio before it truly ends (the sum of the parts' lengths), within half a frame.
void UneArchivos(const std::string &base, const std::vector<std::string> &anexos,
                 const std::string &salida);

} // namespace mp4box
