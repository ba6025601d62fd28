#pragma once

#include <QString>

#include "texto/FechaHora.h"

// The booth's automation system keeps one database per year and one table per month:
// REPORTES_VOXETA_<yyyy>.R<mm>. These name the ones that hold a given date; nothing is asked of
// the server.
QString NombreBDReporte(FechaHora fecha);
QString NombreTablaMes(FechaHora fecha);
// Database and table joined by a period, e.g. REPORTES_VOXETA_2024.R03.
QString NombreTablaReporte(FechaHora fecha);
