#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Argumentos.h"
#include "Fuente.h"
#include "Recursos.h"

namespace mp4box {

// The output .m4a: written under a temporary name in the destination's folder and renamed
// over the destination only by Termina(), so that a failed run leaves no file. Frames are given
// on the output timeline in samples; frames before 0 become hidden pre-roll behind the edit
// list that the muxer writes from the first frame's negative time. Tags with a value become the
// file's iTunes metadata (the ilst atoms the mov muxer writes for its standard keys).
class Destino {
public:
  Destino(const std::string &ruta, const AVCodecParameters *parametros,
          const std::vector<mp4box::Etiqueta> &etiquetas = {});
  ~Destino();
  Destino(const Destino &) = delete;
  Destino &operator=(const Destino &) = delete;

  void Escribe(CuadroAac &cuadro, int64_t pts, int64_t duracion);
  void Termina();

private:
  void Descarta(); // closes and deletes the temporary file

  std::string ruta_, temporal_;
  SalidaAv salida_;
  AVStream *flujo_ = nullptr;
  int frecuencia_ = 0;
  int64_t cuadros_ = 0;
  bool terminado_ = false;
};

} // namespace mp4box
