/*
 * Takes one database record through its editor window, from the permission check to the activity
 * log. Nuevo, Edita and Muestra are the ways in: they ask the item class whether the action is
 * allowed, create its window, load or append a record in qryItem_, run the window modally and,
 * except when only showing, save through Guarda. Controls are tied to columns by EnlazaCampo;
 * MuestraControles carries values from the record to the controls and AsignaValor carries them
 * back, with mostrandoControles_ keeping the first from triggering the second. Bindings have to
 * exist before the record is loaded, and the mode decides whether the record accepts changes at
 * all.
 */
#include "forms/ui/ItemFrm.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "common/Errores.h"
#include "datos/TKVNZQuery.h"
#include "forms/Transaccion.h"
#include "forms/ui/NombresParecidosFrm.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "texto/KvnStrings.h"

namespace {

// Line ends become plain line feeds, matching the "\n" used in the rest of the message text.
QString ListaMotivos(const QStringList &motivos) {
  QString texto;
  ListaATexto(motivos, texto);
  return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The class's own window, or the generic editor when the class has none.
std::unique_ptr<TFrmItem> CreaVentana(const TClaseItem &clase, QWidget *owner) {
  // The class returns a raw pointer and the unique_ptr takes ownership at once, so the window is
  // destroyed on every way out of the caller.
  std::unique_ptr<TFrmItem> w(clase.CreaVentana());
  if (!w)
    w = std::make_unique<TFrmItem>(clase);
  // The flags are passed along because setParent with the parent alone would clear them and turn
  // the dialog into a child embedded in its owner.
  if (owner)
    w->setParent(owner, w->windowFlags());
  // Called after the constructors have finished, when the derived window is complete.
  w->Inicializa();
  return w;
}

} // namespace

// Builds the part common to the editors: the dataset, the general page that derived classes fill,
// and the notes page. The dataset stays closed until PreparaNuevo or CargaRegistro opens it.
TFrmItem::TFrmItem(const TClaseItem &clase, QWidget *owner) : TFrmOKCancel(owner), clase_(clase) {
  setObjectName(QStringLiteral("FrmItem"));
  qryItem_ = new TKVNZQuery(this);
  qryItem_->setObjectName(QStringLiteral("qryItem"));
  qryItem_->setProperty("Tag", 1);

  auto *l = new QVBoxLayout(pnlMain());
  l->setContentsMargins(10, 10, 10, 10);
  PageControl_ = new QTabWidget(pnlMain());
  PageControl_->setObjectName(QStringLiteral("PageControl"));
  l->addWidget(PageControl_);
  tsDatosGenerales_ = new QWidget(PageControl_);
  tsDatosGenerales_->setObjectName(QStringLiteral("tsDatosGenerales"));
  tsExtra_ = new QWidget(PageControl_);
  tsExtra_->setObjectName(QStringLiteral("tsExtra"));
  PageControl_->addTab(tsDatosGenerales_, QStringLiteral("Datos generales"));
  PageControl_->addTab(tsExtra_, QStringLiteral("Observaciones"));
  auto *le = new QVBoxLayout(tsExtra_);
  memExtra_ = new QPlainTextEdit(tsExtra_);
  memExtra_->setObjectName(QStringLiteral("memExtra"));
  memExtra_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  le->addWidget(memExtra_);
  // Bound here, so derived editors get the notes without doing anything. In a table with no Extra
  // column the memo is simply disabled when the record loads.
  EnlazaCampo(memExtra_, QStringLiteral("Extra"));
  resize(546, 296);
}

TFrmItem::~TFrmItem() = default;

// Used by Guarda for the time stamp statement; the record itself goes through Conexion().
QSqlDatabase TFrmItem::ConexionTS() const {
  return ConexionGlobal();
}

QString TFrmItem::EncabezadoErrores() const {
  return clase_.EncabezadoGuardar();
}

void TFrmItem::showEvent(QShowEvent *event) {
  TFrmOKCancel::showEvent(event);
  // A spontaneous event comes from the window system, for instance on restoring a minimised
  // window. Ignoring it keeps the page and the field the user was in.
  if (event->spontaneous())
    return;
  PageControl_->setCurrentIndex(PaginaInicial());
  // The cursor starts in the first field that can be typed in.
  for (QWidget *w : PageControl_->currentWidget()->findChildren<QWidget *>()) {
    // The search follows the order of the child widgets, not the tab order. When a record is only
    // shown, SoloLectura has already run, so no field qualifies and the focus is left alone.
    auto *linea = qobject_cast<QLineEdit *>(w);
    auto *memo = qobject_cast<QPlainTextEdit *>(w);
    if ((linea && !linea->isReadOnly() && linea->isEnabled()) ||
        (memo && !memo->isReadOnly() && memo->isEnabled())) {
      w->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

// ---- Binding ----

void TFrmItem::EnlazaCampo(QLineEdit *control, const QString &campo) {
  // An emptied field is stored as null rather than as an empty string. The column name is captured
  // by value because the connection outlives this call.
  enlaces_.insert(control, campo);
  connect(control, &QLineEdit::textChanged, this, [this, campo](const QString &texto) {
    if (!mostrandoControles_)
      AsignaValor(campo, texto.isEmpty() ? QVariant() : QVariant(texto));
  });
}

// This signal carries no text, unlike the line edit's, so the control is captured too and asked
// for its content.
void TFrmItem::EnlazaCampo(QPlainTextEdit *control, const QString &campo) {
  enlaces_.insert(control, campo);
  connect(control, &QPlainTextEdit::textChanged, this, [this, control, campo] {
    if (!mostrandoControles_) {
      const QString texto = control->toPlainText();
      AsignaValor(campo, texto.isEmpty() ? QVariant() : QVariant(texto));
    }
  });
}

// Gives a null value both when the dataset is closed and when the column does not exist, so
// callers need no check of their own.
QVariant TFrmItem::Valor(const QString &campo) const {
  const TField *f = qryItem_->Active() ? qryItem_->FindField(campo) : nullptr;
  return f ? f->Value() : QVariant();
}

// A write is dropped silently when the dataset is closed, lacks the column or is not in edit or
// insert state. Showing a record relies on this: CargaRegistro does not call Edit in that mode.
void TFrmItem::AsignaValor(const QString &campo, const QVariant &valor) {
  TField *f = qryItem_->Active() ? qryItem_->FindField(campo) : nullptr;
  const EstadoDataSet estado = qryItem_->State();
  if (!f || (estado != EstadoDataSet::Edicion && estado != EstadoDataSet::Insercion))
    return;
  f->SetValue(valor);
  // Comes after SetValue because the title is rebuilt from the record and must read the new value.
  CampoCambiado(f->FieldName());
}

void TFrmItem::CampoCambiado(const QString &campo) {
  // Compared in upper case because the dataset may spell the column differently from the class.
  if (campo.toUpper() == clase_.CampoNombre().toUpper())
    ActualizaTitulo();
}

void TFrmItem::MuestraControles() {
  // While this is true the textChanged handlers do nothing; otherwise loading would write the
  // displayed text back, turning empty strings into nulls, for instance.
  mostrandoControles_ = true;
  for (auto i = enlaces_.cbegin(); i != enlaces_.cend(); ++i) {
    const TField *f = qryItem_->Active() ? qryItem_->FindField(i.value()) : nullptr;
    const QString texto = f ? f->AsString() : QString();
    if (auto *l = qobject_cast<QLineEdit *>(i.key()))
      l->setText(texto);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(i.key()))
      m->setPlainText(texto);
    // A control whose column is missing is emptied and disabled, so the user cannot type something
    // that AsignaValor would discard.
    i.key()->setEnabled(f != nullptr);
  }
  mostrandoControles_ = false;
}

// Works on the widgets that exist at this moment; controls added afterwards stay editable, so it
// has to be the last step before the window is shown.
void TFrmItem::SoloLectura() {
  for (QWidget *w : findChildren<QWidget *>()) {
    if (auto *l = qobject_cast<QLineEdit *>(w))
      l->setReadOnly(true);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
      m->setReadOnly(true);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
      b->setEnabled(false);
  }
  // The loop has just disabled this button with the others; without these two lines the window
  // would lose its way to close.
  btnCancelar()->setEnabled(true);
  actCancel()->setEnabled(true);
}

// ---- Captions ----

void TFrmItem::ActualizaTitulo() {
  // Called when a record is loaded and whenever the name changes, so the caption follows the
  // typing. The name part needs an open dataset with the name column.
  QString prefijo;
  switch (modo_) {
  case ModoEdicion:
    prefijo = QStringLiteral("editando");
    break;
  case ModoNuevo:
    prefijo = clase_.Nuevo();
    break;
  default:
    prefijo = QStringLiteral("Mostrando");
    break;
  }
  QString titulo = Capitaliza(prefijo, true, false) + u' ' + clase_.SustantivoEnOracion();
  if (const TField *f = qryItem_->Active() ? qryItem_->FindField(clase_.CampoNombre()) : nullptr)
    titulo += QStringLiteral(": ") + f->AsString();
  setWindowTitle(titulo);
}

QString TFrmItem::ValorNombre() const {
  const TField *f = qryItem_->Active() ? qryItem_->FindField(clase_.CampoNombre()) : nullptr;
  return f ? f->AsString() : QString();
}

// ---- Loading ----

void TFrmItem::PreparaNuevo(const NotificacionItem &notificacion, QObject *catalogo) {
  modo_ = ModoNuevo;
  // Set without a name, since the record does not exist yet; CampoCambiado completes it as the
  // name is typed.
  setWindowTitle(Capitaliza(clase_.Nuevo(), true, false) + u' ' + clase_.SustantivoEnOracion());
  const QString llave = clase_.CampoLlave();
  // A statement that returns no row but every column.
  qryItem_->SetSQL(QStringLiteral("SELECT * FROM ") + clase_.Tabla() + QStringLiteral(" WHERE ") +
                   llave + QStringLiteral(" <> ") + llave);
  qryItem_->Open();
  // Puts the dataset in insert state, which AsignaValor requires. It precedes the notification so
  // that default values set by the callback reach the new record.
  qryItem_->Append();
  MuestraControles();
  if (notificacion)
    notificacion(catalogo, this);
  // No key exists yet; Guarda fills it in after the record is posted.
  idItem_ = -1;
  AlPrepararNuevo();
}

// Returns false when no row has that key, for example because it was deleted after the list was
// read. The caller then reports it and drops the window.
bool TFrmItem::CargaRegistro(int id, quint8 modo) {
  CursorEsperaEnAlcance cursor;
  idItem_ = id;
  modo_ = modo;
  qryItem_->SetSQL(QStringLiteral("SELECT * FROM ") + clase_.Tabla() + QStringLiteral(" WHERE ") +
                   clase_.CampoLlave() + QStringLiteral(" = ") + QString::number(id));
  qryItem_->Open();
  if (qryItem_->IsEmpty())
    return false;
  ActualizaTitulo();
  // Only editing opens the row for changes. It comes before the controls are filled, so the record
  // is ready by the time the user can type.
  if (modo == ModoEdicion)
    qryItem_->Edit();
  MuestraControles();
  return true;
}

// ---- Validation and saving ----

bool TFrmItem::Valida(QStringList &motivos) {
  // An item class without a name column has nothing to validate here.
  const QString campo = clase_.CampoNombre();
  if (campo.isEmpty())
    return true;
  // When editing, the record's own id is passed so that its unchanged name is not taken for a
  // duplicate of itself; -1 stands for no record.
  const int propio = modo_ == ModoEdicion ? idItem_ : -1;
  if (!clase_.ValidaNombre(Conexion(), Valor(campo), propio, motivos))
    return false;
  // Similar names are looked for only when adding, and only among rows whose Borrado is 0. An edit
  // ends with the name check above.
  if (modo_ == ModoNuevo && clase_.RevisaParecidos()) {
    QString condicion = QStringLiteral("Borrado = 0");
    if (propio != -1)
      condicion = clase_.CampoLlave() + QStringLiteral(" <> ") + QString::number(propio) +
                  QStringLiteral(" AND ") + condicion;
    // Similar names and the user chose not to add another: stay open, without a message.
    if (TfrmNombresParecidos::RevisaNombresParecidos(Valor(campo).toString(), clase_.Tabla(),
                                                     clase_.Plural(), campo, clase_.Genero() != 0,
                                                     condicion, Conexion()))
      return false;
  }
  return true;
}

// Returns the record's id, or -1 on failure. The two hooks and Post share one transaction, so an
// error in any of them leaves before Confirma and nothing is confirmed by halves.
int TFrmItem::Guarda() {
  CursorEsperaEnAlcance cursor;
  int n = -1;
  try {
    Transaccion transaccion(Conexion());
    AntesDeGuardar();
    qryItem_->Post();
    DespuesDeGuardar();
    transaccion.Confirma();
    // Read back after posting: for a new record this is where the real id replaces the -1 left by
    // PreparaNuevo.
    n = int(qryItem_->FieldByName(clase_.CampoLlave())->AsInteger());
    idItem_ = n;
  } catch (const std::exception &e) {
    // Logged before the message appears, because the message sends the user to the log for the
    // detail.
    EscribeLog(QStringLiteral("TFrmItem.Guarda: ") + ClaseDeError(e) + QStringLiteral(": ") +
               MensajeDeError(e));
    MuestraError(QStringLiteral("No fue posible guardar %1:\n\n").arg(clase_.ElItem()) +
                 MensajeDeError(e) +
                 QStringLiteral("\n\nRevise los datos e inténtelo de nuevo; el detalle quedó en "
                                "el registro de actividad."));
    // In debug mode the original exception goes on to the caller instead of being reduced to -1.
    if (ModoDebug())
      throw;
    return -1;
  }
  // The time stamp is a courtesy: its failure never fails the save.
  if (const QString ts = clase_.SentenciaTS(ConexionTS(), n); !ts.isEmpty()) {
    // Runs after Confirma, when the record is already stored and its id is final. An empty
    // statement means the class keeps no time stamp.
    try {
      EjecutaSentencia(ts, ConexionTS());
    } catch (const std::exception &e) {
      EscribeLog(QStringLiteral("Silent except: TFrmItem.Guarda: ") + ClaseDeError(e) +
                 QStringLiteral(": ") + MensajeDeError(e));
    }
  }
  return n;
}

void TFrmItem::RegistraAccion(const QString &accion, const QString &usuario,
                              const QSqlDatabase &conexion, const QString &objeto, int idObjeto) {
  // Classes that do not register their activity are filtered here, so the callers below can log
  // without asking.
  if (clase_.RegistraActividades())
    TFrmOKCancel::RegistraAccion(accion, usuario, conexion, objeto, idObjeto);
}

// ---- Class-level operations ----

int TFrmItem::Nuevo(const TClaseItem &clase, const NotificacionItem &notificacion,
                    QObject *catalogo, QWidget *owner) {
  // The permission is checked before anything is built. The code 1 is for creating, while Edita
  // asks for 0 and Muestra for 4.
  if (!clase.TienePermiso(1)) {
    MuestraError(
        QStringLiteral("No tiene permiso para crear %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(clase.ArticuloIndefinido() + u' ' + clase.Nuevo() + u' ' +
                 clase.SustantivoEnOracion()));
    return -1;
  }
  QStringList motivos;
  if (!clase.PuedeCrear(motivos)) {
    // A refusal without reasons is silent, which lets the class explain itself to the user in its
    // own way.
    if (!motivos.join(QString()).isEmpty())
      MuestraError(clase.EncabezadoAgregar() + QStringLiteral("\n\n") + ListaMotivos(motivos));
    return -1;
  }
  auto w = CreaVentana(clase, owner);
  w->PreparaNuevo(notificacion, catalogo);
  if (w->exec() != QDialog::Accepted) {
    // Discards the pending insert; nothing has been posted at this point.
    w->qryItem()->Cancel();
    return -1;
  }
  const int n = w->Guarda();
  // -1 is returned alike for a refusal, a cancelled window and a failed save, and only a real id
  // reaches the activity log.
  if (n != -1) {
    const QString nombre = w->ValorNombre();
    w->RegistraAccion(QStringLiteral("Nuevo ") + clase.NombreClase() + QStringLiteral(" ID: ") +
                          QString::number(n) +
                          (nombre.isEmpty() ? QString() : QStringLiteral(" (") + nombre + u')'),
                      {}, {}, clase.Tabla(), n);
  }
  return n;
}

bool TFrmItem::Edita(const TClaseItem &clase, int &id, const NotificacionItem &notificacion,
                     QObject *catalogo, QWidget *owner) {
  if (!clase.TienePermiso(0)) {
    MuestraError(
        QStringLiteral("No tiene permiso para editar %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(clase.ElItem()));
    return false;
  }
  QStringList motivos;
  if (!clase.PuedeEditar(id, motivos)) {
    if (!motivos.join(QString()).isEmpty())
      MuestraError(clase.EncabezadoEditar() + QStringLiteral("\n\n") + ListaMotivos(motivos));
    return false;
  }
  auto w = CreaVentana(clase, owner);
  if (!w->CargaRegistro(id, ModoEdicion)) {
    MuestraError(QStringLiteral("No se encontró %1 con el ID %2 en la base de datos: actualice la "
                                "lista e inténtelo de nuevo.")
                     .arg(clase.ElItem(), QString::number(id)));
    return false;
  }
  // The callback gets the record loaded and in edit state, so values it changes are saved along
  // with the user's.
  if (notificacion)
    notificacion(catalogo, w.get());
  w->AlPrepararEdicion();
  if (w->exec() != QDialog::Accepted) {
    w->qryItem()->Cancel();
    return false;
  }
  id = w->IDItem();
  const bool guardado = w->Guarda() != -1;
  if (guardado) {
    const QString nombre = w->ValorNombre();
    w->RegistraAccion(QStringLiteral("Editar ") + clase.NombreClase() + QStringLiteral(" ID = ") +
                          QString::number(w->IDItem()) +
                          (nombre.isEmpty() ? QString() : QStringLiteral(" (") + nombre + u')'),
                      {}, {}, clase.Tabla(), w->IDItem());
  }
  return guardado;
}

// Returns 0 on every path, so the result does not tell whether the record was shown.
int TFrmItem::Muestra(const TClaseItem &clase, int id, const NotificacionItem &notificacion,
                      QWidget *owner) {
  if (!clase.TienePermiso(4)) {
    MuestraError(
        QStringLiteral("No tiene permiso para mostrar %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(clase.ElItem()));
    return 0;
  }
  QStringList motivos;
  if (!clase.PuedeMostrar(id, motivos)) {
    if (!motivos.join(QString()).isEmpty())
      MuestraError(clase.EncabezadoEditar() + QStringLiteral("\n\n") + ListaMotivos(motivos));
    return 0;
  }
  auto w = CreaVentana(clase, owner);
  if (!w->CargaRegistro(id, ModoMuestra)) {
    MuestraError(QStringLiteral("No se encontró %1 con el ID %2 en la base de datos: actualice la "
                                "lista e inténtelo de nuevo.")
                     .arg(clase.ElItem(), QString::number(id)));
    return 0;
  }
  if (notificacion)
    notificacion(nullptr, w.get());
  w->AlPrepararMostrar();
  w->btnAceptar()->hide();
  w->actCancel()->setText(QStringLiteral("&Cerrar"));
  // Second call, after the hook and the button changes; a callback must tolerate running twice and
  // a null catalogue. Being before SoloLectura, controls it adds are locked too.
  if (notificacion)
    notificacion(nullptr, w.get());
  w->SoloLectura();
  w->exec();
  return 0;
}
