/*
 * Does the time arithmetic of a manual clip: the recording's limits come first, a picked time of
 * day gets its date from them, and the resulting start and end are checked against them.
 */
#include "audio/LimitesFedato.h"

#include <cmath>

namespace {

QString Hora(FechaHora f) {
  return f.hora().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

LimitesFedato CalculaLimites(FechaHora inicio, double duracion) {
  return {inicio, inicio.masSegundos(qint64(std::trunc(std::max(0.0, duracion))))};
}

QString TextoLimites(const LimitesFedato &l) {
  return QStringLiteral("Entre las ") + Hora(l.inicio) + QStringLiteral(" y las ") + Hora(l.fin) +
         QStringLiteral(".");
}

FechaHora FechaDeHora(const LimitesFedato &l, QTime hora) {
  const FechaHora f = FechaHora::de(l.inicio.fecha(), hora);
  // Only a recording that crosses midnight has times of the next day: those before its start
  // and not after its end.
  const bool cruzaMedianoche = l.fin.fecha() > l.inicio.fecha();
  // With limits 23:50:00 and 00:20:00, a pick of 00:10:00 moves to the next day; 00:30:00 would
  // pass the end, so it keeps the first date and ValidaFedato refuses it as a start.
  if (cruzaMedianoche && f < l.inicio && f.masDias(1) <= l.fin)
    return f.masDias(1);
  return f;
}

FechaHora TomaInicio(FechaHora inicio, double posicion) {
  return inicio.masSegundos(qint64(std::floor(std::max(0.0, posicion))));
}

FechaHora TomaFin(FechaHora inicio, double posicion) {
  return inicio.masSegundos(qint64(std::ceil(std::max(0.0, posicion))));
}

QStringList ValidaFedato(const LimitesFedato &l, FechaHora s, FechaHora e) {
  QStringList r;
  if (l.inicio > s)
    r << QStringLiteral("La hora de inicio no puede ser menor a ") + Hora(l.inicio);
  if (e > l.fin)
    r << QStringLiteral("La hora de fin no puede ser mayor a ") + Hora(l.fin);
  // Equal times are refused too.
  if (s >= e)
    r << QStringLiteral("La hora de inicio no puede ser mayor a la hora de fin");
  return r;
}
