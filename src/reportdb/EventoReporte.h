#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "texto/FechaHora.h"

class TDataSet;

// One row of the broadcast log as the rest of the program reads it: what the batch cuts, what
// the manifest and the clip's tags record and what the spot player opens. Made from a row of
// memReporte by EventoDeFila only, so that every reader treats a missing field alike: a null
// text is empty, a null ID is -1 (as gap rows carry), a null class 0, a null length 0.
struct EventoReporte {
  qint64 id = -1;                    // ID in the monthly table; -1 for gap rows ("LOCUCIÓN")
  FechaHora fecha;                   // start of the aired event (or of the gap)
  std::optional<FechaHora> fechaFin; // its end, when the log has one
  qint64 duracionMs = 0;             // the aired length (DurAire)
  QString clave;
  QString descripcion; // for commercials, the advertiser
  QString titulo;
  QString fuente;
  int tipoAudio = 0;
  QString archivo; // the log's audio file, when the query read it

  bool EsHueco() const { return id == -1 && tipoAudio == -1; }
  friend bool operator==(const EventoReporte &, const EventoReporte &) = default;
};

// The class of a TipoAudio as the class boxes of the window name it: "Comerciales" (2 and 7),
// "Locuciones" (gap rows, -1), "Canciones y otros audios" (the rest).
QString ClaseTipoAudio(int tipoAudio);

// Whether the row is a logged commercial (TipoAudio 2 or 7), the only kind the audio check hears
// and the archive's health names: songs, promos and gap rows have no master of their own.
bool EsComercial(const EventoReporte &evento);

// The log row at position `fila` of `tabla` (memReporte: the log query's columns and the gap
// rows'), whatever row its cursor is on. A column the table lacks reads as null.
EventoReporte EventoDeFila(const TDataSet &tabla, int fila);
