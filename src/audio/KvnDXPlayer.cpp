#include "audio/KvnDXPlayer.h"

#include "audio/BassErrores.h"
#include "audio/DeteccionCue.h"
#include "common/Errores.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

TKvnDXPlayer::TKvnDXPlayer(QObject *owner) : QObject(owner) {}

TKvnDXPlayer::~TKvnDXPlayer() {
  DetieneDeteccionCue();
  LiberaCanal();
}

void TKvnDXPlayer::InicializaDispositivo() {
  // The owner stands for the window the library needed; a player without one is a mistake.
  if (!parent())
    throw EKvnError(QStringLiteral("Exception"), QStringLiteral("El owner debe ser twincontrol"));
  MotorAudio::Inicializa(audioDeviceIndex_, 44100, 0);
  if (audioDeviceIndex_ == -1)
    audioDeviceIndex_ = MotorAudio::Dispositivo();
  dispositivoIniciado_ = audioDeviceIndex_;
}

void TKvnDXPlayer::setAudioDeviceIndex(int v) {
  if (v == audioDeviceIndex_)
    return;
  audioDeviceIndex_ = v;
  InicializaDispositivo();
}

void TKvnDXPlayer::LiberaCanal() {
  if (channel_ != 0)
    MotorAudio::LiberaFlujo(channel_);
  channel_ = 0;
}

void TKvnDXPlayer::setFileName(const QString &nombre) {
  const QString anterior = fileName_;
  fileName_ = nombre;
  error_.clear();
  if (dispositivoIniciado_ < 0)
    InicializaDispositivo();
  ++apertura_;
  DetieneDeteccionCue();
  SetCue(0);
  LiberaCanal();

  if (nombre.isEmpty() || !QFileInfo::exists(nombre)) {
    channel_ = 0;
    if (!nombre.isEmpty()) {
      error_ = QStringLiteral("El archivo ") + nombre + QStringLiteral(" no existe");
    } else {
      error_ = QStringLiteral("Se paso un nombre de archivo vacio al reproductor");
      fileName_.clear();
      introSecs_ = 0;
      audioName_.clear();
      performerName_.clear();
    }
    return;
  }

  if (nombre != anterior && decodeFileName_) {
    const NombresDeArchivo n = DecodificaNombre(nombre);
    audioCode_ = n.codigo;
    performerName_ = n.interprete;
    audioName_ = n.titulo;
    RefrescaPantalla();
  }

  posicionCue_ = -1;
  if (audioDeviceIndex_ >= 0 && MotorAudio::Dispositivo() != audioDeviceIndex_)
    MotorAudio::SeleccionaDispositivo(audioDeviceIndex_);

  channel_ = MotorAudio::CreaFlujoArchivo(nombre, 0);
  if (channel_ == 0) {
    error_ = QStringLiteral("Ocurrió un error al abrir el archivo \"") + nombre +
             QStringLiteral("\" (") + BassErrorName(MotorAudio::CodigoError()) +
             QStringLiteral(")");
    return;
  }
  // End and slide notifications, pre-buffering, the volume and the wave peaks (AutoGetWave)
  // belong to the playback and display side.
  if (autoCue_)
    IniciaDeteccionCue();
}

double TKvnDXPlayer::Duration() const {
  if (channel_ == 0)
    return 0;
  return MotorAudio::BytesASegundos(channel_, MotorAudio::Longitud(channel_));
}

double TKvnDXPlayer::Position() const {
  if (channel_ == 0)
    return 0;
  return MotorAudio::BytesASegundos(channel_, MotorAudio::Posicion(channel_));
}

void TKvnDXPlayer::setPosition(double segundos) {
  if (channel_ == 0 || segundos < 0 || segundos > Duration())
    return;
  MotorAudio::AsignaPosicion(channel_, MotorAudio::SegundosABytes(channel_, segundos));
}

void TKvnDXPlayer::SetCue(double segundos) {
  posicionCue_ = -1;
  if (segundos > 0) {
    cueSecs_ = segundos;
    if (channel_ != 0)
      posicionCue_ = MotorAudio::SegundosABytes(channel_, Duration() - segundos);
  } else {
    cueSecs_ = 0;
  }
  RefrescaPantalla();
}

void TKvnDXPlayer::setAutoCue(bool v) {
  autoCue_ = v;
  if (!v)
    DetieneDeteccionCue();
  else if (channel_ != 0)
    IniciaDeteccionCue();
}

void TKvnDXPlayer::IniciaDeteccionCue() {
  DetieneDeteccionCue();
  if (!QFileInfo::exists(fileName_))
    return;
  auto detener = std::make_shared<std::atomic<bool>>(false);
  const QString archivo = fileName_;
  const int umbral = cueLevel_;
  const quint64 apertura = apertura_;
  QThread *hilo = QThread::create([this, detener, archivo, umbral, apertura] {
    const std::optional<double> cue = CueDetection(archivo, umbral, *detener);
    if (!cue || *detener)
      return;
    // Delivered on the player's (user-interface) thread; dropped there when the player has
    // gone or opened something else meanwhile.
    QMetaObject::invokeMethod(
        this, [this, apertura, archivo, s = *cue] { CueEncontrado(apertura, archivo, s); },
        Qt::QueuedConnection);
  });
  hilo->setObjectName(QStringLiteral("TDecodeThread"));
  detenerCue_ = std::move(detener);
  hiloCue_.reset(hilo);
  hilo->start();
}

void TKvnDXPlayer::DetieneDeteccionCue() {
  if (!hiloCue_)
    return;
  *detenerCue_ = true;
  // It stops between blocks and between samples; waiting here keeps no thread behind the
  // player. It never waits for this thread, so this cannot lock.
  hiloCue_->wait();
  hiloCue_.reset();
  detenerCue_.reset();
}

void TKvnDXPlayer::CueEncontrado(quint64 apertura, const QString &archivo, double segundos) {
  if (apertura != apertura_ || archivo != fileName_ || channel_ == 0)
    return;
  SetCue(segundos);
  emit OnCueFound(this);
}

TKvnDXPlayer::NombresDeArchivo TKvnDXPlayer::DecodificaNombre(const QString &archivo) {
  const QString nombre = QFileInfo(archivo).completeBaseName();
  const QStringList partes = nombre.split(QLatin1Char('-'));
  NombresDeArchivo n;
  if (partes.size() == 1) {
    n.codigo = n.interprete = n.titulo = nombre.trimmed();
    return n;
  }
  n.codigo = partes[0].trimmed();
  n.interprete = partes.size() >= 3 ? partes[1].trimmed() : partes[0].trimmed();
  const QString despues = nombre.mid(nombre.indexOf(QLatin1Char('-')) + 1);
  const qsizetype otro = despues.indexOf(QLatin1Char('-'));
  n.titulo = (otro >= 0 ? despues.mid(otro + 1) : despues).trimmed();
  return n;
}

void TKvnDXPlayer::setAudioCode(const QString &v) {
  audioCode_ = v;
  RefrescaPantalla();
}

void TKvnDXPlayer::setAudioName(const QString &v) {
  audioName_ = v;
  RefrescaPantalla();
}

void TKvnDXPlayer::setPerformerName(const QString &v) {
  performerName_ = v;
  RefrescaPantalla();
}

void TKvnDXPlayer::setAuthorName(const QString &v) {
  authorName_ = v;
  RefrescaPantalla();
}

void TKvnDXPlayer::setVolume(int v) {
  volume_ = std::clamp(v, 0, 100);
}

void TKvnDXPlayer::setFadeTimeMS(int v) {
  fadeTimeMS_ = std::max(v, 0);
  RefrescaPantalla();
}

void TKvnDXPlayer::setCueInSecs(double v) {
  cueInSecs_ = std::max(v, 0.0);
  if (cueInEnabled_ && Position() < cueInSecs_)
    setPosition(cueInSecs_);
}

void TKvnDXPlayer::setCueInEnabled(bool v) {
  cueInEnabled_ = v;
  if (cueInEnabled_ && Position() < cueInSecs_)
    setPosition(cueInSecs_);
}
