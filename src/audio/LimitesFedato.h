#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include "texto/FechaHora.h"

// The times of the spot player's manual clip. The recording starts at `inicio` (the display's
// offset) and lasts `duracion` seconds; the user picks a start and an end as times of day.
// A recording that starts late in the day ends on the next one: there a time of day before the
// recording's start (and not after its end) belongs to the next day.
struct LimitesFedato {
  FechaHora inicio; // the recording's start
  FechaHora fin;    // its start plus its whole seconds
};
LimitesFedato CalculaLimites(FechaHora inicio, double duracion);
// "Entre las hh:nn:ss y las hh:nn:ss."
QString TextoLimites(const LimitesFedato &limites);
// The date-time of a time of day within the recording.
FechaHora FechaDeHora(const LimitesFedato &limites, QTime hora);
// The times the take buttons give at a position: the start rounded down, the end up, so the
// clip never loses the second being heard.
FechaHora TomaInicio(FechaHora inicio, double posicion);
FechaHora TomaFin(FechaHora inicio, double posicion);
// The messages that refuse a choice, in order; empty when it can be cut.
QStringList ValidaFedato(const LimitesFedato &limites, FechaHora s, FechaHora e);
