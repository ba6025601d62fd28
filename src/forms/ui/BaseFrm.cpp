/*
 * Runs the life cycle of a dialog around its show and hide events. The first show initialises the
 * form, watches its grids for Enter and restores their header layouts, and hiding saves those
 * layouts again. Per-class counters, held in one list for the whole program, go up and down along
 * the same path. Layouts, key watching and resets share one recursive walk over the form's grids,
 * and a grid's settings key is built from the names of the widgets around it. The debug window is
 * reached through callbacks that may be empty, so they are tested before use.
 */
#include "forms/ui/BaseFrm.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QSettings>
#include <QTableView>

#include "archivos/kvnUtils.h"
#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"

namespace {
std::function<bool(QWidget *)> ventanaDebug;
std::function<bool(int, int)> esquinaDebug;

TFormCounterArray &Contadores() {
  static TFormCounterArray contadores;
  return contadores;
}

QSettings Preferencias() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KORVAN"),
                   NombreProducto());
}

// The dataset shown by a view, through any proxy models.
TDataSet *DataSetDeVista(const QAbstractItemView *vista) {
  // A view without a model, or whose innermost model is not a ModeloDataSet, gives nullptr; the
  // casts accept null, so the loop needs no check of its own.
  const QAbstractItemModel *m = vista->model();
  while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(m))
    m = proxy->sourceModel();
  const auto *modelo = qobject_cast<const ModeloDataSet *>(m);
  return modelo ? modelo->DataSet() : nullptr;
}

// Reads whether a view's double-click signal has a handler (a protected query of QObject).
// The member is named where it is accessible and called through a member pointer on the view
// itself: the view is never cast to a class it is not.
struct VistaConsultable : QTableView {
  static bool TieneDobleClic(const QTableView *v) {
    // The pointer has type QObject:: because isSignalConnected is declared there; naming it
    // through VistaConsultable is what gives access to the protected member.
    bool (QObject::*conectada)(const QMetaMethod &) const = &VistaConsultable::isSignalConnected;
    return (v->*conectada)(QMetaMethod::fromSignal(&QAbstractItemView::doubleClicked));
  }
};

// The views owned by a control, walking windowed children recursively, in order.
void RecorreVistas(QObject *control, const std::function<void(QTableView *)> &porVista) {
  // The walk does not descend into a grid once found, and it skips children that are not widgets,
  // such as actions and layouts.
  for (QObject *hijo : control->children()) {
    if (auto *vista = qobject_cast<QTableView *>(hijo))
      porVista(vista);
    else if (hijo->isWidgetType())
      RecorreVistas(hijo, porVista);
  }
}

QSqlDatabase ConexionPara(const QSqlDatabase &conexion, const char *mensaje) {
  if (conexion.isValid())
    return conexion;
  const QSqlDatabase global = ConexionGlobal();
  if (!global.isValid())
    throw EKvnError(QStringLiteral("EAssertionFailed"), QString::fromUtf8(mensaje));
  return global;
}

} // namespace

const TFormCounterArray &ContadoresFormas() {
  return Contadores();
}

// The result points into the shared list, so do not keep it: registering another class can move
// the entries.
const TFormCounter *ContadorForma(const QString &clase) {
  for (const TFormCounter &c : Contadores())
    if (c.Clase == clase.toUpper())
      return &c;
  return nullptr;
}

bool EsNombrePropio(const QObject *o) {
  return !o->objectName().isEmpty() && !o->objectName().startsWith(QStringLiteral("qt_"));
}

TFrmBase::TFrmBase(QWidget *owner, Qt::WindowFlags flags)
    : QDialog(owner, flags), conexion_(ConexionGlobal()) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  CreaTeclasDebug();
}

// The form sees these keys whichever of its controls has the focus.
void TFrmBase::CreaTeclasDebug() {
  auto *actDebug = new QAction(this);
  actDebug->setObjectName(QStringLiteral("actDebug"));
  actDebug->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D));
  actDebug->setShortcutContext(Qt::WindowShortcut);
  connect(actDebug, &QAction::triggered, this,
          [this] { EjecutaProtegido([this] { MuestraDebug(); }, QStringLiteral("MuestraDebug")); });
  addAction(actDebug);
  auto *actEnfocado = new QAction(this);
  actEnfocado->setObjectName(QStringLiteral("actControlEnfocado"));
  actEnfocado->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F));
  actEnfocado->setShortcutContext(Qt::WindowShortcut);
  connect(actEnfocado, &QAction::triggered, this, &TFrmBase::MuestraControlEnfocado);
  addAction(actEnfocado);
}

void TFrmBase::MuestraDebug() {
  if (!PermiteDebug() || !ventanaDebug)
    return;
  if (ventanaDebug(this))
    ReiniciaColumnas(this);
}

void TFrmBase::MuestraControlEnfocado() {
  if (!ModoDebug())
    return;
  const QWidget *w = QApplication::focusWidget();
  MuestraInformacion(QStringLiteral("Control con el foco: ") + (w ? w->objectName() : QString()) +
                     u'(' + (w ? QString::fromLatin1(w->metaObject()->className()) : QString()) +
                     QStringLiteral(") "));
}

// Each decrement has its flag, so a form that was never initialised or is already hidden leaves
// the counters alone. The second one covers a form destroyed while still shown.
TFrmBase::~TFrmBase() {
  if (inicializada_)
    --Contador().Creadas;
  if (mostrada_)
    --Contador().Mostradas;
}

TFormCounter &TFrmBase::Contador() {
  // The stored name matters during destruction: by the time the base destructor runs, metaObject()
  // reports TFrmBase and the wrong counter would be changed. The returned reference should be used
  // at once, since a later append can invalidate it.
  const QString clase =
      clase_.isEmpty() ? QString::fromLatin1(metaObject()->className()).toUpper() : clase_;
  for (TFormCounter &c : Contadores())
    if (c.Clase == clase)
      return c;
  Contadores().append({clase, 0, 0});
  return Contadores().last();
}

void TFrmBase::Inicializa() {
  if (inicializada_)
    return;
  // Set before AlCrear so that a show triggered from inside it does not initialise the form twice.
  // AlCrear comes before AssignConnections so that queries it creates are bound too.
  inicializada_ = true;
  clase_ = QString::fromLatin1(metaObject()->className()).toUpper();
  AlCrear();
  AssignConnections(conexion_, this);
  ++Contador().Creadas;
  VigilaVistas();
}

// Called before Inicializa, the new connection is also kept for the queries that AlCrear will
// create, as Inicializa binds with conexion_.
void TFrmBase::AsignaConexion(const QSqlDatabase &conexion) {
  conexion_ = conexion;
  AssignConnections(conexion_, this);
}

// Joins the named ancestors, outermost first, with the view's own name. A view "vista" on page
// "pagina" of "tabs" gives "tabs_pagina_vista", with unnamed and "qt_" widgets left out. Renaming
// any of these widgets orphans the stored layout.
QString TFrmBase::NombreVista(const QAbstractItemView *vista) const {
  QStringList nombres;
  for (const QWidget *w = vista->parentWidget(); w && w != this; w = w->parentWidget())
    if (EsNombrePropio(w))
      nombres.prepend(w->objectName());
  QString nombre = nombres.join(u'_');
  if (!nombre.isEmpty())
    nombre += u'_';
  return nombre + vista->objectName();
}

QString TFrmBase::ClaveVistas(const QString &clase) {
  return ClaveConfiguracion(false) + QStringLiteral("/CONFVISUAL/") + clase;
}

QString TFrmBase::ClaveVistas() const {
  return ClaveVistas(QString::fromLatin1(metaObject()->className()));
}

void TFrmBase::RestauraColumnas(QObject *control) {
  if (!ConservaColumnas())
    return;
  QSettings s = Preferencias();
  RecorreVistas(control, [&](QTableView *vista) {
    if (!ConservaVista(vista))
      return;
    const QByteArray estado =
        s.value(ClaveVistas() + u'/' + NombreVista(vista) + QStringLiteral("/Columnas"))
            .toByteArray();
    // With nothing stored, the header keeps the widths and order the form gave it.
    if (!estado.isEmpty())
      vista->horizontalHeader()->restoreState(estado);
  });
}

void TFrmBase::GuardaColumnas(QObject *control) {
  // After a reset nothing more is saved for the life of this form; otherwise hiding it would write
  // back the layout just erased.
  if (!ConservaColumnas() || columnasReiniciadas_)
    return;
  QSettings s = Preferencias();
  RecorreVistas(control, [&](QTableView *vista) {
    if (ConservaVista(vista))
      s.setValue(ClaveVistas() + u'/' + NombreVista(vista) + QStringLiteral("/Columnas"),
                 vista->horizontalHeader()->saveState());
  });
}

void TFrmBase::ReiniciaColumnas(QObject *componente) {
  {
    QSettings s = Preferencias();
    // Removing the view's group also removes the "Columnas" value beneath it.
    RecorreVistas(componente,
                  [&](QTableView *vista) { s.remove(ClaveVistas() + u'/' + NombreVista(vista)); });
  }
  columnasReiniciadas_ = true;
  if (componente == this)
    RestauraColumnas(this);
}

void TFrmBase::RegistraAccion(const QString &accion, const QString &usuario,
                              const QSqlDatabase &conexion, const QString &objeto, int idObjeto) {
  RegistraActividad(conexion, accion, usuario, idObjeto, objeto);
}

std::unique_ptr<TKVNZQuery> TFrmBase::AbreConsulta(const QString &sql,
                                                   const QSqlDatabase &conexion) {
  return AbreQuery(ConexionPara(conexion, "No se ha asignado la conexión a la base de datos"), sql);
}

qint64 TFrmBase::EjecutaSentencia(const QString &sql, const QSqlDatabase &conexion) {
  return EjecutaSQL(ConexionPara(conexion, "No se ha asignado la conexión"), sql);
}

void TFrmBase::showEvent(QShowEvent *event) {
  // Must come first: the grids created by AlCrear have to exist before their layouts are restored.
  Inicializa();
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored, and must not count the form again.
  if (!event->spontaneous() && !mostrada_) {
    mostrada_ = true;
    // Repeated here to reach grids added between an earlier Inicializa call and this show.
    VigilaVistas();
    RestauraColumnas(this);
    ++Contador().Mostradas;
  }
  QDialog::showEvent(event);
}

void TFrmBase::hideEvent(QHideEvent *event) {
  if (!event->spontaneous() && mostrada_) {
    mostrada_ = false;
    GuardaColumnas(this);
    --Contador().Mostradas;
  }
  QDialog::hideEvent(event);
}

void TFrmBase::VigilaVistas() {
  RecorreVistas(this, [this](QTableView *vista) {
    // Removing first keeps a single filter per grid however often this runs.
    vista->removeEventFilter(this);
    vista->installEventFilter(this);
  });
}

// Enter in a grid acts as a double-click on its focused cell, when the view has a double-click
// handler and its dataset is not being edited; on its release, and only when its press came to
// the grid too (not to a box or an editor that it closed).
bool TFrmBase::eventFilter(QObject *objeto, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *tecla = static_cast<QKeyEvent *>(event);
    if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) && !tecla->isAutoRepeat())
      enterPulsado_ = objeto;
  }
  if (event->type() == QEvent::KeyRelease) {
    auto *tecla = static_cast<QKeyEvent *>(event);
    auto *vista = qobject_cast<QTableView *>(objeto);
    // Read before the reset below. If Enter was pressed in a message box and released over the
    // grid, enterPulsado_ does not match and the release is ignored.
    const bool pulsadoAqui = enterPulsado_ == objeto;
    if (vista && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
        !tecla->isAutoRepeat())
      enterPulsado_ = nullptr;
    if (vista && pulsadoAqui && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
        (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !tecla->isAutoRepeat()) {
      const TDataSet *ds = DataSetDeVista(vista);
      // While a cell editor is open the keys go to it, not to the view.
      const bool editando =
          QApplication::focusWidget() != vista || (ds && (ds->State() == EstadoDataSet::Edicion ||
                                                          ds->State() == EstadoDataSet::Insercion));
      const bool conManejador = VistaConsultable::TieneDobleClic(vista);
      if (ds && !editando && conManejador) {
        // The current index is passed as it is, so handlers must accept an invalid one when the
        // grid has no current cell.
        Q_EMIT vista->doubleClicked(vista->currentIndex());
        return true;
      }
    }
  }
  return QDialog::eventFilter(objeto, event);
}

void InstalaDebugDeFormas(std::function<bool(QWidget *forma)> ventana,
                          std::function<bool(int x, int y)> esquina) {
  ventanaDebug = std::move(ventana);
  esquinaDebug = std::move(esquina);
}

bool EsquinaAbreDebug(int x, int y) {
  // Without an installed callback the answer is false, as calling an empty std::function would
  // throw.
  return esquinaDebug && esquinaDebug(x, y);
}
