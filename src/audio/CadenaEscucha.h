#pragma once

#include <QList>
#include <QString>

#include "texto/FechaHora.h"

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

// Where the spot player opens for an event: the recording that holds `momento` (with its start
// from its name) and, for the spot player, the chain that follows it. Reads the folders only, no
// window: it can run on a worker. `error` holds the message for the user when there is nothing
// to play ("No está definida la ruta..." without a folder, "No se encontraron archivos..." when
// no recording holds the moment).
struct GrabacionDelEvento {
  QString archivo;
  FechaHora inicio;
  QList<GrabacionEscucha> cadena; // empty unless asked for
  QString error;
  // Whole seconds from the recording's start to the moment (cut down).
  qint64 segundo = 0;
};
GrabacionDelEvento BuscaGrabacionDelEvento(const QString &rutaGrabalia, FechaHora momento,
                                           qint64 duracionMs, bool conCadena,
                                           const QString &carpetaFedato);
// Where a manual clip of the station is saved: "Manuales" in its clip folder when that exists
// (the folder of its last batch), else the user's home folder.
QString CarpetaFedatoManual(const QString &rutaGuardar);
