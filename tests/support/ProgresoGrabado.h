#pragma once

#include <QList>

#include "hilos/KvnProgreso.h"

// What the progress window would be told (opened, each update of its bars, closed, the busy
// cursor), recorded in order. Installed as the progress interface for its lifetime; the one
// installed before comes back when it goes.
class ProgresoGrabado : public InterfazProgreso {
public:
  ProgresoGrabado();
  ~ProgresoGrabado() override;
  ProgresoGrabado(const ProgresoGrabado &) = delete;
  ProgresoGrabado &operator=(const ProgresoGrabado &) = delete;

  void Abre(const EstadoProgreso &estado) override;
  void Actualiza(const EstadoProgreso &estado, int indice) override;
  void Cierra() override;
  void CursorOcupado(bool ocupado) override;

  int abiertas = 0;
  int cerradas = 0;
  QList<bool> cursores;         // each change of the busy cursor
  QList<EstadoProgreso> vistos; // the state after each update
  EstadoProgreso ultimo;

  // The positions bar `indice` showed, in order, a repeated one once.
  QList<int> Posiciones(int indice) const;
  // The maxima bar `indice` showed, in order, a repeated one once.
  QList<int> Maximos(int indice) const;
  // The most bars shown at once.
  int MasBarras() const;
  // The busy cursor is on now.
  bool CursorOcupadoAhora() const { return !cursores.isEmpty() && cursores.last(); }

private:
  InterfazProgreso *anterior_;
};
