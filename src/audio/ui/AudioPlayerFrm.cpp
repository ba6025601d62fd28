/*
 * Builds a modal player window whose buttons drive one TKvnDXPlayer, which in turn drives the
 * progress display. Two flags decide what happens when playback stops: controlManual_, set by any
 * transport button and never cleared here, and continua_, set when a file ends and another
 * follows. Reproduce is the usual way in: it makes the dialog, assigns file, offset and start in
 * that order, starts playing and then blocks in exec until the window closes.
 */
#include "audio/ui/AudioPlayerFrm.h"

#include "audio/KvnDXPlayer.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <memory>

namespace {

QToolButton *Boton(QWidget *padre, const char *nombre, QStyle::StandardPixmap icono,
                   const QString &ayuda) {
  auto *b = new QToolButton(padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setAutoRaise(true);
  b->setIcon(padre->style()->standardIcon(icono));
  b->setFixedSize(28, 28);
  b->setToolTip(ayuda);
  return b;
}

} // namespace

TFrmAudioPlayer::TFrmAudioPlayer(QWidget *owner) : TFrmOKCancel(owner) {
  setObjectName(QStringLiteral("FrmAudioPlayer"));
  setWindowTitle(QStringLiteral("Reproductor de audio"));
  // Nothing is accepted here, so the cancel action, renamed as close, is the one way out that
  // stays visible; KvnDXPlayerStop triggers the same action.
  btnAceptar()->hide();
  actCancel()->setText(QStringLiteral("&Cerrar"));

  panel_ = Contenido();
  lblFileName_ = new QLabel(QStringLiteral("Archivo:"), panel_);
  lblFileName_->setObjectName(QStringLiteral("lblFileName"));
  QFont negrita = lblFileName_->font();
  negrita.setBold(true);
  lblFileName_->setFont(negrita);
  lblFileName_->setGeometry(24, 12, 353, 18);

  progress_ = new TKvnAudioProgress(panel_);
  progress_->setObjectName(QStringLiteral("KvnAudioProgress"));
  progress_->setGeometry(24, 31, 353, 44);
  progress_->setTimeleftStyle(TTimeleftStyle::tsShowRemaining);
  progress_->setAllowChangePosition(true);
  progress_->setChangePositionShiftButtons(Qt::NoModifier);
  const QColor plata(0xC0, 0xC0, 0xC0);
  progress_->setColor(plata);
  progress_->setCueColor(plata);
  progress_->setIntroColor(plata);
  progress_->setFont(negrita);
  progress_->setProgressColor(Qt::green);
  progress_->setStyle(TAudioProgressStyle::asSingle);
  progress_->setVisibleElements(veIntro | veCue | veTimeLeft | veIntroTimeLeft);
  progress_->setLevelBackgroundColor(QColor(0xD2, 0xD2, 0xD2));
  progress_->setLevelsWidth(10);
  progress_->setShowWave(false);
  progress_->setLevelBorder(true);
  progress_->setFadeTimeMS(3000);
  progress_->setPaintFadeTime(false);
  progress_->setPaintCueIn(false);

  btnPlay_ = Boton(panel_, "btnPlay", QStyle::SP_MediaPlay, QStringLiteral("Reproducir"));
  btnPlay_->move(24, 81);
  btnPause_ = Boton(panel_, "btnPause", QStyle::SP_MediaPause, QStringLiteral("Pausa"));
  btnPause_->move(59, 81);
  btnStop_ = Boton(panel_, "btnStop", QStyle::SP_MediaStop, QStringLiteral("Detener"));
  btnStop_->move(87, 81);

  player_ = new TKvnDXPlayer(this);
  player_->setObjectName(QStringLiteral("KvnDXPlayer"));
  player_->setAudioDeviceIndex(1);
  player_->setAudioProgress(progress_);
  player_->setFadeTimeMS(3000);
  // The end must be handled before the stop that follows it, since KvnDXPlayerStop reads the
  // answer stored here.
  connect(player_, &TKvnDXPlayer::OnEnd, this, [this] { continua_ = ContinuaAlTerminar(); });
  connect(player_, &TKvnDXPlayer::OnStop, this, [this] { KvnDXPlayerStop(); });

  // The flag is set before the player is called, so that a stop notified during the call already
  // counts as the user's.
  connect(btnPlay_, &QToolButton::clicked, this, [this] {
    controlManual_ = true;
    player_->Play();
  });
  connect(btnPause_, &QToolButton::clicked, this, [this] {
    controlManual_ = true;
    if (!player_->FileName().isEmpty() && (player_->IsPaused() || player_->IsPlaying()))
      player_->Pause();
  });
  connect(btnStop_, &QToolButton::clicked, this, [this] {
    controlManual_ = true;
    player_->Stop();
  });
  panel_->setMinimumSize(392, 167 - 41);
  resize(392, 167);
}

// The player is also a child of this dialog; deleting it here removes it from the children, so Qt
// does not delete it again.
TFrmAudioPlayer::~TFrmAudioPlayer() {
  // The player stops and lets its workers go before the display it drives.
  delete player_;
}

void TFrmAudioPlayer::Reproduce(const ClaseReproductor &clase, const QString &archivo,
                                int dispositivo, qint64 segundoInicio, TTimeleftStyle estilo,
                                FechaHora desfase) {
  // An empty clase gives the plain dialog. The pointer frees it once exec returns.
  std::unique_ptr<TFrmAudioPlayer> f(clase ? clase() : new TFrmAudioPlayer);
  f->KvnDXPlayer()->setAudioDeviceIndex(dispositivo);
  f->AsignaArchivo(archivo);
  f->KvnAudioProgress()->setTimeleftStyle(estilo);
  f->AsignaDesfase(desfase);
  f->AsignaInicio(segundoInicio);
  f->KvnDXPlayer()->Play();
  f->exec();
}

void TFrmAudioPlayer::AsignaArchivo(const QString &archivo) {
  archivo_ = archivo;
  lblFileName_->setText(QFileInfo(archivo).fileName());
  lblFileName_->setToolTip(archivo);
  player_->setFileName(archivo);
}

void TFrmAudioPlayer::AsignaDesfase(FechaHora desfase) {
  desfase_ = desfase;
  // The date is dropped: an offset at 14:30:00 on whatever day gives 52,200,000 ms.
  progress_->setTimeleftOffsetMs(desfase.hora().msecsSinceStartOfDay());
}

void TFrmAudioPlayer::AsignaInicio(qint64 segundos) {
  segundosInicio_ = segundos;
  player_->setPosition(double(segundos));
}

// A stop before another file uses up continua_, so the next one is judged afresh. Otherwise the
// window closes unless a transport button was pressed.
void TFrmAudioPlayer::KvnDXPlayerStop() {
  if (continua_) {
    continua_ = false;
    return;
  }
  if (!controlManual_)
    actCancel()->trigger();
}
