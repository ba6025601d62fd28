/*
 * Builds database and table names from a date, zero-padding the year to four digits and the month
 * to two.
 */
#include "reportdb/NombresReporte.h"

QString NombreBDReporte(FechaHora fecha) {
  return QStringLiteral("REPORTES_VOXETA_%1").arg(fecha.fecha().year(), 4, 10, QLatin1Char('0'));
}

QString NombreTablaMes(FechaHora fecha) {
  return QStringLiteral("R%1").arg(fecha.fecha().month(), 2, 10, QLatin1Char('0'));
}

QString NombreTablaReporte(FechaHora fecha) {
  return NombreBDReporte(fecha) + QLatin1Char('.') + NombreTablaMes(fecha);
}
