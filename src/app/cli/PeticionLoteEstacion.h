#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <utility>

#include "clips/GeneracionLote.h"
#include "constancias/Constancias.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "verificacionaudio/VerificacionLote.h"

// The window and `fedatos-cli generar` make their batch's request here, each from what it read
// its own way (the window's controls and callbacks, the command's options and Config.db).

// What a batch needs of its station, read once on the thread that owns Config.db: the workers
// only get this value.
struct DatosEstacion {
  int id = 0;
  QString nombre;
  QString rutaGrabalia;
  QString rutaGuardar;
  QString audiosCabina; // the booth's audio library; empty: the station has none
  QString cabinaIP;
};

// The rows and the choices of one batch.
struct OpcionesLote {
  int filasDataSet = 0;  // rows the log holds, hidden ones included
  QList<FilaLote> filas; // rows shown, in display order
  QDate desde, hasta;    // the days shown
  int margen = 0;
  bool ajustarAlAudio = false;
};

// The request for `estacion`'s rows: its paths and names, the margin, the affidavits, the
// recordings' hashes from the archive's cache, and the rows' audio checked against the
// station's library over a booth connection of the batch's own. The folder's prompt and its
// storing, the missing recordings' question and the end of the rows are the caller's.
// Inline: the core library holding this folder links below the affidavits and the audio
// check; the window's and the command's own objects link them.
inline PeticionLote PeticionLoteDeEstacion(const DatosEstacion &estacion, OpcionesLote opciones) {
  PeticionLote p;
  p.filasDataSet = opciones.filasDataSet;
  p.filas = std::move(opciones.filas);
  p.rutaGrabalia = estacion.rutaGrabalia;
  p.rutaGuardar = estacion.rutaGuardar;
  p.nombreEstacion = estacion.nombre;
  p.idEstacion = estacion.id;
  p.desde = opciones.desde;
  p.hasta = opciones.hasta;
  // Read once: the margin of the whole batch.
  p.margen = [margen = opciones.margen] { return margen; };
  p.constancias = GeneraConstancias;
  // A finished recording's hash for the manifest comes from the archive's cache while it matches.
  p.huellaGrabacion = HuellaGrabacionEnCache;
  p.verificaAudio = VerificacionAudioLote(
      estacion.rutaGrabalia, estacion.audiosCabina,
      ConexionCabinaEstacion(estacion.nombre, estacion.id, estacion.cabinaIP));
  p.ajustarAlAudio = opciones.ajustarAlAudio;
  return p;
}
