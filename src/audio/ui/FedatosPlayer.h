#pragma once

#include "audio/CadenaEscucha.h"
#include "audio/LimitesFedato.h"
#include "audio/ui/AudioPlayerFrm.h"
#include "reportdb/EventoReporte.h"

#include <functional>
#include <optional>

class QGroupBox;
class QPushButton;
class QTimeEdit;
class QToolButton;
class TKvnMemTable;
class TrabajoEnHilo;

// What the spot player knows of the event beyond its moment, and of the station.
struct EventoEscucha {
  qint64 duracionMs = 0; // the aired length; 0 when unknown ("Hora de fin" is then the recording's)
  QString estacion;      // names the clip as the batch does
  QString rutaGuardar;   // the station's clip folder, where the save prompt opens
};

// The spot player: the logger's recording with its clock time, and the next ones when the event
// runs past it (CadenaEscucha), jumps of 10 s back and 30 s forward over them, a start and an
// end taken while listening (the event's own by default), and the clip between them cut with
// the extractor ("Generar archivo").
class TFrmFedatosPlayer : public TFrmAudioPlayer {
  Q_OBJECT

public:
  explicit TFrmFedatosPlayer(QWidget *owner = nullptr);

  void AsignaArchivo(const QString &archivo) override;
  void AsignaDesfase(FechaHora desfase) override;
  void AsignaInicio(qint64 segundos) override;
  // The logger's root folder, above the "YYYY MM" month folders; without it the folder two
  // levels above the recording is used.
  void AsignaRutaGrabalia(const QString &ruta) { rutaGrabalia_ = ruta; }
  // The event being heard: it starts at `momento`; its end is the default "Hora de fin".
  void AsignaEvento(FechaHora momento, const EventoEscucha &evento);
  // The recordings to play in order, the first being the one assigned (AsignaArchivo). Without
  // it the dialog plays that one alone.
  void AsignaCadena(const QList<GrabacionEscucha> &cadena);
  const QList<GrabacionEscucha> &Cadena() const { return cadena_; }
  int GrabacionActual() const { return actual_; }
  // Where the save prompt opens: the station's clip folder, or the user's home folder.
  QString CarpetaGuardar() const;
  // "15/12/2026 10:00:00 – 11:00:00": the recording being played, as the display shows it.
  QString TextoGrabacion() const;

  QLabel *lblHorarioLimite() const { return lblHorarioLimite_; }
  QTimeEdit *edTimeInicio() const { return edTimeInicio_; }
  QTimeEdit *edTimeFin() const { return edTimeFin_; }
  QToolButton *btnSetinicio() const { return btnSetinicio_; }
  QToolButton *btnSetFin() const { return btnSetFin_; }
  QPushButton *btnGenera() const { return btnGenera_; }
  QToolButton *JvSpeedButton1() const { return atras_; }
  QToolButton *JvSpeedButton2() const { return adelante_; }

  void ActualizaLimites();
  // Checks the times, asks for the file and cuts the clip on the dialog's worker: the window
  // stays live meanwhile, and a press while a clip is being cut is ignored. The result is shown
  // when the cut ends.
  void btnGeneraClick();
  // True from the press that starts a cut until its result has been shown.
  bool Cortando() const;
  // The dialog's worker (tests wait on it).
  TrabajoEnHilo *Trabajo() const { return trabajo_; }
  // Moves by `segundos` over the whole chain, into the previous or next recording when needed;
  // a target outside every recording is ignored, as the player ignores one outside its file.
  void Salta(double segundos);

  // Closing while a clip is being cut waits for the cut: the clip is finished, its result
  // shown, and then the dialog closes.
  void done(int resultado) override;

protected:
  bool ContinuaAlTerminar() override;

private:
  QString CarpetaRaiz() const;
  // From the recording's start to the end of the last recording of the chain.
  LimitesFedato Limites() const;
  // Opens recording `indice` of the chain at `segundos`, playing when `reproducir`.
  void AbreGrabacion(int indice, double segundos, bool reproducir);
  void MuestraGrabacion();
  void TerminaCorte(bool escrito, const QString &archivo, const QStringList &fallas);
  void QuitaProgresoCorte();
  void CierraSiPendiente();

  QLabel *lblHorarioLimite_;
  QTimeEdit *edTimeInicio_, *edTimeFin_;
  QToolButton *btnSetinicio_, *btnSetFin_, *atras_, *adelante_;
  QPushButton *btnGenera_;
  QString rutaGrabalia_;
  QString estacion_, rutaGuardar_;
  std::optional<FechaHora> finEvento_;
  QList<GrabacionEscucha> cadena_;
  int actual_ = 0;
  TrabajoEnHilo *trabajo_;
  bool cortando_ = false;
  int barraCorte_ = -1;
  std::optional<int> cierrePendiente_;
};

// Opens the recording that holds `momento` under the logger's folder in a player dialog of
// `clase` (the plain player when empty), at the moment, with clock times; the spot player also
// gets the event and the recordings that follow it. False, after an error box, when the folder
// is not set or no recording holds the moment. Looks the recording up on the calling thread.
bool ReproduceGrabacion(const QString &rutaGrabalia, int dispositivo, const ClaseReproductor &clase,
                        FechaHora momento, const EventoEscucha &evento = {});
// The same with the lookup already made (BuscaGrabacionDelEvento, with its chain for the spot
// player).
bool ReproduceGrabacionHallada(const GrabacionDelEvento &hallada, const QString &rutaGrabalia,
                               int dispositivo, const ClaseReproductor &clase, FechaHora momento,
                               const EventoEscucha &evento = {});

// Runs the recording lookup away from the window's thread: `busca` there, then `muestra` with
// its result back on the window's thread.
using EjecutorBusqueda =
    std::function<void(std::function<GrabacionDelEvento()> busca,
                       std::function<void(const GrabacionDelEvento &)> muestra)>;

// "Reproducir audio" on the log grid: the spot player at the moment of `evento` (the grid's
// current row), for its aired length (the station's name and clip folder in `estacion`), or the
// error list when there is nothing to play. `filas`: the rows the log holds. The lookup runs
// through `ejecutor` when given, else on the calling thread.
void Reproduciraudio1Click(const QString &rutaGrabalia, int filas,
                           const std::optional<EventoReporte> &evento,
                           const EventoEscucha &estacion = {},
                           const EjecutorBusqueda &ejecutor = {});
// The same at the row the table's cursor is on.
void Reproduciraudio1Click(const QString &rutaGrabalia, TKvnMemTable *memReporte,
                           const EventoEscucha &estacion = {});
