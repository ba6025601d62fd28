#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "clips/AudioFedato.h"
#include "clips/CacheGrabaciones.h"
#include "clips/ManifiestoLote.h"
#include "hilos/KvnProgreso.h"
#include "reportdb/EventoReporte.h"
#include "texto/FechaHora.h"

// The batch of proof clips without a window: one clip for every ticked row that the log grid
// shows, under a progress bar with a Cancel button, every problem gathered in one error list.
// The working window and `fedatos-cli generar` both run it; each reads its rows, folders and
// margin its own way and shows the summary its own way.

// One row as the grid shows it: its tick and its log row (start, aired length, and what the
// manifest and the clip's tags record).
struct FilaLote {
  bool seleccionado = false;
  EventoReporte evento;
};

struct PeticionLote {
  int filasDataSet = 0;  // rows the log holds, hidden ones included
  QList<FilaLote> filas; // rows shown, in display order
  QString rutaGrabalia;  // recorder path of the station
  QString rutaGuardar;   // output folder stored for the station (where the prompt starts)
  QString nombreEstacion;
  int idEstacion = 0;
  QDate desde, hasta; // the days shown; invalid: the rows' first and last day
  // The proof package (the clips' tags and the manifest). Always on; off only where its cost
  // is measured (bench/).
  bool paquete = true;
  // The margin of seconds, read again for every row.
  std::function<int()> margen;
  // Asks for the output folder (EligeCarpetaLote); nothing when the user cancels. Empty: the
  // user dialogs.
  std::function<std::optional<QString>(const QString &titulo, const QString &inicial)> pideCarpeta;
  // Whether the folder is made when it does not exist (the command line's --salida; the
  // window's prompt makes its own).
  bool creaCarpeta = false;
  // Stores the chosen folder for the station, on EligeCarpetaLote's thread. May be empty.
  std::function<void(const QString &carpeta)> guardaRutaGuardar;
  // Makes the affidavits per advertiser from the manifest just written, beside it; returns
  // their paths, or sets `error`. They are drawn with Qt Gui, which this library does not link:
  // the window and the command line pass GeneraConstancias. Empty: no affidavits.
  std::function<QStringList(const QString &manifiesto, QString *error)> constancias;
  // Checks the ticked rows' audio before they are cut (the window and the command line make it
  // from the station's audio library). Empty: the station has no library, every clip is
  // sin_audio and the closing message says why once.
  VerificaAudioLote verificaAudio;
  // A verified clip is cut around where its audio aired (the logged start plus its offset)
  // instead of the logged start; the manifest keeps both.
  bool ajustarAlAudio = false;
  // Before anything is cut, the ticked rows whose recordings are missing or unreadable (found
  // from their containers) are listed in one question, "Faltan grabaciones para 3 de 40 eventos:
  // … ¿Generar los demás?"; true cuts the others. Asked only when given and when some rows, not
  // all, lack their recordings.
  std::function<bool(const QString &pregunta)> confirmaFaltantes;
  // A recording's size and SHA-256 for the manifest, asked from the hashing threads. Empty: each
  // recording is read and hashed in full.
  std::function<HuellaArchivo(const QString &grabacion)> huellaGrabacion;
  // Called on the batch's thread when it has gone through its rows (all, or up to a cancel)
  // and reads no recording any more: what is left is its package. May be empty.
  std::function<void()> filasTerminadas;
};

struct ResultadoLote {
  // Every problem, each text once: why the batch stopped early, or the failed rows' messages.
  QStringList errores;
  QString carpeta;      // the chosen folder, with a final separator; empty before the prompt
  QStringList archivos; // the clips written in this run, in order
  int marcados = 0;     // ticked rows shown: the clips asked for
  int fallidos = 0;     // ticked rows tried whose own clip was not written
  bool cancelado = false;
  // What the run read from the recordings: month folders walked, recordings measured, file
  // indexes read by the built-in clip tool.
  int carpetasLeidas = 0;
  int grabacionesMedidas = 0;
  int indicesLeidos = 0;
  QList<FedatoLote> hechos;         // the clips written, with their events and plans
  QList<FalloLote> fallos;          // the ticked rows tried without a clip
  QString manifiesto;               // the batch's manifest; empty when none was written
  QStringList constancias;          // the affidavits made from it, one per advertiser
  bool constanciasCompletas = true; // false when some advertiser's could not be made
  QStringList avisosFirma; // the manifest's signature and time stamp, for the closing message
  // Whether the rows' audio was checked (false: the station has no audio library).
  bool audioVerificado = false;

  // The audio states of the commercials tried (clips and failures), in the batch's order.
  QList<ResultadoAudio> Audios() const;
  // The closing message's line of audio states: "Verificación por audio: 7 verificados, 1 no
  // coincide, 1 sin audio, 0 con error; desfase mediano 0 ms." Empty when no row was tried.
  QString LineaAudio() const;

  // The commercials among the clips written whose audio was checked and not verified (any
  // state but verificado: their affidavits do not say they aired); 0 when the batch did not
  // check the audio.
  int ComercialesNoVerificados() const;
  int ComercialesGenerados() const;

  int Generados() const { return int(archivos.size()); }
  bool HayErrores() const { return !errores.isEmpty(); }
  // Every ticked row has its clip and nothing went wrong (what a zero exit code means).
  bool Completo() const {
    return !HayErrores() && !cancelado && marcados > 0 && Generados() == marcados;
  }
  // The closing message. Before the clips: the error list. After: "N de M fedatos generados
  // en la carpeta:" and the folder, after a cancel first "Se canceló la generación de
  // fedatos.", the manifest's name and the affidavits' count, the commercials whose audio did
  // not verify, and the failures under it.
  QString Resumen() const;
  // The batch's line in the activity log, with its counts.
  QString LineaRegistro(const QString &estacion) const;
};

// The batch runs in three steps, so that the window's worker never waits on the window:
//   1. RevisaLote (a worker): the rows and the recorder's month folders are checked;
//   2. EligeCarpetaLote (the thread that owns the dialogs and Config.db): the output folder
//      from the prompt (or the one given), refused among the recordings, stored for the
//      station;
//   3. GeneraLote (a worker): the audio check, the missing recordings' question, the cuts and
//      the package.
// Whichever step it ends at, RegistraLote writes its line to the activity log once.

// The checks before anything is asked; the batch goes on only when `errores` is empty.
ResultadoLote RevisaLote(const PeticionLote &peticion);
// The output folder: false when the batch ends here (cancelled, among the recordings, not made;
// the reason added to the errors). A folder among the station's recordings is refused before
// anything is made or stored.
bool EligeCarpetaLote(const PeticionLote &peticion, ResultadoLote &resultado);
// The clips and their package in `resultado.carpeta`: PreparaLote, the missing recordings'
// question (PeticionLote::confirmaFaltantes) when there is one, then CortaLote.
void GeneraLote(const PeticionLote &peticion, ResultadoLote &resultado);

// The clips' step in two parts, for a caller that asks the missing recordings' question on a
// thread of its own (the window): what PreparaLote left is handed to CortaLote.
struct PreparacionLote {
  QList<ResultadoAudio> audios; // the ticked rows' audio states, in order
  std::shared_ptr<CacheGrabaciones> grabaciones;
  std::shared_ptr<BarraSinEspera> progreso; // "Generando fedatos…", until the rows end
  QString pregunta; // the missing recordings' question; empty: nothing to ask
  bool cortar = true;
};
// The rows' audio checked and their plans made (with confirmaFaltantes given), on a worker.
PreparacionLote PreparaLote(const PeticionLote &peticion, ResultadoLote &resultado);
// The user's answer to `preparacion.pregunta`: "No" ends the batch before its cuts.
void RespondeFaltantes(PreparacionLote &preparacion, bool generar, ResultadoLote &resultado);
// The cuts and the package, on a worker.
void CortaLote(const PeticionLote &peticion, PreparacionLote &preparacion,
               ResultadoLote &resultado);
void RegistraLote(const PeticionLote &peticion, const ResultadoLote &resultado);

// The three steps one after the other on the calling thread (the command line, the tests), and
// the batch's line in the activity log: everything but the closing message.
ResultadoLote GeneraFedatos(const PeticionLote &peticion);
// Shows Resumen(): an error box when something failed, a warning when some commercial's audio
// did not verify, an information box otherwise; when a manifest was written, then offers to
// open the folder.
void MuestraResumenLote(const ResultadoLote &resultado);

// A station name made safe as the start of a file name: separators, control characters,
// characters Windows refuses and ".." become "_", so the clip stays in the chosen folder, and a
// leading "." too, so that the clip is not a hidden file; bidirectional controls are dropped, so
// that the name reads as it is.
QString NombreSeguroArchivo(const QString &nombre);
// The clip path wanted for an event: folder + station + "_" + yyyymmdd_HHnnss + ".m4a". The clip
// takes it when it is written, or the first free " (2)", " (3)"... (NombreNumerado) when a file
// holds it by then.
QString NombreFedato(const QString &carpeta, const QString &estacion, FechaHora inicio);
