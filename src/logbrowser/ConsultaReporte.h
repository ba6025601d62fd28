#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "common/FechaHora.h"
#include "common/KvnDBUtils.h"

// The show action of the broadcast log without its window: the log query over every month the
// range touches (one UNION statement), loaded into memReporte, and the announcer gaps (silences
// of five seconds or more between aired events) appended as rows of their own.

struct OpcionesReporte {
  QDate desde;   // first day (Fecha1)
  QDate hasta;   // last day (Fecha2)
  QString clave; // key filter, used when not empty
  bool comerciales = false;
  bool otrosAudios = false;
  bool locuciones = false;
};

// The select list of the log query, one fixed text.
QString ListaSelectReporte();
// Adds a condition between parentheses; further ones after " AND ", a line break and seven
// spaces.
void AgregaCondicion(QString &condiciones, const QString &condicion);
// D1 = first day at 00:00; D2 = the day after the last one at 00:00.
FechaHora InicioRango(const OpcionesReporte &o);
FechaHora FinRango(const OpcionesReporte &o);
QString CondicionesReporte(const OpcionesReporte &o);
QString SubSelectMes(const QString &tabla, const QString &condiciones);
// The qualified monthly tables of the day walk from D1 to D2 (both included), in order.
QStringList TablasDelRango(FechaHora d1, FechaHora d2);
QString SQLReporte(const OpcionesReporte &o);
QString SubSelectLocuciones(const QString &tabla, FechaHora d1, FechaHora d2);
QString SQLLocuciones(const OpcionesReporte &o);

struct HuecoLocucion {
  FechaHora inicio;
  FechaHora fin;
  friend bool operator==(const HuecoLocucion &, const HuecoLocucion &) = default;
};
// The gaps of the gap query's rows (columns ID, Fecha, fechafin in order), starting at D1.
QList<HuecoLocucion> BuscaHuecos(TDataSet &eventos, FechaHora d1);
// Appends one row per gap (display updates suspended), then sorts by Fecha and ID.
void AgregaFilasLocucion(TKvnMemTable &memReporte, const QList<HuecoLocucion> &huecos);

// The show action: checks the class boxes, opens the connection through `conecta` (which shows
// its own messages and returns nullptr on failure), loads memReporte and the gap rows. Returns
// false when it stopped early with memReporte untouched. A failed statement is dumped and its
// error thrown (memReporte keeps its previous rows).
using ConectorCabina = std::function<std::unique_ptr<TKvnConexion>()>;
bool MuestraReporte(TKvnMemTable &memReporte, const OpcionesReporte &o,
                    const ConectorCabina &conecta);
