/*
 * Shows the catalogue's rows in a table view and adds column layout, a printed listing and an
 * export to Excel. The view reads the query through modelo_, and the current row lives in both:
 * choosing a row moves the query, and a move of the query comes back through SincronizaVista.
 * Columns are created once, after the query is open, with definitions matched to fields by index.
 * When the window is shown, the stored layout goes on first, then the forced hiding, fresh rows
 * and the starting column. Contenido collects the columns and rows for both printing and export.
 */
#include "forms/ui/CatalogGridFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "common/Errores.h"
#include "datos/TKVNZQuery.h"
#include "forms/ui/ListadoCatalogo.h"
#include "forms/ui/ModeloCatalogo.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"

namespace {

QAction *Accion(QObject *padre, const char *nombre, const QString &texto) {
  auto *a = new QAction(texto, padre);
  a->setObjectName(QString::fromLatin1(nombre));
  return a;
}

// A menu entry with its own caption that runs another action.
QAction *Entrada(QMenu *menu, const char *nombre, const QString &texto, QAction *destino) {
  QAction *a = menu->addAction(texto);
  a->setObjectName(QString::fromLatin1(nombre));
  // Triggering goes from the entry to the action, and state comes back from the action to the
  // entry. That is how hiding actImprimir_ in AplicaClaseItem also hides its menu entry, although
  // the two have different captions.
  QObject::connect(a, &QAction::triggered, destino, &QAction::trigger);
  QObject::connect(destino, &QAction::changed, a, [a, destino] {
    a->setEnabled(destino->isEnabled());
    a->setVisible(destino->isVisible());
  });
  return a;
}

// The width the grid gives the columns together when it is first shown.
constexpr int anchoInicial = 680;

} // namespace

TFrmCatalogGrid::TFrmCatalogGrid(QWidget *owner) : TFrmCatalog(owner) {
  setObjectName(QStringLiteral("FrmCatalogGrid"));
  dbtvCatalog_ = new QTableView(Cuerpo());
  dbtvCatalog_->setObjectName(QStringLiteral("dbtvCatalog"));
  auto *l = new QVBoxLayout(Cuerpo());
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(dbtvCatalog_);
  modelo_ = new ModeloCatalogo(qryCatalog(), this);
  // setModel gives the view a new selection model, so the connection to selectionModel() further
  // down has to come after this line.
  dbtvCatalog_->setModel(modelo_);
  dbtvCatalog_->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbtvCatalog_->setSelectionMode(QAbstractItemView::SingleSelection);
  dbtvCatalog_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbtvCatalog_->setAlternatingRowColors(true);
  dbtvCatalog_->verticalHeader()->hide();
  dbtvCatalog_->verticalHeader()->setDefaultSectionSize(22);
  dbtvCatalog_->horizontalHeader()->setStretchLastSection(true);
  dbtvCatalog_->horizontalHeader()->setSectionsMovable(true);
  dbtvCatalog_->horizontalHeader()->setHighlightSections(false);
  dbtvCatalog_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbtvCatalog_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    mnuCatalog()->popup(dbtvCatalog_->viewport()->mapToGlobal(p));
  });
  dbtvCatalog_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbtvCatalog_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
          &TFrmCatalogGrid::MenuColumnas);
  connect(dbtvCatalog_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TFrmCatalogGrid::ColumnaBusqueda);
  // A class that does not allow editing has its edit action hidden, and a double click then does
  // nothing.
  connect(dbtvCatalog_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
    if (i.isValid() && qryCatalog()->RecordCount() > 0 && actEditItem()->isEnabled() &&
        actEditItem()->isVisible())
      actEditItem()->trigger();
  });
  connect(dbtvCatalog_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &actual) {
            // The comparison breaks the circle: moving the query signals cursorMovido, which sets
            // the current cell, which would arrive here again.
            if (actual.isValid() && actual.row() != qryCatalog()->RecNo())
              qryCatalog()->SetRecNo(actual.row());
          });
  connect(qryCatalog(), &TDataSet::cursorMovido, this, &TFrmCatalogGrid::SincronizaVista);
  // A reset leaves the view without a current cell, so the query's row has to be selected again,
  // and the new rows may hold longer names than the old ones.
  connect(modelo_, &QAbstractItemModel::modelReset, this, &TFrmCatalogGrid::SincronizaVista);
  connect(modelo_, &QAbstractItemModel::modelReset, this, &TFrmCatalogGrid::EnsanchaColumnaNombre);

  actImprimir_ = Accion(this, "actImprimir", QStringLiteral("&Listado"));
  actExportToExcel_ = Accion(this, "actExportToExcel", QStringLiteral("Exportar a Excel"));
  connect(actImprimir_, &QAction::triggered, this, &TFrmCatalogGrid::actImprimirExecute);
  connect(actExportToExcel_, &QAction::triggered, this, &TFrmCatalogGrid::actExportToExcelExecute);
  auto *btnImprimir = CreaBotonAccion(pnlBotones(), "btnImprimirCatalogo", actImprimir_, true);
  // Index 3 falls between Borrar and the stretch, which moves the stretch to 4. The check box
  // below then goes in at 5, giving Nuevo, Editar, Borrar, Listado, stretch, check box, Cerrar.
  // Inserting in the other order would need other indexes.
  FilaBotones()->insertWidget(3, btnImprimir);
  chkFiltro_ = new QCheckBox(pnlBotones());
  chkFiltro_->setObjectName(QStringLiteral("chkFiltro"));
  chkFiltro_->setChecked(true);
  chkFiltro_->hide();
  FilaBotones()->insertWidget(5, chkFiltro_);

  QMenu *m = mnuCatalog();
  m->addSeparator()->setObjectName(QStringLiteral("N3"));
  Entrada(m, "Listado2", QStringLiteral("Imprimir &Listado"), actImprimir_);
  Entrada(m, "ExportaraExcel1", actExportToExcel_->text(), actExportToExcel_);
  m->addSeparator()->setObjectName(QStringLiteral("N1"));
  QAction *ajustar = m->addAction(QStringLiteral("Ajustar columnas"));
  ajustar->setObjectName(QStringLiteral("Ajustarcolumnas1"));
  connect(ajustar, &QAction::triggered, this, &TFrmCatalogGrid::AjustaColumnas);
  QAction *restaurar = m->addAction(QStringLiteral("Restaurar columnas"));
  restaurar->setObjectName(QStringLiteral("Restaurarcolumnas1"));
  connect(restaurar, &QAction::triggered, this, [this] { ReiniciaColumnas(this); });
  resize(700, 420);
}

// The query and the model are children of the form and go in ~QWidget, when this part of the
// form is gone; the query's destruction resets the model, and its signals must not reach the
// slots below by then.
TFrmCatalogGrid::~TFrmCatalogGrid() {
  disconnect(modelo_, nullptr, this, nullptr);
  disconnect(qryCatalog(), nullptr, this, nullptr);
}

QString TFrmCatalogGrid::FiltroCatalogo() const {
  return ClaseItem() ? ClaseItem()->FiltroCatalogo() : QString();
}

QString TFrmCatalogGrid::TituloFiltro() const {
  return ClaseItem() ? ClaseItem()->TituloFiltro() : QString();
}

void TFrmCatalogGrid::Configura(bool valor) {
  TFrmCatalog::Configura(valor);
  setWindowTitle(Catalogo().Titulo());
}

// Prepara calls this after opening the query. CreaColumnas must run before AplicaVisibilidad,
// which reads definiciones_.
void TFrmCatalogGrid::AplicaClaseItem() {
  TFrmCatalog::AplicaClaseItem();
  if (ClaseItem() && !FiltroCatalogo().isEmpty()) {
    // The filter of an editor class is an expression of the dataset kit; no class of this
    // program has one, so it is only shown.
    chkFiltro_->setText(TituloFiltro());
    chkFiltro_->show();
  }
  CreaColumnas();
  if (ClaseItem() && !ClaseItem()->PermiteListado())
    actImprimir_->setVisible(false);
  AplicaVisibilidad();
}

void TFrmCatalogGrid::CreaColumnas() {
  // The columns are made a single time, so later searches keep the widths the user has set. If the
  // query is not open, the flag stays off and a later call can still create them.
  if (columnasCreadas_ || !qryCatalog()->Active())
    return;
  columnasCreadas_ = true;
  // Definition i describes field i of the query, here and in the rest of the form. A field beyond
  // the end of the list counts as visible text of width 100.
  definiciones_ = Catalogo().Columnas();
  modelo_->AsignaDefiniciones(definiciones_);
  const QString llave = Catalogo().CampoLlave();
  // The designed widths are proportions of the grid's width, as in an auto-width grid.
  QList<int> anchos;
  int suma = 0;
  for (int i = 0; i < qryCatalog()->FieldCount(); ++i) {
    const QString campo = qryCatalog()->Field(i)->FieldName();
    int ancho =
        i < definiciones_.size() && definiciones_.at(i).Ancho > 0 ? definiciones_.at(i).Ancho : 100;
    if (campo.compare(llave, Qt::CaseInsensitive) == 0)
      ancho = 30;
    anchos << ancho;
    // Only visible columns enter the sum, so hidden ones take no share of the width.
    const bool visible = (i >= definiciones_.size() || definiciones_.at(i).Visible) &&
                         !campo.endsWith(QStringLiteral("_HINT"), Qt::CaseInsensitive);
    if (visible)
      suma += ancho;
  }
  // Visible widths of 100 and 240 add up to 340, so they become 100 * 680 / 340 = 200 and 240 *
  // 680 / 340 = 480. Multiplying first keeps the integer division from losing the proportion. No
  // column goes below 30, and with nothing visible the designed widths are used, which avoids
  // dividing by zero.
  for (int i = 0; i < anchos.size(); ++i)
    dbtvCatalog_->setColumnWidth(i, suma > 0 ? std::max(30, anchos[i] * anchoInicial / suma)
                                             : anchos[i]);
}

// Hidden columns (the key outside debug mode, hint fields) stay hidden whatever a stored
// layout says; in debug mode the key column is shown first.
void TFrmCatalogGrid::AplicaVisibilidad() {
  const QString llave = Catalogo().CampoLlave();
  QHeaderView *h = dbtvCatalog_->horizontalHeader();
  for (int i = 0; i < qryCatalog()->FieldCount(); ++i) {
    const QString campo = qryCatalog()->Field(i)->FieldName();
    bool oculta = (i < definiciones_.size() && !definiciones_.at(i).Visible) ||
                  campo.endsWith(QStringLiteral("_HINT"), Qt::CaseInsensitive);
    const bool esLlave = campo.compare(llave, Qt::CaseInsensitive) == 0;
    if (esLlave && ModoDebug()) {
      oculta = false;
      // Moving a section changes its visual place only; its logical index is still i, so the loop
      // and definiciones_ stay matched.
      h->moveSection(h->visualIndex(i), 0);
    }
    // A column that is neither forced hidden nor the key in debug mode is left alone, so one the
    // user has hidden through the header menu stays hidden.
    if (oculta)
      dbtvCatalog_->setColumnHidden(i, true);
    else if (esLlave && ModoDebug())
      dbtvCatalog_->setColumnHidden(i, false);
  }
}

void TFrmCatalogGrid::showEvent(QShowEvent *event) {
  // Taken before the base class restores a stored layout, so the comparison further down can tell
  // whether the header has changed from its design.
  const QByteArray disenada = dbtvCatalog_->horizontalHeader()->saveState();
  TFrmCatalog::showEvent(event); // restores the stored layout
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. They must not reread the rows or lose the user's place.
  if (event->spontaneous())
    return;
  // The restored layout may have brought back columns that have to stay hidden.
  AplicaVisibilidad();
  setWindowTitle(Catalogo().Titulo());
  Refresca();
  // Without a stored layout the columns start as wide as their texts.
  if (dbtvCatalog_->horizontalHeader()->saveState() == disenada)
    AjustaColumnas();
  // Comes after the fitting above, since it only widens and would otherwise be undone.
  EnsanchaColumnaNombre();
  // Goes by position on screen, so after the user has moved columns the leftmost one with an order
  // becomes the search column. logicalIndex turns that position into the index used by
  // definiciones_.
  for (int v = 0; v < dbtvCatalog_->horizontalHeader()->count(); ++v) {
    const int i = dbtvCatalog_->horizontalHeader()->logicalIndex(v);
    if (i < definiciones_.size() && definiciones_.at(i).Orden != OrdenColumna::Ninguno) {
      ColumnaBusqueda(i);
      break;
    }
  }
  if (qryCatalog()->RecordCount() > 0)
    qryCatalog()->SetRecNo(0);
  SincronizaVista();
  dbtvCatalog_->setFocus();
}

void TFrmCatalogGrid::SincronizaVista() {
  const int fila = qryCatalog()->RecNo();
  const QModelIndex actual = dbtvCatalog_->currentIndex();
  // Nothing to do without a record, or when the view is already on that row. The second case also
  // keeps the current column and ends the exchange of signals with the query.
  if (fila < 0 || (actual.isValid() && actual.row() == fila))
    return;
  // After a reset there is no current cell, so the search column is used. If that one is missing
  // or hidden, the column at the left edge of the view takes its place; a hidden cell should not
  // be made current.
  int columna = actual.isValid() ? actual.column() : modelo_->ColumnaResaltada();
  if (columna < 0 || dbtvCatalog_->isColumnHidden(columna))
    columna = dbtvCatalog_->horizontalHeader()->logicalIndexAt(0);
  dbtvCatalog_->setCurrentIndex(modelo_->index(fila, qMax(0, columna)));
}

// Widens the name column until its longest text fits and never narrows it. It reads the text of
// every row at each model reset, so its cost grows with the list.
void TFrmCatalogGrid::EnsanchaColumnaNombre() {
  const QString nombre = ClaseItem() ? ClaseItem()->CampoNombre() : QString();
  if (nombre.isEmpty() || !qryCatalog()->Active())
    return;
  int columna = -1;
  for (int i = 0; i < qryCatalog()->FieldCount(); ++i)
    if (qryCatalog()->Field(i)->FieldName().compare(nombre, Qt::CaseInsensitive) == 0)
      columna = i;
  if (columna < 0 || dbtvCatalog_->isColumnHidden(columna))
    return;
  // Every row counts, not only those in view: the view's own size hint measures the rows on
  // screen, and a long name further down would still be cut.
  const QFontMetrics fm(dbtvCatalog_->font());
  // Starts from the header's own width, so the caption fits even when the list is empty or its
  // names are short.
  int ancho = dbtvCatalog_->horizontalHeader()->sectionSizeHint(columna);
  for (int f = 0; f < modelo_->rowCount(); ++f)
    ancho = std::max(ancho, fm.horizontalAdvance(modelo_->index(f, columna).data().toString()));
  // With a longest text of 250 pixels and a style margin of 3, the width needed is 250 + 6 + 12 =
  // 268: a column of 200 grows to 268, and one of 300 stays.
  ancho +=
      2 * dbtvCatalog_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dbtvCatalog_) +
      12;
  if (dbtvCatalog_->columnWidth(columna) < ancho)
    dbtvCatalog_->setColumnWidth(columna, ancho);
}

void TFrmCatalogGrid::ColumnaBusqueda(int columna) {
  // Typing in the grid searches the current cell's column.
  modelo_->AsignaColumnaResaltada(columna);
  // The row is kept and only the column changes. Without a current cell row() is -1, which becomes
  // row 0; in an empty list only the highlight moves.
  const int fila = qMax(0, dbtvCatalog_->currentIndex().row());
  if (qryCatalog()->RecordCount() > 0)
    dbtvCatalog_->setCurrentIndex(modelo_->index(fila, columna));
}

void TFrmCatalogGrid::MenuColumnas(const QPoint &posicion) {
  QMenu menu(this);
  const QString llave = Catalogo().CampoLlave();
  for (int i = 0; i < modelo_->columnCount(); ++i) {
    const QString campo = qryCatalog()->Field(i)->FieldName();
    // The same rule as in AplicaVisibilidad: hint fields are not offered, and the key is offered
    // in debug mode even if its definition hides it. The two conditions have to change together,
    // or the menu could show a column that is hidden again at the next opening.
    const bool ofrecida = ((i >= definiciones_.size() || definiciones_.at(i).Visible) &&
                           !campo.endsWith(QStringLiteral("_HINT"), Qt::CaseInsensitive)) ||
                          (ModoDebug() && campo.compare(llave, Qt::CaseInsensitive) == 0);
    if (!ofrecida)
      continue;
    QAction *a = menu.addAction(modelo_->headerData(i, Qt::Horizontal).toString());
    a->setCheckable(true);
    a->setChecked(!dbtvCatalog_->isColumnHidden(i));
    // Connected after setChecked, so setting the initial mark does not touch the column.
    connect(a, &QAction::toggled, this,
            [this, i](bool visible) { dbtvCatalog_->setColumnHidden(i, !visible); });
  }
  menu.exec(dbtvCatalog_->horizontalHeader()->mapToGlobal(posicion));
}

void TFrmCatalogGrid::AjustaColumnas() {
  dbtvCatalog_->resizeColumnsToContents();
  // The last column takes up the room left, as in a grid whose columns fill its width.
  dbtvCatalog_->horizontalHeader()->setStretchLastSection(false);
  // The stretch is already on from the constructor; switching it off and on makes the header apply
  // it again to the widths just set.
  dbtvCatalog_->horizontalHeader()->setStretchLastSection(true);
}

void TFrmCatalogGrid::ReiniciaColumnas(QObject *componente) {
  TFrmCatalog::ReiniciaColumnas(componente);
  // The designed layout comes back the next time the catalogue opens.
  done(QDialog::Rejected);
}

void TFrmCatalogGrid::DespuesDeBorrar() {
  // Read before the base class reopens the list, which loses the current row.
  const int fila = dbtvCatalog_->currentIndex().row();
  TFrmCatalog::DespuesDeBorrar();
  const int filas = qryCatalog()->RecordCount();
  // The cursor stays at the same position, now held by the next item. With five rows, deleting row
  // 1 leaves it on 1, while deleting row 4 gives qBound(0, 4, 3) = 3, the new last row.
  if (filas > 0)
    qryCatalog()->SetRecNo(qBound(0, fila, filas - 1));
}

// Lists the columns as the user sees them, in screen order and without the hidden ones, while
// campo keeps the field's index in the query. Rows are given as record numbers into datos and not
// as values, so the result must be used before the query is closed or reopened.
ContenidoCatalogo TFrmCatalogGrid::Contenido() const {
  ContenidoCatalogo c;
  c.datos = qryCatalog();
  const QHeaderView *h = dbtvCatalog_->horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int i = h->logicalIndex(v);
    if (h->isSectionHidden(i))
      continue;
    ContenidoCatalogo::Columna col;
    col.campo = i;
    col.encabezado = modelo_->headerData(i, Qt::Horizontal).toString();
    col.tipo = i < definiciones_.size() ? definiciones_.at(i).TipoCampo : TipoColumna::Texto;
    c.columnas << col;
  }
  if (qryCatalog()->Active())
    for (int f = 0; f < qryCatalog()->RecordCount(); ++f)
      c.filas << f;
  return c;
}

void TFrmCatalogGrid::Imprime(QPrinter &printer) const {
  PintaListado(printer, Contenido(), PreparaListado(Catalogo().Plural(), QDate::currentDate()));
}

void TFrmCatalogGrid::ExportaA(const QString &archivo) const {
  ExportaExcel(Contenido(), archivo, Catalogo().Plural());
}

void TFrmCatalogGrid::actImprimirExecute() {
  // Declared before the preview, which keeps a pointer to it, so that it is destroyed after the
  // preview.
  QPrinter printer(QPrinter::HighResolution);
  ConfiguraImpresoraListado(printer);
  QPrintPreviewDialog vista(&printer, this);
  vista.setWindowTitle(PreparaListado(Catalogo().Plural(), QDate::currentDate()).titulo);
  // The preview asks for painting again whenever its page settings change, so the listing is built
  // anew each time for the printer it passes.
  connect(&vista, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { Imprime(*p); });
  vista.exec();
}

void TFrmCatalogGrid::actExportToExcelExecute() {
  const auto elegido = Dialogos().PideArchivoGuardar(QStringLiteral("Exportar reporte a Excel"),
                                                     Catalogo().Plural() + QStringLiteral(".xlsx"),
                                                     QStringLiteral("Archivos de Excel (*.xlsx)"));
  // Covers both a cancelled dialog and an empty name.
  if (!elegido || elegido->isEmpty())
    return;
  // A name without an extension gets .xlsx added, and any other extension is replaced: lista and
  // lista.xls both end as lista.xlsx in the chosen folder.
  const QFileInfo info(*elegido);
  // The workbook format decides the extension, whatever was typed.
  const QString archivo =
      info.suffix().isEmpty()
          ? QString(*elegido + QStringLiteral(".xlsx"))
          : QString(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".xlsx"));
  try {
    ExportaA(archivo);
  } catch (const std::exception &e) {
    // The return keeps a failed export from going on to the message of success.
    MuestraError(MensajeDeError(e));
    return;
  }
  MuestraInformacion(QStringLiteral("El reporte fue generado."));
}
