#include "diagnostics/ui/ViewDatasetFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "archivos/Carpetas.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "datos/TKVNZQuery.h"
#include "diagnostics/ConexionesDebug.h"
#include "diagnostics/ui/NavegadorDataSet.h"
#include "diagnostics/ui/QryBrowserFrm.h"
#include "forms/ui/BaseFrm.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/Dialogos.h"

TFrmViewDataset::TFrmViewDataset(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmViewDataset"));
  setWindowTitle(QStringLiteral("Ver los datos de una forma"));
  dsDebug_ = new ModeloDataSet(nullptr, this);
  connect(dsDebug_, &ModeloDataSet::edicionRechazada, this,
          [](const QString &m) { MuestraError(m); });
  dsDebug_->setObjectName(QStringLiteral("dsDebug"));
  CreaControles();
  resize(787, 408);
}

TFrmViewDataset::~TFrmViewDataset() {
  // The shown dataset belongs to another form: leave its filter as it was found.
  if (mostrado_ && mostrado_->Filtered() != filtradoInicial_)
    mostrado_->SetFiltered(filtradoInicial_);
}

void TFrmViewDataset::CreaControles() {
  auto *columna = new QVBoxLayout(this);
  columna->setContentsMargins(6, 6, 6, 0);

  cboDebug_ = new QComboBox(this);
  cboDebug_->setObjectName(QStringLiteral("cboDebug"));
  // Only a choice by the user arrives here; code that sets the index, as AsignaForma does, has to
  // call SeleccionaDataset itself.
  connect(cboDebug_, &QComboBox::activated, this,
          [this] { EjecutaProtegido([this] { SeleccionaDataset(); }, objectName()); });
  columna->addWidget(cboDebug_);

  pnlEtiquetas_ = new QWidget(this);
  pnlEtiquetas_->setObjectName(QStringLiteral("pnlEtiquetas"));
  lblTitConexion_ = new QLabel(QStringLiteral("Conexión:"), pnlEtiquetas_);
  lblConnection_ = new QLabel(pnlEtiquetas_);
  lblConnection_->setObjectName(QStringLiteral("lblConnection"));
  lblTitServidor_ = new QLabel(QStringLiteral("Servidor:"), pnlEtiquetas_);
  lblServer_ = new QLabel(pnlEtiquetas_);
  lblServer_->setObjectName(QStringLiteral("lblServer"));
  lblTitBD_ = new QLabel(QStringLiteral("BD:"), pnlEtiquetas_);
  lblBD_ = new QLabel(pnlEtiquetas_);
  lblBD_->setObjectName(QStringLiteral("lblBD"));
  lblBD_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // This panel has no layout: AcomodaEtiquetas places the labels by hand. Without a layout the
  // panel has no useful height of its own, so it is fixed to one line of text plus 4 pixels.
  pnlEtiquetas_->setFixedHeight(lblTitConexion_->sizeHint().height() + 4);
  columna->addWidget(pnlEtiquetas_);

  auto *pnlDatos = new QSplitter(Qt::Vertical, this);
  pnlDatos->setObjectName(QStringLiteral("pnlDatos"));
  auto *pnlGrilla = new QWidget(pnlDatos);
  auto *colGrilla = new QVBoxLayout(pnlGrilla);
  colGrilla->setContentsMargins(0, 0, 0, 0);
  dbtvDebug_ = new QTableView(pnlGrilla);
  dbtvDebug_->setObjectName(QStringLiteral("dbtvDebug"));
  dbtvDebug_->setModel(dsDebug_);
  dbtvDebug_->horizontalHeader()->setSectionsMovable(true);
  dbtvDebug_->setWordWrap(false);
  dbtvDebug_->verticalHeader()->setDefaultSectionSize(dbtvDebug_->fontMetrics().height() + 6);
  // The pop-up menu receives a point, not a column, so the last column clicked, in a cell or in
  // the header, is kept for TipoDeDatoDeColumna. Both signals give the logical column, which does
  // not change when columns are dragged.
  connect(dbtvDebug_, &QTableView::clicked, this,
          [this](const QModelIndex &i) { columnaRecordada_ = i.column(); });
  connect(dbtvDebug_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { columnaRecordada_ = c; });
  dbtvDebug_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbtvDebug_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Ajustar al contenido"), this, [this] {
      // In Stretch mode the header sets the widths itself and would ignore the resize, so it must
      // go back to Interactive first.
      dbtvDebug_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
      dbtvDebug_->resizeColumnsToContents();
    });
    menu.addAction(QStringLiteral("Ancho automático de columnas"), this, [this] {
      // The columns now share the width of the grid and cannot be dragged wider until "Ajustar al
      // contenido" is chosen.
      dbtvDebug_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    });
    menu.addAction(QStringLiteral("Tipo de dato de columna"), this,
                   &TFrmViewDataset::TipoDeDatoDeColumna);
    menu.exec(dbtvDebug_->viewport()->mapToGlobal(p));
  });
  navegador_ = new NavegadorDataSet(dbtvDebug_, dsDebug_, pnlGrilla);
  colGrilla->addWidget(navegador_);
  colGrilla->addWidget(dbtvDebug_, 1);
  memSQL_ = new QPlainTextEdit(pnlDatos);
  memSQL_->setObjectName(QStringLiteral("memSQL"));
  // The text is a copy of the query's SQL for reading; editing and running it is done in the query
  // browser opened from the menu.
  memSQL_->setReadOnly(true);
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::TypeWriter);
  memSQL_->setFont(courier);
  memSQL_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memSQL_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Abrir en el explorador de consultas"), this,
                   [this] { EjecutaProtegido([this] { AbrirEnQueryBrowser(); }, objectName()); });
    menu.addAction(QStringLiteral("Guardar en archivo"), this, &TFrmViewDataset::GuardarEnArchivo);
    menu.addAction(QStringLiteral("Copiar a portapapeles"), this,
                   [this] { QApplication::clipboard()->setText(memSQL_->toPlainText()); });
    menu.exec(memSQL_->mapToGlobal(p));
  });
  pnlDatos->addWidget(pnlGrilla);
  pnlDatos->addWidget(memSQL_);
  // Extra height is shared 3 to 1: of 80 added pixels the grid takes about 60 and the SQL about
  // 20.
  pnlDatos->setStretchFactor(0, 3);
  pnlDatos->setStretchFactor(1, 1);
  columna->addWidget(pnlDatos, 1);

  auto *filaEstado = new QHBoxLayout;
  chkReadOnly_ = new QCheckBox(QStringLiteral("Solo lectura"), this);
  chkReadOnly_->setObjectName(QStringLiteral("chkReadOnly"));
  // The starting ticks are set before the signals are connected, so they trigger nothing;
  // chkReadOnlyChange at the end applies the read-only one.
  chkReadOnly_->setChecked(true);
  chkActive_ = new QCheckBox(QStringLiteral("Activo"), this);
  chkActive_->setObjectName(QStringLiteral("chkActive"));
  chkActive_->setChecked(true);
  chkFiltered_ = new QCheckBox(QStringLiteral("Filtrado"), this);
  chkFiltered_->setObjectName(QStringLiteral("chkFiltered"));
  edFilter_ = new QLineEdit(this);
  edFilter_->setObjectName(QStringLiteral("edFilter"));
  edFilter_->setPlaceholderText(QStringLiteral("Campo = 'texto' AND Otro > 10"));
  filaEstado->addWidget(chkReadOnly_);
  filaEstado->addWidget(chkActive_);
  filaEstado->addWidget(chkFiltered_);
  filaEstado->addWidget(edFilter_, 1);
  columna->addLayout(filaEstado);
  connect(chkReadOnly_, &QCheckBox::toggled, this, &TFrmViewDataset::chkReadOnlyChange);
  // Opening a dataset runs its query and can fail, so the change goes through the protected call.
  // With no dataset selected the tick has no effect.
  connect(chkActive_, &QCheckBox::toggled, this, [this](bool activo) {
    EjecutaProtegido(
        [this, activo] {
          if (mostrado_)
            mostrado_->SetActive(activo);
        },
        objectName());
  });
  connect(chkFiltered_, &QCheckBox::toggled, this, [this](bool filtrado) {
    if (mostrado_)
      mostrado_->SetFiltered(filtrado);
  });
  // Applied when the text is finished (Enter or leaving the field), not on every key: a
  // half-typed filter would raise an error box per keystroke.
  connect(edFilter_, &QLineEdit::returnPressed, this, &TFrmViewDataset::edFilterChange);
  connect(edFilter_, &QLineEdit::editingFinished, this, &TFrmViewDataset::edFilterChange);

  auto *pnlBotones = new QWidget(this);
  pnlBotones->setObjectName(QStringLiteral("pnlBotones"));
  auto *filaBotones = new QHBoxLayout(pnlBotones);
  filaBotones->setContentsMargins(0, 4, 0, 6);
  auto *cxButton1 = new QPushButton(QStringLiteral("Nueva ventana"), pnlBotones);
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  connect(cxButton1, &QPushButton::clicked, this, &TFrmViewDataset::NuevaVentana);
  auto *btnCancelar = new QPushButton(QStringLiteral("Cerrar"), pnlBotones);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  // Enter belongs to the filter field: it must not press a button of the dialog.
  for (QPushButton *b : {cxButton1, btnCancelar})
    b->setAutoDefault(false);
  filaBotones->addStretch(1);
  filaBotones->addWidget(cxButton1);
  filaBotones->addWidget(btnCancelar);
  columna->addWidget(pnlBotones);

  // Must come last: it uses the grid, the navigator, the "Activo" box and the filter field created
  // above.
  chkReadOnlyChange();
}

void TFrmViewDataset::AsignaForma(QWidget *forma) {
  forma_ = forma;
  // A form without a caption is named by its object name.
  const QString nombre = !forma                            ? QString()
                         : !forma->windowTitle().isEmpty() ? forma->windowTitle()
                                                           : forma->objectName();
  setWindowTitle(nombre.isEmpty() ? QStringLiteral("Ver los datos de una forma")
                                  : QStringLiteral("Ver los datos de la forma «") + nombre + u'»');
  cboDebug_->clear();
  if (forma)
    AgregaDatasets(forma, QString());
  cboDebug_->model()->sort(0);
  if (cboDebug_->count() == 1) {
    cboDebug_->setCurrentIndex(0);
    SeleccionaDataset();
  } else {
    cboDebug_->setCurrentIndex(-1);
  }
}

void TFrmViewDataset::AgregaDatasets(QObject *componente, const QString &prefijo) {
  // A dataset "Clientes" inside "pnlDatos" inside "pagina" is listed as
  // "pagina.pnlDatos.Clientes", and one placed directly on the form as plain "Clientes". Only
  // widgets are searched further, so a dataset held by some other non-visual object is not found.
  for (QObject *hijo : componente->children()) {
    if (auto *ds = qobject_cast<TDataSet *>(hijo))
      cboDebug_->addItem(prefijo + ds->objectName(), QVariant::fromValue<QObject *>(ds));
    else if (hijo->isWidgetType())
      // Unnamed containers (layout helpers) add nothing to the path.
      AgregaDatasets(hijo, EsNombrePropio(hijo) ? prefijo + hijo->objectName() + u'.' : prefijo);
  }
}

void TFrmViewDataset::AsignaNoModal(bool noModal) {
  noModal_ = noModal;
  // A modeless window has no caller waiting to delete it, so it deletes itself on closing. A modal
  // one must not, since whoever ran exec still holds it, as NuevaVentana does.
  setAttribute(Qt::WA_DeleteOnClose, noModal);
}

void TFrmViewDataset::SeleccionaDataset() {
  dbtvDebug_->setUpdatesEnabled(false);
  const auto reanuda = qScopeGuard([this] { dbtvDebug_->setUpdatesEnabled(true); });
  auto *ds = qobject_cast<TDataSet *>(cboDebug_->currentData().value<QObject *>());
  if (!ds || ds == mostrado_)
    return;
  ControlesSuspendidos suspendidos(*ds);
  if (mostrado_ && mostrado_->Filtered() != filtradoInicial_)
    mostrado_->SetFiltered(filtradoInicial_);
  mostrado_ = ds;
  dsDebug_->AsignaDataSet(ds);
  if (!ds->Active()) {
    Dialogos().Mensaje(
        IconoDialogo::Advertencia, {},
        QStringLiteral("El conjunto de datos no está abierto: ábralo con «Activo»."));
    return;
  }
  CreaColumnas();
  {
    const QSignalBlocker b1(chkFiltered_), b2(chkActive_), b3(edFilter_);
    chkFiltered_->setChecked(ds->Filtered());
    chkActive_->setChecked(ds->Active());
    filtradoInicial_ = ds->Filtered();
    edFilter_->setText(ds->Filter());
    intentado_ = ds->Filter();
  }
  if (auto *qry = qobject_cast<TKVNZQuery *>(ds)) {
    const QSqlDatabase db = qry->Connection();
    memSQL_->setPlainText(qry->SQL());
    lblConnection_->setText(NombreComponenteConexion(db, forma_));
    lblServer_->setText(db.hostName());
    lblBD_->setText(db.databaseName());
  } else {
    memSQL_->clear();
    lblConnection_->clear();
    lblServer_->clear();
    lblBD_->clear();
  }
  AcomodaEtiquetas();
}

void TFrmViewDataset::CreaColumnas() {
  // One column per field in field order: the model follows the dataset; the view forgets any
  // column it had moved or hidden for the previous dataset.
  QHeaderView *h = dbtvDebug_->horizontalHeader();
  // Position i is settled before i + 1, so earlier columns are not disturbed. With columns shown
  // as 2, 0, 1, the first step gives 0, 2, 1 and the second 0, 1, 2.
  for (int i = 0; i < h->count(); ++i) {
    h->moveSection(h->visualIndex(i), i);
    h->showSection(i);
  }
  // The editable fields belong to the dataset, so they are set again for the new one.
  chkReadOnlyChange();
}

// "BD:" sits 4 pixels left of lblBD at the right edge; "Servidor:" halfway along what is left.
void TFrmViewDataset::AcomodaEtiquetas() {
  const int alto = pnlEtiquetas_->height();
  auto coloca = [alto](QLabel *l, int x) { l->setGeometry(x, 0, l->sizeHint().width(), alto); };
  const int ancho = pnlEtiquetas_->width();
  coloca(lblTitConexion_, 0);
  // Widths come from sizeHint, so each label is exactly as wide as its current text needs.
  coloca(lblConnection_, lblTitConexion_->sizeHint().width() + 4);
  const int anchoBD = lblBD_->sizeHint().width();
  // Placed before its caption, whose position is measured back from this label's left edge.
  lblBD_->setGeometry(ancho - anchoBD, 0, anchoBD, alto);
  coloca(lblTitBD_, lblBD_->x() - 4 - lblTitBD_->sizeHint().width());
  // The first two terms give the panel's right edge. With a panel of 600 and a server name of 100,
  // a is 600 - 0 - 200 - 4 = 396, so the caption starts at 198; if the caption is 50 wide, the
  // name starts at 252.
  const int a =
      (lblBD_->x() + anchoBD) - lblTitConexion_->x() - 2 * lblServer_->sizeHint().width() - 4;
  coloca(lblTitServidor_, lblTitConexion_->x() + a / 2);
  coloca(lblServer_, lblTitServidor_->x() + lblTitServidor_->sizeHint().width() + 4);
}

void TFrmViewDataset::resizeEvent(QResizeEvent *evento) {
  QDialog::resizeEvent(evento);
  AcomodaEtiquetas();
}

void TFrmViewDataset::showEvent(QShowEvent *evento) {
  QDialog::showEvent(evento);
  // Size hints can change once the window is shown with its final style and font, so the labels
  // are placed again here.
  AcomodaEtiquetas();
}

void TFrmViewDataset::chkReadOnlyChange() {
  const bool soloLectura = chkReadOnly_->isChecked();
  AplicaSoloLectura(dbtvDebug_, dsDebug_, navegador_, soloLectura);
  // Closing or opening the dataset affects the inspected form, so it is allowed only after
  // read-only is switched off.
  chkActive_->setEnabled(!soloLectura);
  // Filtering only chooses which rows are shown; it is open whether or not data may be edited.
  edFilter_->setReadOnly(false);
}

void TFrmViewDataset::edFilterChange() {
  // Enter and the end of editing both arrive: one attempt per text.
  if (!mostrado_ || edFilter_->text() == mostrado_->Filter() || edFilter_->text() == intentado_)
    return;
  intentado_ = edFilter_->text();
  try {
    mostrado_->SetFilter(edFilter_->text());
  } catch (const std::exception &e) {
    MuestraError(MensajeDeError(e));
    mostrado_->SetFiltered(false);
  }
  const QSignalBlocker b(chkFiltered_);
  chkFiltered_->setChecked(mostrado_->Filtered());
}

void TFrmViewDataset::TipoDeDatoDeColumna() {
  if (!mostrado_ || columnaRecordada_ < 0 || columnaRecordada_ >= mostrado_->FieldCount()) {
    Dialogos().Mensaje(
        IconoDialogo::Advertencia, {},
        QStringLiteral(
            "No hay una columna elegida: haga clic en una de sus celdas o en su encabezado."));
    return;
  }
  MuestraInformacion(NombreTipoDato(mostrado_->Field(columnaRecordada_)->DataType()));
}

void TFrmViewDataset::AbrirEnQueryBrowser() {
  TFrmQryBrowser browser(this);
  if (auto *qry = qobject_cast<TKVNZQuery *>(mostrado_.data()))
    browser.memQry()->setPlainText(qry->SQL());
  // Run before exec so that the window appears with its result. A new browser starts with "Solo
  // lectura" ticked, so this run happens under the read-only guard.
  browser.btnEjecutar()->click();
  browser.exec();
}

void TFrmViewDataset::GuardarEnArchivo() {
  auto *qry = qobject_cast<TKVNZQuery *>(mostrado_.data());
  if (!qry)
    return;
  const QString sqlDesarrollo = CarpetaTemporal(true) + QStringLiteral("sql");
  const QString carpeta =
      QDir(sqlDesarrollo).exists() ? ConSeparadorFinal(sqlDesarrollo) : CarpetaPrograma();
  const auto archivo = Dialogos().PideArchivoGuardar(
      QStringLiteral("Guardar la consulta como…"),
      carpeta + qry->objectName() + QStringLiteral(".sql"), QStringLiteral("*.sql (*.sql)"));
  if (!archivo)
    return;
  QString nombre = *archivo;
  if (QFileInfo(nombre).suffix().isEmpty())
    nombre += QStringLiteral(".sql");
  QFile f(nombre);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(qry->SQL().toUtf8()) < 0)
    MuestraError(QStringLiteral("No se pudo guardar la consulta en %1").arg(nombre));
}

void TFrmViewDataset::NuevaVentana() {
  // The new window gets the same parent as this one, not this one itself, so closing and deleting
  // this window does not take the other with it.
  auto *otra = new TFrmViewDataset(parentWidget());
  otra->AsignaForma(forma_);
  otra->AsignaNoModal(noModal_);
  if (noModal_) {
    // A modeless window is not deleted here: it outlives this method and deletes itself on
    // closing. In the modal case exec returns after the window closes, and it is deleted by hand
    // below.
    otra->show();
    return;
  }
  otra->exec();
  delete otra;
}
