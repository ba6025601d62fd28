#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "reportdb/EventoReporte.h"

// The commercials of a station's log for some days, read from its booth with a connection of
// their own (on the calling thread, which may be a worker). Nothing, with `error` set, when the
// booth could not be reached or read; a month without its table is left out silently (nothing
// aired then that could be proven).
QList<EventoReporte> LeeComercialesCabina(const QString &estacion, int idEstacion,
                                          const QString &cabinaIP, QDate desde, QDate hasta,
                                          QString *error);
