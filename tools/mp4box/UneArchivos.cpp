#include <memory>
#include <utility>

#include "Destino.h"
#include "Error.h"
#include "Fuente.h"
#include "LineaUnida.h"
#include "Operaciones.h"

namespace mp4box {

void UneArchivos(const std::string &base, const std::vector<std::string> &anexos,
                 const std::string &salida) {
  // Every input is opened and checked before the output is created.
  std::vector<std::string> rutas{base};
  rutas.insert(rutas.end(), anexos.begin(), anexos.end());
  LineaUnida linea(AbreParte(rutas));
  Destino destino(salida, linea.primera().parametros());
  CuadroAac cuadro;
  while (linea.Siguiente(cuadro))
    destino.Escribe(cuadro, cuadro.pts, cuadro.duracion);
  // The parts are not kept for later commands: a join reads each once, and those of a clip
  // across the hour joined by an outside template are temporary files that would stay open
  // after they are deleted and push the recordings that clips are cut from out of the kept
  // sources.
  destino.Termina();
}

} // namespace mp4box
