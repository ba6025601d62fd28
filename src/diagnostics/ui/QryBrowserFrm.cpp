#include "diagnostics/ui/QryBrowserFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "datos/TKVNZQuery.h"
#include "diagnostics/ConexionesDebug.h"
#include "diagnostics/SentenciaDebug.h"
#include "diagnostics/ui/NavegadorDataSet.h"
#include "forms/ui/BtnPanelFrm.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "sql/KvnDBUtils.h"
#include "texto/Plural.h"

namespace {

// Both spellings are listed because name matching can depend on case on some platforms.
const QString kFiltroSql = QStringLiteral("Archivos SQL (*.SQL *.sql)");

// Labels whose text changes at run time get an object name; fixed captions are left without one.
QLabel *Etiqueta(const QString &texto, QWidget *padre, const char *nombre = nullptr) {
  auto *l = new QLabel(texto, padre);
  if (nombre)
    l->setObjectName(QString::fromLatin1(nombre));
  return l;
}

// Only a name with no suffix is changed: "ventas" becomes "ventas.sql", while "ventas.txt" stays
// as it is.
QString ConExtension(QString archivo) {
  if (QFileInfo(archivo).suffix().isEmpty())
    archivo += QStringLiteral(".sql");
  return archivo;
}

} // namespace

TFrmQryBrowser::TFrmQryBrowser(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmQryBrowser"));
  setWindowTitle(QStringLiteral("Explorador de consultas"));
  // The query and its model must exist before CreaControles, which hands the model to the grid and
  // to the navigator and reads it when it applies the read-only state.
  ZQuery_ = new TKVNZQuery(this);
  ZQuery_->setObjectName(QStringLiteral("ZQuery"));
  modelo_ = new ModeloDataSet(ZQuery_, this);
  // The model reports a refused cell edit by signal, not by exception, so without this connection
  // the user would see no reason for it.
  connect(modelo_, &ModeloDataSet::edicionRechazada, this,
          [](const QString &m) { MuestraError(m); });
  CreaControles();
  resize(678, 456);

  // Creation: the program's default connection first.
  cboConnection_->clear();
  // Without a valid default connection the list starts empty and the query has no connection until
  // one is added and chosen.
  if (ConexionGlobal().isValid())
    AgregaConexion(ConexionGlobal());
  if (cboConnection_->count() > 0) {
    cboConnection_->setCurrentIndex(0);
    // The list is connected through activated, which Qt emits only for a choice made by the user.
    // Setting the index in code does not emit it, so the connection is applied here by hand.
    cboConnectionCloseUp();
  }
  ActualizaEjecutaEn();
}

TFrmQryBrowser::~TFrmQryBrowser() = default;

void TFrmQryBrowser::CreaControles() {
  auto *columna = new QVBoxLayout(this);
  columna->setContentsMargins(6, 6, 6, 0);

  auto *pnlSuperior = new TPanelRedondeado(this);
  pnlSuperior->setObjectName(QStringLiteral("pnlSuperior"));
  auto *rejilla = new QGridLayout(pnlSuperior);
  rejilla->setContentsMargins(12, 8, 12, 8);
  cboConnection_ = new QComboBox(pnlSuperior);
  cboConnection_->setObjectName(QStringLiteral("cboConnection"));
  cboConnection_->setMinimumWidth(160);
  lblServer_ = Etiqueta(QString(), pnlSuperior, "lblServer");
  lblBD_ = Etiqueta(QString(), pnlSuperior, "lblBD");
  lblEjecutaEn_ = Etiqueta(QString(), pnlSuperior, "lblEjecutaEn");
  lblEjecutaEn_->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
  rejilla->addWidget(Etiqueta(QStringLiteral("Conexión:"), pnlSuperior), 0, 0);
  rejilla->addWidget(cboConnection_, 0, 1);
  rejilla->addWidget(Etiqueta(QStringLiteral("Servidor:"), pnlSuperior), 0, 2);
  rejilla->addWidget(lblServer_, 0, 3);
  rejilla->addWidget(Etiqueta(QStringLiteral("BD:"), pnlSuperior), 0, 4);
  rejilla->addWidget(lblBD_, 0, 5);
  rejilla->setColumnStretch(3, 1);
  rejilla->setColumnStretch(5, 1);
  rejilla->addWidget(lblEjecutaEn_, 1, 0, 1, 6);
  // Picking the item that is already current also emits activated, so choosing it again reapplies
  // the connection and refreshes the server and database labels.
  connect(cboConnection_, &QComboBox::activated, this,
          [this] { EjecutaProtegido([this] { cboConnectionCloseUp(); }); });
  columna->addWidget(pnlSuperior);

  auto *divisor = new QSplitter(Qt::Vertical, this);
  auto *pnlEditor = new QWidget(divisor);
  auto *colEditor = new QVBoxLayout(pnlEditor);
  colEditor->setContentsMargins(0, 4, 0, 4);
  memQry_ = new QPlainTextEdit(pnlEditor);
  memQry_->setObjectName(QStringLiteral("memQry"));
  QFont courier(QStringLiteral("Courier"));
  // If the named font is not installed, the hint makes Qt look for another typewriter font, which
  // keeps the columns of the SQL aligned.
  courier.setStyleHint(QFont::TypeWriter);
  memQry_->setFont(courier);
  memQry_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The filter sees the keys before the editor does, which is what lets eventFilter take
  // Ctrl+Enter before it becomes a line break.
  memQry_->installEventFilter(this);
  memQry_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memQry_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Guardar"), this, &TFrmQryBrowser::Guardar);
    menu.addAction(QStringLiteral("Cargar"), this, &TFrmQryBrowser::Cargar);
    menu.addAction(QStringLiteral("Copiar a portapapeles"), this,
                   [this] { QApplication::clipboard()->setText(memQry_->toPlainText()); });
    menu.exec(memQry_->mapToGlobal(p));
  });
  btnEjecutar_ = new QPushButton(QStringLiteral("Ejecutar"), pnlEditor);
  btnEjecutar_->setObjectName(QStringLiteral("btnEjecutar"));
  connect(btnEjecutar_, &QPushButton::clicked, this,
          [this] { EjecutaProtegido([this] { btnEjecutarClick(); }, objectName()); });
  colEditor->addWidget(memQry_, 1);
  colEditor->addWidget(btnEjecutar_);

  auto *pnlResultado = new QWidget(divisor);
  auto *colResultado = new QVBoxLayout(pnlResultado);
  colResultado->setContentsMargins(0, 0, 0, 0);
  cxdbtv_ = new QTableView(pnlResultado);
  cxdbtv_->setObjectName(QStringLiteral("cxdbtv"));
  cxdbtv_->setModel(modelo_);
  cxdbtv_->horizontalHeader()->setSectionsMovable(true);
  cxdbtv_->setWordWrap(false);
  // A row is the font height plus 6 pixels: a 14 pixel font gives rows of 20. With word wrap off,
  // long texts stay on one line.
  cxdbtv_->verticalHeader()->setDefaultSectionSize(cxdbtv_->fontMetrics().height() + 6);
  // The header sends the logical section, which stays tied to the field even after the user has
  // dragged the column elsewhere.
  connect(cxdbtv_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TFrmQryBrowser::MuestraTipoColumna);
  navegador_ = new NavegadorDataSet(cxdbtv_, modelo_, pnlResultado);
  chkReadOnly_ = new QCheckBox(QStringLiteral("Solo lectura"), pnlResultado);
  chkReadOnly_->setObjectName(QStringLiteral("chkReadOnly"));
  // Ticked before the signal is connected, so this does not call chkReadOnlyChange; the call at
  // the end of this method applies the starting state once all the widgets exist.
  chkReadOnly_->setChecked(true);
  connect(chkReadOnly_, &QCheckBox::toggled, this, &TFrmQryBrowser::chkReadOnlyChange);
  colResultado->addWidget(navegador_);
  colResultado->addWidget(cxdbtv_, 1);
  colResultado->addWidget(chkReadOnly_);
  divisor->addWidget(pnlEditor);
  divisor->addWidget(pnlResultado);
  // Extra height is shared 1 to 2: of 90 added pixels the editor takes about 30 and the result
  // about 60.
  divisor->setStretchFactor(0, 1);
  divisor->setStretchFactor(1, 2);
  columna->addWidget(divisor, 1);

  auto *pnlInferior = new QWidget(this);
  pnlInferior->setObjectName(QStringLiteral("pnlInferior"));
  auto *fila = new QHBoxLayout(pnlInferior);
  fila->setContentsMargins(0, 4, 0, 6);
  lblRegistrosAfectados_ = Etiqueta(QString(), pnlInferior, "lblRegistrosAfectados");
  QFont negrita = lblRegistrosAfectados_->font();
  negrita.setBold(true);
  lblRegistrosAfectados_->setFont(negrita);
  btnCancelar_ = new QPushButton(QStringLiteral("&Cerrar"), pnlInferior);
  btnCancelar_->setObjectName(QStringLiteral("btnCancelar"));
  connect(btnCancelar_, &QPushButton::clicked, this, &QDialog::reject);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in another control,
  // such as the connection list, could then run the statement or close the window.
  for (QPushButton *b : {btnEjecutar_, btnCancelar_})
    b->setAutoDefault(false);
  fila->addWidget(lblRegistrosAfectados_, 1);
  fila->addWidget(btnCancelar_);
  columna->addWidget(pnlInferior);

  chkReadOnlyChange();
}

void TFrmQryBrowser::AgregaConexion(const QSqlDatabase &conexion, const QString &nombre) {
  // Duplicates are told apart by Qt's connection name, kept as item data, not by the visible text.
  // Two connections may therefore show the same label, and adding one again under another label
  // keeps the first.
  for (int i = 0; i < cboConnection_->count(); ++i)
    if (cboConnection_->itemData(i).toString() == conexion.connectionName())
      return;
  cboConnection_->addItem(nombre.isEmpty() ? NombreComponenteConexion(conexion) : nombre,
                          conexion.connectionName());
}

void TFrmQryBrowser::cboConnectionCloseUp() {
  const int i = cboConnection_->currentIndex();
  if (i < 0)
    return;
  // Read before the connection is replaced, because afterwards the query may no longer tell
  // whether it was showing rows.
  const bool abierto = ZQuery_->Active();
  // The false argument keeps Qt from opening a closed connection just because it was picked in the
  // list.
  const QSqlDatabase db = QSqlDatabase::database(cboConnection_->itemData(i).toString(), false);
  ZQuery_->SetConnection(db);
  lblServer_->setText(db.hostName());
  lblBD_->setText(db.databaseName());
  // Rows that were on screen are fetched again from the new connection with the same SQL. If that
  // connection is closed, the query is left as it is and nothing is opened.
  if (abierto && db.isOpen())
    ZQuery_->Open();
}

// Which connection a statement runs on, so that nobody changes the wrong database by surprise.
void TFrmQryBrowser::ActualizaEjecutaEn() {
  const QSqlDatabase global = ConexionGlobal();
  lblEjecutaEn_->setText(
      global.isValid()
          ? QStringLiteral("Las sentencias que no son SELECT ni SHOW se ejecutan en: ") +
                DescribeConexion(NombreComponenteConexion(global), global)
          : QStringLiteral("Sin conexión para sentencias que no son SELECT ni SHOW."));
}

void TFrmQryBrowser::btnEjecutarClick() {
  CursorEsperaEnAlcance cursor;
  ZQuery_->Close();
  const QString sql = memQry_->toPlainText();
  ZQuery_->SetSQL(sql);
  // "Solo lectura" holds for everything that runs, queries included: the engine refuses any
  // change while it is ticked.
  const bool soloLectura = chkReadOnly_->isChecked();
  if (EsConsultaDeFilas(sql)) {
    try {
      ControlesSuspendidos suspendidos(*ZQuery_);
      SoloLecturaEnAlcance guarda(ZQuery_->Connection(), soloLectura, sql);
      ZQuery_->Open();
    } catch (const ESoloLectura &e) {
      // A query can write too (SELECT ... INTO OUTFILE): refused before it ran.
      MuestraError(QString::fromUtf8(e.what()));
      return;
    }
    lblRegistrosAfectados_->setText(
        Plural(ZQuery_->RecordCount(), "registro encontrado.", "registros encontrados."));
    cxdbtv_->resizeColumnsToContents();
    chkReadOnlyChange();
    return;
  }
  lblRegistrosAfectados_->clear();
  std::optional<qint64> n;
  try {
    n = EjecutaSentenciaDebug(ConexionGlobal(), sql, soloLectura);
  } catch (const ESoloLectura &e) {
    MuestraError(QString::fromUtf8(e.what()));
    return;
  } catch (const std::exception &e) {
    MuestraError(QStringLiteral("Error en la ejecución de la consulta:\n\n") + MensajeDeError(e));
    return;
  }
  // A count is shown only when the engine gave one.
  if (!n) {
    lblRegistrosAfectados_->setText(QStringLiteral("Consulta ejecutada."));
    MuestraInformacion(QStringLiteral("Consulta ejecutada."));
    return;
  }
  lblRegistrosAfectados_->setText(Plural(*n, "registro afectado.", "registros afectados."));
  MuestraInformacion(QStringLiteral("Consulta ejecutada: ") +
                     Plural(*n, "registro afectado.", "registros afectados."));
}

void TFrmQryBrowser::MuestraTipoColumna(int columna) {
  // With no fields, as before the first query, every index is out of range and the click does
  // nothing.
  if (columna < 0 || columna >= ZQuery_->FieldCount())
    return;
  MuestraInformacion(NombreTipoDato(ZQuery_->Field(columna)->DataType()));
}

void TFrmQryBrowser::chkReadOnlyChange() {
  // Only the grid and the navigator change here. For statements the tick takes effect at the next
  // run, when btnEjecutarClick reads it.
  AplicaSoloLectura(cxdbtv_, modelo_, navegador_, chkReadOnly_->isChecked());
}

void TFrmQryBrowser::Guardar() {
  const auto archivo =
      Dialogos().PideArchivoGuardar(QStringLiteral("Guardar la consulta"), QString(), kFiltroSql);
  if (!archivo)
    return;
  QFile f(ConExtension(*archivo));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(memQry_->toPlainText().toUtf8()) < 0)
    MuestraError(QStringLiteral("No se pudo guardar la consulta en %1").arg(f.fileName()));
}

void TFrmQryBrowser::Cargar() {
  const auto archivo =
      Dialogos().PideArchivoAbrir(QStringLiteral("Cargar una consulta"), QString(), kFiltroSql);
  if (!archivo)
    return;
  QFile f(*archivo);
  if (!f.open(QIODevice::ReadOnly)) {
    MuestraError(QStringLiteral("No se pudo leer la consulta de %1").arg(*archivo));
    return;
  }
  memQry_->setPlainText(QString::fromUtf8(f.readAll()));
}

// F9 or Ctrl+Enter in the editor runs the text; the key goes no further.
bool TFrmQryBrowser::eventFilter(QObject *objeto, QEvent *evento) {
  if (objeto == memQry_ && evento->type() == QEvent::KeyPress) {
    const auto *tecla = static_cast<QKeyEvent *>(evento);
    // Qt tells the main Enter key (Key_Return) from the keypad one (Key_Enter); both count. Enter
    // without Ctrl is left to the editor as a new line.
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    if (tecla->key() == Qt::Key_F9 || (enter && (tecla->modifiers() & Qt::ControlModifier))) {
      EjecutaProtegido([this] { btnEjecutarClick(); }, objectName());
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}
