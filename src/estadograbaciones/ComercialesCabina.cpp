/*
 * Runs the log report with the commercials option into a table in memory, over a connection made
 * by the function it hands to the report, and turns each row into an event.
 */
#include "estadograbaciones/ComercialesCabina.h"

#include "common/Errores.h"
#include "datos/TKvnMemTable.h"
#include "logbrowser/ConsultaReporte.h"
#include "reportdb/ConexionCabina.h"

QList<EventoReporte> LeeComercialesCabina(const QString &estacion, int idEstacion,
                                          const QString &cabinaIP, QDate desde, QDate hasta,
                                          QString *error) {
  OpcionesReporte o;
  o.desde = desde;
  o.hasta = hasta;
  o.comerciales = true;
  TKvnMemTable mem;
  mem.setObjectName(QStringLiteral("memReporte"));
  AvisoUsuario fallo;
  QList<AvisoUsuario> mensajes;
  QList<EventoReporte> eventos;
  try {
    const bool leido = MuestraReporte(
        mem, o,
        [&] {
          // The address is already known, so the lookup ignores its argument and answers cabinaIP.
          return ConectaServer(
              estacion, idEstacion, [&cabinaIP](int) { return cabinaIP; }, &fallo);
        },
        nullptr, &mensajes);
    if (!leido) {
      // The connection's own failure explains most, then the report's first message; the fixed
      // text is for when neither spoke.
      if (error)
        *error = !fallo.texto.isEmpty() ? fallo.texto
                 : !mensajes.isEmpty()  ? mensajes.first().texto
                                        : QStringLiteral("la cabina no respondió");
      return {};
    }
  } catch (const std::exception &e) {
    if (error)
      *error = MensajeDeError(e);
    return {};
  }
  // Rows are converted only after both failure exits, so a failed read never returns part of a
  // list.
  for (int i = 0; i < mem.RecordCount(); ++i)
    eventos.append(EventoDeFila(mem, i));
  return eventos;
}
