#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "reportdb/EventoReporte.h"
#include "texto/FechaHora.h"

// The `Archivo` column of logged events (the file the automation played), which the log's
// display leaves out. Events are named by their month table (from their `Fecha`) and `ID`.
struct LlaveEvento {
  FechaHora fecha;
  qint64 id = -1;
};

// Reads `Archivo` of the given events from the booth's monthly tables over `conexion`, a few
// hundred IDs per statement. The result maps "<table>:<ID>" (ClaveArchivo) to the text; a null
// or missing row is left out. Failures are thrown (the query layer dumps the statement).
QHash<QString, QString> LeeArchivosCabina(const QSqlDatabase &conexion,
                                          const QList<LlaveEvento> &eventos);
QString ClaveArchivo(const LlaveEvento &evento);
// Whether an event's `Archivo` is still to be read (gap rows have no ID, hence none).
bool FaltaArchivo(const EventoReporte &evento);
// Reads, as LeeArchivosCabina, `Archivo` of the events for which it is still missing.
void CompletaArchivosCabina(const QSqlDatabase &conexion, QList<EventoReporte> &eventos);
