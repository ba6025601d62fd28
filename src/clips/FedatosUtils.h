#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "archivos/Carpetas.h" // EnCarpetaDeGrabaciones
#include "clips/CortadorFedato.h"
#include "clips/HuellaArchivo.h"
#include "texto/FechaHora.h"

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
  // A cut that starts between seconds (a clip cut where its audio aired): its start to the
  // millisecond, of which corteInicio is the whole second below. Nothing: corteInicio.
  std::optional<qint64> corteInicioMs;
  QString archivoFedato; // the clip to write, with the recording's extension

  // Where the cut starts, in seconds from the first recording's start.
  double InicioCorte() const;
  // "corteInicio:corteFin", the clip tool's times (the start with its milliseconds, when it
  // has any).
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

// The clip's bytes as written: whether they carry the tags, how long the clip's container says
// it is, the name it took and the size and SHA-256 of the bytes written under it.
struct CorteFedato {
  bool etiquetado = false;
  double segundos = 0.0;
  QString archivo;      // the path the clip was given
  HuellaArchivo huella; // of the bytes written under it
};

// The outcome of one clip: on success its path, its plan, its measured length, whether it was
// tagged and its hash; otherwise the kind of problem and its messages (list items, usually one;
// a lookup that finds neither end gives two).
struct ResultadoFedato {
  std::optional<PlanFedato> plan; // once planned (also when the cut failed)
  CorteFedato corte;              // of the clip written
  QDateTime cortado;              // when it was cut (UTC), the clip's creation time
  TipoErrorFedato error = TipoErrorFedato::Ninguno;
  QStringList mensajes;

  bool Correcto() const { return error == TipoErrorFedato::Ninguno; }
  const QString &archivo() const { return corte.archivo; }
};

// Makes the clip of a plan with the configured cutter (CortadorConfigurado): our library cuts
// straight from the recordings; another tool joins them two at a time into a private temporary
// folder first. The clip is written into a private folder beside the clip's, checked there
// (its length against the stretch asked), hashed, and only then given its name: the plan's, or
// when a file already holds that name (from before or written meanwhile by anyone), the first
// free " (2)", " (3)"... Nothing in the folder is ever replaced or removed; a failed run leaves
// no clip and no temporary file (debug mode keeps the temporary folder and logs where it is).
// `etiquetas` (libavformat's keys) are written into the clip when the cutter writes tags.
ResultadoFedato EjecutaPlanFedato(const PlanFedato &plan, CacheGrabaciones &grabaciones,
                                  const QMap<QString, QString> &etiquetas = {});
ResultadoFedato EjecutaPlanFedato(const PlanFedato &plan, CacheGrabaciones &grabaciones,
                                  const QMap<QString, QString> &etiquetas,
                                  CortadorFedato &cortador);

// One clip asked for: the event's start and aired length, the margin, the clip path wanted, and
// what makes its tags once the plan is known (none: untagged).
struct PeticionFedato {
  QString rutaGrabalia;
  QString archivoFedato;
  int margen = 0;
  qint64 duracionMs = 0;
  FechaHora inicio;
  std::function<QMap<QString, QString>(const PlanFedato &)> etiquetas;
};
// Plans and makes one clip.
ResultadoFedato ExtraeFedato(const PeticionFedato &peticion, CacheGrabaciones &grabaciones);

// Plans and makes one clip, for the callers that keep a message list (the player dialog and
// the command line). `archivoFedato` comes in as the path wanted and goes out as the path
// written (with the recording's extension, and " (2)"... when the name was taken). The result
// is whether `errores` is empty at the end.
bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio,
                           CacheGrabaciones &grabaciones);
bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio);

// A file's length in seconds as the player measures it (MideArchivoAudio). `error` is empty on
// success, otherwise why: not a regular file, missing file, empty name, or the decoder's error.
double DuracionArchivo(const QString &archivo, QString &error);

// Why `ruta` (links followed) is not a regular file that can be opened without waiting: a named
// pipe, a device, a socket or a folder would hold open() or the reads for good. Empty when it is
// one, or when it does not exist (the opening says so).
QString NoEsArchivoComun(const QString &ruta);

// Adds the message as a list item (FormateaOracion) unless the list holds it already,
// compared without regard to case.
void AgregaError(const QString &mensaje, QStringList &errores);
