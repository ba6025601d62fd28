/*
 * Plays one audio file through MotorAudio and keeps a display, two level meters and its listeners
 * up to date. setFileName closes the old stream, opens the new one, hooks its end and slide
 * notices and may start two workers, one looking for the cue and one for the wave peaks. Engine
 * notices and worker results are posted to the player's own thread and dropped there when they
 * belong to a stream or an opening that has been replaced. During playback a timer refreshes the
 * position and the levels. Play, Pause and Stop drive that timer together with the stream.
 */
#include "audio/KvnDXPlayer.h"

#include "audio/BassErrores.h"
#include "audio/DeteccionCue.h"
#include "audio/MuestrasOnda.h"
#include "common/Errores.h"
#include "hilos/Traspaso.h"
#include "registro/kvnDebugUtils.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

TKvnDXPlayer::TKvnDXPlayer(QObject *owner) : QObject(owner), timer_(new QTimer(this)) {
  // About 30 ticks a second. Play, or a Pause that resumes, starts the timer; Pause and Stop halt
  // it.
  timer_->setInterval(33);
  connect(timer_, &QTimer::timeout, this, &TKvnDXPlayer::Tic);
}

// The workers are joined first because they post to this object, and the stream is freed so that
// no engine notice reaches a player half destroyed. The display is unbound last, so that it is not
// left pointing here.
TKvnDXPlayer::~TKvnDXPlayer() {
  if (IsPlaying())
    MotorAudio::Detiene(channel_);
  timer_->stop();
  DetieneDeteccionCue();
  DetieneMuestras();
  LiberaCanal();
  setAudioProgress(nullptr);
}

void TKvnDXPlayer::InicializaDispositivo() {
  // The owner stands for the window the library needed; a player without one is a mistake.
  if (!parent())
    throw EKvnError(QStringLiteral("Exception"),
                    QStringLiteral("El reproductor necesita una ventana dueña"));
  MotorAudio::Inicializa(audioDeviceIndex_, 44100, 0);
  // -1 asks for the default device. The number the engine settled on replaces it, so that Play can
  // compare it with the device of the stream.
  if (audioDeviceIndex_ == -1)
    audioDeviceIndex_ = MotorAudio::Dispositivo();
  // While this is negative, setFileName initializes the device before opening anything.
  dispositivoIniciado_ = audioDeviceIndex_;
}

// An open stream is not moved here; the next Play sees that its device differs and opens the file
// again.
void TKvnDXPlayer::setAudioDeviceIndex(int v) {
  if (v == audioDeviceIndex_)
    return;
  audioDeviceIndex_ = v;
  InicializaDispositivo();
}

void TKvnDXPlayer::LiberaCanal() {
  // Freeing the stream removes its notifications; none runs after this.
  if (channel_ != 0)
    MotorAudio::LiberaFlujo(channel_);
  // The cue's notice went with the stream, so its handle is forgotten too and SetCue will not try
  // to remove it from another one.
  channel_ = 0;
  sincCue_ = 0;
}

// The order matters. apertura_ goes up so that results already posted by a worker are dropped on
// arrival, then the workers are joined, and the cue is removed while its stream still exists. The
// same name is opened again in full, which Play needs to change device. A missing or unreadable
// file leaves channel_ at 0 and the reason in error_.
void TKvnDXPlayer::setFileName(const QString &nombre) {
  const QString anterior = fileName_;
  fileName_ = nombre;
  error_.clear();
  if (dispositivoIniciado_ < 0)
    InicializaDispositivo();
  ++apertura_;
  DetieneDeteccionCue();
  DetieneMuestras();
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

  // Opening the same file again keeps its peaks and its names; only a different name replaces
  // them.
  if (nombre != anterior && AudioProgress())
    AudioProgress()->MuestrasOnda().Clear();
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
  // The notices carry their own copies, because channel_ and fileName_ may already belong to
  // another file when they run. EnHiloPropio compares this handle with the current one.
  const MotorAudio::Manejador canal = channel_;
  const QString traza = QStringLiteral("KvndxPlayer.EndSyncproc (") + objectName() +
                        QStringLiteral(": ") + fileName_ + QStringLiteral(")");
  MotorAudio::AsignaSincronia(channel_, MotorAudio::SincFin, 0,
                              [this, canal, traza](MotorAudio::Sincronia, MotorAudio::Manejador) {
                                EndSyncproc(canal, traza);
                              });
  MotorAudio::AsignaSincronia(
      channel_, MotorAudio::SincDeslizamiento, 0,
      [this, canal](MotorAudio::Sincronia, MotorAudio::Manejador) { SlideSyncproc(canal); });
  MotorAudio::Actualiza(channel_, 0);
  // The player's volume goes from 0 to 100 and the engine's from 0 to 1, so 80 becomes 0.8.
  MotorAudio::AsignaVolumen(channel_, float(volume_) / 100.0f);
  if (autoCue_)
    IniciaDeteccionCue();
  if (autoGetWave_)
    IniciaMuestras();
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

// Moves the stream without touching the display, which Stop relies on; setPosition does both. A
// place outside 0..Duration() is refused, not brought to the nearest end.
bool TKvnDXPlayer::Busca(double segundos) {
  if (channel_ == 0 || segundos < 0 || segundos > Duration())
    return false;
  MotorAudio::AsignaPosicion(channel_, MotorAudio::SegundosABytes(channel_, segundos));
  return true;
}

void TKvnDXPlayer::setPosition(double segundos) {
  if (!Busca(segundos))
    return;
  // The display shows the new place at once, also while paused or stopped, when no tick comes
  // to move it: a clerk who clicks the bar or jumps must see where the take buttons will read.
  if (PantallaAudio *p = AudioProgress())
    p->AsignaPosicion(Position());
}

// The cue is counted back from the end: in a file of 180 s, a cue of 4 s sets the notice at 176 s.
// The old notice is removed first, so that one at most is pending, and 0 or less leaves none.
// Without a stream the seconds are only kept and shown.
void TKvnDXPlayer::SetCue(double segundos) {
  posicionCue_ = -1;
  if (sincCue_ != 0 && channel_ != 0)
    MotorAudio::QuitaSincronia(channel_, sincCue_);
  sincCue_ = 0;
  if (segundos > 0) {
    cueSecs_ = segundos;
    if (channel_ != 0) {
      posicionCue_ = MotorAudio::SegundosABytes(channel_, Duration() - segundos);
      const MotorAudio::Manejador canal = channel_;
      sincCue_ = MotorAudio::AsignaSincronia(
          channel_, MotorAudio::SincPosicion, posicionCue_,
          [this, canal](MotorAudio::Sincronia, MotorAudio::Manejador) { CueSyncproc(canal); });
    }
  } else {
    cueSecs_ = 0;
  }
  RefrescaPantalla();
}

// Turning it off stops a search under way but keeps a cue already found.
void TKvnDXPlayer::setAutoCue(bool v) {
  autoCue_ = v;
  if (!v)
    DetieneDeteccionCue();
  else if (channel_ != 0)
    IniciaDeteccionCue();
}

// An earlier search is joined first, so a player has one at most. The worker gets copies of the
// name, the level and the opening number, while the stop flag is shared between both threads and
// lives until the last of them lets it go.
void TKvnDXPlayer::IniciaDeteccionCue() {
  DetieneDeteccionCue();
  if (!QFileInfo::exists(fileName_))
    return;
  auto detener = std::make_shared<std::atomic<bool>>(false);
  const QString archivo = fileName_;
  const int umbral = cueLevel_;
  const quint64 apertura = apertura_;
  QThread *hilo = CreaHilo([this, detener, archivo, umbral, apertura] {
    const std::optional<double> cue = CueDetection(archivo, umbral, *detener);
    if (!cue || *detener)
      return;
    // Delivered on the player's (user-interface) thread; dropped there when the player has
    // gone or opened something else meanwhile.
    QMetaObject::invokeMethod(this, Traspasa([this, apertura, archivo, s = *cue] {
                                CueEncontrado(apertura, archivo, s);
                              }),
                              Qt::QueuedConnection);
  });
  hilo->setObjectName(QStringLiteral("TDecodeThread"));
  detenerCue_ = std::move(detener);
  hiloCue_.reset(hilo);
  hilo->start();
}

// Does nothing when there is no search. One that has finished by itself also keeps its thread
// object until this is called.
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

// The result may have been waiting in the queue while something else was opened. The opening
// number also tells apart two openings of the same file, which the name alone cannot.
void TKvnDXPlayer::CueEncontrado(quint64 apertura, const QString &archivo, double segundos) {
  if (apertura != apertura_ || archivo != fileName_ || channel_ == 0)
    return;
  SetCue(segundos);
  Q_EMIT OnCueFound(this);
}

// "A12 - Coro - Vals - vivo.mp3" gives the code "A12", the performer "Coro" and the title "Vals -
// vivo", since the title is all that follows the second hyphen. With one hyphen, "A12 - Vals"
// gives "A12" as code and performer and "Vals" as title. Without hyphens the whole name serves for
// the three.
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
  if (channel_ != 0)
    MotorAudio::AsignaVolumen(channel_, float(volume_) / 100.0f);
}

void TKvnDXPlayer::setFadeTimeMS(int v) {
  fadeTimeMS_ = std::max(v, 0);
  RefrescaPantalla();
}

void TKvnDXPlayer::setCueInSecs(double v) {
  cueInSecs_ = std::max(v, 0.0);
  AplicaCueIn();
}

void TKvnDXPlayer::setCueInEnabled(bool v) {
  cueInEnabled_ = v;
  AplicaCueIn();
}

// Only moves forward: a position already past the cue-in is kept, so resuming from a pause beyond
// it does not jump back. Without a stream setPosition refuses the move.
void TKvnDXPlayer::AplicaCueIn() {
  if (cueInEnabled_ && Position() < cueInSecs_)
    setPosition(cueInSecs_);
}

// ---- Playback ----

bool TKvnDXPlayer::IsPlaying() const {
  if (channel_ == 0)
    return false;
  const int e = MotorAudio::Estado(channel_);
  // Atascado counts as playing, so a loop change or the end of a slide still acts on a stream in
  // that state.
  return e == MotorAudio::Reproduciendo || e == MotorAudio::Atascado;
}

bool TKvnDXPlayer::IsPaused() const {
  return channel_ != 0 && MotorAudio::Estado(channel_) == MotorAudio::Pausado;
}

// When nothing is playing the choice is only stored; Play hands it to the engine when it starts a
// stream that is not paused.
void TKvnDXPlayer::setLoop(bool v) {
  loop_ = v;
  if (IsPlaying())
    MotorAudio::AsignaBanderas(channel_, loop_ ? uint32_t(MotorAudio::Bucle) : 0u,
                               MotorAudio::Bucle);
}

// A stream that belongs to a device other than the chosen one is replaced by opening the file
// again. A paused stream only resumes: the loop flag is not set again and OnPlay is not emitted.
void TKvnDXPlayer::Play() {
  timer_->start();
  // Lets OnCueReached fire once more in this run.
  cueReportado_ = false;
  if (channel_ != 0 &&
      (MotorAudio::DispositivoDeFlujo(channel_) != audioDeviceIndex_ || audioDeviceIndex_ < 0))
    setFileName(fileName_);
  if (channel_ == 0)
    return;
  MotorAudio::AsignaVolumen(channel_, float(volume_) / 100.0f);
  if (IsPaused()) {
    MotorAudio::Reproduce(channel_);
  } else {
    MotorAudio::AsignaBanderas(channel_, loop_ ? uint32_t(MotorAudio::Bucle) : 0u,
                               MotorAudio::Bucle);
    // A stream that refuses to start is reported as having reached its cue, so a listener that
    // waits for that signal to go on is not left waiting. OnPlay follows either way.
    if (!MotorAudio::Reproduce(channel_))
      ReportaCueAlcanzado();
    Q_EMIT OnPlay(this);
  }
  AplicaCueIn();
  RefrescaPantalla();
}

// Works as a toggle: a stream that is playing is paused, and in any other state it is started.
// Unlike Play, it neither emits OnPlay nor applies the cue-in.
void TKvnDXPlayer::Pause() {
  if (channel_ != 0 && MotorAudio::Estado(channel_) == MotorAudio::Reproduciendo) {
    MotorAudio::Pausa(channel_);
    timer_->stop();
    ReiniciaNiveles();
  } else {
    MotorAudio::Reproduce(channel_);
    timer_->start();
  }
}

void TKvnDXPlayer::Stop() {
  // A fade cut short would leave the volume part of the way; the chosen one is put back.
  if (channel_ != 0 && MotorAudio::Deslizando(channel_))
    MotorAudio::AsignaVolumen(channel_, float(volume_) / 100.0f);
  timer_->stop();
  MotorAudio::Detiene(channel_);
  if (PantallaAudio *p = AudioProgress()) {
    p->AsignaNivelIzquierdo(0);
    p->AsignaNivelDerecho(0);
    if (ClearProgressItem(TClearProgressItem::cpPosition))
      p->AsignaPosicion(0);
    if (ClearProgressItem(TClearProgressItem::cpCue))
      p->AsignaCue(0);
    if (ClearProgressItem(TClearProgressItem::cpIntro))
      p->AsignaIntro(0);
    if (ClearProgressItem(TClearProgressItem::cpTitle))
      p->AsignaTitulo({});
    if (ClearProgressItem(TClearProgressItem::cpPerformer))
      p->AsignaInterprete({});
    if (ClearProgressItem(TClearProgressItem::cpCode))
      p->AsignaCodigo({});
  }
  Q_EMIT OnStop(this);
  ReiniciaNiveles();
  Busca(0); // the display keeps its position unless ClearProgressItems says otherwise
}

// The cue's notice, the end of the file and a failed start all lead here, and only the first one
// gets through. A file with a cue 3 s before its end thus reports once per Play, not twice.
void TKvnDXPlayer::ReportaCueAlcanzado() {
  if (cueReportado_)
    return;
  // Set before the signal: a listener that calls Play clears the flag again, and setting it
  // afterwards would silence the cue of that new run.
  cueReportado_ = true;
  Q_EMIT OnCueReached(this);
}

void TKvnDXPlayer::EnHiloPropio(MotorAudio::Manejador canal, std::function<void()> trabajo) {
  // Posted, never waited for: the engine is not held while this thread calls into it. A
  // notice for a stream since closed is dropped; one for a player since freed is never
  // delivered (Qt drops events posted to a deleted object).
  QMetaObject::invokeMethod(this, Traspasa([this, canal, trabajo = std::move(trabajo)] {
                              if (canal == channel_ && channel_ != 0)
                                trabajo();
                            }),
                            Qt::QueuedConnection);
}

// Only logs and posts; the work is done on the player's thread. Without a loop, OnEnd comes first,
// then the cue report if none was made in this run, then Stop. In a loop the engine goes back to
// the start by itself, so a step is needed only to move on to the cue-in.
void TKvnDXPlayer::EndSyncproc(MotorAudio::Manejador canal, const QString &traza) {
  LogEntrada(traza, true);
  EnHiloPropio(canal, [this] {
    if (!loop_) {
      Q_EMIT OnEnd(this);
      ReportaCueAlcanzado();
      Stop();
    } else if (cueInEnabled_) {
      setPosition(cueInSecs_);
      Play();
    }
  });
  LogSalida(traza, true);
}

// A looping file goes on after its cue, so the cue is not reported.
void TKvnDXPlayer::CueSyncproc(MotorAudio::Manejador canal) {
  EnHiloPropio(canal, [this] {
    if (!loop_)
      ReportaCueAlcanzado();
  });
}

// The end of a volume slide is taken as the end of a fade-out. Any slide on this stream that
// finishes during playback stops it, one that raises the volume included.
void TKvnDXPlayer::SlideSyncproc(MotorAudio::Manejador canal) {
  EnHiloPropio(canal, [this] {
    if (IsPlaying())
      Stop();
  });
}

void TKvnDXPlayer::Tic() {
  try {
    // Listeners come first, so a position they change is the one shown in this same tick.
    Q_EMIT OnProgress(this);
    if (PantallaAudio *p = AudioProgress())
      p->AsignaPosicion(Position());
    ActualizaNiveles();
  } catch (...) {
    // A tick that fails is simply skipped; the next one comes 33 ms later.
  }
}

// Maps an amplitude to a scale from 0 to 90: 32768 is 0 dB and gives 90, 16384 is about -6 dB and
// gives 84, and 1 is about -90 dB and gives 0. Zero is handled apart because it has no logarithm.
int TKvnDXPlayer::LevelToDb(int amplitud) {
  if (amplitud <= 0)
    return 0;
  return int(std::lround(20.0 * std::log10(double(amplitud) / 32768.0))) + 90;
}

// The engine packs both channels in one number, the left in the low 16 bits and the right in the
// high ones. 0x40002000 holds 8192 and 16384, which give 78 at the left and 84 at the right.
void TKvnDXPlayer::ActualizaNiveles() {
  const uint32_t nivel = channel_ != 0 ? MotorAudio::Nivel(channel_) : 0;
  const int izquierdo = LevelToDb(int(nivel & 0xffff));
  const int derecho = LevelToDb(int(nivel >> 16));
  if (PantallaAudio *p = AudioProgress(); p && p->MuestraNiveles()) {
    p->AsignaNivelIzquierdo(izquierdo);
    p->AsignaNivelDerecho(derecho);
  }
  if (MedidorNivel *m = LevelRight())
    m->AsignaNivel(derecho);
  if (MedidorNivel *m = LevelLeft())
    m->AsignaNivel(izquierdo);
}

// Needed when the timer stops, as no further tick would bring the bars down. The display is zeroed
// even while it hides its levels.
void TKvnDXPlayer::ReiniciaNiveles() {
  if (PantallaAudio *p = AudioProgress()) {
    p->AsignaNivelIzquierdo(0);
    p->AsignaNivelDerecho(0);
  }
  if (MedidorNivel *m = LevelRight())
    m->AsignaNivel(0);
  if (MedidorNivel *m = LevelLeft())
    m->AsignaNivel(0);
}

// Sends all that the display shows about the file except the position, which moves through
// setPosition, Stop and the ticks.
void TKvnDXPlayer::RefrescaPantalla() {
  PantallaAudio *p = AudioProgress();
  if (!p)
    return;
  p->AsignaDuracion(Duration());
  p->AsignaTitulo(audioName_);
  p->AsignaInterprete(performerName_);
  p->AsignaAutor(authorName_);
  p->AsignaCodigo(audioCode_);
  p->AsignaCue(cueSecs_);
  p->AsignaIntro(introSecs_);
  p->AsignaFadeTimeMS(fadeTimeMS_);
}

// ---- Binding ----

void TKvnDXPlayer::setAudioProgress(PantallaAudio *pantalla) {
  PantallaAudio *anterior = AudioProgress();
  if (anterior == pantalla)
    return;
  // Stored before either display is told, because player and display point at each other. If
  // EnlazaReproductor calls back here, the new value is already in place and the check above ends
  // the exchange.
  pantalla_ = pantalla;
  objetoPantalla_ = pantalla ? pantalla->ObjetoPantalla() : nullptr;
  if (anterior && anterior->ReproductorEnlazado() == this)
    anterior->EnlazaReproductor(nullptr);
  if (pantalla) {
    if (pantalla->ReproductorEnlazado() != this)
      pantalla->EnlazaReproductor(this);
    if (IsPlaying())
      RefrescaPantalla();
  }
}

void TKvnDXPlayer::setLevelLeft(MedidorNivel *medidor) {
  izquierdo_ = medidor;
  objetoIzquierdo_ = medidor ? medidor->ObjetoMedidor() : nullptr;
  // The meter goes to its own minimum first, and then takes the current level from
  // ActualizaNiveles.
  if (medidor)
    medidor->AsignaNivel(medidor->ValorMinimo());
  ActualizaNiveles();
}

void TKvnDXPlayer::setLevelRight(MedidorNivel *medidor) {
  derecho_ = medidor;
  objetoDerecho_ = medidor ? medidor->ObjetoMedidor() : nullptr;
  if (medidor)
    medidor->AsignaNivel(medidor->ValorMinimo());
  ActualizaNiveles();
}

// ---- Wave peaks ----

void TKvnDXPlayer::IniciaMuestras() {
  // Follows the pattern of IniciaDeteccionCue: the earlier run is joined, the worker gets copies
  // and a shared stop flag, and the result is posted with its opening number.
  DetieneMuestras();
  auto detener = std::make_shared<std::atomic<bool>>(false);
  const QString archivo = fileName_;
  const quint64 apertura = apertura_;
  QThread *hilo = CreaHilo([this, detener, archivo, apertura] {
    TIntegerList lista;
    if (!ObtenerMuestras(archivo, lista, *detener)) {
      // A run that was told to stop is no failure, so it leaves nothing in the log.
      if (!*detener)
        EscribeLog(QStringLiteral("KvndxPlayer.TObtenerMuestrasThread.Execute: "
                                  "BASS_StreamCreateFile = ") +
                       QString::number(MotorAudio::CodigoError()),
                   -1, true, true);
      return;
    }
    // lista ends with the worker's run, so the peaks travel in the posted call as its own list.
    QMetaObject::invokeMethod(this, Traspasa([this, apertura, archivo, picos = lista.Lista()] {
                                MuestrasEncontradas(apertura, archivo, picos);
                              }),
                              Qt::QueuedConnection);
  });
  hilo->setObjectName(QStringLiteral("TObtenerMuestrasThread"));
  detenerMuestras_ = std::move(detener);
  hiloMuestras_.reset(hilo);
  hilo->start();
}

void TKvnDXPlayer::DetieneMuestras() {
  if (!hiloMuestras_)
    return;
  *detenerMuestras_ = true;
  hiloMuestras_->wait(); // it looks at the flag between reads
  hiloMuestras_.reset();
  detenerMuestras_.reset();
}

void TKvnDXPlayer::MuestrasEncontradas(quint64 apertura, const QString &archivo,
                                       const QList<int> &picos) {
  // The same check as in CueEncontrado: peaks of an opening since replaced are dropped.
  if (apertura != apertura_ || archivo != fileName_ || channel_ == 0)
    return;
  TIntegerList lista;
  lista.Asigna(picos);
  // The display gets the peaks in one step, not one by one. The signal carries a separate list, so
  // listeners receive them even without a display.
  if (PantallaAudio *p = AudioProgress())
    p->MuestrasOnda().Asigna(picos);
  Q_EMIT OnSamplesFound(this, lista);
}
