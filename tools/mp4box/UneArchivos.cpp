#include <memory>
#include <utility>

#include "ConfiguracionAac.h"
#include "Destino.h"
#include "Error.h"
#include "Fuente.h"
#include "Operaciones.h"

namespace mp4box {

namespace {

// The settings are compared, not the set-up bytes: encoders write the same AAC-LC set-up in
// different lengths ("12 10" and "12 10 56 e5 00").
void CompruebaCompatibles(const Fuente &a, const Fuente &b) {
  const std::string diferencia = DiferenciaConfiguracion(LeeConfiguracionAac(a.parametros()),
                                                         LeeConfiguracionAac(b.parametros()));
  if (!diferencia.empty())
    throw ErrorMp4Box("No se pueden unir archivos con " + diferencia + " (" + a.ruta() + " y " +
                      b.ruta() + ")");
}

// Where the next frame goes and where the audible timeline ends, in output samples.
struct Linea {
  int64_t finCuadros = 0;
  int64_t finAudible = 0;
  bool vacia = true;
};

void Copia(Fuente &fuente, Destino &destino, Linea &linea, bool ultima) {
  CuadroAac actual, siguiente;
  if (!fuente.Siguiente(actual))
    throw ErrorMp4Box("El archivo no contiene cuadros de audio: " + fuente.ruta());
  int64_t desplazamiento = 0;
  if (!linea.vacia) {
    // The frame whose start lies nearest the point of this file's timeline that would land
    // on the audible end so far: the encoder delay (priming) is left out, and the boundary
    // neither repeats nor loses more than half a frame.
    const int64_t d = linea.finCuadros - linea.finAudible;
    while (actual.fin() <= d)
      if (!fuente.Siguiente(actual))
        throw ErrorMp4Box("El archivo no contiene audio que unir: " + fuente.ruta());
    if (d - actual.pts > actual.duracion / 2) {
      if (!fuente.Siguiente(actual))
        throw ErrorMp4Box("El archivo no contiene audio que unir: " + fuente.ruta());
    }
    desplazamiento = linea.finCuadros - actual.pts;
  }
  int64_t duracionCuadro = 0; // a whole frame, as the frames before the last say
  bool escrito = false;
  for (;;) {
    const bool hay = fuente.Siguiente(siguiente);
    const int64_t pts = actual.pts + desplazamiento;
    if (!hay && !ultima) {
      // The last frame of a part in the middle: it plays whole, so it is kept only when most
      // of it is audio and not the encoder's padding.
      const int64_t entero = duracionCuadro > 0 ? duracionCuadro : actual.duracion;
      if (escrito && actual.duracion * 2 < entero) {
        linea.finAudible = pts + actual.duracion;
      } else {
        destino.Escribe(actual, pts, entero);
        linea.finCuadros = pts + entero;
        linea.finAudible = pts + actual.duracion;
      }
      break;
    }
    destino.Escribe(actual, pts, actual.duracion);
    escrito = true;
    duracionCuadro = actual.duracion;
    linea.finCuadros = linea.finAudible = pts + actual.duracion;
    if (!hay)
      break;
    std::swap(actual, siguiente);
  }
  linea.vacia = false;
}

} // namespace

void UneArchivos(const std::string &base, const std::vector<std::string> &anexos,
                 const std::string &salida) {
  // Every input is opened and checked before the output is created.
  std::vector<std::unique_ptr<Fuente>> fuentes;
  fuentes.push_back(AbreFuente(base));
  for (const std::string &a : anexos) {
    fuentes.push_back(AbreFuente(a));
    CompruebaCompatibles(*fuentes.front(), *fuentes.back());
  }
  // A recording still being written can only end a join (with what it holds so far): one in
  // the middle would leave a gap in the timeline.
  for (size_t i = 0; i + 1 < fuentes.size(); ++i)
    if (fuentes[i]->grabandose())
      throw ErrorMp4Box("No se puede unir un archivo que todavía se está grabando delante de "
                        "otro: " +
                        fuentes[i]->ruta());
  Destino destino(salida, fuentes.front()->parametros());
  Linea linea;
  for (size_t i = 0; i < fuentes.size(); ++i)
    Copia(*fuentes[i], destino, linea, i + 1 == fuentes.size());
  // The parts are not kept for later commands: a join reads each once, and those of a clip
  // across the hour are temporary files that would stay open after they are deleted and push
  // the recordings that clips are cut from out of the kept sources.
  destino.Termina();
}

} // namespace mp4box
