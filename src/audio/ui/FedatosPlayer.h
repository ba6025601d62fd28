#pragma once

#include "audio/LimitesFedato.h"
#include "audio/ui/AudioPlayerFrm.h"

class QGroupBox;
class QPushButton;
class QTimeEdit;
class QToolButton;
class TKvnMemTable;

// The spot player: one recording of the logger with its clock time, jumps of 10 s back and
// 30 s forward, a start and an end taken while listening, and the clip between them cut with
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

  QLabel *lblHorarioLimite() const { return lblHorarioLimite_; }
  QTimeEdit *edTimeInicio() const { return edTimeInicio_; }
  QTimeEdit *edTimeFin() const { return edTimeFin_; }
  QToolButton *btnSetinicio() const { return btnSetinicio_; }
  QToolButton *btnSetFin() const { return btnSetFin_; }
  QPushButton *btnGenera() const { return btnGenera_; }
  QToolButton *JvSpeedButton1() const { return atras_; }
  QToolButton *JvSpeedButton2() const { return adelante_; }

  void ActualizaLimites();
  void btnGeneraClick();

private:
  QString CarpetaRaiz() const;

  QLabel *lblHorarioLimite_;
  QTimeEdit *edTimeInicio_, *edTimeFin_;
  QToolButton *btnSetinicio_, *btnSetFin_, *atras_, *adelante_;
  QPushButton *btnGenera_;
  QString rutaGrabalia_;
};

// Opens the recording that holds `momento` under the logger's folder in a player dialog of
// `clase` (the plain player when empty), at the moment, with clock times. False, after an
// error box, when the folder is not set or no recording holds the moment.
bool ReproduceGrabacion(const QString &rutaGrabalia, int dispositivo, const ClaseReproductor &clase,
                        FechaHora momento);

// "Reproducir audio" on the log grid: the spot player at the current row's moment, or the
// error list when there is nothing to play.
void Reproduciraudio1Click(const QString &rutaGrabalia, TKvnMemTable *memReporte);
