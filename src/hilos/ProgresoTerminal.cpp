/*
 * Draws the last bar of the state as one line that overwrites itself, remembering the previous
 * text and the widest line so far to skip repeats and erase leftovers.
 */
#include "hilos/ProgresoTerminal.h"

#include <cstdio>
#include <unistd.h>

ProgresoTerminal::ProgresoTerminal() : terminal_(::isatty(STDERR_FILENO) == 1) {}

ProgresoTerminal::~ProgresoTerminal() {
  if (InterfazProgresoInstalada() == this)
    InstalaInterfazProgreso(nullptr);
}

void ProgresoTerminal::Abre(const EstadoProgreso &) {}

void ProgresoTerminal::Actualiza(const EstadoProgreso &estado, int) {
  if (estado.barras.isEmpty())
    return;
  const BarraProgreso &b = estado.barras.last();
  // The product is widened to 64 bits first: position 30000000 times 100 would overflow an int. A
  // maximum of 0 shows 0%.
  const int porcentaje =
      b.maximo > 0 ? int(qBound(qint64(0), qint64(b.posicion) * 100 / b.maximo, qint64(100))) : 0;
  Escribe(QStringLiteral("%1 %2%").arg(b.etiqueta).arg(porcentaje));
}

void ProgresoTerminal::Cierra() {
  if (terminal_ && ancho_ > 0) {
    std::fprintf(stderr, "\r%*s\r", ancho_, "");
    std::fflush(stderr);
  }
  ancho_ = 0;
  ultima_.clear();
}

void ProgresoTerminal::Escribe(const QString &linea) {
  if (!terminal_ || linea == ultima_)
    return;
  ultima_ = linea;
  const QByteArray texto = linea.toUtf8();
  // Spaces cover a longer earlier line: after 20 characters, a line of 15 gets 5.
  const int relleno = qMax(0, ancho_ - int(linea.size()));
  std::fprintf(stderr, "\r%s%*s", texto.constData(), relleno, "");
  std::fflush(stderr);
  ancho_ = qMax(ancho_, int(linea.size()));
}
