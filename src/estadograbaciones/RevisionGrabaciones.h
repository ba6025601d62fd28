#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

#include "clips/HuellaArchivo.h"
#include "estadograbaciones/CacheEstado.h"
#include "estadograbaciones/EstadoArchivo.h"
#include "texto/FechaHora.h"

// The silence a look reports: `[GRABACIONES] SilencioSegundos=` (default 60) seconds or more under
// `SilencioDb=` (default -50) dBFS, from fedatos.ini.
struct OpcionesSilencio {
  double segundos = 60;
  double db = -50;
};
OpcionesSilencio LeeOpcionesSilencio();

// One look at a station's archive for a range of days. First its structure, from the month
// folders and the containers (or what the cache keeps of them); then, when asked, the silences,
// decoded on worker threads. What is learned goes to the cache as it comes. Belongs to the thread
// that made it (the cache's connection does).
class RevisionGrabaciones {
public:
  // `cache` may be null (nothing kept). `ahora`: the recordings started within the last hour are
  // being written and are neither decoded nor kept.
  RevisionGrabaciones(const QString &rutaGrabalia, QDate desde, QDate hasta,
                      const OpcionesSilencio &silencio, FechaHora ahora, CacheEstado *cache);

  // Walks the month folders (the day before `desde`'s through `hasta`'s) and reads every
  // recording's structure. False when it was stopped (DebeDetenerse).
  bool LeeEstructura();

  // How many recordings still wait for their silences.
  int Pendientes() const;
  // Decodes them on `hilos` threads (0: one per processor). `avance` is called on this thread
  // after each one, with the index of the recording in Grabaciones(), how many are done and the
  // total. Stops at DebeDetenerse() on this thread or when `avance` returns false; returns
  // whether every one was decoded.
  bool EscaneaSilencios(int hilos,
                        const std::function<bool(int indice, int hechas, int total)> &avance = {});

  const QList<GrabacionVista> &Grabaciones() const { return grabaciones_; }
  // The health from what is known; without `silencios`, as if no recording had been decoded.
  EstadoArchivo Estado(bool silencios = true) const;

  // What this look read: containers opened and recordings decoded.
  int ContenedoresLeidos() const { return contenedoresLeidos_; }
  int Decodificadas() const { return decodificadas_; }

private:
  bool Grabandose(const GrabacionVista &g) const;

  QString rutaGrabalia_;
  QDate desde_, hasta_;
  OpcionesSilencio silencio_;
  FechaHora ahora_;
  CacheEstado *cache_;
  QList<GrabacionVista> grabaciones_;
  QList<ClaveGrabacion> claves_;
  int contenedoresLeidos_ = 0;
  int decodificadas_ = 0;
};

// A recording's size and SHA-256 for a manifest: the cache's when the file's key still matches,
// otherwise hashed now and kept (a recording still being written is always hashed and never
// kept: its bytes change). The hash is empty when the file cannot be read.
HuellaArchivo HuellaGrabacion(const QString &archivo, CacheEstado &cache, FechaHora ahora);

// What a batch's manifest hashes its recordings with (PeticionLote::huellaGrabacion):
// HuellaGrabacion on the program folder's cache, now, with a connection of its own for the call
// (the batch hashes on several threads).
HuellaArchivo HuellaGrabacionEnCache(const QString &archivo);
