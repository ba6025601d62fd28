#pragma once

#include <QList>
#include <QString>

#include "common/FechaHora.h"

// The recordings the spot player plays one after the other, so that an event that crosses the
// hour can be heard, and cut, whole.
struct GrabacionEscucha {
  QString archivo;
  FechaHora inicio;    // from its name
  double segundos = 0; // its length; 0 when unknown
};

// The recording that holds the event's start (`archivo`, starting at `inicio`) and, when the
// event of `duracionMs` runs past it, each one after it up to the one that holds the event's
// end, as the clip's plan finds them: in order and without holes. Only the first when the event
// fits in it or the plan cannot be made (a missing or short recording); the player then stops
// where that one ends. `carpetaFedato` is where a clip of it would be saved.
QList<GrabacionEscucha> CadenaEscucha(const QString &rutaGrabalia, const QString &archivo,
                                      FechaHora inicio, FechaHora momento, qint64 duracionMs,
                                      const QString &carpetaFedato);

// A place on the chain's own timeline (seconds from the first recording's start): which
// recording holds it and how far into it. `indice` is -1 outside every recording.
struct LugarEscucha {
  int indice = -1;
  double segundos = 0;
};
LugarEscucha UbicaEnCadena(const QList<GrabacionEscucha> &cadena, double segundosCadena);
// The chain's timeline at `posicion` seconds into recording `indice`.
double SegundosEnCadena(const QList<GrabacionEscucha> &cadena, int indice, double posicion);
