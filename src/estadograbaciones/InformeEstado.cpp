/*
 * Puts a computed archive state into words and JSON: a line per problem, a summary of the range,
 * the detail of one hour and a full JSON object. It only reads the state, so commercials must have
 * been assigned to it beforehand, or they show as none. The text and the JSON share the same time
 * format and state names, so both tell the same story.
 */
#include "estadograbaciones/InformeEstado.h"

#include <QJsonArray>
#include <QMap>
#include <QSet>

#include "texto/Formatos.h"

namespace {

// To the nearest second: a silence ends where the next sound starts, between seconds.
QString Iso(FechaHora f) {
  // Adding half a second before the whole division rounds: 1499 ms gives 1000 and 1500 ms gives
  // 2000.
  return Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"),
                                     FechaHora::deMs((f.ms() + 500) / 1000 * 1000));
}

// The start is rounded to the second but the duration keeps its milliseconds, so an end worked out
// from both can be off by up to half a second.
QJsonObject JsonEvento(const EventoReporte &c) {
  return {{QStringLiteral("id"), c.id},
          {QStringLiteral("clave"), c.clave},
          {QStringLiteral("inicio"), Iso(c.fecha)},
          {QStringLiteral("duracion_ms"), c.duracionMs},
          {QStringLiteral("anunciante"), c.descripcion},
          {QStringLiteral("titulo"), c.titulo}};
}

} // namespace

// Gives id, key and time of day without the date; in a range of several days the id tells two
// airings apart.
QString TextoComerciales(const QList<EventoReporte> &comerciales) {
  QStringList t;
  for (const EventoReporte &c : comerciales)
    t << QString::number(c.id) + u' ' + c.clave + u' ' +
             Formatos::FormateaFechaHora(QStringLiteral("hh:nn:ss"), c.fecha);
  return t.join(QStringLiteral(", "));
}

QString LineaProblema(const ProblemaGrabacion &p) {
  // Two spaces part the fields, since the detail has single spaces of its own. The count is
  // written even when it is 0.
  QString linea = Iso(p.inicio) + QStringLiteral("  ") + Iso(p.fin) + QStringLiteral("  ") +
                  NombreEstadoTramo(p.estado) + QStringLiteral("  ") + p.detalle +
                  QStringLiteral("  comerciales: ") + QString::number(p.comerciales.size());
  if (!p.comerciales.isEmpty())
    linea += QStringLiteral(" (") + TextoComerciales(p.comerciales) + u')';
  return linea;
}

QString ResumenEstado(const EstadoArchivo &e, bool silencioRevisado) {
  // The map is ordered by the enum's number, so the states come out in the order of EstadoTramo,
  // and one without hours is left out: a day with two missing hours reads "24 (2 falta, 22
  // completa)".
  QMap<int, int> cuenta;
  for (const HoraEstado &h : e.horas)
    ++cuenta[int(h.estado)];
  QStringList partes;
  for (auto it = cuenta.cbegin(); it != cuenta.cend(); ++it)
    partes << QString::number(it.value()) + u' ' + NombreEstadoTramo(EstadoTramo(it.key()));
  // Each arg fills the lowest marker left, so the calls must follow the order of %1 to %4.
  QString texto = QStringLiteral("Horas: %1 (%2). Grabaciones: %3. Comerciales sin prueba: %4.")
                      .arg(e.horas.size())
                      .arg(partes.join(QStringLiteral(", ")))
                      .arg(e.grabaciones)
                      .arg(e.ComercialesSinPrueba());
  if (!silencioRevisado)
    texto += QStringLiteral("\nNo se buscaron silencios: sólo se revisó la estructura de las "
                            "grabaciones.");
  return texto;
}

// The hour must belong to this same state, because its problems are indexes into e.problemas.
QString DetalleHora(const EstadoArchivo &e, const HoraEstado &h) {
  QString texto = Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn"), h.inicio) +
                  QStringLiteral(": ") + NombreEstadoTramo(h.estado);
  if (h.silencioPendiente)
    texto += QStringLiteral(" (falta buscar silencios)");
  for (const int i : h.problemas) {
    const ProblemaGrabacion &p = e.problemas[i];
    texto += QStringLiteral("\n• ") + p.detalle;
    // These are the commercials of the whole problem, so for one that runs over several hours the
    // list can be longer than h.comerciales, which counts only this hour's.
    if (!p.comerciales.isEmpty())
      texto += QStringLiteral("\n  Comerciales: ") + TextoComerciales(p.comerciales);
  }
  return texto;
}

QJsonObject JsonEstado(const EstadoArchivo &e, const IdentidadEstacion &estacion,
                       bool silencioRevisado, double silencioSegundos, double silencioDb) {
  QJsonArray problemas;
  for (const ProblemaGrabacion &p : e.problemas) {
    QJsonArray comerciales;
    for (const EventoReporte &c : p.comerciales)
      comerciales.append(JsonEvento(c));
    problemas.append(QJsonObject{{QStringLiteral("inicio"), Iso(p.inicio)},
                                 {QStringLiteral("fin"), Iso(p.fin)},
                                 {QStringLiteral("estado"), NombreEstadoTramo(p.estado)},
                                 {QStringLiteral("falla"), EsFalla(p.estado)},
                                 {QStringLiteral("detalle"), p.detalle},
                                 {QStringLiteral("archivo"), p.archivo},
                                 {QStringLiteral("comerciales"), comerciales}});
  }
  QJsonArray horas;
  QJsonObject cuenta;
  for (const HoraEstado &h : e.horas) {
    horas.append(QJsonObject{{QStringLiteral("inicio"), Iso(h.inicio)},
                             {QStringLiteral("estado"), NombreEstadoTramo(h.estado)},
                             {QStringLiteral("comerciales"), h.comerciales}});
    const QString nombre = NombreEstadoTramo(h.estado);
    // A name not seen yet reads as 0, so its first hour sets it to 1.
    cuenta[nombre] = cuenta.value(nombre).toInt() + 1;
  }
  // The silence settings are written even when silences were not looked for; "revisado" tells
  // whether they were applied. The total of commercials counts each id once and only for failures,
  // so it can differ from the sum over the hours, where an airing across an hour boundary may
  // count twice and overlaps count as well.
  return {{QStringLiteral("estacion"), QJsonObject{{QStringLiteral("id"), estacion.id},
                                                   {QStringLiteral("nombre"), estacion.nombre}}},
          {QStringLiteral("desde"), e.desde.toString(Qt::ISODate)},
          {QStringLiteral("hasta"), e.hasta.toString(Qt::ISODate)},
          {QStringLiteral("silencio"), QJsonObject{{QStringLiteral("revisado"), silencioRevisado},
                                                   {QStringLiteral("segundos"), silencioSegundos},
                                                   {QStringLiteral("db"), silencioDb}}},
          {QStringLiteral("grabaciones"), e.grabaciones},
          {QStringLiteral("problemas"), problemas},
          {QStringLiteral("horas"), horas},
          {QStringLiteral("resumen"),
           QJsonObject{{QStringLiteral("horas"), cuenta},
                       {QStringLiteral("comerciales_sin_prueba"), e.ComercialesSinPrueba()},
                       {QStringLiteral("fallas"), e.HayFallas()}}}};
}
