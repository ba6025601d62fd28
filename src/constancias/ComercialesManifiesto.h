#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "texto/FechaHora.h"

// What an affidavit needs from a batch manifest: the batch's station, period and origin, and
// its commercials grouped by advertiser. Only the clips the batch wrote are airings; the rows
// it could not cut are listed apart in the manifest and play no part here.

// What the batch's audio check found of an airing, by the manifest's word (audio_estado). An
// affidavit groups its airings by it and calls verified only `Verificado`; a word it does not
// know reads as `Error`.
enum class EstadoConstancia {
  Verificado,  // "verificado": the spot's whole audio is in the recording
  Incompleto,  // "incompleto": only a part of it (`detalle`: the part heard)
  OtraVersion, // "otra_version": another version aired (`detalle`: that master)
  NoCoincide,  // "no_coincide"
  SinAudio,    // "sin_audio": nothing to compare with
  Error,       // "error", or any other word
  SinVerificar // no state recorded: a manifest from before the check
};

// One commercial of the log with its clip.
struct TransmisionComercial {
  qint64 idLog = 0;
  FechaHora inicio;    // aired start, wall-clock time of the booth
  qint64 duracion = 0; // aired seconds
  QString clave;
  QString titulo;
  QString archivo; // the clip's file name
  QString sha256;  // the clip's SHA-256, lower-case hex
  EstadoConstancia audio = EstadoConstancia::SinVerificar;
  qint64 desfaseMs = 0; // verificado: where it aired, from the logged start
  QString detalle;      // incompleto: the part heard; otra_version: the master that aired
};

struct AnuncianteManifiesto {
  QString nombre;                            // the event description as first seen, trimmed
  QList<TransmisionComercial> transmisiones; // by aired start
};

struct ComercialesManifiesto {
  int idEstacion = 0;
  QString estacion;
  QDate desde;
  QDate hasta;
  int margen = -1;    // seconds cut before and after each event; -1 when not recorded
  QDateTime generado; // when the batch wrote the manifest, with its UTC offset
  QString equipo;
  QString usuario;
  QString programa;                        // name and version of the program that wrote it
  QList<AnuncianteManifiesto> anunciantes; // by name
  // Whether the batch checked its commercials' audio (some row records a state).
  bool conAudio = false;
  // A batch cancelled before its end: its clips are only those written until then.
  bool cancelado = false;
};

// The audio types of commercials in the booth's log.
bool EsTipoComercial(int tipoAudio);
// The state an affidavit reads from a manifest's audio_estado; empty: SinVerificar.
EstadoConstancia EstadoDeConstancia(const QString &estado);

// Reads a manifest's JSON text. Nothing, and `error` says why, when the text is not a manifest
// of this format or a commercial's row lacks its start, clip or SHA-256.
std::optional<ComercialesManifiesto> LeeComercialesManifiesto(const QByteArray &json,
                                                              QString &error);
