#pragma once

#include <QString>

#include <optional>

#include "app/cli/OpcionesOrden.h"
#include "logbrowser/ConsultaReporte.h"

class ConfiguracionEstaciones;
class TKvnMemTable;

// The options of the commands that run the show action: --estacion, --desde, --hasta, the class
// flags (--comerciales, --otros, --locuciones), --clave and --carpeta.
struct ArgumentosReporte {
  int idEstacion = 0;
  OpcionesReporte reporte;
};

// Adds those options to a command's options.
void AgregaOpcionesReporte(OpcionesOrden &opciones);
// Reads them after OpcionesOrden::Lee; nothing, with `error` set, when one is missing or
// unreadable, when --desde comes after --hasta or when no class is given (a usage error).
std::optional<ArgumentosReporte> LeeArgumentosReporte(const OpcionesOrden &opciones,
                                                      QString &error);

// Runs the show action for the station of Config.db into `memReporte`, with a progress line on
// a terminal. False when it stopped with a message already given (also for a station ID that
// Config.db does not have); errors are thrown. `avisos`
// receives the months of the range that the booth has no table for (already shown).
bool CargaReporte(const ArgumentosReporte &a, ConfiguracionEstaciones &config,
                  TKvnMemTable &memReporte, QStringList *avisos = nullptr);
