#pragma once

#include <QString>

#include "hilos/KvnProgreso.h"

// The command line's progress: one line on standard error, rewritten in place, showing the
// innermost bar's label and percentage. Silent when standard error is not a terminal, so that
// logs and pipes get no control characters. The busy cursor has no meaning here.
class ProgresoTerminal : public InterfazProgreso {
public:
  ProgresoTerminal();
  ~ProgresoTerminal() override;

  void Abre(const EstadoProgreso &estado) override;
  void Actualiza(const EstadoProgreso &estado, int indice) override;
  void Cierra() override;
  void CursorOcupado(bool) override {}

private:
  void Escribe(const QString &linea);
  bool terminal_;
  QString ultima_;
  int ancho_ = 0;
};

// A progress line installed for a scope, and uninstalled when the scope ends, also on errors.
class ProgresoTerminalInstalado {
public:
  ProgresoTerminalInstalado() { InstalaInterfazProgreso(&progreso_); }
  ~ProgresoTerminalInstalado() { InstalaInterfazProgreso(nullptr); }
  ProgresoTerminalInstalado(const ProgresoTerminalInstalado &) = delete;
  ProgresoTerminalInstalado &operator=(const ProgresoTerminalInstalado &) = delete;

private:
  ProgresoTerminal progreso_;
};
