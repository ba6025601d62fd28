#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "common/FechaHora.h"

// The batch of proof clips without a window: one clip for every ticked row that the log grid
// shows, under a progress bar with a Cancel button, every problem gathered in one error list.
// The working window and `fedatos-cli generar` both run it; each reads its rows, folders and
// margin its own way and shows the summary its own way.

// One row as the grid shows it.
struct FilaLote {
  bool seleccionado = false;
  FechaHora fecha;       // start of the aired event (or of the gap)
  qint64 duracionMs = 0; // aired length
};

struct PeticionLote {
  int filasDataSet = 0;  // rows the log holds, hidden ones included
  QList<FilaLote> filas; // rows shown, in display order
  QString rutaGrabalia;  // recorder path of the station
  QString rutaGuardar;   // output folder stored for the station (where the prompt starts)
  QString nombreEstacion;
  // The margin of seconds, read again for every row.
  std::function<int()> margen;
  // Asks for the output folder; nothing when the user cancels. Empty: the user dialogs.
  std::function<std::optional<QString>(const QString &titulo, const QString &inicial)> pideCarpeta;
  // Stores the chosen folder for the station. May be empty.
  std::function<void(const QString &carpeta)> guardaRutaGuardar;
};

struct ResultadoLote {
  QStringList errores;
  QString carpeta;      // the chosen folder, with a final separator; empty before the prompt
  QStringList archivos; // the clips written, in order
  bool cancelado = false;

  bool HayErrores() const { return !errores.isEmpty(); }
  // The closing message: the error list, or the folder where the clips went.
  QString Resumen() const;
};

// Runs the batch (everything but the closing message). The cancel notice is shown through the
// user dialogs when the user pressed Cancelar.
ResultadoLote GeneraFedatos(const PeticionLote &peticion);
// Shows Resumen() in an error box or an information box.
void MuestraResumenLote(const ResultadoLote &resultado);

// A station name made safe as the start of a file name: separators, control characters,
// characters Windows refuses and ".." become "_", so the clip stays in the chosen folder.
QString NombreSeguroArchivo(const QString &nombre);
// The clip path for an event: folder + station + "_" + yyyymmdd_HHnnss + ".m4a". A name the
// batch already used gets " (2)", " (3)"... so that two events of the same second keep both
// clips; `usados` holds the names without extension.
QString NombreFedato(const QString &carpeta, const QString &estacion, FechaHora inicio,
                     QSet<QString> &usados);
