#pragma once

#include <functional>

#include "audio/ui/KvnAudioProgress.h"
#include "forms/ui/OkCancelFrm.h"
#include "texto/FechaHora.h"

class QLabel;
class QToolButton;
class TKvnDXPlayer;
class TFrmAudioPlayer;

// Makes a player dialog of some class (TFrmAudioPlayer or a descendant).
using ClaseReproductor = std::function<TFrmAudioPlayer *()>;

// The plain player: the file's name, play, pause and stop over the progress display. A dialog
// that plays to the end without the user touching the transport closes itself.
class TFrmAudioPlayer : public TFrmOKCancel {
  Q_OBJECT

public:
  explicit TFrmAudioPlayer(QWidget *owner = nullptr);
  ~TFrmAudioPlayer() override;

  // Makes a dialog of `clase`, opens `archivo` on `dispositivo` at `segundoInicio`, plays it,
  // shows it modally and frees it.
  static void Reproduce(const ClaseReproductor &clase, const QString &archivo, int dispositivo,
                        qint64 segundoInicio, TTimeleftStyle estilo, FechaHora desfase);

  virtual void AsignaArchivo(const QString &archivo);
  virtual void AsignaDesfase(FechaHora desfase);
  virtual void AsignaInicio(qint64 segundos);

  TKvnDXPlayer *KvnDXPlayer() const { return player_; }
  TKvnAudioProgress *KvnAudioProgress() const { return progress_; }
  QLabel *lblFileName() const { return lblFileName_; }
  QToolButton *btnPlay() const { return btnPlay_; }
  QToolButton *btnPause() const { return btnPause_; }
  QToolButton *btnStop() const { return btnStop_; }
  QString Archivo() const { return archivo_; }
  qint64 SegundosInicio() const { return segundosInicio_; }
  bool ControlManual() const { return controlManual_; }
  FechaHora Desfase() const { return desfase_; }

protected:
  // The file played to its end. True when the dialog goes on with another file: the stop that
  // follows then neither closes it nor counts as the user's.
  virtual bool ContinuaAlTerminar() { return false; }

  QWidget *panel_;

private:
  void KvnDXPlayerStop();

  TKvnDXPlayer *player_;
  TKvnAudioProgress *progress_;
  QLabel *lblFileName_;
  QToolButton *btnPlay_, *btnPause_, *btnStop_;
  QString archivo_;
  qint64 segundosInicio_ = 0;
  bool controlManual_ = false;
  bool continua_ = false;
  FechaHora desfase_;
};
