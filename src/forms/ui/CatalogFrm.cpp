/*
 * Runs the list window of one table: a query whose rows a descendant shows, a search box, and
 * actions that create, edit, show and delete items through an editor class. The constructor only
 * builds widgets, actions and an idle query; Prepara then creates catalogo_, which the searching
 * and editing methods need, and opens the list. Busca asks catalogo_ for a statement and opens it,
 * while Refresca reopens the one already set. Create, edit and delete reread the list only when
 * the editor class reports success. ActualizaAcciones runs after each opening and on the query's
 * datosCambiados signal.
 */
#include "forms/ui/CatalogFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "datos/TKVNZQuery.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "texto/KvnStrings.h"

namespace {

QAction *Accion(QObject *padre, const char *nombre, const QString &texto) {
  auto *a = new QAction(texto, padre);
  a->setObjectName(QString::fromLatin1(nombre));
  return a;
}

// Reasons as the lines of a message: each formatted as a sentence.
QString Renglones(const QStringList &motivos) {
  QStringList lineas;
  for (const QString &m : motivos)
    lineas << FormateaOracion(m);
  return lineas.join(u'\n');
}

// Disables a button while its action runs.
class BotonOcupado {
public:
  // The destructor gives the button back on every way out of the action, so the early returns
  // below need no code for it. The button must outlive the guard, which keeps a bare pointer.
  explicit BotonOcupado(QWidget *b) : b_(b) { b_->setEnabled(false); }
  ~BotonOcupado() { b_->setEnabled(true); }

private:
  QWidget *b_;
};

} // namespace

TFrmCatalog::TFrmCatalog(QWidget *owner) : TFrmBtnPanelBase(owner) {
  setObjectName(QStringLiteral("FrmCatalog"));
  qryCatalog_ = new TKVNZQuery(this);
  qryCatalog_->setObjectName(QStringLiteral("qryCatalog"));
  qryCatalog_->setProperty("Tag", 1);

  actCerrar_ = Accion(this, "actCerrar", QStringLiteral("&Cerrar"));
  actNewItem_ = Accion(this, "actNewItem", QStringLiteral("&Nuevo"));
  actEditItem_ = Accion(this, "actEditItem", QStringLiteral("&Editar"));
  actDeleteItem_ = Accion(this, "actDeleteItem", QStringLiteral("&Borrar"));
  actBuscar_ = Accion(this, "actBuscar", QStringLiteral("Buscar"));
  actShowItem_ = Accion(this, "actShowItem", QStringLiteral("Mostrar"));
  // The dialog is finished before AlCerrar runs, so the handler finds the window already closed
  // with the result Rejected.
  connect(actCerrar_, &QAction::triggered, this, [this] {
    done(QDialog::Rejected);
    if (AlCerrar)
      AlCerrar(this);
  });
  connect(actNewItem_, &QAction::triggered, this, &TFrmCatalog::NuevoItem);
  connect(actEditItem_, &QAction::triggered, this, &TFrmCatalog::EditaItem);
  connect(actDeleteItem_, &QAction::triggered, this, &TFrmCatalog::BorraItemAccion);
  connect(actBuscar_, &QAction::triggered, this, &TFrmCatalog::Busca);
  connect(actShowItem_, &QAction::triggered, this, &TFrmCatalog::MuestraItem);

  mnuCatalog_ = new QMenu(this);
  mnuCatalog_->setObjectName(QStringLiteral("mnuCatalog"));
  mnuCatalog_->addAction(actNewItem_);
  mnuCatalog_->addAction(actEditItem_);
  mnuCatalog_->addAction(actShowItem_);
  mnuCatalog_->addAction(actDeleteItem_);

  auto *contenido = new QWidget(this);
  contenido->setObjectName(QStringLiteral("pnlCatalogo"));
  auto *v = new QVBoxLayout(contenido);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  pnlBuscar_ = new QFrame(contenido);
  pnlBuscar_->setObjectName(QStringLiteral("pnlBuscar"));
  pnlBuscar_->setFixedHeight(41);
  auto *fb = new QHBoxLayout(pnlBuscar_);
  fb->setContentsMargins(12, 6, 12, 6);
  lblBuscarCartalogo_ = new QLabel(QStringLiteral("Buscar:"), pnlBuscar_);
  lblBuscarCartalogo_->setObjectName(QStringLiteral("lblBuscarCartalogo"));
  edBuscarCatalogo_ = new QLineEdit(pnlBuscar_);
  edBuscarCatalogo_->setObjectName(QStringLiteral("edBuscarCatalogo"));
  lblBuscarCartalogo_->setBuddy(edBuscarCatalogo_);
  cxbtnBuscarCatalogo_ = new QPushButton(actBuscar_->text(), pnlBuscar_);
  cxbtnBuscarCatalogo_->setObjectName(QStringLiteral("cxbtnBuscarCatalogo"));
  // Return in the search box already searches through returnPressed. As an auto-default button of
  // a dialog, this one could be clicked by the same key and search a second time.
  cxbtnBuscarCatalogo_->setAutoDefault(false);
  connect(cxbtnBuscarCatalogo_, &QPushButton::clicked, actBuscar_, &QAction::trigger);
  connect(edBuscarCatalogo_, &QLineEdit::returnPressed, actBuscar_, &QAction::trigger);
  fb->addWidget(lblBuscarCartalogo_);
  fb->addWidget(edBuscarCatalogo_, 1);
  fb->addWidget(cxbtnBuscarCatalogo_);
  v->addWidget(pnlBuscar_);
  cuerpo_ = new QWidget(contenido);
  cuerpo_->setObjectName(QStringLiteral("pnlCuerpo"));
  v->addWidget(cuerpo_, 1);
  AsignaContenido(contenido);

  filaBotones_ = new QHBoxLayout(pnlBotones());
  filaBotones_->setContentsMargins(12, 6, 12, 6);
  filaBotones_->setSpacing(6);
  btnNuevo_ = CreaBotonAccion(pnlBotones(), "btnNuevo", actNewItem_, true);
  btnEditar_ = CreaBotonAccion(pnlBotones(), "btnEditar", actEditItem_, true);
  btnBorrar_ = CreaBotonAccion(pnlBotones(), "btnBorrar", actDeleteItem_, true);
  btnCerrar_ = CreaBotonAccion(pnlBotones(), "btnCerrar", actCerrar_, true);
  // The order and number of these entries count: TFrmCatalogGrid inserts its own widgets into this
  // row by index.
  filaBotones_->addWidget(btnNuevo_);
  filaBotones_->addWidget(btnEditar_);
  filaBotones_->addWidget(btnBorrar_);
  filaBotones_->addStretch(1);
  filaBotones_->addWidget(btnCerrar_);

  connect(qryCatalog_, &TDataSet::datosCambiados, this, &TFrmCatalog::ActualizaAcciones);
}

// Second half of the construction, run by CreaCatalogo once the whole object exists. Configura,
// AntesDeAbrir and AplicaClaseItem are virtual, and called from the constructor they would not
// reach the descendant's versions.
void TFrmCatalog::Prepara(const TClaseItem *clase, const QString &filtro, bool muestraBusqueda,
                          const QSqlDatabase &conexion) {
  // For the same reason the class name is taken here: in the constructor metaObject() would still
  // describe TFrmCatalog and not the descendant.
  catalogo_ =
      std::make_unique<TCatalogo>(clase, filtro, QString::fromLatin1(metaObject()->className()));
  Inicializa();
  Configura(false);
  // Must come before Busca, which reads the search text only when this panel is shown.
  pnlBuscar_->setVisible(muestraBusqueda);
  if (conexion.isValid())
    AsignaConexion(conexion);
  // While this is set Busca returns at once, so a descendant whose AntesDeAbrir leads to a search
  // does not open the query before its preparation is complete. The single opening follows below.
  cargando_ = true;
  AntesDeAbrir();
  cargando_ = false;
  Busca();
  // Comes after the query is open, because the grid's version creates its columns from the open
  // query's fields.
  AplicaClaseItem();
}

// The noun of the catalogue is part of the name, so two tables listed by the same form class get
// different names if their nouns differ. For the grid the result is FrmCatalogGrid, the noun and
// dbtvCatalog, joined by hyphens.
QString TFrmCatalog::NombreVista(const QAbstractItemView *vista) const {
  return objectName() + u'-' + (catalogo_ ? catalogo_->Sustantivo() : QString()) + u'-' +
         vista->objectName();
}

// The callers here pass 0 to edit, 1 to create and 2 to delete. Without an editor class the answer
// is true, and the action then stops later, at its own check for the class.
bool TFrmCatalog::TienePermiso(int operacion) const {
  return ClaseItem() ? ClaseItem()->TienePermiso(operacion) : true;
}

bool TFrmCatalog::HayFilas() const {
  return qryCatalog_->Active() && !qryCatalog_->IsEmpty();
}

// The menu holds these same actions, so its entries follow. actShowItem_ is not handled here;
// MuestraItem checks for rows itself.
void TFrmCatalog::ActualizaAcciones() {
  actEditItem_->setEnabled(HayFilas());
  actDeleteItem_->setEnabled(HayFilas());
}

void TFrmCatalog::AplicaClaseItem() {
  if (const TClaseItem *c = ClaseItem()) {
    // A hidden action stays hidden.
    if (!c->PermiteNuevo())
      actNewItem_->setVisible(false);
    if (!c->PermiteEditar())
      actEditItem_->setVisible(false);
    if (!c->PermiteBorrar())
      actDeleteItem_->setVisible(false);
  }
}

void TFrmCatalog::Busca() {
  if (cargando_)
    return;
  ++construcciones_;
  {
    // The inner block ends the wait cursor and the suspension before the actions are updated and
    // AlRefrescar is called.
    CursorEsperaEnAlcance cursor;
    ControlesSuspendidos suspendidos(*qryCatalog_);
    // isVisibleTo answers whether the panel would show along with the form. Plain isVisible would
    // be false during Prepara, before the window is on screen.
    const QString texto = pnlBuscar_->isVisibleTo(this) ? edBuscarCatalogo_->text() : QString();
    const SentenciaCatalogo s = catalogo_->Sentencia(texto);
    qryCatalog_->Close();
    // With an empty statement the query keeps the SQL it already has, so one set beforehand, for
    // example in AntesDeAbrir, is opened as it stands.
    if (!s.sql.isEmpty()) {
      qryCatalog_->SetSQL(s.sql);
      qryCatalog_->SetParams(s.parametros);
    }
    qryCatalog_->Open();
  }
  ActualizaAcciones();
  if (AlRefrescar)
    AlRefrescar(this);
  --construcciones_;
}

// Keeps the statement and parameters of the last search; text typed in the box since then has no
// effect until Busca runs. Callers that want to stay on an item call Localiza afterwards.
void TFrmCatalog::Refresca() {
  {
    CursorEsperaEnAlcance cursor;
    ControlesSuspendidos suspendidos(*qryCatalog_);
    qryCatalog_->Close();
    qryCatalog_->Open();
  }
  ActualizaAcciones();
  if (AlRefrescar)
    AlRefrescar(this);
}

// Goes through the rows from 0 and moves the cursor only on a match, so a failed search leaves it
// where it was. With keys 10, 12 and 15, looking for 12 sets record 1. If a key is repeated, the
// first row wins.
bool TFrmCatalog::Localiza(int id) {
  const TField *llave = qryCatalog_->FindField(catalogo_->CampoLlave());
  if (!llave)
    return false;
  for (int i = 0; i < qryCatalog_->RecordCount(); ++i) {
    const QVariant v = qryCatalog_->ValorEn(i, llave->Index());
    // Compared as 64-bit numbers, so a large key is not cut down to an int that happens to equal
    // the id.
    if (v.isValid() && v.toLongLong() == id) {
      qryCatalog_->SetRecNo(i);
      return true;
    }
  }
  return false;
}

int TFrmCatalog::IDActual() const {
  return catalogo_->IDActual(*qryCatalog_);
}

void TFrmCatalog::NuevoItem() {
  BotonOcupado ocupado(btnNuevo_);
  if (!TienePermiso(1)) {
    MuestraError(
        QStringLiteral("No tiene permiso para crear %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(catalogo_->UnItem()));
    return;
  }
  if (AlValidarNuevo) {
    QStringList motivos;
    // A handler that refuses without giving reasons cancels the creation with no message.
    if (!AlValidarNuevo(this, motivos)) {
      if (!motivos.isEmpty())
        MuestraError(QStringLiteral("No fue posible crear %1 por las siguientes razones:")
                         .arg(catalogo_->UnItem()) +
                     QStringLiteral("\n\n") + Renglones(motivos));
      return;
    }
  }
  if (!ClaseItem()) {
    Dialogos().Mensaje(
        IconoDialogo::Advertencia, {},
        QStringLiteral("No se ha asignado un método para crear %1").arg(catalogo_->UnItem()));
    return;
  }
  NotificacionItem aviso = [this](QObject *contexto, TFrmItem *editor) {
    if (AlNuevoItem)
      AlNuevoItem(contexto, editor);
  };
  idEditado_ = TFrmItem::Nuevo(*ClaseItem(), aviso, this, this);
  // The value -1 means that nothing was created, and the list is left as it is. The new item may
  // fall outside the current search; Localiza then finds no row, and its answer is ignored.
  if (idEditado_ != -1) {
    Refresca();
    Localiza(idEditado_);
  }
}

void TFrmCatalog::EditaItem() {
  BotonOcupado ocupado(btnEditar_);
  if (!HayFilas()) {
    MuestraError(QStringLiteral("No se puede editar %1 porque no hay ").arg(catalogo_->UnItem()) +
                 catalogo_->NingunoSeleccionado() +
                 QStringLiteral(". Haga clic en una fila de la lista y vuelva a intentarlo."));
    return;
  }
  if (!TienePermiso(0)) {
    MuestraError(
        QStringLiteral("No tiene permiso para editar %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(catalogo_->UnItem()));
    return;
  }
  if (QString mensaje; !PuedeEditarItem(mensaje)) {
    MuestraError(mensaje);
    return;
  }
  // Noted before the editor opens, so IDEditado() already answers this item while it is being
  // edited. It is also what finds the row again after Refresca; an edit that is not accepted sets
  // it back to -1.
  idEditado_ = IDActual();
  if (!ClaseItem()) {
    Dialogos().Mensaje(
        IconoDialogo::Advertencia, {},
        QStringLiteral("No se ha asignado un método para editar %1.").arg(catalogo_->UnItem()));
    return;
  }
  NotificacionItem aviso = [this](QObject *contexto, TFrmItem *editor) {
    if (AlEditarItem)
      AlEditarItem(contexto, editor);
  };
  if (TFrmItem::Edita(*ClaseItem(), idEditado_, aviso, this, this)) {
    Refresca();
    Localiza(idEditado_);
  } else {
    idEditado_ = -1;
  }
}

// The local guard does for the action what BotonOcupado does for a button, since showing has no
// button in the row. The list is not reread afterwards.
void TFrmCatalog::MuestraItem() {
  actShowItem_->setEnabled(false);
  struct Reactiva {
    QAction *a;
    ~Reactiva() { a->setEnabled(true); }
  } reactiva{actShowItem_};
  if (!HayFilas()) {
    MuestraError(QStringLiteral("No se puede mostrar %1 porque no hay ").arg(catalogo_->UnItem()) +
                 catalogo_->NingunoSeleccionado() +
                 QStringLiteral(". Haga clic en una fila de la lista y vuelva a intentarlo."));
    return;
  }
  if (!ClaseItem()) {
    Dialogos().Mensaje(
        IconoDialogo::Advertencia, {},
        QStringLiteral("No se ha asignado un método para mostrar %1.").arg(catalogo_->UnItem()));
    return;
  }
  TFrmItem::Muestra(*ClaseItem(), IDActual(), {}, this);
}

void TFrmCatalog::BorraItemAccion() {
  BotonOcupado ocupado(btnBorrar_);
  if (!TienePermiso(2)) {
    MuestraError(
        QStringLiteral("No tiene permiso para borrar %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(catalogo_->ElItem()));
    return;
  }
  if (!HayFilas()) {
    MuestraError(QStringLiteral("No se puede borrar %1 porque no hay ").arg(catalogo_->UnItem()) +
                 catalogo_->NingunoSeleccionado() +
                 QStringLiteral(". Haga clic en una fila de la lista y vuelva a intentarlo."));
    return;
  }
  // Runs only once permission and rows are confirmed, but before the outcome is known, so a
  // descendant must not take the deletion for granted here.
  AntesDeBorrar();
  QStringList motivos;
  bool borrado;
  {
    // The wait cursor covers the deletion alone and is gone before a message or the rereading of
    // the list.
    CursorEsperaEnAlcance cursor;
    borrado = BorraItem(motivos);
  }
  if (borrado)
    DespuesDeBorrar();
  else if (!motivos.isEmpty())
    MuestraError(QStringLiteral("No fue posible borrar %1 por las siguientes razones:")
                     .arg(catalogo_->ElItem()) +
                 QStringLiteral("\n\n") + Renglones(motivos));
}

// Without an editor class it shows its own warning and leaves motivos empty, so BorraItemAccion
// adds no second message. An override that fails should fill motivos if the user is to see why.
bool TFrmCatalog::BorraItem(QStringList &motivos) {
  if (!ClaseItem()) {
    Dialogos().Mensaje(
        IconoDialogo::Advertencia, {},
        QStringLiteral("No se ha asignado un método para borrar %1.").arg(catalogo_->UnItem()));
    return false;
  }
  return ClaseItem()->Borra(IDActual(), &motivos, true, false);
}

void TFrmCatalog::DespuesDeBorrar() {
  Refresca();
}

void TFrmCatalog::keyReleaseEvent(QKeyEvent *event) {
  // Only plain F5 rereads the list; with a modifier such as Ctrl the key goes on to the base
  // class.
  if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
    Refresca();
    return;
  }
  TFrmBtnPanelBase::keyReleaseEvent(event);
}
