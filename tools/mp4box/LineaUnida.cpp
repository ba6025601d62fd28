#include "LineaUnida.h"

#include <utility>

#include "ConfiguracionAac.h"
#include "Error.h"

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

} // namespace

std::vector<std::unique_ptr<Fuente>> AbreParte(const std::vector<std::string> &rutas) {
  std::vector<std::unique_ptr<Fuente>> fuentes;
  for (const std::string &r : rutas) {
    fuentes.push_back(AbreFuente(r));
    if (fuentes.size() > 1)
      CompruebaCompatibles(*fuentes.front(), *fuentes.back());
  }
  for (size_t i = 0; i + 1 < fuentes.size(); ++i)
    if (fuentes[i]->grabandose())
      throw ErrorMp4Box("No se puede unir un archivo que todavía se está grabando delante de "
                        "otro: " +
                        fuentes[i]->ruta());
  return fuentes;
}

LineaUnida::LineaUnida(std::vector<std::unique_ptr<Fuente>> partes) : partes_(std::move(partes)) {
  if (partes_.empty())
    throw ErrorMp4Box("No hay archivos que leer.");
}

void LineaUnida::AcercaA(int64_t muestra) {
  partes_.front()->AcercaA(muestra);
}

void LineaUnida::EmpiezaParte() {
  Fuente &fuente = *partes_[parte_];
  if (!fuente.Siguiente(actual_))
    throw ErrorMp4Box("El archivo no contiene cuadros de audio: " + fuente.ruta());
  if (parte_ > 0) {
    // The part's sample 0 belongs at the true end of the audio before it; the frame nearest
    // the point of the part that lands where the frames given so far end is the first one.
    origen_ = finVerdadero_;
    const int64_t d = finCuadros_ - origen_;
    while (actual_.fin() <= d)
      if (!fuente.Siguiente(actual_))
        throw ErrorMp4Box("El archivo no contiene audio que unir: " + fuente.ruta());
    if (d - actual_.pts > actual_.duracion / 2 && !fuente.Siguiente(actual_))
      throw ErrorMp4Box("El archivo no contiene audio que unir: " + fuente.ruta());
    desplazamiento_ = finCuadros_ - actual_.pts;
  }
  duracionCuadro_ = 0;
  escrito_ = false;
  iniciada_ = true;
}

bool LineaUnida::Siguiente(CuadroAac &cuadro) {
  while (parte_ < partes_.size()) {
    if (!iniciada_)
      EmpiezaParte();
    const bool hay = partes_[parte_]->Siguiente(siguiente_);
    const bool ultima = parte_ + 1 == partes_.size();
    const int64_t pts = actual_.pts + desplazamiento_;
    int64_t duracion = actual_.duracion;
    if (!hay) {
      finVerdadero_ = origen_ + actual_.fin();
      ++parte_;
      iniciada_ = false;
      if (!ultima) {
        const int64_t entero = duracionCuadro_ > 0 ? duracionCuadro_ : actual_.duracion;
        if (escrito_ && actual_.duracion * 2 < entero)
          continue; // mostly padding: the next part's audio takes its place
        duracion = entero;
      }
    }
    std::swap(cuadro, actual_);
    cuadro.pts = pts;
    cuadro.duracion = duracion;
    finCuadros_ = pts + duracion;
    escrito_ = true;
    duracionCuadro_ = duracion;
    if (hay)
      std::swap(actual_, siguiente_);
    return true;
  }
  return false;
}

} // namespace mp4box
