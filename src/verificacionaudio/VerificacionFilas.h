#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "clips/GeneracionLote.h"
#include "reportdb/ConexionCabina.h"
#include "verificacionaudio/VerificacionAudio.h"

class TKvnConexion;

// The proof of air of the log rows a window shows, without a window: every ticked commercial
// is checked against its own audio (nothing is cut), one day at a time under a progress bar
// with a Cancel button, and each day's states are handed over as soon as they are known.

// One checked row: its position among the rows given and its state.
struct AudioDeFila {
  int fila = -1;
  EventoReporte evento;
  ResultadoAudio resultado;
};

struct PeticionVerificacion {
  int filasDataSet = 0;  // rows the log holds, hidden ones included
  QList<FilaLote> filas; // rows shown, in display order
  QString rutaGrabalia;  // recorder path of the station
  QString carpetaAudios; // the station's "Carpeta de audios de la cabina"
  // Opens the booth's server, where the log's `Archivo` of each event is read; nullptr, with
  // what to tell the user in `aviso`, when it cannot.
  std::function<std::unique_ptr<TKvnConexion>(AvisoUsuario *aviso)> conecta;
  int hilos = 0; // threads that decode and compare (0: one per core)
  // Each day's states, on the calling thread, as soon as the day is done.
  std::function<void(const QList<AudioDeFila> &)> alVerificarDia;
  // Called once only the summary is left to do (nothing more waits on a disk).
  std::function<void()> filasTerminadas;
};

struct ResultadoVerificacionAudio {
  QStringList errores;           // why nothing was checked (AgregaError items)
  QList<AvisoUsuario> mensajes;  // the booth's server could not be asked (to show as they are)
  int marcados = 0;              // ticked rows shown
  int noComerciales = 0;         // ticked rows left out: not commercials
  int comerciales = 0;           // ticked commercials to check
  QList<AudioDeFila> resultados; // the commercials reached, in the rows' order
  bool cancelado = false;

  bool Ejecutada() const { return errores.isEmpty() && mensajes.isEmpty(); }
  int Cuenta(EstadoAudio estado) const;
  // What the user is told at the end: how many were reached, the count per state, the
  // median offset of the verified ones and the rows left out.
  QString Resumen() const;
};

ResultadoVerificacionAudio VerificaFilas(const PeticionVerificacion &p);

// A row's state as the grid's cell shows it: "verificado +2400 ms", "no coincide",
// "sin audio", "error: <why>".
QString TextoAudio(const ResultadoAudio &r);
// The cell's tooltip: the score and the master for a comparison, the reason otherwise.
QString DetalleAudio(const ResultadoAudio &r);
// An offset as the cell and the summary write it: "+2400 ms", "-150 ms", "0 ms".
QString TextoDesfase(qint64 ms);
