/*
 * Adds clip cutting to the plain player: the user listens to the recording around a spot, picks a
 * start and an end hour, and saves that stretch as a separate file. The dialog may hold a chain of
 * consecutive recordings, and actual_ is the index of the open one; jumps and the end of a file
 * move along the chain without touching the hours chosen. A cut runs through trabajo_, and
 * cortando_ covers it from start to finish, holding back both a second cut and the closing of the
 * dialog. The functions at the end look up the recording of a report row, set up the dialog and
 * show it modally. The event and the chain have to be assigned before the file, because assigning
 * the file computes the limits from them.
 */
#include "audio/ui/FedatosPlayer.h"

#include "archivos/NombreReclamado.h"
#include "archivos/VoxetaUtils.h"
#include "audio/KvnDXPlayer.h"
#include "clips/FedatosUtils.h"
#include "clips/GeneracionLote.h"
#include "datos/TKvnMemTable.h"
#include "forms/NotificaErrores.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "hilos/TrabajoEnHilo.h"
#include "texto/Formatos.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>

namespace {

// Builds a small icon button with a fixed size and no position; the caller moves it. The parent
// owns it, so nothing here is deleted by hand.
QToolButton *Salto(QWidget *padre, const char *nombre, QStyle::StandardPixmap icono,
                   const QString &ayuda) {
  auto *b = new QToolButton(padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setAutoRaise(true);
  b->setIcon(padre->style()->standardIcon(icono));
  b->setFixedSize(28, 28);
  b->setToolTip(ayuda);
  return b;
}

// Seconds are part of the format because clips are bounded to the second, which Qt's default time
// format may not show.
QTimeEdit *Hora(QWidget *padre, const char *nombre) {
  auto *e = new QTimeEdit(padre);
  e->setObjectName(QString::fromLatin1(nombre));
  e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return e;
}

} // namespace

// Builds the extra controls on the base dialog's panel and wires them. The hour buttons turn a
// position in the open recording into a time of day by way of Desfase(), the moment that recording
// starts.
TFrmFedatosPlayer::TFrmFedatosPlayer(QWidget *owner) : TFrmAudioPlayer(owner) {
  setObjectName(QStringLiteral("FrmFedatosPlayer"));
  setWindowTitle(QStringLiteral("Reproducir fedato"));
  // The display names the recording by its date and hours (MuestraGrabacion), not by its file.
  KvnDXPlayer()->setDecodeFileName(false);
  KvnAudioProgress()->setGeometry(24, 31, 403, 44);
  KvnAudioProgress()->setVisibleElements(veTimeLeft | veLevels);
  lblFileName()->setGeometry(24, 12, 403, 18);

  atras_ = Salto(panel_, "JvSpeedButton1", QStyle::SP_MediaSeekBackward,
                 QStringLiteral("10 segundos atrás"));
  atras_->move(135, 81);
  adelante_ = Salto(panel_, "JvSpeedButton2", QStyle::SP_MediaSeekForward,
                    QStringLiteral("30 segundos adelante"));
  adelante_->move(169, 81);

  auto *grupo = new QGroupBox(QStringLiteral("Grabar fedato"), panel_);
  grupo->setObjectName(QStringLiteral("GroupBox1"));
  grupo->setGeometry(24, 115, 403, 112);
  lblHorarioLimite_ = new QLabel(QStringLiteral("Entre x y y hora"), grupo);
  lblHorarioLimite_->setObjectName(QStringLiteral("lblHorarioLimite"));
  lblHorarioLimite_->setGeometry(12, 22, 380, 18);
  auto *lblInicio = new QLabel(QStringLiteral("Hora de inicio:"), grupo);
  lblInicio->setGeometry(12, 48, 100, 22);
  edTimeInicio_ = Hora(grupo, "edTimeInicio");
  edTimeInicio_->setGeometry(112, 48, 90, 24);
  btnSetinicio_ = Salto(grupo, "btnSetinicio", QStyle::SP_ArrowDown,
                        QStringLiteral("Tomar la posición actual como inicio"));
  btnSetinicio_->move(206, 46);
  auto *lblFin = new QLabel(QStringLiteral("Hora de fin:"), grupo);
  lblFin->setGeometry(12, 78, 100, 22);
  edTimeFin_ = Hora(grupo, "edTimeFin");
  edTimeFin_->setGeometry(112, 78, 90, 24);
  btnSetFin_ = Salto(grupo, "btnSetFin", QStyle::SP_ArrowDown,
                     QStringLiteral("Tomar la posición actual como fin"));
  btnSetFin_->move(206, 76);
  btnGenera_ = new QPushButton(QStringLiteral("Generar archivo"), grupo);
  btnGenera_->setObjectName(QStringLiteral("btnGenera"));
  btnGenera_->setGeometry(270, 60, 120, 30);

  connect(atras_, &QToolButton::clicked, this, [this] { Salta(-10); });
  connect(adelante_, &QToolButton::clicked, this, [this] { Salta(30); });
  connect(btnSetinicio_, &QToolButton::clicked, this, [this] {
    edTimeInicio_->setTime(TomaInicio(Desfase(), KvnDXPlayer()->Position()).hora());
  });
  connect(btnSetFin_, &QToolButton::clicked, this,
          [this] { edTimeFin_->setTime(TomaFin(Desfase(), KvnDXPlayer()->Position()).hora()); });
  connect(btnGenera_, &QPushButton::clicked, this, &TFrmFedatosPlayer::btnGeneraClick);
  trabajo_ = new TrabajoEnHilo(this);
  // A cut that threw (its error is in the log) still gives the window back.
  connect(trabajo_, &TrabajoEnHilo::terminado, this, [this] {
    // After a normal end TerminaCorte has already cleared the flag, so this does nothing; it acts
    // when the job finished without delivering its result.
    if (!cortando_)
      return;
    QuitaProgresoCorte();
    CierraSiPendiente();
  });
  panel_->setMinimumSize(442, 284 - 41);
  resize(442, 284);
}

// The base goes first: the limits are computed from the duration of the file it has just opened.
// Like the two methods below, this puts both hour fields back to their initial values.
void TFrmFedatosPlayer::AsignaArchivo(const QString &archivo) {
  TFrmAudioPlayer::AsignaArchivo(archivo);
  ActualizaLimites();
}

void TFrmFedatosPlayer::AsignaDesfase(FechaHora desfase) {
  TFrmAudioPlayer::AsignaDesfase(desfase);
  ActualizaLimites();
}

void TFrmFedatosPlayer::AsignaInicio(qint64 segundos) {
  TFrmAudioPlayer::AsignaInicio(segundos);
  ActualizaLimites();
}

// Stores the event without refreshing the display, so it takes effect at the next
// ActualizaLimites. A duration of zero or less means unknown: finEvento_ stays empty and the end
// hour falls back to the end of the recordings.
void TFrmFedatosPlayer::AsignaEvento(FechaHora momento, const EventoEscucha &evento) {
  estacion_ = evento.estacion;
  rutaGuardar_ = evento.rutaGuardar;
  if (evento.duracionMs > 0)
    finEvento_ = momento.masSegundos(SegundosHaciaArriba(evento.duracionMs));
  else
    finEvento_.reset();
}

// Index 0 is taken as the open recording, so the file assigned next should be the first of the
// chain. An empty or one-element chain leaves the dialog working on a single recording.
void TFrmFedatosPlayer::AsignaCadena(const QList<GrabacionEscucha> &cadena) {
  cadena_ = cadena;
  actual_ = 0;
}

QString TFrmFedatosPlayer::CarpetaGuardar() const {
  return CarpetaFedatoManual(rutaGuardar_);
}

// The span a clip may be taken from. With a real chain it runs from the start of the first
// recording to the end of the last, whichever one is open; otherwise it is the open recording
// alone, with the duration the player reports.
LimitesFedato TFrmFedatosPlayer::Limites() const {
  if (cadena_.size() < 2)
    return CalculaLimites(Desfase(), KvnDXPlayer()->Duration());
  const GrabacionEscucha &ultima = cadena_.last();
  const FechaHora finUltima = CalculaLimites(ultima.inicio, ultima.segundos).fin;
  return {cadena_.first().inicio, finUltima};
}

// Describes just the open recording, unlike Limites, which spans the chain. The end carries no
// date, so a recording that passes midnight shows the first day's date and an hour of the next
// day.
QString TFrmFedatosPlayer::TextoGrabacion() const {
  const LimitesFedato l = CalculaLimites(Desfase(), KvnDXPlayer()->Duration());
  return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), l.inicio) +
         QStringLiteral(" – ") + Formatos::FormateaFechaHora(QStringLiteral("hh:nn:ss"), l.fin);
}

// The measured length is stored back in the chain, where Limites and the jumps read it. The file
// comparison keeps one recording's length from landing on another entry, and the test for a
// positive duration keeps a file that did not open from erasing the length already there.
void TFrmFedatosPlayer::MuestraGrabacion() {
  // The recording now open, measured by the player itself.
  if (actual_ < cadena_.size() && cadena_[actual_].archivo == Archivo() &&
      KvnDXPlayer()->Duration() > 0)
    cadena_[actual_].segundos = KvnDXPlayer()->Duration();
  KvnDXPlayer()->setAudioName(TextoGrabacion());
}

// Recomputes the label, the ranges and both hours, discarding what the user had picked.
// MuestraGrabacion comes first because it may correct the length of the last recording, which
// Limites then uses.
void TFrmFedatosPlayer::ActualizaLimites() {
  MuestraGrabacion();
  const LimitesFedato l = Limites();
  lblHorarioLimite_->setText(TextoLimites(l));
  // A recording that crosses midnight cannot be bounded by times of day; the check at
  // "Generar archivo" still holds it.
  const QTime t0 = l.inicio.hora(), t1 = l.fin.hora();
  // The ranges are set before the times, since a QTimeEdit holds its value within its range and an
  // old range could clip the new hour. For 23:30 to 00:30 the end is the smaller time of day, so
  // the whole day is allowed.
  for (QTimeEdit *e : {edTimeInicio_, edTimeFin_}) {
    if (t1 >= t0)
      e->setTimeRange(t0, t1);
    else
      e->setTimeRange(QTime(0, 0), QTime(23, 59, 59, 999));
  }
  // The playback start becomes the proposed clip start: a recording begun at 10:00:00 and opened
  // at second 95 gives 10:01:35.
  edTimeInicio_->setTime(Desfase().masSegundos(SegundosInicio()).hora());
  // The event's own end, so that the clip at once is the spot; the recordings' end when the
  // event's length is unknown or it runs past them.
  edTimeFin_->setTime(finEvento_ && *finEvento_ > l.inicio ? std::min(*finEvento_, l.fin).hora()
                                                           : t1);
}

// Switches to another recording of the chain; the index must be valid. Calling the base versions
// skips ActualizaLimites, which would reset the hours, so MuestraGrabacion is called here by hand.
// actual_ changes first because MuestraGrabacion reads it, and the position is set once the new
// file is open.
void TFrmFedatosPlayer::AbreGrabacion(int indice, double segundos, bool reproducir) {
  actual_ = indice;
  // The plain player's assignments: the times chosen stay as they are.
  TFrmAudioPlayer::AsignaArchivo(cadena_.at(indice).archivo);
  TFrmAudioPlayer::AsignaDesfase(cadena_.at(indice).inicio);
  MuestraGrabacion();
  KvnDXPlayer()->setPosition(segundos);
  if (reproducir)
    KvnDXPlayer()->Play();
}

// Returns true when another recording follows, which keeps the dialog open through the stop. The
// next index is captured now, and the queued call is dropped by Qt if the dialog is destroyed
// before it runs.
bool TFrmFedatosPlayer::ContinuaAlTerminar() {
  if (actual_ + 1 >= cadena_.size() || cadena_.at(actual_).archivo != Archivo())
    return false;
  // After the stop that follows the end has run its course.
  QMetaObject::invokeMethod(
      this, [this, siguiente = actual_ + 1] { AbreGrabacion(siguiente, 0, true); },
      Qt::QueuedConnection);
  return true;
}

// With a chain, the position is turned into seconds along the chain, shifted and mapped back. If
// the first recording lasts 3600 s and the next adjoins it, 30 seconds forward from 3590 lands at
// second 20 of the second.
void TFrmFedatosPlayer::Salta(double segundos) {
  TKvnDXPlayer *p = KvnDXPlayer();
  if (cadena_.size() < 2) {
    p->setPosition(p->Position() + segundos);
    return;
  }
  const LugarEscucha lugar =
      UbicaEnCadena(cadena_, SegundosEnCadena(cadena_, actual_, p->Position()) + segundos);
  // A negative index means that no recording holds the target, and the jump is ignored.
  if (lugar.indice < 0)
    return;
  // Staying in the same file just seeks. Otherwise IsPlaying is read before the new file opens, so
  // a paused player stays paused after the change.
  if (lugar.indice == actual_)
    p->setPosition(lugar.segundos);
  else
    AbreGrabacion(lugar.indice, lugar.segundos, p->IsPlaying());
}

// The root folder handed to the cutter, ending in a slash. Without a configured path it is taken
// two levels up from the file: /g/dia/a.mp3 gives /g/.
QString TFrmFedatosPlayer::CarpetaRaiz() const {
  QString raiz = rutaGrabalia_;
  if (raiz.isEmpty())
    raiz = QFileInfo(QFileInfo(Archivo()).absolutePath()).absolutePath();
  if (!raiz.endsWith(QLatin1Char('/')))
    raiz += QLatin1Char('/');
  return raiz;
}

namespace {

const QString preguntaErrores =
    QStringLiteral("Ocurrieron errores al realizar la operación. ¿Desea verlos?");
const QString tituloErrores = QStringLiteral("Ver errores…");
const QString indicacionErrores = QStringLiteral("Se produjeron los siguientes errores:");

} // namespace

bool TFrmFedatosPlayer::Cortando() const {
  return cortando_;
}

// Checks the hours, asks for a destination and starts the cut. Each early return comes before
// cortando_ is set, so there is nothing to undo.
void TFrmFedatosPlayer::btnGeneraClick() {
  // One clip at a time: a second press while one is being cut is not another request.
  if (Cortando())
    return;
  // The fields hold times of day only; FechaDeHora uses the limits to turn them into full dates,
  // which the validation and the cut need.
  const LimitesFedato l = Limites();
  const FechaHora s = FechaDeHora(l, edTimeInicio_->time());
  const FechaHora e = FechaDeHora(l, edTimeFin_->time());
  const QStringList errores = ValidaFedato(l, s, e);
  if (!errores.isEmpty()) {
    NotificaErroresLista(errores, preguntaErrores, tituloErrores, indicacionErrores, false);
    return;
  }
  // Named as the batch names its clips, in the station's folder of manual clips (made when
  // missing), never over a file there.
  QString carpeta = CarpetaGuardar();
  if (!QDir().mkpath(carpeta))
    carpeta = QDir::homePath();
  // Only a proposal: the clip claims its name when it is written, whatever is there by then.
  const QString deseado = NombreFedato(carpeta, estacion_, s);
  // Numbering starts at 2: if the plain name and number 2 are taken, 3 is proposed.
  QString propuesto = deseado;
  for (int n = 2; QFileInfo::exists(propuesto); ++n)
    propuesto = NombreNumerado(deseado, n);
  const auto elegido = Dialogos().PideArchivoGuardar(QStringLiteral("Guardar fedato como"),
                                                     propuesto, QStringLiteral("*.m4a"));
  if (!elegido)
    return;
  // A name typed without a suffix gets .m4a; one with a suffix is kept as typed.
  QString destino = *elegido;
  if (QFileInfo(destino).suffix().isEmpty())
    destino += QStringLiteral(".m4a");
  // A batch's package lists every clip of its folder: a manual one there would be a file that
  // no manifest names.
  const QDir elegida = QFileInfo(destino).absoluteDir();
  // The check looks at the folder finally chosen, since the user may have left the proposed one in
  // the save dialog.
  if (!elegida.entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files).isEmpty()) {
    MuestraError(QStringLiteral("La carpeta \"") + QDir::toNativeSeparators(elegida.path()) +
                 QStringLiteral("\" tiene el paquete de un lote de fedatos: un fedato manual no "
                                "se guarda junto a él, porque ningún manifiesto lo nombra.\n\n"
                                "Guárdelo en otra carpeta, como \"") +
                 QDir::toNativeSeparators(carpeta) + QStringLiteral("\"."));
    return;
  }
  // Set before the job starts, so that a close request arriving from here on is postponed by
  // done().
  cortando_ = true;
  btnGenera_->setEnabled(false);
  barraCorte_ = ProgresoCrea(0, QStringLiteral("Generando fedato…"), 3,
                             QStringLiteral("Por favor espere…"), /*mostrarCancelar=*/true);
  // Cancelar stops the clip tool; what it had written is removed.
  ProgresoAlCancelar([this] { trabajo_->Cancela(); });
  // The root, destination and times are copied into the job, so it does not read the widgets while
  // cutting. archivo is a separate copy because the cutter may change it to the name really
  // written. The length passed is in milliseconds: 10:00:00 to 10:00:30 gives 30000. The dialog is
  // touched only in the returned function.
  trabajo_->Inicia([this, raiz = CarpetaRaiz(), destino, s, e]() -> TrabajoEnHilo::Aplicacion {
    QString archivo = destino;
    QStringList fallas;
    const bool escrito = ObtenerFedatoGrabalia(raiz, archivo, 0, fallas, s.msHasta(e), s);
    return [this, escrito, archivo, fallas] { TerminaCorte(escrito, archivo, fallas); };
  });
}

// The progress goes away before the message appears, and a postponed close comes last, so the user
// sees the outcome before the dialog closes.
void TFrmFedatosPlayer::TerminaCorte(bool escrito, const QString &archivo,
                                     const QStringList &fallas) {
  QuitaProgresoCorte();
  if (escrito)
    // The name actually written: a file already there keeps its name and the clip takes " (2)".
    MuestraInformacion(QStringLiteral("El fedato fue generado exitosamente:\n") + archivo);
  else
    NotificaErroresLista(fallas, preguntaErrores, tituloErrores, indicacionErrores, false);
  CierraSiPendiente();
}

// Returns the window to its idle state. The cancel handler is emptied so that it no longer refers
// to this dialog's job, and the index goes back to -1 so the same bar is not removed twice.
void TFrmFedatosPlayer::QuitaProgresoCorte() {
  cortando_ = false;
  ProgresoAlCancelar({});
  if (barraCorte_ >= 0)
    ProgresoQuita(barraCorte_);
  barraCorte_ = -1;
  btnGenera_->setEnabled(true);
}

// The stored result is copied and cleared before closing, and the base done is called directly
// because the cut is over.
void TFrmFedatosPlayer::CierraSiPendiente() {
  if (!cierrePendiente_)
    return;
  const int resultado = *cierrePendiente_;
  cierrePendiente_.reset();
  TFrmAudioPlayer::done(resultado);
}

// While a cut runs, the close is remembered instead of done, since the job's result still needs
// this dialog. A later request replaces the earlier result code.
void TFrmFedatosPlayer::done(int resultado) {
  if (Cortando()) {
    cierrePendiente_ = resultado;
    return;
  }
  TFrmAudioPlayer::done(resultado);
}

// Shows an already located recording and returns once the dialog is closed; false means the search
// had failed and its error was shown. An empty clase gives the plain player, which has no use for
// the event or the chain.
bool ReproduceGrabacionHallada(const GrabacionDelEvento &hallada, const QString &rutaGrabalia,
                               int dispositivo, const ClaseReproductor &clase, FechaHora momento,
                               const EventoEscucha &evento) {
  if (!hallada.error.isEmpty()) {
    MuestraError(hallada.error);
    return false;
  }
  // Capturing by reference is enough because Reproduce is modal and uses the maker before this
  // function returns. The data goes in here, while the dialog has no file yet, so that the first
  // computation of the limits finds it.
  const ClaseReproductor crea = [&]() -> TFrmAudioPlayer * {
    TFrmAudioPlayer *f = clase ? clase() : new TFrmAudioPlayer;
    if (auto *fp = qobject_cast<TFrmFedatosPlayer *>(f)) {
      fp->AsignaRutaGrabalia(rutaGrabalia);
      fp->AsignaEvento(momento, evento);
      fp->AsignaCadena(hallada.cadena);
    }
    return f;
  };
  TFrmAudioPlayer::Reproduce(crea, hallada.archivo, dispositivo, hallada.segundo,
                             TTimeleftStyle::tsShowPlayed, hallada.inicio);
  return true;
}

// Searches and plays in one go, so the caller waits for the search.
bool ReproduceGrabacion(const QString &rutaGrabalia, int dispositivo, const ClaseReproductor &clase,
                        FechaHora momento, const EventoEscucha &evento) {
  // The chain is only the spot player's; which class `clase` makes is known once it is made,
  // so it is looked up whenever a class is given.
  const GrabacionDelEvento hallada =
      BuscaGrabacionDelEvento(rutaGrabalia, momento, evento.duracionMs, bool(clase),
                              CarpetaFedatoManual(evento.rutaGuardar));
  return ReproduceGrabacionHallada(hallada, rutaGrabalia, dispositivo, clase, momento, evento);
}

// Opens the spot player for a report row. An empty list or a missing folder is reported and no
// search is started.
void Reproduciraudio1Click(const QString &rutaGrabalia, int filas,
                           const std::optional<EventoReporte> &evento,
                           const EventoEscucha &estacion, const EjecutorBusqueda &ejecutor) {
  QStringList errores;
  if (filas <= 0 || !evento) {
    AgregaError(QStringLiteral("La lista de spots se encuentra vacía."), errores);
  } else if (rutaGrabalia.isEmpty() || !QFileInfo(rutaGrabalia).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia."), errores);
  } else {
    QString ruta = rutaGrabalia;
    if (!ruta.endsWith(QLatin1Char('/')))
      ruta += QLatin1Char('/');
    const FechaHora momento = evento->fecha;
    // The aired length, as the batch reads it.
    EventoEscucha e = estacion;
    // The report row's length replaces the one in the station data, on a copy, so the caller's
    // object is unchanged.
    e.duracionMs = evento->duracionMs;
    const ClaseReproductor clase = [] { return new TFrmFedatosPlayer; };
    // Both functions capture by value, as an executor may run them after this one has returned.
    auto busca = [ruta, momento, e] {
      return BuscaGrabacionDelEvento(ruta, momento, e.duracionMs, true,
                                     CarpetaFedatoManual(e.rutaGuardar));
    };
    auto muestra = [ruta, momento, e, clase](const GrabacionDelEvento &hallada) {
      ReproduceGrabacionHallada(hallada, ruta, -1, clase, momento, e);
    };
    // An executor receives the search and the display as separate steps; without one they run
    // here, one after the other.
    if (ejecutor)
      ejecutor(busca, muestra);
    else
      muestra(busca());
  }
  if (!errores.isEmpty())
    MuestraError(QStringLiteral("Ocurrieron los siguientes errores:\n\n") +
                 errores.join(QLatin1Char('\n')));
}

void Reproduciraudio1Click(const QString &rutaGrabalia, TKvnMemTable *memReporte,
                           const EventoEscucha &estacion) {
  // A null or empty table leaves the event unset and gives zero rows, which the overload above
  // reports as an empty list. Otherwise the table's current row is used.
  std::optional<EventoReporte> evento;
  if (memReporte && memReporte->RecordCount() > 0)
    evento = EventoDeFila(*memReporte, memReporte->RecNo());
  Reproduciraudio1Click(rutaGrabalia, memReporte ? memReporte->RecordCount() : 0, evento, estacion);
}
