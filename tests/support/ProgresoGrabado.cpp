/*
 * Records the calls an InterfazProgreso gets while the object is installed. The constructor swaps
 * itself in, the callbacks append to the public members, and Posiciones and Maximos later condense
 * the recorded states.
 */
#include "support/ProgresoGrabado.h"

#include <algorithm>

namespace {

// The values of one bar over the updates, a repeated one once.
template <typename F> QList<int> Serie(const QList<EstadoProgreso> &vistos, int indice, F valor) {
  // Updates with too few bars to reach indice are skipped, and only neighbouring repeats collapse:
  // positions 0, 10, 10, 0 give 0, 10, 0.
  QList<int> serie;
  for (const EstadoProgreso &e : vistos)
    if (indice < e.barras.size()) {
      const int v = valor(e.barras[indice]);
      if (serie.isEmpty() || serie.last() != v)
        serie << v;
    }
  return serie;
}

} // namespace

ProgresoGrabado::ProgresoGrabado() : anterior_(InterfazProgresoInstalada()) {
  InstalaInterfazProgreso(this);
}

ProgresoGrabado::~ProgresoGrabado() {
  // If another interface was installed meanwhile, it stays in place.
  if (InterfazProgresoInstalada() == this)
    InstalaInterfazProgreso(anterior_);
}

void ProgresoGrabado::Abre(const EstadoProgreso &) {
  ++abiertas;
}

void ProgresoGrabado::Actualiza(const EstadoProgreso &estado, int) {
  vistos << estado;
  ultimo = estado;
}

void ProgresoGrabado::Cierra() {
  ++cerradas;
}

void ProgresoGrabado::CursorOcupado(bool ocupado) {
  cursores << ocupado;
}

QList<int> ProgresoGrabado::Posiciones(int indice) const {
  return Serie(vistos, indice, [](const BarraProgreso &b) { return b.posicion; });
}

QList<int> ProgresoGrabado::Maximos(int indice) const {
  return Serie(vistos, indice, [](const BarraProgreso &b) { return b.maximo; });
}

int ProgresoGrabado::MasBarras() const {
  int n = 0;
  for (const EstadoProgreso &e : vistos)
    n = std::max(n, int(e.barras.size()));
  return n;
}
