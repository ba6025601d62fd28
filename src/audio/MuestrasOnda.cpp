/*
 * Decodes a file to mono samples on the silent device and reduces it to a list of peaks. The
 * caller's list is emptied first and filled at the very end, so a failed or cancelled run leaves
 * it empty.
 */
#include "audio/MuestrasOnda.h"

#include "audio/MotorAudio.h"

#include <algorithm>
#include <vector>

bool ObtenerMuestras(const QString &archivo, TIntegerList &lista, const std::atomic<bool> &detener,
                     int capacidad) {
  using namespace MotorAudio;
  lista.Clear();
  Inicializa(0, 44100, 0);
  SeleccionaDispositivo(0);
  const Manejador flujo = CreaFlujoArchivo(archivo, FlujoDecodificado | FlujoMono);
  if (flujo == 0)
    return false;
  struct Liberador {
    Manejador m;
    ~Liberador() { LiberaFlujo(m); }
  } liberador{flujo};

  const int64_t longitud = Longitud(flujo);
  // Whole samples per block, at least one pair so that short files still give peaks.
  const int64_t bloque = std::max<int64_t>((longitud / 2000) & ~int64_t(3), 4);
  capacidad = std::max(capacidad, 2);
  std::vector<int16_t> buffer(static_cast<size_t>(capacidad));
  QList<int> picos;
  picos.reserve(2001);
  while (Posicion(flujo) < longitud) {
    int pico = 0;
    int64_t leido = 0; // bytes of this block so far; keeps the even samples even across pieces
    while (leido < bloque) {
      if (detener)
        return false;
      const int pedir = int(std::min<int64_t>(bloque - leido, int64_t(capacidad) * 2));
      const int n = LeeDatos(flujo, buffer.data(), pedir);
      // No data at the start of a block is a failure; once the block holds something, its partial
      // peak is kept.
      if (n < 1) {
        if (leido == 0)
          return false;
        break;
      }
      // Example: after a first piece of 6 bytes, primera is 3, so i starts at 1, the block's
      // sample 4.
      const int64_t primera = leido / 2;
      for (int i = int(primera % 2); i < n / 2; i += 2)
        pico = std::max(pico, int(buffer[size_t(i)]));
      leido += n;
    }
    picos.append(pico);
  }
  lista.Asigna(picos);
  return true;
}
