/*
 * Lets a clerk pick a station, days and filters, reads the matching log rows into a grid, and then
 * verifies their audio or cuts them into files. The actions gather what they need on the window's
 * thread and hand the slow part to a single worker through IniciaTrabajo; the closure a step
 * returns is then applied on the window and may start the next step. The window stays disabled
 * until TerminaTrabajo finds no further step running. A non-empty encabezado_ means that the grid
 * holds a result, and changing a filter drops both together. generacionAudio_ rises whenever rows
 * are dropped, so audio states that arrive late cannot land on newer rows.
 */
#include "app/ui/FedatosFrm.h"
#include "app/cli/PeticionLoteEstacion.h"
#include "clips/EnvioPaquete.h"
#include "forms/ui/CampoFecha.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "clips/GeneracionLote.h"
#include "common/MargenFedato.h"
// The batch's request, shared with the command line, calls into these three.
#include "constancias/Constancias.h"
#include "datos/TKvnMemTable.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "estadograbaciones/ui/EstadoGrabacionesFrm.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "logbrowser/ConsultaReporte.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "reportdb/ConexionCabina.h"
#include "verificacionaudio/VerificacionFilas.h"
#include "verificacionaudio/VerificacionLote.h"

// Keeps the window disabled for as long as it lives. Locks may nest through ocupado_: with two
// alive the count goes 0, 1, 2, 1, 0, and only the first and last changes touch the window, so
// ocupadoCambiado is emitted once with true and once with false.
class TfrmFedatos::Bloqueo {
public:
  // The focused widget is noted in the initialiser, before setEnabled(false), because disabling
  // the window takes the focus away from its children.
  explicit Bloqueo(TfrmFedatos *w) : w_(w), foco_(QApplication::focusWidget()) {
    if (w_->ocupado_++ == 0) {
      w_->setEnabled(false);
      Q_EMIT w_->ocupadoCambiado(true);
    }
  }
  ~Bloqueo() {
    if (--w_->ocupado_ == 0) {
      w_->setEnabled(true);
      Q_EMIT w_->ocupadoCambiado(false);
      // This has to follow setEnabled(true), since Qt does not give the focus to a disabled
      // widget.
      if (foco_)
        foco_->setFocus(Qt::OtherFocusReason);
    }
  }

private:
  TfrmFedatos *w_;
  // A QPointer turns null if the widget is destroyed while the lock is held, so the destructor
  // never focuses a dangling pointer.
  QPointer<QWidget> foco_;
};

namespace {

// Child widgets inherit the bold font set here, which is why the controls placed inside a group
// are passed through Normal.
QGroupBox *Grupo(const QString &titulo, QWidget *padre) {
  auto *g = new QGroupBox(titulo, padre);
  QFont f = g->font();
  f.setBold(true);
  g->setFont(f);
  return g;
}

// Children of a bold group keep the normal weight.
template <typename T> T *Normal(T *w) {
  // Setting bold to false explicitly, rather than leaving it unset, is what stops the parent's
  // weight from propagating to this widget.
  QFont f = w->font();
  f.setBold(false);
  w->setFont(f);
  return w;
}

QAction *Accion(QObject *padre, const char *nombre, const QString &titulo) {
  auto *a = new QAction(titulo, padre);
  a->setObjectName(QString::fromLatin1(nombre));
  return a;
}

// What to do when there is no station to choose: the catalogue is reached through the button
// beside the list, when the window has one.
QString TextoSinEstaciones(bool conCatalogo) {
  QString texto = QStringLiteral("No hay estaciones registradas.");
  if (conCatalogo)
    texto += QStringLiteral(" Para agregar una, presione el botón «Manejo de estaciones», a la "
                            "derecha de la lista de estaciones, y luego «Nuevo».");
  return texto;
}

// How long a cancelled batch has to show that it heard the stop before it is abandoned.
constexpr int kEsperaCancelacionMs = 1000;

// IniciaTrabajo shows this when a cancelled run gives no sign of stopping and its caller passed no
// text of its own.
const QString textoTrabajoAbandonado = QStringLiteral(
    "Se canceló la generación de fedatos.\n\nEl lote no respondió a la cancelación: espera un "
    "archivo que no contesta (una tubería o una carpeta de red caída en lugar de una grabación) "
    "y se dejó de esperarlo. Los fedatos que alcanzó a generar quedan en la carpeta elegida.");

// The audio check passes this one, because an abandoned check leaves states in a column and not
// files in a folder.
const QString textoVerificacionAbandonada = QStringLiteral(
    "Se canceló la verificación del audio.\n\nLa verificación no respondió a la cancelación: "
    "espera un archivo que no contesta (una tubería o una carpeta de red caída en lugar de una "
    "grabación o de un audio) y se dejó de esperarlo. Los estados que alcanzó a obtener quedan en "
    "la columna «Audio».");

// How a row's state reads in the grid.
QList<QPair<EventoReporte, CeldaAudio>> CeldasAudio(const QList<AudioDeFila> &filas) {
  // Each cell is paired with its event and not with a row number. The result keeps the order and
  // the length of the input, and an empty list gives an empty list.
  QList<QPair<EventoReporte, CeldaAudio>> celdas;
  celdas.reserve(filas.size());
  for (const AudioDeFila &f : filas) {
    CeldaAudio c{TextoAudio(f.resultado), DetalleAudio(f.resultado), CeldaAudio::Tono::Neutro};
    // The tone starts as Neutro and SinAudio leaves it so. Three different states share Mal, while
    // Error gets Aviso because a check that could not be made says nothing against the airing.
    // There is no default branch, so a state added to the enum would stay Neutro until it gets a
    // case here.
    switch (f.resultado.estado) {
    case EstadoAudio::Verificado:
      c.tono = CeldaAudio::Tono::Bien;
      break;
    case EstadoAudio::NoCoincide:
    case EstadoAudio::Incompleto:
    case EstadoAudio::OtraVersion:
      c.tono = CeldaAudio::Tono::Mal;
      break;
    case EstadoAudio::Error:
      c.tono = CeldaAudio::Tono::Aviso;
      break;
    case EstadoAudio::SinAudio:
      break;
    }
    celdas.append({f.evento, c});
  }
  return celdas;
}

// Makes a button follow an action: a click triggers it, and each later change of the action copies
// its enabled state. The text, tooltip and icon are not copied, so callers set them on the button.
// The state at the moment of linking is not copied either, so link first and disable the action
// afterwards.
void Enlaza(QAbstractButton *b, QAction *a) {
  QObject::connect(b, &QAbstractButton::clicked, a, &QAction::trigger);
  // The button is the context object of this connection, so the connection ends with the button
  // and the lambda cannot reach a deleted one.
  QObject::connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
}

} // namespace

// The table and the worker are created before CreaControles because the grid is built on
// memReporte_. The station list is filled last, once the controls that its refresh writes to
// exist.
TfrmFedatos::TfrmFedatos(ListaEstaciones estaciones, CallbacksFedatos callbacks, QWidget *parent)
    : QWidget(parent), estaciones_(std::move(estaciones)), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("frmFedatos"));
  memReporte_ = new TKvnMemTable(this);
  memReporte_->setObjectName(QStringLiteral("memReporte"));
  trabajo_ = new TrabajoEnHilo(this);
  // The closures that steps return run inside EjecutaProtegido, the same wrapper that the actions
  // use.
  trabajo_->AsignaProtector([](const std::function<void()> &aplica) {
    EjecutaProtegido(aplica, QStringLiteral("TfrmFedatos"));
  });
  // The signal closes one step, not necessarily the whole action; TerminaTrabajo tells the two
  // apart.
  connect(trabajo_, &TrabajoEnHilo::terminado, this, &TfrmFedatos::TerminaTrabajo);
  CreaControles();
  RefrescaEstaciones();
  cbEstaciones_->setCurrentIndex(-1);
  // FormCreate: both dates start today.
  const QDate hoy = QDate::currentDate();
  // A setDate that changes the field reaches FechaTerminada. encabezado_ is still empty at this
  // point, so FiltrosCambiados returns before it touches the grid.
  Fecha1_->setDate(hoy);
  Fecha2_->setDate(hoy);
}

// The order matters: the cancel handler holds a pointer to this window, so it is removed first,
// then the worker goes, and the lock is released last.
TfrmFedatos::~TfrmFedatos() {
  // The worker goes first: an abandoned thread may still be reporting to this window.
  ProgresoAlCancelar({});
  // Deleted by hand because QObject would delete its children only after this class's own members,
  // which the closures use, had been destroyed.
  delete trabajo_;
  trabajo_ = nullptr;
  // Released while the window is still whole, since the lock's destructor may enable the window
  // and emit a signal from it.
  bloqueo_.reset();
}

// Builds the actions first, because the buttons take their text from them and are linked to them,
// then the panels from top to bottom, and finally the column that stacks them. It runs once, from
// the constructor, and needs memReporte_ to exist.
void TfrmFedatos::CreaControles() {
  actMostrar_ = Accion(this, "actMostrar", QStringLiteral("&Mostrar"));
  actGenerarArchivos_ = Accion(this, "actGenerarArchivos", QStringLiteral("&Generar archivos"));
  actEstaciones_ = Accion(this, "actEstaciones", QString());
  actEstaciones_->setToolTip(QStringLiteral("Manejo de estaciones"));
  actSalir_ = Accion(this, "actSalir", QStringLiteral("&Salir"));
  connect(actMostrar_, &QAction::triggered, this, [this] {
    EjecutaProtegido([this] { actMostrarExecute(); }, QStringLiteral("actMostrar"));
  });
  connect(actGenerarArchivos_, &QAction::triggered, this, [this] {
    EjecutaProtegido([this] { actGenerarArchivosExecute(); }, QStringLiteral("actGenerarArchivos"));
  });
  connect(actEstaciones_, &QAction::triggered, this, [this] {
    EjecutaProtegido([this] { actEstacionesExecute(); }, QStringLiteral("actEstaciones"));
  });
  connect(actSalir_, &QAction::triggered, this, &TfrmFedatos::actSalirExecute);

  // ---- Top panel: station and filters ----
  auto *pnlSuperior = new QWidget(this);
  pnlSuperior->setObjectName(QStringLiteral("pnlSuperior"));
  auto *filaSuperior = new QHBoxLayout(pnlSuperior);
  filaSuperior->setContentsMargins(6, 6, 6, 2);

  auto *grpEstacion = Grupo(QStringLiteral("Estación:"), pnlSuperior);
  auto *filaEstacion = new QHBoxLayout(grpEstacion);
  cbEstaciones_ = Normal(new QComboBox(grpEstacion));
  cbEstaciones_->setObjectName(QStringLiteral("cbEstaciones"));
  cbEstaciones_->setMinimumWidth(220);
  cbEstaciones_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  btnEstaciones_ = new QToolButton(grpEstacion);
  btnEstaciones_->setObjectName(QStringLiteral("btnEstaciones"));
  btnEstaciones_->setToolTip(QStringLiteral("Manejo de estaciones"));
  btnEstaciones_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  // With no callback there is no catalogue to open, so the button is hidden. TextoSinEstaciones is
  // given the same test, so the help text does not mention a button that the user cannot see.
  btnEstaciones_->setVisible(bool(callbacks_.MuestraEstaciones));
  Enlaza(btnEstaciones_, actEstaciones_);
  filaEstacion->addWidget(cbEstaciones_, 1, Qt::AlignTop);
  filaEstacion->addWidget(btnEstaciones_, 0, Qt::AlignTop);
  // The handler writes to edRutaGrabalia_, which is created further down, so nothing in this
  // method may add or choose a station.
  connect(cbEstaciones_, &QComboBox::currentIndexChanged, this, [this] {
    EjecutaProtegido([this] { cbEstacionesPropertiesChange(); });
    FiltrosCambiados();
  });

  auto *grpFiltros = Grupo(QStringLiteral("Filtros:"), pnlSuperior);
  auto *filaFiltros = new QGridLayout(grpFiltros);
  auto etiqueta = [grpFiltros](const QString &t, QWidget *para) {
    auto *l = Normal(new QLabel(t, grpFiltros));
    l->setBuddy(para);
    return l;
  };
  Fecha1_ = Normal(new CampoFecha(grpFiltros));
  Fecha1_->setObjectName(QStringLiteral("Fecha1"));
  Fecha2_ = Normal(new CampoFecha(grpFiltros));
  Fecha2_->setObjectName(QStringLiteral("Fecha2"));
  for (QDateEdit *f : {Fecha1_, Fecha2_}) {
    f->setCalendarPopup(true);
    f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // A date is taken when the clerk ends it (CampoFecha), never at each keystroke: the "3" of
    // "30/11/2026" typed over 04/01/2027 would pass through 30/01/2027 and move the other one.
    connect(f, &QDateEdit::dateChanged, this, [this, f] { FechaTerminada(f); });
  }
  edClave_ = Normal(new QLineEdit(grpFiltros));
  edClave_->setObjectName(QStringLiteral("edClave"));
  edClave_->setMinimumWidth(90);
  edClave_->setMaximumWidth(140);
  chkComerciales_ = Normal(new QCheckBox(QStringLiteral("Comerciales"), grpFiltros));
  chkComerciales_->setObjectName(QStringLiteral("chkComerciales"));
  chkComerciales_->setChecked(true);
  chkOtrosAudios_ = Normal(new QCheckBox(QStringLiteral("Canciones y otros audios"), grpFiltros));
  chkOtrosAudios_->setObjectName(QStringLiteral("chkOtrosAudios"));
  chkLocuciones_ = Normal(new QCheckBox(QStringLiteral("Locuciones"), grpFiltros));
  chkLocuciones_->setObjectName(QStringLiteral("chkLocuciones"));
  for (QCheckBox *c : {chkComerciales_, chkOtrosAudios_, chkLocuciones_})
    connect(c, &QCheckBox::toggled, this, &TfrmFedatos::FiltrosCambiados);
  connect(edClave_, &QLineEdit::textChanged, this, &TfrmFedatos::FiltrosCambiados);
  // Enter in the key field shows the log, as the button does.
  connect(edClave_, &QLineEdit::returnPressed, actMostrar_, &QAction::trigger);
  btnAvanzado_ = Normal(new QPushButton(actMostrar_->text(), grpFiltros));
  btnAvanzado_->setObjectName(QStringLiteral("btnAvanzado"));
  Enlaza(btnAvanzado_, actMostrar_);
  SpeedButton1_ = new QToolButton(grpFiltros);
  SpeedButton1_->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1_->setToolTip(QStringLiteral("Seleccionar todos"));
  SpeedButton1_->setText(QStringLiteral("☑"));
  SpeedButton2_ = new QToolButton(grpFiltros);
  SpeedButton2_->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2_->setToolTip(QStringLiteral("No seleccionar ninguno"));
  SpeedButton2_->setText(QStringLiteral("☐"));
  connect(SpeedButton1_, &QToolButton::clicked, this,
          [this] { EjecutaProtegido([this] { SeleccionaTodos(true); }); });
  connect(SpeedButton2_, &QToolButton::clicked, this,
          [this] { EjecutaProtegido([this] { SeleccionaTodos(false); }); });
  // Two lines: the range and the key above, the classes below; the buttons at the right.
  filaFiltros->addWidget(etiqueta(QStringLiteral("Desde:"), Fecha1_), 0, 0);
  filaFiltros->addWidget(Fecha1_, 0, 1);
  filaFiltros->addWidget(etiqueta(QStringLiteral("Hasta:"), Fecha2_), 0, 2);
  filaFiltros->addWidget(Fecha2_, 0, 3);
  filaFiltros->addWidget(etiqueta(QStringLiteral("Clave:"), edClave_), 0, 4);
  filaFiltros->addWidget(edClave_, 0, 5);
  auto *clases = new QHBoxLayout;
  clases->setContentsMargins(0, 0, 0, 0);
  clases->addWidget(chkComerciales_);
  clases->addSpacing(8);
  clases->addWidget(chkOtrosAudios_);
  clases->addSpacing(8);
  clases->addWidget(chkLocuciones_);
  clases->addStretch(1);
  // The classes span columns 0 to 5, under the three labels and three fields of the first line.
  // Column 6 is a gap of 12 pixels, columns 7 and 8 hold the buttons over both lines, and column 9
  // is empty and takes the spare width, so the fields stay together at the left.
  filaFiltros->addLayout(clases, 1, 0, 1, 6);
  filaFiltros->setColumnMinimumWidth(6, 12);
  btnAvanzado_->setMinimumHeight(46);
  btnAvanzado_->setMinimumWidth(90);
  filaFiltros->addWidget(btnAvanzado_, 0, 7, 2, 1);
  auto *seleccion = new QVBoxLayout;
  seleccion->setContentsMargins(0, 0, 0, 0);
  seleccion->addWidget(SpeedButton1_);
  seleccion->addWidget(SpeedButton2_);
  filaFiltros->addLayout(seleccion, 0, 8, 2, 1);
  filaFiltros->setColumnStretch(9, 1);

  filaSuperior->addWidget(grpEstacion, 0);
  filaSuperior->addWidget(grpFiltros, 1);

  // ---- Middle: what the grid shows, and the grid ----
  lblEncabezado_ = new QLabel(this);
  lblEncabezado_->setObjectName(QStringLiteral("lblEncabezado"));
  lblEncabezado_->setContentsMargins(8, 2, 8, 2);
  lblEncabezado_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont negrita = lblEncabezado_->font();
  negrita.setBold(true);
  lblEncabezado_->setFont(negrita);
  // The same height with or without a text, so that the grid does not jump.
  lblEncabezado_->setMinimumHeight(QFontMetrics(negrita).height() + 4);
  grilla_ = new GrillaReporte(memReporte_, this);
  grilla_->setContentsMargins(6, 0, 6, 0);
  Reproduciraudio1_ =
      Accion(grilla_->dbtvReportes(), "Reproduciraudio1", QStringLiteral("Reproducir audio"));
  // Without a player callback the entry stays visible but disabled; the lambda below tests the
  // callback again before calling it.
  Reproduciraudio1_->setEnabled(bool(callbacks_.ReproduceAudio));
  grilla_->dbtvReportes()->addAction(Reproduciraudio1_);
  connect(Reproduciraudio1_, &QAction::triggered, this, [this] {
    EjecutaProtegido([this] {
      if (callbacks_.ReproduceAudio)
        callbacks_.ReproduceAudio(this);
    });
  });
  Verificaraudio1_ =
      Accion(grilla_->dbtvReportes(), "Verificaraudio1", QStringLiteral("Verificar audio"));
  Verificaraudio1_->setToolTip(QStringLiteral(
      "Comprueba con su audio que los comerciales marcados salieron al aire, sin generar fedatos"));
  grilla_->dbtvReportes()->addAction(Verificaraudio1_);
  connect(Verificaraudio1_, &QAction::triggered, this, [this] {
    EjecutaProtegido([this] { actVerificarAudioExecute(); }, QStringLiteral("actVerificarAudio"));
  });

  // ---- Bottom panel ----
  auto *pnlBotones = new QWidget(this);
  pnlBotones->setObjectName(QStringLiteral("pnlBotones"));
  auto *filaBotones = new QHBoxLayout(pnlBotones);
  filaBotones->setContentsMargins(6, 2, 6, 6);
  btnGenera_ = new QPushButton(actGenerarArchivos_->text(), pnlBotones);
  btnGenera_->setObjectName(QStringLiteral("btnGenera"));
  btnGenera_->setMinimumHeight(32);
  Enlaza(btnGenera_, actGenerarArchivos_);
  auto *grpTiempo = Grupo(QStringLiteral("Tiempo:"), pnlBotones);
  auto *filaTiempo = new QHBoxLayout(grpTiempo);
  edSegundos_ = Normal(new QSpinBox(grpTiempo));
  edSegundos_->setObjectName(QStringLiteral("edSegundos"));
  // The range also guards AsignaSegundos: QSpinBox clamps a value set from code, so what Segundos
  // returns lies between kMargenMinimo and kMargenMaximo.
  edSegundos_->setRange(kMargenMinimo, kMargenMaximo);
  edSegundos_->setToolTip(QStringLiteral("Tiempo a incluir antes y despues de cada fedato"));
  edSegundos_->setMinimumWidth(70);
  auto *lblSegundos = Normal(new QLabel(QStringLiteral("Segundos"), grpTiempo));
  lblSegundos->setBuddy(edSegundos_);
  chkAjustarAlAudio_ = Normal(new QCheckBox(QStringLiteral("Ajustar al audio"), grpTiempo));
  chkAjustarAlAudio_->setObjectName(QStringLiteral("chkAjustarAlAudio"));
  chkAjustarAlAudio_->setToolTip(
      QStringLiteral("Corta cada comercial verificado donde se encontró su audio en la grabación, "
                     "en lugar de la hora del registro (el margen se cuenta desde ahí)"));
  filaTiempo->addWidget(edSegundos_);
  filaTiempo->addWidget(lblSegundos);
  filaTiempo->addSpacing(8);
  filaTiempo->addWidget(chkAjustarAlAudio_);
  auto *grpRuta = Grupo(QStringLiteral("Ruta archivos Grabalia:"), pnlBotones);
  auto *filaRuta = new QHBoxLayout(grpRuta);
  edRutaGrabalia_ = Normal(new QLabel(grpRuta));
  edRutaGrabalia_->setObjectName(QStringLiteral("edRutaGrabalia"));
  edRutaGrabalia_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  edRutaGrabalia_->setMinimumWidth(200);
  filaRuta->addWidget(edRutaGrabalia_, 1);
  // The archive's health for the station and days chosen.
  auto *btnEstadoGrabaciones = new QToolButton(grpRuta);
  btnEstadoGrabaciones->setObjectName(QStringLiteral("btnEstadoGrabaciones"));
  btnEstadoGrabaciones->setText(QStringLiteral("Estado de las grabaciones"));
  filaRuta->addWidget(btnEstadoGrabaciones);
  connect(btnEstadoGrabaciones, &QToolButton::clicked, this, [this] {
    const int id = IdEstacion();
    const auto campo = [id](const std::function<QString(int)> &f) { return f ? f(id) : QString(); };
    AbreEstadoGrabaciones(this,
                          PeticionEstadoGrabaciones::DeEstacion(
                              {id, NombreEstacion()}, campo(callbacks_.ObtenerRutaGrabalia),
                              campo(callbacks_.ObtenerCabinaIP), Fecha1_->date(), Fecha2_->date()));
  });
  btnSalir_ = new QPushButton(actSalir_->text(), pnlBotones);
  btnSalir_->setObjectName(QStringLiteral("btnSalir"));
  btnSalir_->setMinimumHeight(32);
  Enlaza(btnSalir_, actSalir_);
  filaBotones->addWidget(btnGenera_);
  filaBotones->addWidget(grpTiempo);
  filaBotones->addWidget(grpRuta, 1);
  filaBotones->addWidget(btnSalir_);

  auto *columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(0);
  columna->addWidget(pnlSuperior);
  columna->addWidget(lblEncabezado_);
  columna->addWidget(grilla_, 1);
  columna->addWidget(pnlBotones);
}

// Returns 0 when no station is chosen. Code that has to tell no choice from a real id tests
// currentIndex() instead.
int TfrmFedatos::IdEstacion() const {
  return cbEstaciones_->currentIndex() < 0 ? 0 : cbEstaciones_->currentData().toInt();
}

// An unknown id clears the choice and does not keep the old one: with ids 4 and 9 in the list,
// asking for 7 makes findData return -1, the combo is left without a selection and the result is
// false. A change of index also drops the rows on show, through FiltrosCambiados.
bool TfrmFedatos::EligeEstacion(int id) {
  const int i = cbEstaciones_->findData(id);
  cbEstaciones_->setCurrentIndex(i);
  return i >= 0;
}

int TfrmFedatos::Segundos() const {
  return edSegundos_->value();
}

void TfrmFedatos::AsignaSegundos(int segundos) {
  edSegundos_->setValue(segundos);
}

// Reloads the list and keeps the chosen station by its id, because its position may move. With ids
// 4 and 9 and 9 chosen, the index is 1; if the reload gives 2, 4 and 9, findData(9) returns 2. If
// the id is gone it returns -1 and nothing is chosen.
void TfrmFedatos::RefrescaEstaciones() {
  const int elegida = IdEstacion();
  const bool habiaEleccion = cbEstaciones_->currentIndex() >= 0;
  {
    // clear() and the first addItem both change the current index. Unblocked, those changes would
    // run FiltrosCambiados and empty the grid on a plain reload.
    const QSignalBlocker bloqueo(cbEstaciones_);
    cbEstaciones_->clear();
    if (estaciones_)
      for (const auto &[id, nombre] : estaciones_())
        cbEstaciones_->addItem(nombre, id);
    cbEstaciones_->setCurrentIndex(habiaEleccion ? cbEstaciones_->findData(elegida) : -1);
  }
  const bool vacia = cbEstaciones_->count() == 0;
  cbEstaciones_->setPlaceholderText(vacia ? QStringLiteral("(sin estaciones)") : QString());
  // A first start has no station yet: the empty grid says how to add one.
  if (encabezado_.isEmpty())
    grilla_->AsignaTextoVacio(TextoGrillaVacia());
  // Called by hand because the blocked signal did not run it. The folder shown may also have
  // changed for a station that is still chosen.
  cbEstacionesPropertiesChange();
}

// The text for a grid with no query behind it; a query that found nothing shows TextoSinResultados
// instead.
QString TfrmFedatos::TextoGrillaVacia() const {
  return cbEstaciones_->count() == 0 ? TextoSinEstaciones(bool(callbacks_.MuestraEstaciones))
                                     : VistaReporte::TextoVacio();
}

QString TfrmFedatos::NombreEstacion() const {
  return cbEstaciones_->currentIndex() >= 0 ? cbEstaciones_->currentText() : QString();
}

void TfrmFedatos::cbEstacionesPropertiesChange() {
  edRutaGrabalia_->setText(callbacks_.ObtenerRutaGrabalia && cbEstaciones_->currentIndex() >= 0
                               ? callbacks_.ObtenerRutaGrabalia(IdEstacion())
                               : QString());
}

// Compares with the last date taken, so a repeated signal for the same date does nothing. Moving
// one end may move the other, which re-enters here for that field. With a range of days 5 to 7, a
// start of 10 makes Fecha1Change set the end to 10; the nested call stores it, and Fecha2Change
// finds that 10 is not before 10 and stops there.
void TfrmFedatos::FechaTerminada(QDateEdit *f) {
  QDate &tomada = f == Fecha1_ ? fecha1_ : fecha2_;
  if (f->date() == tomada)
    return;
  tomada = f->date();
  if (f == Fecha1_)
    Fecha1Change();
  else
    Fecha2Change();
  // When both ends moved, the nested call has already been through here, and this second call
  // finds encabezado_ empty and returns.
  FiltrosCambiados();
}

void TfrmFedatos::Fecha1Change() {
  // A range of several days survives a new start as long as it still ends after it.
  if (Fecha2_->date() < Fecha1_->date())
    Fecha2_->setDate(Fecha1_->date());
}

// The mirror of Fecha1Change: an end set before the start pulls the start back. With days 10 to
// 12, an end of 8 gives the range 8 to 8, while an end of 11 leaves the start alone.
void TfrmFedatos::Fecha2Change() {
  if (Fecha2_->date() < Fecha1_->date())
    Fecha1_->setDate(Fecha2_->date());
}

void TfrmFedatos::SeleccionaTodos(bool valor) {
  grilla_->SeleccionaTodos(valor);
}

bool TfrmFedatos::Comerciales() const {
  return chkComerciales_->isChecked();
}

bool TfrmFedatos::OtrosAudios() const {
  return chkOtrosAudios_->isChecked();
}

bool TfrmFedatos::Locuciones() const {
  return chkLocuciones_->isChecked();
}

// Each box that really changes emits toggled, so calling this while a result is on show empties
// the grid.
void TfrmFedatos::AsignaClases(bool comerciales, bool otrosAudios, bool locuciones) {
  chkComerciales_->setChecked(comerciales);
  chkOtrosAudios_->setChecked(otrosAudios);
  chkLocuciones_->setChecked(locuciones);
}

bool TfrmFedatos::AjustarAlAudio() const {
  return chkAjustarAlAudio_->isChecked();
}

// This box is not connected to FiltrosCambiados: it affects where the cuts fall and not which rows
// were read, so the grid keeps its rows.
void TfrmFedatos::AsignaAjustarAlAudio(bool ajustar) {
  chkAjustarAlAudio_->setChecked(ajustar);
}

// Runs one step on the worker and sets what Cancel does meanwhile. The lock and the cancel handler
// are in place before the work starts. atendida may be null; when given, the work sets it to true
// once its rows are finished, and from then on a cancelled run is left to end by itself.
void TfrmFedatos::IniciaTrabajo(const QString &etiqueta, TrabajoEnHilo::Trabajo trabajo,
                                std::shared_ptr<std::atomic<bool>> atendida,
                                const QString &textoAbandonado) {
  // An action's next step keeps the window as its first step disabled it.
  if (!bloqueo_)
    bloqueo_ = std::make_unique<Bloqueo>(this);
  // The label selects the mode. With one, the window draws the bar and Cancel abandons the worker
  // at once. With an empty one, the work draws its own bars, and Cancel asks it to stop and
  // abandons it only if it does not react within kEsperaCancelacionMs.
  const bool abandona = !etiqueta.isEmpty();
  if (abandona)
    barraTrabajo_ = ProgresoCrea(0, etiqueta, 3, QStringLiteral("Por favor espere…"),
                                 /*mostrarCancelar=*/true);
  // Set again at each step, because the handler carries that step's mode, flag and text.
  ProgresoAlCancelar([this, abandona, atendida, textoAbandonado] {
    if (abandona) {
      trabajo_->Abandona();
      return;
    }
    trabajo_->Cancela();
    // The request number ties the timer to this step. If request 7 is cancelled and number 8 is
    // running when the timer fires, the numbers differ and the newer work is left alone.
    const quint64 peticion = trabajo_->Actual();
    QTimer::singleShot(kEsperaCancelacionMs, this, [this, peticion, atendida, textoAbandonado] {
      // Only a worker that is still busy with the same request and has not raised its flag is
      // abandoned. One that stopped in time ends through its normal result.
      if (!trabajo_ || !trabajo_->Ocupado() || trabajo_->Actual() != peticion ||
          (atendida && atendida->load()))
        return;
      trabajo_->Abandona();
      // The bars the work drew are its own: an abandoned worker no longer removes them.
      if (ProgresoEstado().ventana)
        ProgresoQuita(0);
      MuestraError(textoAbandonado.isEmpty() ? textoTrabajoAbandonado : textoAbandonado);
    });
  });
  trabajo_->Inicia(std::move(trabajo));
}

// Runs a caller's job under a labelled bar, and returns false without starting anything if the
// window is busy. The job's closure is not applied as the step's result: it is kept in alLiberar_,
// and TerminaTrabajo runs it once the window is unlocked, so it can use an enabled window or start
// another job.
bool TfrmFedatos::EjecutaEnTrabajo(const QString &etiqueta, TrabajoEnHilo::Trabajo trabajo) {
  if (Ocupado())
    return false;
  IniciaTrabajo(etiqueta, [this, trabajo = std::move(trabajo)]() -> TrabajoEnHilo::Aplicacion {
    TrabajoEnHilo::Aplicacion aplica = trabajo();
    return [this, aplica] { alLiberar_ = aplica; };
  });
  return true;
}

// Closes an action after its last step: cancel handler, bar, lock, and then the closure kept by
// EjecutaEnTrabajo. std::exchange empties alLiberar_ before that closure is called, so it runs
// once, and a further job started from it can store its own closure without it being lost.
void TfrmFedatos::TerminaTrabajo() {
  // A result that started the action's next step: the window stays the action's.
  if (trabajo_->Ocupado())
    return;
  ProgresoAlCancelar({});
  // -1 means that this window drew no bar; 0 is a usable bar number, hence the test for >= 0.
  if (barraTrabajo_ >= 0) {
    ProgresoQuita(barraTrabajo_);
    barraTrabajo_ = -1;
  }
  // The lock outlasts the bar, so events handled while the bar is being removed find the window
  // still disabled and cannot start another action.
  bloqueo_.reset();
  // Removing the progress window lets events run: only now is the window the user's again.
  if (const TrabajoEnHilo::Aplicacion aplica = std::exchange(alLiberar_, {}))
    EjecutaProtegido(aplica, QStringLiteral("TfrmFedatos"));
}

// Reads the log for the chosen filters. The old rows stay until the new ones have been loaded: if
// the load fails, the closure returns after the messages and the grid keeps what it had.
void TfrmFedatos::actMostrarExecute() {
  if (Ocupado())
    return;
  // Without a station there is no booth to ask.
  if (cbEstaciones_->currentIndex() < 0) {
    MuestraError(cbEstaciones_->count() == 0
                     ? TextoSinEstaciones(bool(callbacks_.MuestraEstaciones))
                     : QStringLiteral("No se ha seleccionado la estación. Elíjala en la lista "
                                      "«Estación:» y presione «Mostrar» de nuevo."));
    return;
  }
  // The filters are copied before the worker starts, because widgets may be used only on the
  // window's thread.
  OpcionesReporte o;
  o.desde = Fecha1_->date();
  o.hasta = Fecha2_->date();
  o.clave = edClave_->text();
  o.comerciales = chkComerciales_->isChecked();
  o.otrosAudios = chkOtrosAudios_->isChecked();
  o.locuciones = chkLocuciones_->isChecked();
  const QString estacion = NombreEstacion();
  const int id = IdEstacion();
  // Config.db is read here, on the thread that owns its connection; the worker only gets text.
  const QString cabinaIP = !estacion.isEmpty() && callbacks_.ObtenerCabinaIP
                               ? callbacks_.ObtenerCabinaIP(id)
                               : QString();
  // Built from the same values as the query, so the heading describes what was read even if the
  // controls change later.
  const QString encabezado = EncabezadoReporte(ConsultaMostrada{id, estacion, o});
  IniciaTrabajo(QStringLiteral("Conectando con la cabina…"),
                [this, o, estacion, id, cabinaIP, encabezado]() -> TrabajoEnHilo::Aplicacion {
                  // The worker fills a table of its own; the window takes its rows at the end.
                  auto leido = std::make_shared<TKvnMemTable>();
                  // What the user is to be told comes back with the result and is shown here.
                  AvisoUsuario fallo;
                  QList<AvisoUsuario> mensajes;
                  const bool cargado = MuestraReporte(
                      *leido, o,
                      [&] {
                        return ConectaServer(
                            estacion, id, [&cabinaIP](int) { return cabinaIP; }, &fallo);
                      },
                      nullptr, &mensajes);
                  // The connection lambda fills fallo while MuestraReporte runs. It goes to the
                  // front so that the user reads the cause before its consequences.
                  if (!fallo.texto.isEmpty())
                    mensajes.prepend(fallo);
                  // Only the thread an object lives in may move it elsewhere, so the worker does
                  // this itself. The table has no parent, which moveToThread requires, and
                  // afterwards the window's thread can read and destroy it.
                  leido->moveToThread(QCoreApplication::instance()->thread());
                  return [this, leido, encabezado, cargado, mensajes] {
                    for (const AvisoUsuario &m : mensajes)
                      Dialogos().Mensaje(m.icono, {}, m.texto);
                    if (!cargado)
                      return;
                    // Called before the rows are replaced, so that audio states still queued for
                    // the old rows no longer match the generation.
                    LimpiaAudio();
                    memReporte_->TomaDe(*leido);
                    // Set only once the rows are in place, since a non-empty text is what tells
                    // FiltrosCambiados that there is a result to drop.
                    encabezado_ = encabezado;
                    MuestraResultado();
                  };
                });
}

void TfrmFedatos::MuestraResultado() {
  ActualizaEncabezado();
  grilla_->AsignaTextoVacio(VistaReporte::TextoSinResultados());
  if (grilla_->Proxy()->rowCount() > 0) {
    QTableView *v = grilla_->dbtvReportes();
    // A negative column would give an invalid index and leave no current cell, so qMax falls back
    // to column 0.
    v->setCurrentIndex(
        grilla_->Proxy()->index(0, qMax(0, grilla_->Proxy()->ColumnaDe("Seleccionado"))));
    v->scrollToTop();
  }
}

// Drops the result when a filter no longer matches it. The work is done once per result: typing
// "AB1" in the key field clears everything at the "A", and the other two keystrokes return at the
// first test.
void TfrmFedatos::FiltrosCambiados() {
  if (encabezado_.isEmpty())
    return;
  // Rows read for another station, other days or other filters would be cut from the wrong
  // recordings: they go, and Mostrar reads them again.
  encabezado_.clear();
  LimpiaAudio();
  if (memReporte_->Active())
    memReporte_->EmptyTable();
  grilla_->AsignaTextoVacio(TextoGrillaVacia());
  ActualizaEncabezado();
}

void TfrmFedatos::ActualizaEncabezado() {
  lblEncabezado_->setText(encabezado_.isEmpty() ? QString()
                                                : QStringLiteral("Eventos de ") + encabezado_);
}

namespace {

// The batch's closing message, then the offer to send its package.
void MuestraFinLote(const ResultadoLote &r) {
  MuestraResumenLote(r);
  if (!r.manifiesto.isEmpty())
    OfreceEnvioPaquete(r.carpeta);
}

} // namespace

// Collects the station's settings as plain values. With no station chosen it returns id 0 and
// empty strings without calling the callbacks, and a callback that was not supplied also gives an
// empty string.
DatosEstacion TfrmFedatos::DatosDeEstacion() const {
  DatosEstacion e;
  e.id = IdEstacion();
  e.nombre = NombreEstacion();
  if (cbEstaciones_->currentIndex() < 0)
    return e;
  // Config.db is read here, on the thread that owns its connection; the workers only get text.
  const auto campo = [id = e.id](const std::function<QString(int)> &obtener) {
    return obtener ? obtener(id) : QString();
  };
  e.rutaGrabalia = campo(callbacks_.ObtenerRutaGrabalia);
  e.rutaGuardar = campo(callbacks_.ObtenerRutaGuardar);
  e.audiosCabina = campo(callbacks_.ObtenerAudiosCabina);
  e.cabinaIP = campo(callbacks_.ObtenerCabinaIP);
  return e;
}

// Starts the batch and passes its data along the chain: each step holds its own copy of p, while r
// is a shared result that the review creates and the later steps go on filling. atendida is shared
// by all the steps, so the cancel timer of each one looks at the same flag.
void TfrmFedatos::actGenerarArchivosExecute() {
  if (Ocupado())
    return;
  const DatosEstacion estacion = DatosDeEstacion();
  OpcionesLote o;
  // filasDataSet counts the rows in the table and filas holds those the grid shows, so the two can
  // differ. An inactive table counts as 0.
  o.filasDataSet = memReporte_->Active() ? memReporte_->RecordCount() : 0;
  o.filas = grilla_->FilasMostradas();
  // Changing the days after Mostrar empties the grid: these are the days it shows.
  o.desde = Fecha1_->date();
  o.hasta = Fecha2_->date();
  // The spin box cannot change while the window is disabled: its value is read once.
  o.margen = edSegundos_->value();
  o.ajustarAlAudio = AjustarAlAudio();
  PeticionLote p = PeticionLoteDeEstacion(estacion, std::move(o));
  // The folder is asked and stored by the window itself, between the batch's steps.
  p.guardaRutaGuardar = [guarda = callbacks_.GuardaRutaGuardar, id = estacion.id,
                         hayEstacion = cbEstaciones_->currentIndex() >= 0](const QString &c) {
    if (hayEstacion && guarda)
      guarda(id, c);
  };
  // The rows without their recordings in one question before anything is cut.
  p.confirmaFaltantes = [](const QString &pregunta) { return Dialogos().Pregunta({}, pregunta); };
  // The worker writes this flag and the cancel timer reads it on the window's thread, hence the
  // atomic. It is shared because both may still need it after this method has returned.
  auto atendida = std::make_shared<std::atomic<bool>>(false);
  p.filasTerminadas = [atendida] { atendida->store(true); };
  // The batch's steps: the review on the worker, the folder here, the audio check and the plans
  // on the worker, the missing recordings' question here, the cuts on the worker. No worker
  // waits on this window; the window stays disabled from the first step to the last.
  IniciaTrabajo(
      QString(),
      [this, p, atendida]() -> TrabajoEnHilo::Aplicacion {
        auto r = std::make_shared<ResultadoLote>(RevisaLote(p));
        return [this, p, r, atendida] {
          // The folder is asked for only if the review found no errors. When either test ends the
          // batch, it is logged and summarised here and no next step starts, so TerminaTrabajo
          // then unlocks the window.
          if (r->HayErrores() || !EligeCarpetaLote(p, *r)) {
            RegistraLote(p, *r);
            return MuestraFinLote(*r);
          }
          // Started from within the first step's closure, so the worker is busy again when
          // TerminaTrabajo looks and the existing lock is kept.
          IniciaTrabajo(
              QString(),
              [this, p, r, atendida]() -> TrabajoEnHilo::Aplicacion {
                // A batch that fails here still has its line in the activity log.
                auto registraSiFalla = qScopeGuard([&] { RegistraLote(p, *r); });
                auto preparacion = std::make_shared<PreparacionLote>(PreparaLote(p, *r));
                // From here on the cutting step does the logging; leaving the guard armed would
                // log the same batch twice.
                registraSiFalla.dismiss();
                return [this, p, r, atendida, preparacion] {
                  CortaLoteEnTrabajo(p, r, preparacion, atendida);
                };
              },
              atendida);
        };
      },
      atendida);
}

// Runs on the window between the plans and the cuts. If recordings are missing, the user's answer
// is written into preparacion and r before the worker that reads them starts.
void TfrmFedatos::CortaLoteEnTrabajo(const PeticionLote &p, std::shared_ptr<ResultadoLote> r,
                                     std::shared_ptr<PreparacionLote> preparacion,
                                     std::shared_ptr<std::atomic<bool>> atendida) {
  if (!preparacion->pregunta.isEmpty())
    RespondeFaltantes(*preparacion, p.confirmaFaltantes(preparacion->pregunta), *r);
  // Cancelar pressed on the bar after the plans' last check and before the cuts' worker runs:
  // the cuts stop before their first row, as they would have.
  if (ProgresoCancelado())
    preparacion->cortar = false;
  // The step is started even when cortar is false, so a batch stopped here is still logged and
  // still shows its closing message.
  IniciaTrabajo(
      QString(),
      [p, r, preparacion]() -> TrabajoEnHilo::Aplicacion {
        // The guard fires when the scope ends, whether CortaLote returns or throws. On a normal
        // return the cuts have already filled r, so the log describes the finished batch.
        const auto registra = qScopeGuard([&] { RegistraLote(p, *r); });
        CortaLote(p, *preparacion, *r);
        return [r] { MuestraFinLote(*r); };
      },
      std::move(atendida));
}

// Called whenever the rows are dropped or replaced. If a check starts at generation 4 and the rows
// are then read again, the number becomes 5, and states that carry 4 are discarded when they
// arrive.
void TfrmFedatos::LimpiaAudio() {
  ++generacionAudio_;
  grilla_->LimpiaAudio();
}

// Checks the audio of the rows shown without cutting anything. It is a single worker step: states
// come in day by day through alVerificarDia, and the closure at the end delivers the full result
// and the messages.
void TfrmFedatos::actVerificarAudioExecute() {
  if (Ocupado())
    return;
  const int id = IdEstacion();
  const bool hayEstacion = cbEstaciones_->currentIndex() >= 0;
  PeticionVerificacion p;
  p.filasDataSet = memReporte_->Active() ? memReporte_->RecordCount() : 0;
  p.filas = grilla_->FilasMostradas();
  // Config.db is read here, on the thread that owns its connection; the worker only gets text.
  const auto campo = [&](const std::function<QString(int)> &obtener) {
    // The station is tested as well as the callback, because id is 0 when nothing is chosen and
    // should not be looked up.
    return hayEstacion && obtener ? obtener(id) : QString();
  };
  p.rutaGrabalia = campo(callbacks_.ObtenerRutaGrabalia);
  p.carpetaAudios = campo(callbacks_.ObtenerAudiosCabina);
  const QString cabinaIP = campo(callbacks_.ObtenerCabinaIP);
  // The worker calls this, so it captures the name, the id and the address as values and touches
  // neither a widget nor the configuration.
  p.conecta = [estacion = NombreEstacion(), id, cabinaIP](AvisoUsuario *aviso) {
    return ConectaServer(
        estacion, id, [cabinaIP](int) { return cabinaIP; }, aviso);
  };
  // Each day's states reach the grid as the day ends, in one change of the column; a state
  // that arrives after the rows were read again (or after an abandoned run) is dropped.
  const quint64 generacion = generacionAudio_;
  // Called on the worker. An abandoned run returns before it uses the window at all.
  p.alVerificarDia = [this, generacion](const QList<AudioDeFila> &dia) {
    if (TrabajoAbandonado())
      return;
    // The queued call carries the cells to the window's thread. They are built in the capture,
    // still on the worker, and because the window is the context object, a call that is pending
    // when it is destroyed is discarded.
    QMetaObject::invokeMethod(
        this,
        [this, generacion, celdas = CeldasAudio(dia)] {
          // Compared here and not on the worker: generacionAudio_ is read and changed only on the
          // window's thread, so it needs no lock, and the test sees any change made while the call
          // was queued.
          if (generacion == generacionAudio_)
            grilla_->AsignaAudio(celdas);
        },
        Qt::QueuedConnection);
  };
  auto atendida = std::make_shared<std::atomic<bool>>(false);
  p.filasTerminadas = [atendida] { atendida->store(true); };
  IniciaTrabajo(
      QString(),
      [this, p, generacion]() -> TrabajoEnHilo::Aplicacion {
        auto r = std::make_shared<ResultadoVerificacionAudio>(VerificaFilas(p));
        return [this, r, generacion] {
          // The complete list is assigned again at the end under the same test as the daily
          // updates. If the rows have changed meanwhile the states are dropped, but the messages
          // and the summary below are still shown.
          if (generacion == generacionAudio_)
            grilla_->AsignaAudio(CeldasAudio(r->resultados));
          // The individual messages come first and the summary last. A check that was not carried
          // out and has no errors shows only these messages.
          for (const AvisoUsuario &m : r->mensajes)
            Dialogos().Mensaje(m.icono, {}, m.texto);
          // A check cancelled, or airings that do not match or could not be checked, warn.
          if (!r->errores.isEmpty())
            MuestraError(r->Resumen());
          else if (r->Ejecutada())
            Dialogos().Mensaje(r->cancelado || r->Cuenta(EstadoAudio::NoCoincide) > 0 ||
                                       r->Cuenta(EstadoAudio::Error) > 0
                                   ? IconoDialogo::Advertencia
                                   : IconoDialogo::Informacion,
                               {}, r->Resumen());
        };
      },
      atendida, textoVerificacionAbandonada);
}

// The list is reloaded as soon as the callback returns, so changes made in the catalogue appear
// only if the callback waits until it is closed.
void TfrmFedatos::actEstacionesExecute() {
  if (!callbacks_.MuestraEstaciones)
    return;
  callbacks_.MuestraEstaciones(this);
  RefrescaEstaciones();
}

// Goes through close() so that the busy test in closeEvent also applies to this button.
void TfrmFedatos::actSalirExecute() {
  close();
}

// Closing is refused while a step runs, since its closures use this window; the user has to cancel
// or wait first. AlCerrarFedatos is called last, so nothing here touches the window after the
// callback.
void TfrmFedatos::closeEvent(QCloseEvent *event) {
  if (Ocupado()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  if (callbacks_.AlCerrarFedatos)
    callbacks_.AlCerrarFedatos(this);
}

// Creates the window and embeds it in principal. A QMainWindow takes it as its central widget;
// another widget gets a new layout, so it must not have one already; with null the window has no
// parent and the caller has to delete it.
TfrmFedatos *CreaFrmFedatos(QWidget *principal, ListaEstaciones estaciones, int segundos,
                            CallbacksFedatos callbacks) {
  auto *w = new TfrmFedatos(std::move(estaciones), std::move(callbacks), principal);
  w->AsignaSegundos(segundos);
  // Changing the flags can hide a widget in Qt, so this comes before show().
  w->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
  if (auto *ventana = qobject_cast<QMainWindow *>(principal)) {
    ventana->setCentralWidget(w);
  } else if (principal) {
    auto *l = new QVBoxLayout(principal);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(w);
  }
  w->show();
  return w;
}
