/*
 * Lists the pending updates of the registered programs in a read-only grid and, once confirmed,
 * installs them behind a progress window. Programs are added first, each one asking the server at
 * once; showing the window then copies the gathered records to a memory table, which feeds the
 * grid through a model and a proxy. The current grid row is carried over to the table's record,
 * and the notes action reads that record. Installing asks the server again for each registered
 * program instead of using the listed records, and reports files, backups and errors at the end.
 */
#include "updates/ui/ActualizacionesFrm.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "datos/TKvnMemTable.h"
#include "forms/NotificaErrores.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "texto/Formatos.h"
#include "texto/KvnStrings.h"
#include "updates/ConfiguracionActualizaciones.h"
#include "updates/PaqueteSistema.h"

namespace {

// These values serve as field numbers in the memory table, as model columns and as indexes into
// titulos, so DefineCampos and titulos must keep the same order.
enum Campo { cArchivo, cVersionArchivo, cNotas, cFechaActualizacion, cVersionLocal, cFechaLocal };

// Captions, dates without their time, and the notes column without its text (the delegate
// draws an icon instead).
class ProxyActualizaciones : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Changes the display role alone: the edit role still yields the full notes text and date, which
  // the delegate and the click handler depend on.
  QVariant data(const QModelIndex &index, int role) const override {
    const int c = index.column();
    if (role == Qt::DisplayRole && c == cNotas)
      return {};
    if (role == Qt::DisplayRole && (c == cFechaActualizacion || c == cFechaLocal)) {
      // The stored date is taken through the edit role and formatted here; an unset field gives an
      // invalid value and so an empty cell.
      const QVariant v = QIdentityProxyModel::data(index, Qt::EditRole);
      return v.isValid()
                 ? Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy"), v.value<FechaHora>())
                 : QString();
    }
    return QIdentityProxyModel::data(index, role);
  }

  QVariant headerData(int seccion, Qt::Orientation orientacion, int role) const override {
    // Indexed by logical section, so a column moved on screen keeps its title.
    static const char *const titulos[] = {"Archivo", "Versión",        "Notas",
                                          "Fecha",   "Versión actual", "Fecha actual"};
    if (orientacion == Qt::Horizontal && role == Qt::DisplayRole && seccion >= 0 && seccion < 6)
      return QString::fromUtf8(titulos[seccion]);
    return QIdentityProxyModel::headerData(seccion, orientacion, role);
  }
};

// The notes icon centred in a cell that has notes; an empty cell otherwise.
class DelegadoNotas : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Draws the cell in two layers: first the style's own background, so that the selection still
  // shows, then the icon when the record has notes.
  void paint(QPainter *painter, const QStyleOptionViewItem &opcion,
             const QModelIndex &index) const override {
    QStyleOptionViewItem fondo = opcion;
    initStyleOption(&fondo, index);
    // initStyleOption fills these from the model; they are cleared so that the style paints the
    // background without content.
    fondo.text.clear();
    fondo.icon = QIcon();
    const QWidget *w = opcion.widget;
    QStyle *estilo = w ? w->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &fondo, painter, w);
    // The display text of this column is blank for every row, so the presence of notes is tested
    // with the edit role.
    if (index.data(Qt::EditRole).toString().isEmpty())
      return;
    // Leaves 2 pixels above and below, up to 20: a 30 pixel row gets a 20 pixel icon, an 18 pixel
    // row one of 14.
    const int lado = qMin(opcion.rect.height() - 4, 20);
    const QRect r(opcion.rect.center() - QPoint(lado / 2, lado / 2), QSize(lado, lado));
    IconoNotas().paint(painter, r);
  }

  static QIcon IconoNotas() {
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView);
  }
};

QFont Tahoma(int puntos, bool negrita) {
  QFont f(QStringLiteral("Tahoma"), puntos);
  f.setBold(negrita);
  return f;
}

} // namespace

// Builds the table, the grid and the buttons and connects them while there are no records yet; the
// rows come later, from LlenaTabla.
TFrmActualizaciones::TFrmActualizaciones(QWidget *owner) : TFrmBtnPanelBase(owner) {
  setObjectName(QStringLiteral("FrmActualizaciones"));
  setWindowTitle(QStringLiteral("Actualizaciones disponibles"));
  setFont(Tahoma(8, false));

  memActualizaciones_ = new TKvnMemTable(this);
  memActualizaciones_->setObjectName(QStringLiteral("memActualizaciones"));
  memActualizaciones_->setProperty("Tag", 3);
  memActualizaciones_->DefineCampos(
      {{QStringLiteral("Archivo"), TipoCampo::Texto, 30},
       {QStringLiteral("VersionArchivo"), TipoCampo::Texto, 20},
       {QStringLiteral("Notas"), TipoCampo::Texto, 0},
       {QStringLiteral("FechaActualizacion"), TipoCampo::FechaHora, 0},
       {QStringLiteral("VersionLocal"), TipoCampo::Texto, 20},
       {QStringLiteral("FechaLocal"), TipoCampo::FechaHora, 0}});
  memActualizaciones_->Open();

  auto *contenido = new QWidget(this);
  contenido->setObjectName(QStringLiteral("pnlContenido"));
  auto *columna = new QVBoxLayout(contenido);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(0);
  auto *encabezado = new QHBoxLayout;
  encabezado->setContentsMargins(8, 8, 8, 4);
  auto *textos = new QVBoxLayout;
  textos->setSpacing(4);
  auto *lblTitulo = new QLabel(
      QStringLiteral("Los siguientes archivos tienen actualizaciones disponibles:"), contenido);
  lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
  lblPregunta_ = new QLabel(QStringLiteral("¿Desea actualizarlos?"), contenido);
  lblPregunta_->setObjectName(QStringLiteral("lblPregunta"));
  lblPregunta_->setWordWrap(true);
  for (QLabel *l : {lblTitulo, lblPregunta_}) {
    l->setFont(Tahoma(12, true));
    textos->addWidget(l);
  }
  encabezado->addLayout(textos);
  encabezado->addStretch(1);

  actDesplegarNotas_ = new QAction(QStringLiteral("Desplegar notas"), this);
  actDesplegarNotas_->setObjectName(QStringLiteral("actDesplegarNotas"));
  connect(actDesplegarNotas_, &QAction::triggered, this,
          &TFrmActualizaciones::actDesplegarNotasExecute);
  auto *btnNotas =
      new QPushButton(QStringLiteral("Desplegar notas del archivo seleccionado"), contenido);
  btnNotas->setObjectName(QStringLiteral("btnDesplegarNotas"));
  btnNotas->setFixedSize(232, 25);
  // The button and the action are tied both ways: a click triggers the action, and each change of
  // the action copies its enabled state to the button. Code therefore enables or disables the
  // action, not the button.
  connect(btnNotas, &QPushButton::clicked, actDesplegarNotas_, &QAction::trigger);
  connect(actDesplegarNotas_, &QAction::changed, btnNotas,
          [this, btnNotas] { btnNotas->setEnabled(actDesplegarNotas_->isEnabled()); });
  encabezado->addWidget(btnNotas, 0, Qt::AlignBottom);
  columna->addLayout(encabezado);

  auto *modelo = new ModeloDataSet(memActualizaciones_, this);
  // An identity proxy keeps the row and column numbers of its source, so a grid row can be used
  // directly as a record number.
  auto *proxy = new ProxyActualizaciones(this);
  proxy->setSourceModel(modelo);
  dbtvActualizaciones_ = new QTableView(contenido);
  dbtvActualizaciones_->setObjectName(QStringLiteral("dbtvActualizaciones"));
  dbtvActualizaciones_->setModel(proxy);
  // The view does not take ownership of a delegate; the table given as parent is what deletes it.
  dbtvActualizaciones_->setItemDelegateForColumn(cNotas, new DelegadoNotas(dbtvActualizaciones_));
  dbtvActualizaciones_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbtvActualizaciones_->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbtvActualizaciones_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The order comes from the sort in LlenaTabla. A sort made by the view could break the match
  // between grid rows and record numbers.
  dbtvActualizaciones_->setSortingEnabled(false);
  dbtvActualizaciones_->setFont(Tahoma(12, false));
  dbtvActualizaciones_->verticalHeader()->hide();
  dbtvActualizaciones_->verticalHeader()->setDefaultSectionSize(
      dbtvActualizaciones_->fontMetrics().height() + 8);
  // The selection shows only while the grid has the focus.
  QPalette p = dbtvActualizaciones_->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Inactive, QPalette::Text));
  dbtvActualizaciones_->setPalette(p);
  QHeaderView *h = dbtvActualizaciones_->horizontalHeader();
  h->setFont(Tahoma(12, true));
  h->setSectionsMovable(false);
  h->setHighlightSections(false);
  h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The call for all sections must come first, since it would overwrite the fixed mode given to
  // Archivo next.
  h->setSectionResizeMode(QHeaderView::Stretch);
  h->setSectionResizeMode(cArchivo, QHeaderView::Fixed);
  h->resizeSection(cArchivo, 354);
  // moveSection works on visual positions: Notas goes from 2 to 5 and the two local columns move
  // one to the left. Logical numbers stay, so index.column() is still cNotas for it.
  h->moveSection(h->visualIndex(cNotas), cFechaLocal); // Notas is shown last
  columna->addWidget(dbtvActualizaciones_, 1);
  AsignaContenido(contenido);

  // A click on a cell with notes opens them. The press has already made that row current, so the
  // table stands on the clicked record when the action reads it.
  connect(dbtvActualizaciones_, &QTableView::clicked, this, [this](const QModelIndex &i) {
    const QString campo = memActualizaciones_->Field(i.column())->FieldName();
    if (campo.compare(QStringLiteral("NOTAS"), Qt::CaseInsensitive) == 0 &&
        !i.data(Qt::EditRole).toString().isEmpty())
      actDesplegarNotas_->trigger();
  });
  // Connected after setModel, because setModel gives the view a new selection model and a
  // connection to the earlier one would be lost.
  connect(dbtvActualizaciones_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &actual) {
            // There is no valid current row when the grid loses its rows; the record is then left
            // alone and just the action is updated.
            if (actual.isValid())
              memActualizaciones_->SetRecNo(actual.row());
            ActualizaAccionNotas();
          });

  btnAceptar_ = new QPushButton(QStringLiteral("&Actualizar"), pnlBotones());
  btnAceptar_->setObjectName(QStringLiteral("btnAceptar"));
  btnAceptar_->setFixedSize(118, 28);
  btnAceptar_->setFont(Tahoma(8, true));
  btnCancelar_ = new QPushButton(QStringLiteral("&Cerrar"), pnlBotones());
  btnCancelar_->setObjectName(QStringLiteral("btnCancelar"));
  btnCancelar_->setFixedSize(81, 28);
  btnCancelar_->setFont(Tahoma(8, true));
  auto *botones = new QHBoxLayout(pnlBotones());
  botones->setContentsMargins(8, 6, 8, 7);
  botones->addStretch(1);
  botones->addWidget(btnAceptar_);
  botones->addWidget(btnCancelar_);
  // This click is not wired to accept(): btnAceptarClick closes the window itself, after noting
  // the activity. Cerrar goes straight to reject() and installs nothing.
  connect(btnAceptar_, &QPushButton::clicked, this, &TFrmActualizaciones::btnAceptarClick);
  connect(btnCancelar_, &QPushButton::clicked, this, &QDialog::reject);

  setMinimumSize(640, 240);
  resize(1064, 364);
  ActualizaAccionNotas();
}

// Asks the server before returning, so it must run before MostrarActualizaciones for its files to
// be listed. The program is registered even when nothing is pending for it, and btnAceptarClick
// will ask for it again. Adding the same program twice lists its files twice.
void TFrmActualizaciones::AgregarPrograma(const QString &programa, int version) {
  programas_.append({programa, version});
  TArchivosActualizacion lista;
  ObtenerActualizaciones(programa, version, lista);
  pendientes_.append(lista);
}

// Rebuilds the table from pendientes_, so a second call replaces the rows instead of adding to
// them.
void TFrmActualizaciones::LlenaTabla() {
  TKvnMemTable &mem = *memActualizaciones_;
  {
    // The guard lives until the end of this block, which closes before the first row is selected
    // below.
    ControlesSuspendidos suspendidos(mem);
    mem.EmptyTable();
    // An unknown date is stored as an empty value; otherwise the grid would show 29/12/1899.
    auto fecha = [](FechaHora f) {
      return f == kFechaDesconocida ? QVariant() : QVariant::fromValue(f);
    };
    for (const TArchivoActualizacion &a : std::as_const(pendientes_)) {
      mem.Append();
      // The folder part is dropped, so both the column and the sort below go by the bare file
      // name.
      mem.Field(cArchivo)->SetValue(QFileInfo(a.Archivo).fileName());
      mem.Field(cVersionArchivo)->SetValue(a.VersionArchivo);
      mem.Field(cNotas)->SetValue(a.Notas);
      mem.Field(cFechaActualizacion)->SetValue(fecha(a.FechaActualizacion));
      mem.Field(cVersionLocal)->SetValue(a.VersionLocal);
      mem.Field(cFechaLocal)->SetValue(fecha(a.FechaLocal));
      mem.Post();
    }
    // The sort affects the table alone; pendientes_ keeps the order in which the records arrived,
    // so a grid row must not be used as an index into it.
    mem.Ordena({QStringLiteral("Archivo")});
  }
  // Making the first row current also moves the table to its record, through currentRowChanged.
  if (!mem.IsEmpty())
    dbtvActualizaciones_->setCurrentIndex(dbtvActualizaciones_->model()->index(0, cArchivo));
  ActualizaAccionNotas();
  AjustaAPaquetes();
}

// Splits the pending files into those owned by a package and those installable here. With packages
// "a", "a" and none, the label gets one line for "a" plus the question, and the button stays
// enabled; with "a" alone, there is no question and the button is disabled.
void TFrmActualizaciones::AjustaAPaquetes() {
  QStringList paquetes;
  bool algunoInstalable = false;
  for (const TArchivoActualizacion &a : std::as_const(pendientes_)) {
    if (a.Paquete.isEmpty())
      algunoInstalable = true;
    else if (!paquetes.contains(a.Paquete))
      paquetes.append(a.Paquete);
  }
  // Text and button are set back here as well, because an earlier fill may have left a package
  // message and a disabled button.
  if (paquetes.isEmpty()) {
    lblPregunta_->setText(QStringLiteral("¿Desea actualizarlos?"));
    btnAceptar_->setEnabled(true);
    return;
  }
  QStringList lineas;
  for (const QString &p : std::as_const(paquetes))
    lineas.append(MensajeGestorPaquetes(p));
  if (algunoInstalable)
    lineas.append(QStringLiteral("¿Desea actualizar los demás?"));
  lblPregunta_->setText(lineas.join(u'\n'));
  btnAceptar_->setEnabled(algunoInstalable);
}

// Blocks in exec() while the window is open. An empty list never opens it: the caller chooses
// between a message and silence.
void TFrmActualizaciones::MostrarActualizaciones(bool avisarSiNoHay) {
  LlenaTabla();
  if (!memActualizaciones_->IsEmpty())
    exec();
  else if (avisarSiNoHay)
    MuestraInformacion(QStringLiteral("No hay actualizaciones disponibles."));
}

// Depends on the table's current record, so it has to run after each change of row and after each
// refill.
void TFrmActualizaciones::ActualizaAccionNotas() {
  const TKvnMemTable &mem = *memActualizaciones_;
  actDesplegarNotas_->setEnabled(!mem.IsEmpty() && !mem.Field(cNotas)->AsString().isEmpty());
}

// The check is repeated because this method is public and can be called without going through the
// action, whose disabled state would otherwise stop it.
void TFrmActualizaciones::actDesplegarNotasExecute() {
  const TKvnMemTable &mem = *memActualizaciones_;
  if (mem.IsEmpty() || mem.Field(cNotas)->AsString().isEmpty())
    return;
  // A file without a version number (a text file) is named alone.
  const QString version = mem.Field(cVersionArchivo)->AsString();
  MuestraTexto(QStringLiteral("Notas de la versión"),
               QStringLiteral("Archivo: ") + mem.Field(cArchivo)->AsString() +
                   (version.isEmpty() ? QString() : QStringLiteral(", versión ") + version),
               mem.Field(cNotas)->AsString(), false);
}

// Notes an activity without letting a failure interrupt the installation: with no valid connection
// it does nothing, and a standard exception ends up in the log.
void TFrmActualizaciones::RegistraActividadSilenciosa(const QString &accion) {
  if (!ConexionGlobal().isValid())
    return;
  try {
    RegistraActividad(ConexionGlobal(), accion);
  } catch (const std::exception &e) {
    EscribeLog(QStringLiteral("Silent except: ActualizacionesFrm.RegistraActividad ") +
               MensajeDeError(e));
  }
}

// Installs for every registered program and then reports. exec() does not return until this slot
// ends, even though accept() hides the window early, so the form and its members remain usable
// throughout.
void TFrmActualizaciones::btnAceptarClick() {
  // These names come from the list as shown, including files owned by a package; what gets
  // installed is decided by the new query below.
  QStringList nombres;
  for (const TArchivoActualizacion &a : std::as_const(pendientes_))
    nombres.append(QFileInfo(a.Archivo).fileName());
  RegistraActividadSilenciosa(QStringLiteral("Actualizar programas (") +
                              nombres.join(QLatin1Char(',')) + QLatin1Char(')'));
  // The window leaves the screen; the progress window, with Cancelar, follows the whole
  // installation, the server's answer included, so nothing runs unseen.
  accept();

  QString errores;
  QStringList instalados, respaldos;
  // Held in an optional so that the progress window can be ended before the result windows open,
  // rather than at the end of the method.
  std::optional<ProgresoEnAlcance> progreso;
  progreso.emplace(0, QStringLiteral("Instalando actualizaciones…"), 3,
                   QStringLiteral("Por favor espere…"), true);
  for (const TProgramaVersion &p : std::as_const(programas_)) {
    if (ProgresoCancelado())
      break; // what Cancelar stopped is said in the errors below
    // Starts empty for each program, so the files of one are not reported again with the next.
    TArchivosActualizacion procesados;
    QString error;
    InstalarActualizaciones(p.programa, p.version, procesados, &error);
    // A server that no longer answers installs nothing; that is said, not taken as success.
    if (!error.isEmpty())
      AgregaMensaje(QStringLiteral("No se pudo consultar el servidor de actualizaciones (") +
                        error + QLatin1Char(')'),
                    errores);
    for (const TArchivoActualizacion &a : std::as_const(procesados)) {
      // A record with errors adds its messages and nothing else: neither its files nor its backups
      // enter the lists of what was installed.
      if (!a.Errores.isEmpty()) {
        errores += (errores.isEmpty() ? QString() : QStringLiteral("\r\n")) + a.Errores;
        continue;
      }
      for (const QString &f : a.Instalados)
        instalados.append(f + (a.VersionArchivo.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" (versión ") + a.VersionArchivo + u')'));
      respaldos.append(a.Respaldos);
    }
  }
  // Ends the progress before the viewers below are shown.
  progreso.reset();
  // What was installed, and where the replaced files were kept, is said before any error.
  if (!instalados.isEmpty()) {
    QString texto = instalados.join(QStringLiteral("\r\n"));
    // A file that replaced nothing has no backup, so a purely new installation leaves this
    // paragraph out.
    if (!respaldos.isEmpty())
      texto += QStringLiteral("\r\n\r\nLas versiones anteriores se guardaron en:\r\n") +
               respaldos.join(QStringLiteral("\r\n"));
    MuestraTexto(QStringLiteral("Actualizaciones instaladas"),
                 QStringLiteral("Se instalaron los siguientes archivos:"), texto, false);
  }
  if (errores.trimmed().isEmpty())
    return;
  // Both entries are noted before the viewer opens, so they do not depend on the user closing it.
  RegistraActividadSilenciosa(QStringLiteral("Error al actualizar programas: ") + errores);
  RegistraActividadSilenciosa(QStringLiteral("Se notificó al usuario de errores: \r\n") + errores);
  MuestraTexto(QStringLiteral("Ver errores…"),
               QStringLiteral("Se produjeron los siguientes errores:"), errores, false);
}

// Queries both programs before deciding whether to show anything, so closing waits for the two
// answers. The form is a local object: it lasts through the modal window and any installation
// started from it.
void RevisaActualizacionesAlCerrar(QWidget *owner) {
  // Leaves before the form is built when no server is configured.
  if (URLBaseActualizaciones().isEmpty())
    return;
  TFrmActualizaciones frm(owner);
  frm.AgregarPrograma(QString(), -1);
  frm.AgregarPrograma(QStringLiteral("korvan"), 0);
  frm.MostrarActualizaciones(false);
}
