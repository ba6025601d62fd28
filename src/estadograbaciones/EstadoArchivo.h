#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

#include "estadograbaciones/LecturaGrabacion.h"
#include "reportdb/EventoReporte.h"
#include "texto/FechaHora.h"

// The health of a station's archive for a range of days, hour by hour, worked out from what each
// recording says of itself (its start in its name, its container, its silences), and joined to
// the logged commercials that each problem leaves without proof.

// What a stretch of the archive is. In the order a cell shows them: the first that touches it.
enum class EstadoTramo {
  Danada,      // the container cannot be read, or is cut off: what it should hold is lost
  Faltante,    // no recording covers it
  Corta,       // a recording ended more than 1 s before the next started
  Silencio,    // at least the setting's seconds under the setting's level
  Superpuesta, // two recordings hold the same time
  Grabandose,  // the hour being recorded now
  Completa,
  Futura // after now: nothing to look at yet
};

// "dañada", "falta", "corta", "silencio", "superpuesta", "grabándose", "completa", "futura".
QString NombreEstadoTramo(EstadoTramo estado);
// Whether the state leaves airings without a recording to prove them (missing, short, damaged,
// silent): what the daily check alerts on.
bool EsFalla(EstadoTramo estado);

// One recording as the look found it.
struct GrabacionVista {
  QString archivo;
  FechaHora inicio; // from its name
  EstructuraGrabacion estructura;
  // Its silences (kSilencioMinimoGuardado s and longer) at the look's threshold; nothing until
  // it was decoded.
  std::optional<QList<TramoSegundos>> silencios;
};

struct ProblemaGrabacion {
  EstadoTramo estado = EstadoTramo::Faltante;
  FechaHora inicio, fin;
  QString detalle;                  // what it is, in the user's words, with the files it concerns
  QString archivo;                  // the recording it is in, when it is in one
  QList<EventoReporte> comerciales; // the logged commercials it touches, in log order
};

struct HoraEstado {
  FechaHora inicio;
  EstadoTramo estado = EstadoTramo::Completa;
  QList<int> problemas;           // indexes into EstadoArchivo::problemas touching the hour
  int comerciales = 0;            // logged commercials touched by those problems within the hour
  bool silencioPendiente = false; // a recording of the hour has not been decoded yet
};

struct OpcionesEstado {
  double silencioSegundos = 60;
  double silencioDb = -50;
  FechaHora ahora; // recordings and hours from here on are being written or still to come
};

struct EstadoArchivo {
  QDate desde, hasta;
  QList<ProblemaGrabacion> problemas; // in time order
  QList<HoraEstado> horas;            // 24 per day, from `desde`
  int grabaciones = 0;                // recordings looked at

  const HoraEstado &Hora(QDate dia, int hora) const {
    return horas.at(int(desde.daysTo(dia)) * 24 + hora);
  }
  int Dias() const { return int(desde.daysTo(hasta)) + 1; }
  // Whether something is missing, short, damaged or silent.
  bool HayFallas() const;
  // The distinct commercials touched by the problems that are failures.
  int ComercialesSinPrueba() const;
};

// The health from the recordings found (any order; those of the day before `desde` count for what
// they cover of it). Commercials come after, with AsignaComerciales.
EstadoArchivo CalculaEstadoArchivo(const QList<GrabacionVista> &grabaciones, QDate desde,
                                   QDate hasta, const OpcionesEstado &opciones);

// Joins the log's commercials to the problems they overlap, and counts them in each hour.
// `eventos` may hold any rows of the log; only the commercials (TipoAudio 2 and 7) count.
void AsignaComerciales(EstadoArchivo &estado, const QList<EventoReporte> &eventos);
