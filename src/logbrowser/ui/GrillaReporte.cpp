/*
 * Shows the loaded log rows in a table with a filter bar above and a count below. Rows go from the
 * dataset through ModeloReporte, which adds an Audio column, then ProxyReporte, which filters them
 * and turns raw values into ticks, icons and dates, and reach VistaReporte, which searches by
 * typed keys. GrillaReporte owns the chain and converts grid rows to dataset rows before it reads
 * a record. Columns are found by field name at the time of use, since their numbers depend on the
 * loaded fields. A filter change resets the proxy, and that reset drives the column layout and the
 * footer.
 */
#include "logbrowser/ui/GrillaReporte.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "datos/ModeloDataSet.h"
#include "datos/TKvnMemTable.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "logbrowser/ConsultaReporte.h"
#include "texto/Formatos.h"
#include "texto/Plural.h"

namespace {

// Side of the square icons in pixels. DibujaIcono draws with fixed coordinates on a 16 by 16
// canvas, so changing this number alone does not scale the drawings.
constexpr int anchoIcono = 16;

// Paints on a transparent pixmap, so the row's background shows around the figure. A number other
// than 0 or 1 gets the microphone.
QPixmap DibujaIcono(int imagen) {
  QPixmap px(anchoIcono, anchoIcono);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  switch (imagen) {
  case 0: { // commercial: a green coin with "$"
    p.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 1));
    p.setBrush(QColor(0x4C, 0xAF, 0x50));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("$"));
    break;
  }
  case 1: { // music: a blue note
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x15, 0x65, 0xC0));
    p.drawEllipse(QRectF(2, 10, 6, 5));
    p.drawRect(QRectF(6.5, 2, 1.8, 10));
    QPainterPath bandera;
    bandera.moveTo(8.3, 2);
    bandera.cubicTo(11, 3, 14, 5, 12, 9);
    bandera.cubicTo(12.5, 6, 10.5, 5, 8.3, 5);
    bandera.closeSubpath();
    p.drawPath(bandera);
    break;
  }
  default: { // voice: an orange microphone
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE6, 0x5C, 0x00));
    p.drawRoundedRect(QRectF(5.5, 1, 5, 9), 2.5, 2.5);
    p.setPen(QPen(QColor(0xE6, 0x5C, 0x00), 1.4));
    p.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // starts at 200 degrees and spans 140, ending at 340, so it passes through the bottom and
    // forms the cup under the capsule.
    p.drawArc(QRectF(3.5, 4, 9, 8), 200 * 16, 140 * 16);
    p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
    p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
    break;
  }
  }
  return px;
}

} // namespace

// The order here is the order on screen, whatever the order of the fields in the dataset. A width
// of 0 means the column takes the space left over, and an empty title keeps the column out of the
// filter's list. AcomodaColumnas, the headings and the filter combo all read this table, so a new
// column is added here.
const QList<ColumnaReporte> &ColumnasReporte() {
  static const QList<ColumnaReporte> columnas = {
      {"dbtvReportesSeleccionado", "Seleccionado", "", 32},
      {"dbtvReportesTipoAudio", "TipoAudio", "", 32},
      {"dbtvReportesFecha", "Fecha", "Fecha", 157},
      {"dbtvReportesClave", "Clave", "Clave", 66},
      {"dbtvReportesDurAire", "DurAire", "Duración", 70},
      {"dbtvReportesDescripcion", "Descripcion", "Descripción", 313},
      {"dbtvReportesTitulo", "Titulo", "Título", 0},
      {"dbtvReportesFuente", "Fuente", "Fuente", 90},
      // Shown only once the rows' audio was checked.
      {"dbtvReportesAudio", "Audio", "Audio", 170},
  };
  return columnas;
}

// Several audio types share one picture: 2 and 7 give the coin, 1, 3, 5 and 8 the note. A type not
// listed falls to the microphone, as do the gap rows with their -1.
int ImagenTipoAudio(int tipoAudio) {
  switch (tipoAudio) {
  case 2: // Comerciales
  case 7: // Texto
    return 0;
  case 1: // Musica
  case 3: // Otros
  case 5: // Archivo
  case 8: // URL
    return 1;
  default: // Voicetrack (4), Noticia (6), Locucion (-1)
    return 2;
  }
}

// The icons are drawn once, at the first call, because a QPixmap needs the application object to
// exist already. A number out of range is clamped to the nearest icon, so 7 gives the third.
QIcon IconoTipoAudio(int imagen) {
  static const QIcon iconos[3] = {QIcon(DibujaIcono(0)), QIcon(DibujaIcono(1)),
                                  QIcon(DibujaIcono(2))};
  return iconos[qBound(0, imagen, 2)];
}

// ---------------------------------------------------------------------------------------------

ModeloReporte::Llave ModeloReporte::LlaveDe(FechaHora fecha, qint64 id) {
  // The key joins the month with the row's ID, so equal IDs from two monthly tables keep separate
  // audio cells. March 2024 gives 2024 * 12 + 3 = 24291; December 2023 gives 24288 and January
  // 2024 gives 24289, so two months never share a number.
  const QDate d = fecha.fecha();
  return {d.year() * 12 + d.month(), id};
}

// The Audio column comes after the dataset's own fields. With no fields the count stays 0, so an
// empty dataset does not show a lone Audio column.
int ModeloReporte::columnCount(const QModelIndex &parent) const {
  const int campos = ModeloDataSet::columnCount(parent);
  return campos > 0 ? campos + 1 : 0;
}

// Fields are numbered from 0, so their count is the index of the extra column: with 8 fields it is
// 8. The -1 for no fields matches no valid index, which lets data() and flags() compare against it
// without a separate test.
int ModeloReporte::ColumnaAudio() const {
  const int campos = ModeloDataSet::columnCount();
  return campos > 0 ? campos : -1;
}

// Finds the cell by the row's date and ID instead of its position, so a cell stays with its event
// when the dataset is sorted again. Returns nullptr for a row out of range, a missing field, a
// null value or an event not checked. The pointer refers into audio_, so do not keep it across
// AsignaAudio or LimpiaAudio.
const CeldaAudio *ModeloReporte::AudioDeFila(int fila) const {
  const TDataSet *ds = DataSet();
  if (audio_.isEmpty() || !ds || !ds->Active() || fila < 0 || fila >= ds->RecordCount())
    return nullptr;
  const TField *id = ds->FindField(QStringLiteral("ID"));
  const TField *fecha = ds->FindField(QStringLiteral("Fecha"));
  if (!id || !fecha)
    return nullptr;
  const QVariant vid = ds->ValorEn(fila, id->Index());
  const QVariant vfecha = ds->ValorEn(fila, fecha->Index());
  if (vid.isNull() || vfecha.isNull())
    return nullptr;
  const auto it = audio_.constFind(LlaveDe(vfecha.value<FechaHora>(), vid.toLongLong()));
  return it == audio_.cend() ? nullptr : &it.value();
}

QVariant ModeloReporte::data(const QModelIndex &index, int role) const {
  // The other columns belong to the dataset model; the Audio column has no field behind it and is
  // answered entirely here.
  if (!index.isValid() || index.column() != ColumnaAudio())
    return ModeloDataSet::data(index, role);
  const CeldaAudio *c = AudioDeFila(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return c ? c->texto : QString();
  case Qt::ToolTipRole:
    return c && !c->detalle.isEmpty() ? QVariant(c->detalle) : QVariant();
  case Qt::ForegroundRole:
    if (!c)
      return {};
    switch (c->tono) {
    case CeldaAudio::Tono::Bien:
      return QColor(0x1B, 0x5E, 0x20);
    case CeldaAudio::Tono::Mal:
      return QColor(0xB7, 0x1C, 0x1C);
    case CeldaAudio::Tono::Aviso:
      return QColor(0x8D, 0x5A, 0x00);
    // A neutral result sets no colour, so the view paints it with its ordinary text colour.
    case CeldaAudio::Tono::Neutro:
      break;
    }
    return {};
  default:
    return {};
  }
}

QVariant ModeloReporte::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section == ColumnaAudio())
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("Audio")) : QVariant();
  return ModeloDataSet::headerData(section, orientation, role);
}

// The Audio cells can be selected but not edited, as there is no field to write a value to.
Qt::ItemFlags ModeloReporte::flags(const QModelIndex &index) const {
  if (index.isValid() && index.column() == ColumnaAudio())
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return ModeloDataSet::flags(index);
}

// Adds to the cells already held: an event given again has its cell replaced and the rest stay, so
// results can arrive in batches. Cells whose event is not among the loaded rows are kept too, but
// no row finds them.
void ModeloReporte::AsignaAudio(const QList<QPair<EventoReporte, CeldaAudio>> &celdas) {
  for (const auto &[evento, celda] : celdas)
    audio_.insert(LlaveDe(evento.fecha, evento.id), celda);
  const int col = ColumnaAudio();
  // One notice for the whole column: a month of rows costs one pass of the views, not one
  // per row.
  if (col >= 0 && rowCount() > 0 && !celdas.isEmpty())
    Q_EMIT dataChanged(index(0, col), index(rowCount() - 1, col));
}

// With nothing stored the views are not told of a change, which saves them a repaint.
void ModeloReporte::LimpiaAudio() {
  if (audio_.isEmpty())
    return;
  audio_.clear();
  const int col = ColumnaAudio();
  if (col >= 0 && rowCount() > 0)
    Q_EMIT dataChanged(index(0, col), index(rowCount() - 1, col));
}

// ---------------------------------------------------------------------------------------------

ProxyReporte::ProxyReporte(QObject *parent) : QSortFilterProxyModel(parent) {
  // Makes the base class filter a row again when its source data changes, which is why
  // OlvidaTextos has to drop that row's cached text first.
  setDynamicSortFilter(true);
}

// Gives the source column of a field, or -1 without a dataset or such a field. The same number
// serves as the proxy's column, because this proxy filters rows and leaves the columns as they
// are. Callers that build an index from it must check for -1.
int ProxyReporte::ColumnaDe(const char *campo) const {
  const auto *m = qobject_cast<const ModeloDataSet *>(sourceModel());
  if (!m || !m->DataSet())
    return -1;
  // Audio is not a field of the dataset, so FindField cannot be asked for it; its place comes from
  // the model.
  if (qstrcmp(campo, "Audio") == 0) {
    const auto *r = qobject_cast<const ModeloReporte *>(m);
    return r ? r->ColumnaAudio() : -1;
  }
  const TField *f = m->DataSet()->FindField(QString::fromLatin1(campo));
  return f ? f->Index() : -1;
}

// Turns stored values into what the cell shows. The raw value is read through EditRole, so the
// drawing does not depend on how the source model would display it.
QVariant ProxyReporte::data(const QModelIndex &index, int role) const {
  if (!index.isValid())
    return {};
  const int col = index.column();
  if (col == ColumnaDe("Seleccionado")) {
    // The tick is stored as a number: 1 is ticked, and anything else, null included, is not.
    if (role == Qt::CheckStateRole)
      return QSortFilterProxyModel::data(index, Qt::EditRole).toInt() == 1 ? Qt::Checked
                                                                           : Qt::Unchecked;
    // An empty display text keeps the stored 1 or 0 from being written beside the tick box.
    if (role == Qt::DisplayRole)
      return {};
  } else if (col == ColumnaDe("TipoAudio")) {
    const QVariant v = QSortFilterProxyModel::data(index, Qt::EditRole);
    // Without the validity test a missing value would convert to 0 and be drawn as a microphone.
    if (role == Qt::DecorationRole)
      return v.isValid() ? IconoTipoAudio(ImagenTipoAudio(v.toInt())) : QVariant();
    if (role == Qt::DisplayRole)
      return {};
  } else if (col == ColumnaDe("Fecha") && role == Qt::DisplayRole) {
    const QVariant v = QSortFilterProxyModel::data(index, Qt::EditRole);
    return v.isValid() ? Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"),
                                                     v.value<FechaHora>())
                       : QString();
  }
  if (role == Qt::TextAlignmentRole && col == ColumnaDe("DurAire"))
    return QVariant::fromValue(Qt::AlignCenter);
  return QSortFilterProxyModel::data(index, role);
}

// The one change the grid accepts is a tick, translated to 1 or 0 and written to the source as an
// ordinary edit. A partly checked state counts as 0. The source model must list Seleccionado among
// its editable fields, which the GrillaReporte constructor does.
bool ProxyReporte::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role == Qt::CheckStateRole && index.column() == ColumnaDe("Seleccionado"))
    return QSortFilterProxyModel::setData(
        index, value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0, Qt::EditRole);
  return false;
}

// Built from scratch instead of asking the source model, so no cell is offered as editable;
// ticking works through the checkable flag alone.
Qt::ItemFlags ProxyReporte::flags(const QModelIndex &index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == ColumnaDe("Seleccionado"))
    f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant ProxyReporte::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    // Titles are matched through the field's current column, so they stay right whatever order the
    // dataset's fields have. A column absent from the table keeps the source model's heading.
    for (const ColumnaReporte &c : ColumnasReporte())
      if (section == ColumnaDe(c.campo))
        return QString::fromUtf8(c.titulo);
  }
  if (orientation == Qt::Horizontal && role == Qt::FontRole) {
    QFont f(QStringLiteral("Tahoma"));
    f.setBold(true);
    return f;
  }
  return QSortFilterProxyModel::headerData(section, orientation, role);
}

namespace {

// A character without its accents: its canonical decomposition, marks left out.
void AgregaSinAcentos(char32_t c, QString &r) {
  // QChar::decomposition gives one step at a time, hence the recursion: U+1EBF splits into an e
  // with circumflex plus an acute, and that letter again into a plain e plus the circumflex. Both
  // marks are dropped and "e" remains.
  const QString partes = QChar::decomposition(c);
  // Compatibility decompositions, such as that of a ligature, are not followed: the character is
  // kept whole, as NFD would keep it.
  if (partes.isEmpty() || QChar::decompositionTag(c) != QChar::Canonical) {
    if (QChar::category(c) != QChar::Mark_NonSpacing)
      r.append(QChar::fromUcs4(c));
    return;
  }
  for (const char32_t p : partes.toUcs4())
    AgregaSinAcentos(p, r);
}

} // namespace

// The same text as normalizing to NFD, dropping the marks and folding the case; ASCII, the
// bulk of a log, takes no lookup at all, since the filter compares every row's text.
QString TextoSinAcentos(const QString &texto) {
  QString r;
  r.reserve(texto.size());
  bool soloAscii = true;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const char16_t u = texto.at(i).unicode();
    if (u < 0x80) {
      // In ASCII a capital and its small letter are 32 apart (65 for A, 97 for a), so this folds
      // the case without a table.
      r.append(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u));
      continue;
    }
    soloAscii = false;
    char32_t c = u;
    // A character beyond the Basic Multilingual Plane takes two units; they are joined for the
    // lookup and the index skips the second. A surrogate without its partner goes through as it
    // stands.
    if (QChar::isHighSurrogate(u) && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate())
      c = QChar::surrogateToUcs4(u, texto.at(++i).unicode());
    AgregaSinAcentos(c, r);
  }
  // Stripping accents leaves the case alone: a capital E with acute becomes "E" and needs this
  // folding to become "e". Text that was all ASCII was folded in the loop.
  return soloAscii ? r : r.toCaseFolded();
}

void ProxyReporte::setSourceModel(QAbstractItemModel *modelo) {
  // Cuts the old model off, so that its later signals cannot clear or alter the texts cached for
  // the new one.
  if (sourceModel())
    disconnect(sourceModel(), nullptr, this, nullptr);
  textos_.clear();
  // Connected before the base class's own handlers, so that a changed row is compared with
  // its new text when the base class filters it again.
  if (modelo) {
    // textos_ is indexed by source row number. Rows inserted, removed or moved would leave texts
    // under the wrong number, and after a move the size check in filterAcceptsRow would notice
    // nothing, so the cache is emptied before the change happens.
    connect(modelo, &QAbstractItemModel::modelAboutToBeReset, this, [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this] { textos_.clear(); });
    connect(modelo, &QAbstractItemModel::dataChanged, this, &ProxyReporte::OlvidaTextos);
    // The fields may be others after a reset: the filter's column is looked up again.
    auto buscaColumna = [this] {
      // campoFiltro_ keeps the field's name because its number may differ in the new set of
      // fields. A field that is gone gives -1, and then the filter lets every row through.
      columnaFiltro_ = ColumnaDe(campoFiltro_.toLatin1().constData());
      textos_.clear();
    };
    connect(modelo, &QAbstractItemModel::modelReset, this, buscaColumna);
    connect(modelo, &QAbstractItemModel::layoutChanged, this, buscaColumna);
    connect(modelo, &QAbstractItemModel::columnsInserted, this, buscaColumna);
    connect(modelo, &QAbstractItemModel::columnsRemoved, this, buscaColumna);
  }
  QSortFilterProxyModel::setSourceModel(modelo);
}

// Forgets the texts of the changed rows, and only when the change touches the filtered column; a
// tick, for instance, leaves the cache whole. A null string marks a text to be computed again. The
// cache may be shorter than the range, or empty, hence the second bound.
void ProxyReporte::OlvidaTextos(const QModelIndex &desde, const QModelIndex &hasta) {
  if (columnaFiltro_ < desde.column() || columnaFiltro_ > hasta.column())
    return;
  for (int r = desde.row(); r <= hasta.row() && r < textos_.size(); ++r)
    textos_[r] = QString();
}

// The filter text is trimmed and folded the same way as the cells, so " Canción " and "cancion"
// are the same filter. Choosing another column while the text is empty just records the choice,
// without a reset.
void ProxyReporte::AsignaFiltro(const QString &campo, const QString &texto) {
  const QString doblado = TextoSinAcentos(texto.trimmed());
  const int columna = ColumnaDe(campo.toLatin1().constData());
  // The same rows either way: nothing to filter again.
  if (doblado == textoFiltro_ && (columna == columnaFiltro_ || doblado.isEmpty())) {
    // The cached texts belong to the previous column and would be compared by mistake once a text
    // is typed.
    if (columna != columnaFiltro_)
      textos_.clear();
    campoFiltro_ = campo;
    columnaFiltro_ = columna;
    return;
  }
  // Filtering again row by row would remove the hidden rows in thousands of blocks, each one
  // costing a pass over the mapping and the views; a reset costs one pass.
  beginResetModel();
  if (columna != columnaFiltro_)
    textos_.clear();
  campoFiltro_ = campo;
  columnaFiltro_ = columna;
  // The new filter must be in place before endResetModel, because the rows are mapped again from
  // then on through filterAcceptsRow. The reset also clears the view's current row, which
  // AplicaFiltro puts back.
  textoFiltro_ = doblado;
  endResetModel();
}

// Accepts a row whose text contains the filter anywhere. Cell texts are folded the first time they
// are needed and kept, so further typing in the same column costs just the comparison. With no
// filter text, or no such column, every row passes and nothing is cached.
bool ProxyReporte::filterAcceptsRow(int fila, const QModelIndex &padre) const {
  if (textoFiltro_.isEmpty() || columnaFiltro_ < 0)
    return true;
  QAbstractItemModel *m = sourceModel();
  // A size different from the source's row count means the cache was emptied or not yet built; it
  // starts over with null entries.
  if (textos_.size() != m->rowCount(padre))
    textos_ = QList<QString>(m->rowCount(padre));
  QString &t = textos_[fila];
  if (t.isNull()) {
    // This is the source model's display text; the formatting done in this proxy's data() plays no
    // part in the comparison.
    t = TextoSinAcentos(m->data(m->index(fila, columnaFiltro_, padre), Qt::DisplayRole).toString());
    // Null stands for "not computed", so a blank cell is stored as an empty string that is not
    // null. Otherwise it would be computed again at every pass.
    if (t.isNull())
      t = QStringLiteral("");
  }
  return t.contains(textoFiltro_);
}

void DelegadoIcono::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const {
  // The cell is painted in two steps: first background, selection and focus with the icon removed
  // from the option, then the icon in the middle, where the standard item layout would put it to
  // one side.
  QStyleOptionViewItem o = option;
  initStyleOption(&o, index);
  const QIcon icono = o.icon;
  o.icon = QIcon();
  o.features &= ~QStyleOptionViewItem::HasDecoration;
  const QWidget *w = option.widget;
  (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
  if (!icono.isNull()) {
    // Centres the icon: in a cell 32 pixels wide starting at 0, center() gives 15, less 7 leaves
    // 8, and the 16 pixels of the icon cover 8 to 23, with 8 free on each side.
    const QRect r(option.rect.center() - QPoint(anchoIcono / 2 - 1, anchoIcono / 2 - 1),
                  QSize(anchoIcono, anchoIcono));
    icono.paint(painter, r);
  }
}

QString VistaReporte::TextoVacio() {
  return QStringLiteral("Elija la estación, las fechas y el tipo de audio, y presione «Mostrar».");
}

QString VistaReporte::TextoSinResultados() {
  return QStringLiteral("No hay eventos para los filtros elegidos.");
}

// The text is painted by paintEvent and belongs to no model, so the viewport has to be told to
// repaint.
void VistaReporte::AsignaTextoVacio(const QString &texto) {
  textoVacio_ = texto;
  viewport()->update();
}

void VistaReporte::paintEvent(QPaintEvent *event) {
  QTableView::paintEvent(event);
  // The model here is the proxy, so the message also appears when the filter hides all the rows.
  if (model() && model()->rowCount() > 0)
    return;
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  p.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
             textoVacio_);
}

// The column set by a click wins over the current one, because after a click the current cell is
// the tick box. The result is -1 when there is neither, and then keyboardSearch does nothing.
int VistaReporte::ColumnaBusqueda() const {
  return columnaBusqueda_ >= 0 ? columnaBusqueda_ : currentIndex().column();
}

void VistaReporte::currentChanged(const QModelIndex &actual, const QModelIndex &anterior) {
  QTableView::currentChanged(actual, anterior);
  // Any move of the current cell ends the text being typed, including the move keyboardSearch
  // makes itself, which therefore stores its text again afterwards.
  busqueda_.clear();
  // Moving to another column with the keys makes it the one searched.
  if (actual.column() != anterior.column())
    columnaBusqueda_ = -1;
}

// Keys typed in quick succession make one text; the first row from the current one whose cell
// in the search column starts with it (ignoring case and accents) becomes current, in the
// same column as before.
void VistaReporte::keyboardSearch(const QString &search) {
  const int columna = ColumnaBusqueda();
  if (!model() || search.isEmpty() || columna < 0 || model()->rowCount() == 0)
    return;
  const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
  // Keys closer together than the system's keyboard input interval extend the text; a longer pause
  // starts a new one.
  const bool sigue = ahora - ultimaTecla_ <= QApplication::keyboardInputInterval();
  ultimaTecla_ = ahora;
  const QString texto = TextoSinAcentos((sigue ? busqueda_ : QString()) + search);
  const int filas = model()->rowCount();
  const int desde = qMax(0, currentIndex().row());
  // A longer text may still match the current row; a new one starts at the next row.
  const int primera = sigue ? desde : desde + 1;
  const int columnaActual = qMax(0, currentIndex().column());
  for (int n = 0; n < filas; ++n) {
    // The search wraps around and visits each row once. With 10 rows and row 9 current, a new text
    // starts at 10 % 10 = 0, and the current row is tried last.
    const int fila = (primera + n) % filas;
    // Reads through the proxy, so dates are matched as the grid shows them. The tick and icon
    // columns display no text, so no row matches there.
    if (TextoSinAcentos(model()->index(fila, columna).data().toString()).startsWith(texto)) {
      const QString guardada = (sigue ? busqueda_ : QString()) + search;
      // The row changes but the column does not: with the tick box current, the space bar still
      // ticks the row that was found.
      setCurrentIndex(model()->index(fila, columnaActual));
      busqueda_ = guardada; // setCurrentIndex cleared it
      scrollTo(currentIndex());
      return;
    }
  }
  // With no match the current row stays and the text is still kept, so the next quick key extends
  // it instead of starting afresh.
  busqueda_ = (sigue ? busqueda_ : QString()) + search;
}

// ---------------------------------------------------------------------------------------------

GrillaReporte::GrillaReporte(TKvnMemTable *memReporte, QWidget *parent)
    : QWidget(parent), mem_(memReporte) {
  setObjectName(QStringLiteral("cxgReportes"));
  modelo_ = new ModeloReporte(memReporte, this);
  // The one field the model lets the grid write; ProxyReporte::setData depends on it.
  modelo_->AsignaCamposEditables({QStringLiteral("Seleccionado")});
  connect(modelo_, &ModeloDataSet::edicionRechazada, this,
          [](const QString &mensaje) { MuestraError(mensaje); });
  proxy_ = new ProxyReporte(this);
  proxy_->setSourceModel(modelo_);

  // Filter bar: one column and the text its cells must contain.
  auto *barraFiltro = new QWidget(this);
  barraFiltro->setObjectName(QStringLiteral("pnlFiltroGrilla"));
  auto *filaFiltro = new QHBoxLayout(barraFiltro);
  filaFiltro->setContentsMargins(0, 0, 0, 2);
  auto *lblFiltro = new QLabel(QStringLiteral("Filtrar columna:"), barraFiltro);
  cbColumna_ = new QComboBox(barraFiltro);
  cbColumna_->setObjectName(QStringLiteral("cbFiltroColumna"));
  // The tick and icon columns have no title and are left out. Each entry carries its field name as
  // data, which is what AplicaFiltro hands to the proxy.
  for (const ColumnaReporte &c : ColumnasReporte())
    if (*c.titulo)
      cbColumna_->addItem(QString::fromUtf8(c.titulo), QString::fromLatin1(c.campo));
  edFiltro_ = new QLineEdit(barraFiltro);
  edFiltro_->setObjectName(QStringLiteral("edFiltro"));
  edFiltro_->setPlaceholderText(QStringLiteral("texto contenido"));
  edFiltro_->setClearButtonEnabled(true);
  filaFiltro->addWidget(lblFiltro);
  filaFiltro->addWidget(cbColumna_);
  filaFiltro->addWidget(edFiltro_, 1);
  // Connected after the combo is filled: the first item added changes the current index, and
  // AplicaFiltro would then run before edFiltro_ and vista_ exist.
  connect(cbColumna_, &QComboBox::currentIndexChanged, this, &GrillaReporte::AplicaFiltro);
  connect(edFiltro_, &QLineEdit::textChanged, this, &GrillaReporte::AplicaFiltro);

  vista_ = new VistaReporte(this);
  vista_->setObjectName(QStringLiteral("dbtvReportes"));
  vista_->setModel(proxy_);
  vista_->setSortingEnabled(false);
  vista_->setSelectionBehavior(QAbstractItemView::SelectRows);
  vista_->setSelectionMode(QAbstractItemView::SingleSelection);
  // No cell opens an editor. Ticks do not need one, since the delegate handles clicks and the
  // space bar on a checkable cell by itself.
  vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vista_->setAlternatingRowColors(true);
  vista_->setWordWrap(false);
  vista_->setContextMenuPolicy(Qt::ActionsContextMenu);
  vista_->verticalHeader()->hide();
  vista_->verticalHeader()->setDefaultSectionSize(vista_->fontMetrics().height() + 6);
  vista_->horizontalHeader()->setSectionsMovable(false);
  vista_->horizontalHeader()->setHighlightSections(false);
  vista_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  vista_->setIconSize(QSize(anchoIcono, anchoIcono));
  connect(vista_, &QTableView::clicked, this, &GrillaReporte::ClicEnCelda);

  // Footer: the row count, under the Fecha column.
  barraPie_ = new QWidget(this);
  barraPie_->setObjectName(QStringLiteral("pnlPieGrilla"));
  barraPie_->setFixedHeight(vista_->fontMetrics().height() + 8);
  barraPie_->setAutoFillBackground(true);
  QPalette pp = barraPie_->palette();
  pp.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
  barraPie_->setPalette(pp);
  // The label is in no layout: ColocaPie sets its geometry by hand to follow the Fecha column.
  pie_ = new QLabel(barraPie_);
  pie_->setObjectName(QStringLiteral("lblPieFecha"));
  pie_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont negrita = pie_->font();
  negrita.setBold(true);
  pie_->setFont(negrita);
  pie_->setToolTip(QStringLiteral("Número de registros"));

  auto *columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(0);
  columna->addWidget(barraFiltro);
  columna->addWidget(vista_, 1);
  columna->addWidget(barraPie_);

  auto reacomoda = [this] {
    // Every filter change resets the proxy, so the columns are laid out again only when the number
    // of fields differs from the last layout. Otherwise typing in the filter would undo the widths
    // the user has set.
    if (mem_ && mem_->FieldCount() != camposAcomodados_)
      AcomodaColumnas();
    ActualizaPie();
  };
  connect(proxy_, &QAbstractItemModel::modelReset, this, reacomoda);
  // Rows that come and go one block at a time, and ticks, are counted once the model has
  // settled: one pass for a whole burst of changes.
  connect(proxy_, &QAbstractItemModel::rowsInserted, this, &GrillaReporte::PieDiferido);
  connect(proxy_, &QAbstractItemModel::rowsRemoved, this, &GrillaReporte::PieDiferido);
  connect(proxy_, &QAbstractItemModel::dataChanged, this, &GrillaReporte::PieDiferido);
  connect(proxy_, &QAbstractItemModel::layoutChanged, this, &GrillaReporte::ActualizaPie);
  connect(vista_->horizontalHeader(), &QHeaderView::sectionResized, this,
          &GrillaReporte::ColocaPie);
  connect(vista_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &GrillaReporte::ColocaPie);
  // The model was attached before these connections were made, so the first layout and count are
  // done by hand.
  AcomodaColumnas();
  ActualizaPie();
}

GrillaReporte::~GrillaReporte() {
  // The children die after this object has stopped being a GrillaReporte; what they emit
  // meanwhile (the proxy resets when its source goes) must not reach it.
  for (QObject *hijo : std::initializer_list<QObject *>{proxy_, vista_->horizontalHeader(),
                                                        vista_->horizontalScrollBar(), modelo_})
    disconnect(hijo, nullptr, this, nullptr);
}

void GrillaReporte::AcomodaColumnas() {
  if (!mem_)
    return;
  camposAcomodados_ = mem_->FieldCount();
  QHeaderView *h = vista_->horizontalHeader();
  vista_->setItemDelegateForColumn(proxy_->ColumnaDe("TipoAudio"), nullptr);
  // Hides everything first, so that fields missing from ColumnasReporte stay out of sight.
  for (int i = 0; i < proxy_->columnCount(); ++i)
    vista_->setColumnHidden(i, true);
  int visual = 0;
  for (const ColumnaReporte &c : ColumnasReporte()) {
    const int col = proxy_->ColumnaDe(c.campo);
    if (col < 0)
      continue;
    vista_->setColumnHidden(col, false);
    // Moves each known column to the next place from the left, which pushes the hidden ones to the
    // right. visualIndex is asked again each time because earlier moves shift the positions.
    h->moveSection(h->visualIndex(col), visual++);
    if (c.ancho > 0) {
      h->setSectionResizeMode(col, QHeaderView::Interactive);
      h->resizeSection(col, c.ancho);
    } else {
      h->setSectionResizeMode(col, QHeaderView::Stretch);
    }
  }
  // Done after the loop, which set these two as resizable by the user.
  for (const char *fija : {"Seleccionado", "TipoAudio"}) {
    const int col = proxy_->ColumnaDe(fija);
    if (col >= 0)
      h->setSectionResizeMode(col, QHeaderView::Fixed);
  }
  const int colIcono = proxy_->ColumnaDe("TipoAudio");
  // The view does not take ownership of a delegate, so vista_ is given as its parent to delete it.
  if (colIcono >= 0)
    vista_->setItemDelegateForColumn(colIcono, new DelegadoIcono(vista_));
  // The loop above made the Audio column visible like the others; this hides it again while there
  // are no results.
  MuestraColumnaAudio();
}

// Must follow every change to the model's audio cells, since the column's visibility depends on
// whether there are any.
void GrillaReporte::MuestraColumnaAudio() {
  const int col = modelo_->ColumnaAudio();
  if (col >= 0)
    vista_->setColumnHidden(col, modelo_->CeldasAudio() == 0);
}

void GrillaReporte::AsignaAudio(const QList<QPair<EventoReporte, CeldaAudio>> &celdas) {
  modelo_->AsignaAudio(celdas);
  MuestraColumnaAudio();
}

void GrillaReporte::LimpiaAudio() {
  modelo_->LimpiaAudio();
  MuestraColumnaAudio();
}

QString GrillaReporte::TextoAudio(int filaGrilla) const {
  const CeldaAudio *c = modelo_->AudioDeFila(FilaDataSet(filaGrilla));
  return c ? c->texto : QString();
}

QString GrillaReporte::TextoPie(int filas, int marcadas, int huecosLargos) {
  QString texto = Plural(filas, "evento", "eventos") + QStringLiteral(", ") +
                  Plural(marcadas, "marcado", "marcados");
  if (huecosLargos > 0)
    texto += QStringLiteral(", ") + Plural(huecosLargos, "hueco de más de una hora sin marcar",
                                           "huecos de más de una hora sin marcar");
  return texto;
}

// Counts over the rows the filter lets through, not the whole dataset. Values are read straight
// from memReporte, where the column numbers from ColumnaDe are also field indexes.
void GrillaReporte::ActualizaPie() {
  // Cleared first, so that a count still waiting in the event queue finds its work done and does
  // nothing.
  pieDiferido_ = false;
  const int filas = proxy_->rowCount();
  int marcadas = 0, huecosLargos = 0;
  const int colSel = proxy_->ColumnaDe("Seleccionado");
  const int colTipo = proxy_->ColumnaDe("TipoAudio"), colId = proxy_->ColumnaDe("ID");
  const int colFecha = proxy_->ColumnaDe("Fecha"), colFin = proxy_->ColumnaDe("FechaFin");
  const bool conHuecos = colTipo >= 0 && colId >= 0 && colFecha >= 0 && colFin >= 0;
  if (colSel >= 0 && mem_ && mem_->Active())
    for (int r = 0; r < filas; ++r) {
      const int fila = FilaDataSet(r);
      if (mem_->ValorEn(fila, colSel).toLongLong() == 1) {
        ++marcadas;
      } else if (conHuecos && mem_->ValorEn(fila, colTipo).toLongLong() == -1 &&
                 mem_->ValorEn(fila, colId).toLongLong() == -1) {
        const FechaHora inicio = mem_->ValorEn(fila, colFecha).value<FechaHora>();
        const FechaHora fin = mem_->ValorEn(fila, colFin).value<FechaHora>();
        // Uses the same limit and the same strict comparison described for leaving gaps unticked:
        // from 10:00:00 to 11:00:00 is 3600000 ms and does not count, while one second more does.
        huecosLargos += inicio.msHasta(fin) > kHuecoMarcadoMaximoMs ? 1 : 0;
      }
    }
  pie_->setText(TextoPie(filas, marcadas, huecosLargos));
  ColocaPie();
  // Sent after every recount, even when the number of rows is the same, as after a tick.
  Q_EMIT filasCambiadas(filas);
}

// The first change of a burst queues one recount and the rest return at once, so 500 rows ticked
// together are counted one time. The queued call is dropped if the grid is destroyed before it
// runs.
void GrillaReporte::PieDiferido() {
  if (pieDiferido_)
    return;
  pieDiferido_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (pieDiferido_)
          ActualizaPie();
      },
      Qt::QueuedConnection);
}

void GrillaReporte::ColocaPie() {
  const int col = proxy_->ColumnaDe("Fecha");
  if (col >= 0 && !vista_->isColumnHidden(col)) {
    // Converts the column's position from viewport to footer coordinates and adds a margin of 4.
    // With columns of 32 and 32 before Fecha, the viewport at 1 and both widgets at 0, it gives 64
    // + 1 + 0 - 0 + 4 = 69.
    const int x = vista_->horizontalHeader()->sectionViewportPosition(col) +
                  vista_->viewport()->x() + vista_->x() - barraPie_->x() + 4;
    // When the column scrolls off to the left the label stays at the edge, and it is never
    // narrower than its text, even if that runs past the column.
    pie_->setGeometry(qMax(0, x), 0, qMax(vista_->columnWidth(col) - 8, pie_->sizeHint().width()),
                      barraPie_->height());
  } else {
    pie_->setGeometry(4, 0, qMax(120, pie_->sizeHint().width()), barraPie_->height());
  }
}

void GrillaReporte::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  ColocaPie();
}

// The proxy resets when the rows shown change, and the count follows that reset; the current
// row stays current when the filter keeps it.
void GrillaReporte::AplicaFiltro() {
  // Row and column are noted before filtering, because the proxy's reset leaves the view without a
  // current cell. The source row is kept, as the grid's row number changes with the filter.
  const QModelIndex actual = vista_->currentIndex();
  const QModelIndex fuente = actual.isValid() ? proxy_->mapToSource(actual) : QModelIndex();
  const int filaFuente = fuente.row(), columna = actual.column();
  proxy_->AsignaFiltro(cbColumna_->currentData().toString(), edFiltro_->text());
  // If the view still has a current cell there was no reset, and nothing needs restoring. A row
  // the new filter hides maps to an invalid index and is not made current.
  if (filaFuente >= 0 && !vista_->currentIndex().isValid()) {
    const QModelIndex otra = proxy_->mapFromSource(modelo_->index(filaFuente, columna));
    if (otra.isValid()) {
      vista_->setCurrentIndex(otra);
      vista_->scrollTo(otra);
    }
  }
}

// After any click the focus goes to the tick box of the clicked row, so the space bar ticks it.
void GrillaReporte::ClicEnCelda(const QModelIndex &indice) {
  const int col = proxy_->ColumnaDe("Seleccionado");
  if (!indice.isValid() || col < 0)
    return;
  // This must come before the search column is set: moving to the tick column runs currentChanged,
  // which sets that column back to -1.
  vista_->setCurrentIndex(proxy_->index(indice.row(), col));
  // The column clicked is the one typed keys will search, although the tick box is current. A
  // click on the tick box itself chooses none.
  vista_->AsignaColumnaBusqueda(indice.column() == col ? -1 : indice.column());
  vista_->setFocus(Qt::MouseFocusReason);
}

// Walks the dataset itself, so rows hidden by the filter are ticked or cleared too.
void GrillaReporte::SeleccionaTodos(bool valor) {
  CursorEsperaEnAlcance cursor;
  // The current and top rows are noted as grid row numbers. They still hold afterwards, since
  // ticks are not a column the filter can look at.
  const int enfocada = vista_->currentIndex().row();
  const int arriba = vista_->rowAt(0);
  if (mem_ && mem_->Active()) {
    TField *campo = mem_->FieldByName(QStringLiteral("Seleccionado"));
    // The guard ends with this block, before the view's position is restored below.
    ControlesSuspendidos suspendidos(*mem_);
    for (mem_->First(); !mem_->Eof(); mem_->Next()) {
      mem_->Edit();
      campo->SetValue(valor ? 1 : 0);
      mem_->Post();
    }
    mem_->First();
  }
  const int col = proxy_->ColumnaDe("Seleccionado");
  if (arriba >= 0 && arriba < proxy_->rowCount())
    vista_->scrollTo(proxy_->index(arriba, qMax(0, col)), QAbstractItemView::PositionAtTop);
  if (enfocada >= 0 && enfocada < proxy_->rowCount()) {
    vista_->setCurrentIndex(proxy_->index(enfocada, qMax(0, col)));
    // Making a row current can scroll the view to show it, so the top row is put back a second
    // time.
    if (arriba >= 0)
      vista_->scrollTo(proxy_->index(arriba, qMax(0, col)), QAbstractItemView::PositionAtTop);
  }
}

// A grid row becomes the record's position in memReporte, which is what ValorEn and EventoDeFila
// take. A row out of range, -1 included, gives -1.
int GrillaReporte::FilaDataSet(int filaGrilla) const {
  const QModelIndex i = proxy_->mapToSource(proxy_->index(filaGrilla, 0));
  return i.isValid() ? i.row() : -1;
}

// Gives the rows in the grid's order with their ticks. Those the filter hides are left out, even
// if ticked. The list is empty when the dataset is closed or lacks Seleccionado or Fecha.
QList<FilaLote> GrillaReporte::FilasMostradas() const {
  QList<FilaLote> filas;
  if (!mem_ || !mem_->Active())
    return filas;
  const TField *campoSel = mem_->FindField(QStringLiteral("Seleccionado"));
  if (!campoSel || !mem_->FindField(QStringLiteral("Fecha")))
    return filas;
  const int sel = campoSel->Index();
  filas.reserve(proxy_->rowCount());
  for (int r = 0; r < proxy_->rowCount(); ++r) {
    const int pos = FilaDataSet(r);
    filas.append({mem_->ValorEn(pos, sel).toLongLong() == 1, EventoDeFila(*mem_, pos)});
  }
  return filas;
}

std::optional<EventoReporte> GrillaReporte::EventoActual() const {
  // Without a current cell the row is -1, FilaDataSet passes on -1 and the result is empty.
  const int pos = FilaDataSet(vista_->currentIndex().row());
  if (!mem_ || !mem_->Active() || pos < 0)
    return std::nullopt;
  return EventoDeFila(*mem_, pos);
}
