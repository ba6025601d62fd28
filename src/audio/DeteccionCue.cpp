#include "audio/DeteccionCue.h"

#include "audio/MotorAudio.h"

#include <cstdlib>
#include <vector>

std::optional<double> CueDetection(const QString &archivo, int umbral,
                                   const std::atomic<bool> &detener) {
  using namespace MotorAudio;
  Inicializa(0, 44100, 2);
  SeleccionaDispositivo(0);
  const Manejador flujo =
      CreaFlujoArchivo(archivo, FlujoDecodificado | FlujoPreexplorado | FlujoMono);
  if (flujo == 0)
    return std::nullopt;
  struct Liberador {
    Manejador m;
    ~Liberador() { LiberaFlujo(m); }
  } liberador{flujo};

  const int64_t longitud = Longitud(flujo);
  // One-second blocks at the stream's own rate (88200 bytes at 44100 Hz mono), and the offset of
  // the loud sample measured in samples, so recordings at any rate get the right cue.
  const int bloque = int(SegundosABytes(flujo, 1.0));
  if (bloque <= 0)
    return std::nullopt;
  std::vector<int16_t> muestras(size_t(bloque) / 2);
  double t = 0;
  bool encontrado = false;
  for (int64_t k = 1;; ++k) {
    if (detener)
      return std::nullopt;
    // After a failed seek the read goes on from where the last one stopped.
    const bool buscado = AsignaPosicion(flujo, longitud - k * bloque);
    t = BytesASegundos(flujo, Posicion(flujo));
    const int leidos = LeeDatos(flujo, muestras.data(), bloque);
    const int s = leidos > 0 ? leidos / 2 : 0;
    for (int indice = s; indice >= 1; --indice) {
      if (detener)
        return std::nullopt;
      if (std::abs(int(muestras[size_t(indice) - 1])) >= umbral) {
        t += BytesASegundos(flujo, int64_t(indice) * 2);
        encontrado = true;
        break;
      }
    }
    if (encontrado || !buscado)
      break;
  }
  return BytesASegundos(flujo, longitud) - t;
}
