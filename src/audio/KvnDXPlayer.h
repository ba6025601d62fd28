#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "audio/IntegerList.h"
#include "audio/MotorAudio.h"
#include "audio/PantallaAudio.h"

class QThread;
class QTimer;

enum class TClearProgressItem { cpPosition, cpCue, cpIntro, cpPerformer, cpTitle, cpCode };

// The audio component: plays one file at a time on a chosen output device, with its duration,
// position and the cue point (where its quiet tail begins) found in the background. Its owner
// is its parent. Every 33 ms while it plays it moves its bound display (AudioProgress) and
// level meters. The engine's notifications (end, cue point, end of a volume slide) come on the
// engine's thread and are handed to the player's thread without waiting; the cue and wave
// workers deliver there too, and a result for a file no longer open is dropped.
//
// Used without a display to read a file's duration: owner given, AudioDeviceIndex := 0 (the
// silent device), FileName := file, then Duration and Error.
class TKvnDXPlayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int TipoAudio MEMBER tipoAudio_)
  Q_PROPERTY(bool EsMusica MEMBER esMusica_)
  Q_PROPERTY(QString AudioCode READ AudioCode WRITE setAudioCode)
  Q_PROPERTY(int AudioDeviceIndex READ AudioDeviceIndex WRITE setAudioDeviceIndex)
  Q_PROPERTY(QString AudioName READ AudioName WRITE setAudioName)
  Q_PROPERTY(bool AutoCue READ AutoCue WRITE setAutoCue)
  Q_PROPERTY(int CueLevel MEMBER cueLevel_)
  Q_PROPERTY(bool DecodeFileName MEMBER decodeFileName_)
  Q_PROPERTY(QString PerformerName READ PerformerName WRITE setPerformerName)
  Q_PROPERTY(QString AuthorName READ AuthorName WRITE setAuthorName)
  Q_PROPERTY(int Volume READ Volume WRITE setVolume)
  Q_PROPERTY(bool Loop READ Loop WRITE setLoop)
  Q_PROPERTY(int PlayerNumber MEMBER playerNumber_)
  Q_PROPERTY(bool IsAssigned MEMBER isAssigned_)
  Q_PROPERTY(QString Error READ Error)
  Q_PROPERTY(bool AutoGetWave READ AutoGetWave WRITE setAutoGetWave)
  Q_PROPERTY(int FadeTimeMS READ FadeTimeMS WRITE setFadeTimeMS)
  Q_PROPERTY(double CueInSecs READ CueInSecs WRITE setCueInSecs)
  Q_PROPERTY(bool CueInEnabled READ CueInEnabled WRITE setCueInEnabled)
  Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

public:
  explicit TKvnDXPlayer(QObject *owner);
  ~TKvnDXPlayer() override;

  int TipoAudio() const { return tipoAudio_; }
  bool EsMusica() const { return esMusica_; }
  QString AudioCode() const { return audioCode_; }
  void setAudioCode(const QString &v);
  int AudioDeviceIndex() const { return audioDeviceIndex_; }
  void setAudioDeviceIndex(int v);
  QString AudioName() const { return audioName_; }
  void setAudioName(const QString &v);
  bool AutoCue() const { return autoCue_; }
  void setAutoCue(bool v);
  int CueLevel() const { return cueLevel_; }
  void setCueLevel(int v) { cueLevel_ = v; }
  bool DecodeFileName() const { return decodeFileName_; }
  void setDecodeFileName(bool v) { decodeFileName_ = v; }
  QString PerformerName() const { return performerName_; }
  void setPerformerName(const QString &v);
  QString AuthorName() const { return authorName_; }
  void setAuthorName(const QString &v);
  int Volume() const { return volume_; }
  void setVolume(int v);
  bool Loop() const { return loop_; }
  void setLoop(bool v);
  int PlayerNumber() const { return playerNumber_; }
  bool IsAssigned() const { return isAssigned_; }
  QString Error() const { return error_; }
  bool AutoGetWave() const { return autoGetWave_; }
  void setAutoGetWave(bool v) { autoGetWave_ = v; }
  int FadeTimeMS() const { return fadeTimeMS_; }
  void setFadeTimeMS(int v);
  double CueInSecs() const { return cueInSecs_; }
  void setCueInSecs(double v);
  bool CueInEnabled() const { return cueInEnabled_; }
  void setCueInEnabled(bool v);
  bool ClearProgressItem(TClearProgressItem i) const {
    return clearProgressItems_ & (1u << int(i));
  }
  void setClearProgressItem(TClearProgressItem i, bool v) {
    clearProgressItems_ =
        v ? clearProgressItems_ | (1u << int(i)) : clearProgressItems_ & ~(1u << int(i));
  }

  // The bound display and meters; none by default.
  PantallaAudio *AudioProgress() const { return objetoPantalla_ ? pantalla_ : nullptr; }
  void setAudioProgress(PantallaAudio *pantalla);
  MedidorNivel *LevelLeft() const { return objetoIzquierdo_ ? izquierdo_ : nullptr; }
  void setLevelLeft(MedidorNivel *medidor);
  MedidorNivel *LevelRight() const { return objetoDerecho_ ? derecho_ : nullptr; }
  void setLevelRight(MedidorNivel *medidor);

  void Play();
  // Pauses while playing; otherwise starts (without OnPlay).
  void Pause();
  void Stop();
  bool IsPlaying() const;
  bool IsPaused() const;

  // 0 for silence, otherwise round(20 * log10(a / 32768)) + 90: 90 at full scale.
  static int LevelToDb(int amplitud);

  QString FileName() const { return fileName_; }
  // Opens the file; Error tells the outcome.
  void setFileName(const QString &nombre);
  MotorAudio::Manejador Channel() const { return channel_; }
  // Seconds; 0 without a channel.
  double Position() const;
  double Duration() const;
  // A target below 0 or beyond Duration leaves the position as it is.
  void setPosition(double segundos);
  double CueSecs() const { return cueSecs_; }
  double IntroSecs() const { return introSecs_; }
  // The byte position where the cue notification fires; -1 when there is none.
  int64_t PosicionCueBytes() const { return posicionCue_; }

  void SetCue(double segundos);

  // Splits a file name (without folder and extension) at dashes into code, performer, title.
  struct NombresDeArchivo {
    QString codigo, interprete, titulo;
  };
  static NombresDeArchivo DecodificaNombre(const QString &archivo);

Q_SIGNALS:
  void OnCueFound(TKvnDXPlayer *sender);
  void OnCueReached(TKvnDXPlayer *sender);
  void OnStop(TKvnDXPlayer *sender);
  // The file played to its end (not looping), just before the stop that follows.
  void OnEnd(TKvnDXPlayer *sender);
  void OnPlay(TKvnDXPlayer *sender);
  void OnProgress(TKvnDXPlayer *sender);
  void OnSamplesFound(TKvnDXPlayer *sender, const TIntegerList &lista);

private:
  void InicializaDispositivo();
  // Seeks without touching the display; false when the target lies outside the file.
  bool Busca(double segundos);
  void LiberaCanal();
  void IniciaDeteccionCue();
  void DetieneDeteccionCue();
  void RefrescaPantalla();
  void CueEncontrado(quint64 apertura, const QString &archivo, double segundos);
  void IniciaMuestras();
  void DetieneMuestras();
  void MuestrasEncontradas(quint64 apertura, const QString &archivo, const QList<int> &picos);
  void Tic();
  void ActualizaNiveles();
  void ReiniciaNiveles();
  void AplicaCueIn();
  void ReportaCueAlcanzado();
  // Procedures of the engine's notifications: they run on its thread and only post.
  void EndSyncproc(MotorAudio::Manejador canal, const QString &traza);
  void CueSyncproc(MotorAudio::Manejador canal);
  void SlideSyncproc(MotorAudio::Manejador canal);
  void EnHiloPropio(MotorAudio::Manejador canal, std::function<void()> trabajo);

  int tipoAudio_ = 0;
  bool esMusica_ = false;
  QString audioCode_;
  int audioDeviceIndex_ = -1;
  QString audioName_;
  bool autoCue_ = true;
  int cueLevel_ = 4000;
  bool decodeFileName_ = true;
  QString performerName_;
  QString authorName_;
  int volume_ = 100;
  bool loop_ = false;
  int playerNumber_ = -1;
  bool isAssigned_ = false;
  QString error_;
  bool autoGetWave_ = false;
  unsigned clearProgressItems_ = 0x3f; // all six
  int fadeTimeMS_ = 3000;
  double cueInSecs_ = 0;
  bool cueInEnabled_ = false;

  QString fileName_;
  MotorAudio::Manejador channel_ = 0;
  double cueSecs_ = 0;
  double introSecs_ = 0;
  int64_t posicionCue_ = -1;
  int dispositivoIniciado_ = -1;
  quint64 apertura_ = 0; // counts opens, so a late cue result for an earlier file is dropped

  std::unique_ptr<QThread> hiloCue_;
  std::shared_ptr<std::atomic<bool>> detenerCue_;
  std::unique_ptr<QThread> hiloMuestras_;
  std::shared_ptr<std::atomic<bool>> detenerMuestras_;

  QTimer *timer_;
  bool cueReportado_ = false;
  MotorAudio::Sincronia sincCue_ = 0;
  PantallaAudio *pantalla_ = nullptr;
  QPointer<QObject> objetoPantalla_;
  MedidorNivel *izquierdo_ = nullptr;
  QPointer<QObject> objetoIzquierdo_;
  MedidorNivel *derecho_ = nullptr;
  QPointer<QObject> objetoDerecho_;
};
