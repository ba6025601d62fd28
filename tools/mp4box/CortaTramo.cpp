/*
 * Cuts the stretch between two times out of one or more recordings, joined into a single timeline,
 * without re-encoding. The times become sample counts, and the loop copies the AAC frames that
 * overlap the stretch into a Destino, shifted so that the cut starts at 0. Requests that the
 * stated lengths already rule out fail before a frame is read; the rest are settled by what the
 * loop finds. Destino gives the output its name only after decoding it, and that measurement is
 * what the caller gets back.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "Destino.h"
#include "Error.h"
#include "Fuente.h"
#include "LineaUnida.h"
#include "Operaciones.h"

namespace mp4box {

namespace {

std::string Segundos(double s) {
  std::ostringstream o;
  // Keeps the decimal point and no digit grouping, whatever the program's global locale.
  o.imbue(std::locale::classic());
  o.precision(3);
  o << std::fixed << s;
  return o.str();
}

// Seconds as samples; a time past what 64 bits of samples hold is the farthest one.
int64_t Muestras(double segundos, int frecuencia) {
  const double m = std::round(segundos * frecuencia);
  // Converting a double beyond the int64_t range is undefined, so the limit sits a little below
  // 2^63.
  if (m >= 9.0e18)
    return std::numeric_limits<int64_t>::max();
  return int64_t(m);
}

} // namespace

AudioDecodificado CortaTramos(const std::vector<std::string> &entradas, double inicio, double fin,
                              const std::string &salida,
                              const std::vector<mp4box::Etiqueta> &etiquetas) {
  if (entradas.empty())
    throw ErrorMp4Box("No hay archivos que cortar.");
  if (inicio >= fin)
    throw ErrorMp4Box("El inicio del corte debe ser menor que su fin.");
  LineaUnida linea(AbreParte(entradas));
  const Fuente &primera = linea.primera();
  const Fuente &ultima = linea.ultima();
  const int frecuencia = primera.frecuencia();
  const double declarados = primera.segundosDeclarados();
  const int64_t s = Muestras(inicio, frecuencia);
  // An end past the recordings' (however far: 1e300 s) cuts to their end.
  const int64_t e = Muestras(fin, frecuencia);
  if (declarados > 0 && s >= std::llround(declarados * frecuencia))
    throw ErrorMp4Box("El inicio del corte (" + Segundos(inicio) +
                      " s) está más allá del final del archivo (dura " + Segundos(declarados) +
                      " s): " + primera.ruta());
  if (linea.cuantas() == 1 && ultima.grabandose() && e > std::llround(declarados * frecuencia))
    throw ErrorMp4Box("El tramo pedido (" + Segundos(inicio) + " a " + Segundos(fin) +
                      " s) llega a la parte del archivo que todavía se está grabando (por ahora "
                      "completo hasta " +
                      Segundos(declarados) + " s): " + primera.ruta());

  linea.AcercaA(s);
  // Created at the first audible frame, so a cut that finds none leaves no temporary file; if a
  // later step throws, its destructor removes the one begun.
  std::optional<Destino> destino;
  CuadroAac previo, actual;
  bool hayPrevio = false, completo = false;
  while (linea.Siguiente(actual)) {
    if (actual.fin() <= s) { // wholly before the stretch: the latest one is the pre-roll
      std::swap(previo, actual);
      hayPrevio = true;
      continue;
    }
    if (actual.pts >= e) {
      completo = true;
      break;
    }
    if (!destino) {
      destino.emplace(salida, primera.parametros(), etiquetas);
      // The pre-roll gets a negative time, which hides it while letting the decoder warm up. At
      // 44100 Hz with 1024-sample frames from 0, a cut at 1 s (s = 44100) writes frame 43008 at
      // -1092 and the first audible one, 44032, at -68.
      if (hayPrevio)
        destino->Escribe(previo, previo.pts - s, previo.duracion);
    }
    // Only the last frame is shortened: with e = 88200, the frame at 88064 counts 136 samples.
    const int64_t audible = std::min(actual.fin(), e) - actual.pts;
    destino->Escribe(actual, actual.pts - s, audible);
    if (actual.fin() >= e) {
      completo = true;
      break;
    }
  }
  if (!destino)
    throw ErrorMp4Box(
        "El inicio del corte (" + Segundos(inicio) + " s) está más allá del final del archivo" +
        (linea.cuantas() == 1 && declarados > 0 ? " (dura " + Segundos(declarados) + " s)"
                                                : std::string()) +
        ": " + (linea.cuantas() == 1 ? primera.ruta() : ultima.ruta()));
  // The end of a recording still being written is not the end of its audio.
  if (!completo && linea.cuantas() > 1 && ultima.grabandose())
    throw ErrorMp4Box("El tramo pedido llega a la parte del archivo que todavía se está "
                      "grabando (por ahora completo hasta " +
                      Segundos(ultima.segundosDeclarados()) + " s): " + ultima.ruta());
  const AudioDecodificado audio = destino->Termina();
  for (std::unique_ptr<Fuente> &f : linea.Suelta())
    GuardaFuente(std::move(f));
  return audio;
}

void CortaTramo(const std::string &entrada, double inicio, double fin, const std::string &salida,
                const std::vector<mp4box::Etiqueta> &etiquetas) {
  CortaTramos({entrada}, inicio, fin, salida, etiquetas);
}

} // namespace mp4box
