#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <optional>

#include "clips/GeneracionLote.h"
#include "datos/ModeloDataSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class TKvnMemTable;

// The columns of the log grid, left to right, and the field each one shows.
struct ColumnaReporte {
  const char *nombre; // component name of the column
  const char *campo;
  const char *titulo;
  int ancho; // 0: takes the remaining width
};
const QList<ColumnaReporte> &ColumnasReporte();

// The proof of air of a row as the "Audio" column shows it: the text of the cell, its tooltip
// and how it reads (a verified airing, a failure, a row that could not be checked).
struct CeldaAudio {
  enum class Tono { Neutro, Bien, Mal, Aviso };
  QString texto;
  QString detalle;
  Tono tono = Tono::Neutro;
};

// memReporte's fields, then one more column, "Audio": each row's proof of air, kept by the
// row's event (its month table and ID) and not by its position, so that the state follows its
// row however the grid filters, and stays until it is cleared.
class ModeloReporte : public ModeloDataSet {
  Q_OBJECT

public:
  using ModeloDataSet::ModeloDataSet;

  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // The "Audio" column: after the fields; -1 while the dataset has none.
  int ColumnaAudio() const;
  // Adds (or replaces) the states of these events, with one change notice for the column.
  void AsignaAudio(const QList<QPair<EventoReporte, CeldaAudio>> &celdas);
  void LimpiaAudio();
  int CeldasAudio() const { return int(audio_.size()); }
  // The state of the dataset's row `fila`; nothing when it has none.
  const CeldaAudio *AudioDeFila(int fila) const;

private:
  using Llave = std::pair<int, qint64>; // year * 12 + month, ID
  static Llave LlaveDe(FechaHora fecha, qint64 id);
  QHash<Llave, CeldaAudio> audio_;
};

// The icon of an audio class: commercial (2, 7), music (1, 3, 5, 8), voice (4, 6, -1).
int ImagenTipoAudio(int tipoAudio);
QIcon IconoTipoAudio(int imagen);

// What the grid shows of memReporte: the tick column as a check box posted at once, the audio
// class as an icon, Fecha as "dd/mm/yyyy hh:nn:ss", the captions of the grid, and the column
// filter the user sets (text contained in one column, ignoring case and accents).
class ProxyReporte : public QSortFilterProxyModel {
  Q_OBJECT

public:
  explicit ProxyReporte(QObject *parent = nullptr);

  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Column (source field index) of a field, -1 when missing; "Audio" names the proof-of-air
  // column of a ModeloReporte.
  int ColumnaDe(const char *campo) const;

  void setSourceModel(QAbstractItemModel *modelo) override;

  // The filter: rows whose `campo` text contains `texto`; an empty text shows every row. The
  // rows shown are worked out again in one pass (a reset of this model), and the compared text
  // of each cell is kept until the cell changes, so a keystroke costs one look at each row.
  void AsignaFiltro(const QString &campo, const QString &texto);

protected:
  bool filterAcceptsRow(int fila, const QModelIndex &padre) const override;

private:
  void OlvidaTextos(const QModelIndex &desde, const QModelIndex &hasta);

  QString campoFiltro_;
  QString textoFiltro_;
  int columnaFiltro_ = -1;
  // The filter column's cells as compared (TextoSinAcentos), by source row; a null string:
  // not worked out yet.
  mutable QList<QString> textos_;
};

// Centres the icon of the audio-class column.
class DelegadoIcono : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
};

// The table of the grid: while it has no rows it says how to fill it, or that the filters
// found nothing. Typing searches the column the user last clicked or moved to (the focus
// itself stays on the tick box, so that the space bar ticks).
class VistaReporte : public QTableView {
  Q_OBJECT

public:
  using QTableView::QTableView;
  static QString TextoVacio();
  static QString TextoSinResultados();
  void AsignaTextoVacio(const QString &texto);
  QString TextoVacioActual() const { return textoVacio_; }
  // The source column typing searches; -1: the current cell's.
  void AsignaColumnaBusqueda(int columna) { columnaBusqueda_ = columna; }
  int ColumnaBusqueda() const;
  void keyboardSearch(const QString &search) override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void currentChanged(const QModelIndex &actual, const QModelIndex &anterior) override;

private:
  QString textoVacio_ = TextoVacio();
  int columnaBusqueda_ = -1;
  QString busqueda_;
  qint64 ultimaTecla_ = 0;
};

// A text for comparisons that ignore case and accents ("Canción" matches "cancion").
QString TextoSinAcentos(const QString &texto);

// The grid cxgReportes with its view dbtvReportes over memReporte: the row count under
// "Fecha", incremental search by typing, the column filter bar, the tick and select-all rules.
class GrillaReporte : public QWidget {
  Q_OBJECT

public:
  explicit GrillaReporte(TKvnMemTable *memReporte, QWidget *parent = nullptr);
  ~GrillaReporte() override;

  QTableView *dbtvReportes() const { return vista_; }
  ProxyReporte *Proxy() const { return proxy_; }
  ModeloReporte *Modelo() const { return modelo_; }
  QLabel *Pie() const { return pie_; }
  QComboBox *cbFiltroColumna() const { return cbColumna_; }
  QLineEdit *edFiltro() const { return edFiltro_; }

  // What the empty grid says (VistaReporte::TextoVacio or TextoSinResultados).
  void AsignaTextoVacio(const QString &texto) { vista_->AsignaTextoVacio(texto); }
  // The count under the grid: "37 eventos, 12 marcados", and the gaps longer than an hour left
  // unticked (the gap search does not tick them): ", 2 huecos de más de una hora sin marcar".
  static QString TextoPie(int filas, int marcadas, int huecosLargos = 0);

  // Ticks (true) or unticks every row of memReporte, hidden ones too, keeping the focused row
  // and the rows in view.
  void SeleccionaTodos(bool valor);

  // The rows the grid shows, in its order: the tick and the log row of each.
  QList<FilaLote> FilasMostradas() const;
  // The log row of the grid's current row; nothing when no row is current.
  std::optional<EventoReporte> EventoActual() const;
  // The row of memReporte shown at a grid row (-1 when none).
  int FilaDataSet(int filaGrilla) const;

  // The proof of air of these rows' events in the "Audio" column, which shows while any row
  // has one; LimpiaAudio empties and hides it.
  void AsignaAudio(const QList<QPair<EventoReporte, CeldaAudio>> &celdas);
  void LimpiaAudio();
  // The "Audio" cell's text of a grid row (empty when it has none).
  QString TextoAudio(int filaGrilla) const;

  // Places the columns as designed: order, widths, hidden fields. Run after the fields exist.
  void AcomodaColumnas();

Q_SIGNALS:
  // The count under Fecha changed.
  void filasCambiadas(int filas);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  // The count under the grid, in one pass over the rows shown, then ColocaPie.
  void ActualizaPie();
  // ActualizaPie once the events now queued have run, however often it is asked meanwhile.
  void PieDiferido();
  // Keeps the count under the Fecha column.
  void ColocaPie();
  void AplicaFiltro();
  void ClicEnCelda(const QModelIndex &indice);

  // Cleared when the table is destroyed: a table owned by the window may go before the grid,
  // and its destruction still resets the models this grid listens to.
  QPointer<TKvnMemTable> mem_;
  void MuestraColumnaAudio();

  ModeloReporte *modelo_;
  ProxyReporte *proxy_;
  VistaReporte *vista_;
  QWidget *barraPie_;
  QLabel *pie_;
  QComboBox *cbColumna_;
  QLineEdit *edFiltro_;
  int camposAcomodados_ = -1;
  bool pieDiferido_ = false;
};
