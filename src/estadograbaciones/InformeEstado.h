#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "estadograbaciones/EstadoArchivo.h"

// The archive's health as text: one line per problem stretch, the commercials it touches, and a
// summary; or as a JSON document for other programs. What the command line prints and the
// window's tooltips and details show.

// "11 C1 03:10:00" for each commercial, joined with ", ".
QString TextoComerciales(const QList<EventoReporte> &comerciales);
// "2024-03-15 03:00:00  2024-03-15 04:00:00  falta  <detalle>  comerciales: 2 (…)".
QString LineaProblema(const ProblemaGrabacion &p);
// "Horas: 24 (23 completas, 1 falta). Comerciales sin prueba: 2." plus, when the silences were not
// looked for, a line that says so.
QString ResumenEstado(const EstadoArchivo &e, bool silencioRevisado);
// The tooltip of one hour: its state and the details of the problems in it.
QString DetalleHora(const EstadoArchivo &e, const HoraEstado &h);

struct IdentidadEstacion {
  int id = 0;
  QString nombre;
};
QJsonObject JsonEstado(const EstadoArchivo &e, const IdentidadEstacion &estacion,
                       bool silencioRevisado, double silencioSegundos, double silencioDb);
