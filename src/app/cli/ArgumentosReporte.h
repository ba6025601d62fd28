#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "logbrowser/ConsultaReporte.h"

class ConfiguracionEstaciones;
class TKvnMemTable;

// The options of the commands that run the show action: --estacion, --desde, --hasta, the class
// flags (--comerciales, --otros, --locuciones), --clave and --carpeta, plus the command's own
// options that take a value (`propias`). Parsing assigns the program folder and hands every
// argument it does not know to AsignaParametros (the clip tool switches, for example).
struct ArgumentosReporte {
  bool valido = false; // station and both dates present and readable
  int idEstacion = 0;
  OpcionesReporte reporte;
  QMap<QString, QString> propias; // the command's own options given, with their values
};

ArgumentosReporte LeeArgumentosReporte(const QStringList &argumentos, const QStringList &propias);

// Runs the show action for the station of Config.db into `memReporte`, with a progress line on
// a terminal. False when it stopped with a message already given; errors are thrown. `avisos`
// receives the months of the range that the booth has no table for (already shown).
bool CargaReporte(const ArgumentosReporte &a, ConfiguracionEstaciones &config,
                  TKvnMemTable &memReporte, QStringList *avisos = nullptr);
