#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "Destino.h"
#include "Error.h"
#include "Fuente.h"
#include "Operaciones.h"

namespace mp4box {

namespace {

std::string Segundos(double s) {
  std::ostringstream o;
  o.imbue(std::locale::classic());
  o.precision(3);
  o << std::fixed << s;
  return o.str();
}

// Seconds as samples; a time past what 64 bits of samples hold is the farthest one.
int64_t Muestras(double segundos, int frecuencia) {
  const double m = std::round(segundos * frecuencia);
  if (m >= 9.0e18)
    return std::numeric_limits<int64_t>::max();
  return int64_t(m);
}

} // namespace

void CortaTramo(const std::string &entrada, double inicio, double fin, const std::string &salida,
                const std::vector<mp4box::Etiqueta> &etiquetas) {
  if (inicio >= fin)
    throw ErrorMp4Box("El inicio del corte debe ser menor que su fin.");
  std::unique_ptr<Fuente> abierta = AbreFuente(entrada);
  Fuente &fuente = *abierta;
  const double declarados = fuente.segundosDeclarados();
  const int64_t s = Muestras(inicio, fuente.frecuencia());
  // An end past the file's (however far: 1e300 s) cuts to the file's end.
  const int64_t e = Muestras(fin, fuente.frecuencia());
  if (declarados > 0 && s >= std::llround(declarados * fuente.frecuencia()))
    throw ErrorMp4Box("El inicio del corte (" + Segundos(inicio) +
                      " s) está más allá del final del archivo (dura " + Segundos(declarados) +
                      " s): " + entrada);
  if (fuente.grabandose() && e > std::llround(declarados * fuente.frecuencia()))
    throw ErrorMp4Box("El tramo pedido (" + Segundos(inicio) + " a " + Segundos(fin) +
                      " s) llega a la parte del archivo que todavía se está grabando (por ahora "
                      "completo hasta " +
                      Segundos(declarados) + " s): " + entrada);

  fuente.AcercaA(s);
  std::optional<Destino> destino;
  CuadroAac previo, actual;
  bool hayPrevio = false;
  while (fuente.Siguiente(actual)) {
    if (actual.fin() <= s) { // wholly before the stretch: the latest one is the pre-roll
      std::swap(previo, actual);
      hayPrevio = true;
      continue;
    }
    if (actual.pts >= e)
      break;
    if (!destino) {
      destino.emplace(salida, fuente.parametros(), etiquetas);
      if (hayPrevio)
        destino->Escribe(previo, previo.pts - s, previo.duracion);
    }
    const int64_t audible = std::min(actual.fin(), e) - actual.pts;
    destino->Escribe(actual, actual.pts - s, audible);
    if (actual.fin() >= e)
      break;
  }
  if (!destino)
    throw ErrorMp4Box("El inicio del corte (" + Segundos(inicio) +
                      " s) está más allá del final del archivo" +
                      (declarados > 0 ? " (dura " + Segundos(declarados) + " s)" : std::string()) +
                      ": " + entrada);
  destino->Termina();
  GuardaFuente(std::move(abierta));
}

} // namespace mp4box
