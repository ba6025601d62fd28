#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "reportdb/ConexionCabina.h"
#include "sql/KvnDBUtils.h"
#include "texto/FechaHora.h"

// The show action of the broadcast log without its window: the log query over every month the
// range touches (one UNION ALL statement), loaded into memReporte, and the announcer gaps (silences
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
// D1 = first day at 00:00; D2 = the day after the last one at 00:00. The range runs from D1
// up to, not including, D2: an event at D2 belongs to the next day's log.
FechaHora InicioRango(const OpcionesReporte &o);
FechaHora FinRango(const OpcionesReporte &o);
// "Fecha >= 'D1' AND Fecha < 'D2'".
QString CondicionRango(FechaHora d1, FechaHora d2);
// The conditions of the log query; the key is written as `literalClave` (a quoted literal for
// the connection, LiteralTextoConexion), or with SQLTexto when that is empty.
QString CondicionesReporte(const OpcionesReporte &o, const QString &literalClave = {});
QString SubSelectMes(const QString &tabla, const QString &condiciones);
// The qualified monthly tables of the chosen days, from D1 up to D2 (not included), in order.
QStringList TablasDelRango(FechaHora d1, FechaHora d2);
// The log query over the given monthly tables.
QString SQLReporte(const QStringList &tablas, const QString &condiciones);
QString SQLReporte(const OpcionesReporte &o);
QString SubSelectLocuciones(const QString &tabla, FechaHora d1, FechaHora d2);
QString SQLLocuciones(const QStringList &tablas, FechaHora d1, FechaHora d2);
QString SQLLocuciones(const OpcionesReporte &o);
// The end of the last aired event (as the gap query counts them) that started before D1 and
// has an end, from one monthly table.
QString SQLFinAnterior(const QString &tabla, FechaHora d1);

// A text as a string literal for this connection, escaped by the database driver the way the
// server's current mode reads it (with or without backslash escapes).
QString LiteralTextoConexion(const QSqlDatabase &conexion, const QString &texto);
// "No hay registro de transmisiones de marzo de 2024 en la cabina."
QString MensajeMesSinTabla(FechaHora mes);

struct HuecoLocucion {
  FechaHora inicio;
  FechaHora fin;
  friend bool operator==(const HuecoLocucion &, const HuecoLocucion &) = default;
};
// Days in a row of the range without a single aired event (a month without its table has
// none), first and last.
struct DiasSinEventos {
  QDate desde;
  QDate hasta;
  friend bool operator==(const DiasSinEventos &, const DiasSinEventos &) = default;
};
// The gaps of the gap query's rows (columns ID, Fecha, fechafin in order) over the range from
// `d1` up to `d2`: a gap runs from the latest end seen so far to the next start; the first gap
// can start at `finAnterior`, the end of what was on air when the range began. A gap never runs
// over a day without a single event, which says nothing of what was on air: it ends at that
// day's start, and the search starts again at the start of the next day with events. Those
// days go to `vacios`, when given.
QList<HuecoLocucion> BuscaHuecos(TDataSet &eventos, FechaHora finAnterior, FechaHora d1,
                                 FechaHora d2, QList<DiasSinEventos> *vacios = nullptr);
// Gaps longer than this are listed but not ticked: most likely a log that stopped, not an
// announcer on the air.
inline constexpr qint64 kHuecoMarcadoMaximoMs = 3600 * 1000;
// "No hay eventos al aire en el registro de la cabina del 05/12/2026 al 06/12/2026: en esos días
// no se buscaron huecos de locución."
QString MensajeDiasSinEventos(const DiasSinEventos &dias);
// Appends one row per gap (display updates suspended), then sorts by Fecha and ID. A gap
// longer than kHuecoMarcadoMaximoMs is left unticked.
void AgregaFilasLocucion(TKvnMemTable &memReporte, const QList<HuecoLocucion> &huecos);

// Why a key cannot be looked up: the booth's tables keep no character beyond the Basic
// Multilingual Plane (emojis among them), so the server could not even compare it. Empty: it
// can.
QString MotivoClaveRechazada(const QString &clave);

// Loads memReporte and the gap rows on an open booth connection, without a dialog. A month of
// the chosen days without its table on the server is left out; the result holds one message
// per such month (MensajeMesSinTabla). With the gaps, `diasSinEventos` (when given) receives
// one message per stretch of days, in months that have their table, without a single aired
// event (MensajeDiasSinEventos). A failed statement is dumped and its error thrown
// (memReporte keeps its previous rows); when the booth then does not greet a new connection
// either, the error thrown says so (MensajeCabinaSinRespuesta). A key the booth cannot compare
// is thrown as MotivoClaveRechazada.
QStringList LeeReporte(TKvnMemTable &memReporte, const OpcionesReporte &o,
                       const QSqlDatabase &conexion, QStringList *diasSinEventos = nullptr);

// The show action without its window: checks the class boxes and the key, opens the connection
// through `conecta` (nullptr when it failed; the connector keeps its own message), loads
// memReporte and the gap rows, and gives the missing months in `avisos`, when given. Shows
// nothing: what the user is to be told goes to `mensajes` (a refused choice, or the missing
// months and the days without events in one error), for the window or the command line to
// show. Returns false when it
// stopped early with memReporte untouched.
using ConectorCabina = std::function<std::unique_ptr<TKvnConexion>()>;
bool MuestraReporte(TKvnMemTable &memReporte, const OpcionesReporte &o,
                    const ConectorCabina &conecta, QStringList *avisos = nullptr,
                    QList<AvisoUsuario> *mensajes = nullptr);

// What the grid shows after a show action: the station, the days and the filters.
struct ConsultaMostrada {
  int idEstacion = 0;
  QString estacion;
  OpcionesReporte opciones;
};
// The grid's heading: "Estereo Uno, 15/03/2024" or "Estereo Uno, del 15/03/2024 al
// 16/03/2024".
QString EncabezadoReporte(const ConsultaMostrada &c);
