#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "clips/HuellaArchivo.h"
#include "common/FechaHora.h"

class CacheGrabaciones;

// One recording of a clip: the stretch of it that the clip takes.
struct TramoFedato {
  QString archivo;  // the recording
  FechaHora inicio; // its start, from its name
  qint64 desde = 0; // whole seconds from its start
  qint64 hasta = 0;
  friend bool operator==(const TramoFedato &, const TramoFedato &) = default;
};

// What a clip is made of, worked out before the clip tool runs: every recording the stretch
// touches, in order and without holes, and the cut on those recordings joined in that order.
struct PlanFedato {
  QList<TramoFedato> tramos;
  qint64 corteInicio = 0; // the cut, whole seconds from the first recording's start
  qint64 corteFin = 0;
  QString archivoFedato; // the clip to write, with the recording's extension

  // "corteInicio:corteFin", the clip tool's times.
  QString Tiempos() const;
};

// Works out the plan of one proof clip ("fedato") from the logger's recordings under
// `rutaGrabalia`: the aired event starts at `inicio` and lasts `duracionMs` (rounded up to
// whole seconds), with `margen` seconds before and after. Finds the recording holding the
// clip's start, the one holding its end and every one between, measures them and checks that
// each runs until the next starts. Every problem is added to `errores` (AgregaError) and gives
// no plan. What is read from the recordings comes from `grabaciones` (a batch passes its own;
// without it, a fresh one).
std::optional<PlanFedato> PlanificaFedato(const QString &rutaGrabalia, const QString &archivoFedato,
                                          int margen, QStringList &errores, qint64 duracionMs,
                                          FechaHora inicio, CacheGrabaciones &grabaciones);
std::optional<PlanFedato> PlanificaFedato(const QString &rutaGrabalia, const QString &archivoFedato,
                                          int margen, QStringList &errores, qint64 duracionMs,
                                          FechaHora inicio);

// Makes the clip of a plan with the clip tool: the recordings joined two at a time into a
// private temporary folder, then the cut into a private folder beside the clip's, where the clip
// is checked before it takes its name: the plan's, or when a file already holds that name (from
// before or written meanwhile by anyone), the first free " (2)", " (3)"... Nothing in the folder
// is ever replaced or removed. False, with the problem in `errores`, when no clip was written;
// a failed run leaves no clip and no temporary file (debug mode keeps the joins' temporary
// folder and logs where it is). `etiquetas`, the clip tool's -itags argument, are written into
// the clip when the tool is our own; `corte` says whether they were, how long the clip's
// container says it is, the name the clip took and the size and SHA-256 of the bytes written.
struct CorteFedato {
  bool etiquetado = false;
  double segundos = 0.0;
  QString archivo;      // the path the clip was given
  HuellaArchivo huella; // of the bytes written under it
};
bool EjecutaPlanFedato(const PlanFedato &plan, QStringList &errores, CacheGrabaciones &grabaciones,
                       const QString &etiquetas = {}, CorteFedato *corte = nullptr);

// Plans and makes one clip. `archivoFedato` comes in as the path wanted and goes out as the
// path written (with the recording's extension, and " (2)"... when the name was taken). The result
// is whether `errores` is empty at the end, which says nothing about this call when the list
// already held messages.
bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio,
                           CacheGrabaciones &grabaciones);
bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio);

// A file's length in seconds, read through the audio component on the silent device. `error`
// is empty on success, otherwise the component's message (missing file, empty name, or the
// audio engine's error).
double DuracionArchivo(const QString &archivo, QString &error);

// Why `ruta` (links followed) is not a regular file that can be opened without waiting: a named
// pipe, a device, a socket or a folder would hold open() or the reads for good. Empty when it is
// one, or when it does not exist (the opening says so).
QString NoEsArchivoComun(const QString &ruta);

// Whether the file or folder `ruta` is, or would be once made, in the recordings' folder
// `rutaGrabalia` or under it (symbolic links resolved): nothing of ours is written there.
bool EnCarpetaDeGrabaciones(const QString &ruta, const QString &rutaGrabalia);

// Adds the message as a list item (FormateaOracion) unless the list holds it already,
// compared without regard to case.
void AgregaError(const QString &mensaje, QStringList &errores);
