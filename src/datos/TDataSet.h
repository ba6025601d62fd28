#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "texto/FechaHora.h"

// The dataset layer: a small family after the database kit the program was designed on.
// A dataset holds typed fields and buffered rows, a cursor over the rows that pass its filter,
// and a state (inactive, browse, edit, insert). Subclasses fill the rows (a query from the
// server, an in-memory table) and may act when a row is posted or deleted.
//
// Values are kept normalised by field type: integers as qint64, floats as double, texts as
// QString, dates, date-times and times as FechaHora (a time is the time of day from
// 1899-12-30, as the platform's time values are), blobs as QByteArray. A null value is an
// invalid QVariant.

enum class TipoCampo { Entero, Flotante, Texto, Fecha, FechaHora, Hora, Blob };

QString NombreTipoCampo(TipoCampo tipo);
// The value converted to the storage form of a field type; null stays null. Throws EKvnError
// ("EConvertError") when the value cannot be converted.
QVariant NormalizaValor(TipoCampo tipo, const QVariant &valor);
// A stored value as text (see TField::AsString).
QString TextoDeValor(TipoCampo tipo, const QVariant &valor);

enum class EstadoDataSet { Inactivo, Consulta, Edicion, Insercion };

// The stored rows of a dataset, packed: each row is a null mask and one 8-byte cell per field,
// all rows in one block. Integers, floats and date-times (their milliseconds) live in the cell;
// texts and blobs are an index into the store's list of values, so a text repeated on many
// rows is held once while the rows are loaded. A log of tens of thousands of rows is then a
// few megabytes, and reading a value never allocates beyond the QVariant it is handed in.
class AlmacenFilas {
public:
  using Fila = QList<QVariant>;

  // Sets the field types; drops every row.
  void Define(std::vector<TipoCampo> tipos);
  const std::vector<TipoCampo> &Tipos() const { return tipos_; }
  int Campos() const { return int(tipos_.size()); }
  int Filas() const { return int(celdas_.size() / size_t(ancho_)); }
  void Reserva(size_t filas) { celdas_.reserve(filas * size_t(ancho_)); }
  // Drops every row (and the texts they held), keeping the field types.
  void Vacia();
  // The rows, taken out: this store is left empty, with the same field types.
  AlmacenFilas Toma();

  // ---- Reading ----
  bool EsNulo(int fila, int campo) const {
    return (Mascara(fila)[campo >> 6] >> (campo & 63) & 1) != 0;
  }
  // The value in the storage form of its field type (see NormalizaValor); null: invalid.
  QVariant Valor(int fila, int campo) const;
  // Integers, and the milliseconds of dates, date-times and times.
  qint64 Entero(int fila, int campo) const { return qint64(Dato(fila, campo)); }
  double Flotante(int fila, int campo) const;
  const QString &Texto(int fila, int campo) const { return textos_[size_t(Dato(fila, campo))]; }
  Fila Lee(int fila) const;

  // ---- Writing: whole rows of normalised values ----
  void Agrega(const Fila &valores);
  void Asigna(int fila, const Fila &valores);
  void Borra(int fila);
  // Rows in the order given (indices of the current rows).
  void Reordena(const std::vector<int> &orden);

  // ---- Writing, cell by cell: a new row is all nulls ----
  int AgregaNula();
  void PonNulo(int fila, int campo);
  void PonEntero(int fila, int campo, qint64 valor) { Pon(fila, campo, quint64(valor)); }
  void PonFlotante(int fila, int campo, double valor);
  void PonTexto(int fila, int campo, const QString &texto);
  // A text kept in the store (once, while loading), to be put in cells by its index.
  quint32 GuardaTexto(const QString &texto) { return quint32(IndiceTexto(texto)); }
  void PonTextoGuardado(int fila, int campo, quint32 indice) { Pon(fila, campo, indice); }
  void PonBlob(int fila, int campo, const QByteArray &datos);
  // A normalised value of the field's type.
  void PonValor(int fila, int campo, const QVariant &valor);
  // Copies a cell of another store whose field has the same type.
  void CopiaCelda(int fila, int campo, const AlmacenFilas &origen, int filaOrigen, int campoOrigen);
  // Loading is over: the index that found repeated texts is dropped (texts set later are
  // simply added).
  void TerminaCarga();

private:
  quint64 *Mascara(int fila) { return celdas_.data() + size_t(fila) * size_t(ancho_); }
  const quint64 *Mascara(int fila) const { return celdas_.data() + size_t(fila) * size_t(ancho_); }
  quint64 *Celda(int fila, int campo) {
    return celdas_.data() + size_t(fila) * size_t(ancho_) + size_t(mascara_ + campo);
  }
  const quint64 *Celda(int fila, int campo) const {
    return celdas_.data() + size_t(fila) * size_t(ancho_) + size_t(mascara_ + campo);
  }
  quint64 Dato(int fila, int campo) const { return *Celda(fila, campo); }
  void Pon(int fila, int campo, quint64 dato);
  quint64 IndiceTexto(const QString &texto);

  std::vector<TipoCampo> tipos_;
  int mascara_ = 1; // words of null mask at the start of each row (at least one)
  int ancho_ = 1;   // words per row
  std::vector<quint64> celdas_;
  std::vector<QString> textos_;
  std::vector<QByteArray> blobs_;
  QHash<QString, quint32> indiceTextos_; // while loading
  // Where each text of a source store went in this one, while copying from it.
  const AlmacenFilas *origenCopia_ = nullptr;
  std::vector<quint32> textosCopiados_;
};

class TDataSet;

// A field definition: what a dataset is created from.
struct TFieldDef {
  QString nombre;
  TipoCampo tipo = TipoCampo::Texto;
  int tamano = 0; // characters, for texts
};

// One field of a dataset. Reads and writes the value of the dataset's current row (or of the
// row being edited or inserted).
class TField {
public:
  TField(TDataSet *dataSet, int indice, const TFieldDef &def)
      : dataSet_(dataSet), indice_(indice), def_(def) {}

  const QString &FieldName() const { return def_.nombre; }
  TipoCampo DataType() const { return def_.tipo; }
  int Size() const { return def_.tamano; }
  int Index() const { return indice_; }
  TDataSet *DataSet() const { return dataSet_; }
  const TFieldDef &Def() const { return def_; }
  bool EsTexto() const { return def_.tipo == TipoCampo::Texto; }

  QVariant Value() const;
  // Needs the edit or insert state.
  void SetValue(const QVariant &valor);
  void Clear() { SetValue(QVariant()); }
  bool IsNull() const { return !Value().isValid(); }

  // The value as text: dates "dd/mm/yyyy", date-times "dd/mm/yyyy hh:nn:ss", times
  // "hh:nn:ss", floats with "." as decimal separator; null gives an empty text.
  QString AsString() const;
  qint64 AsInteger() const;
  double AsFloat() const;
  FechaHora AsFechaHora() const;

private:
  TDataSet *dataSet_;
  int indice_;
  TFieldDef def_;
};

// Receives what a dataset's controls must redraw. Nothing is sent while the dataset's controls
// are disabled; a full refresh is sent when they are enabled again.
class TDataSet : public QObject {
  Q_OBJECT

public:
  explicit TDataSet(QObject *owner = nullptr);
  ~TDataSet() override;

  using Fila = AlmacenFilas::Fila;

  // ---- Structure ----
  const std::vector<std::unique_ptr<TField>> &Fields() const { return campos_; }
  int FieldCount() const { return int(campos_.size()); }
  TField *Field(int i) const { return campos_.at(size_t(i)).get(); }
  // nullptr when there is none (names compared ignoring case).
  TField *FindField(const QString &nombre) const;
  // Throws EKvnError("EDatabaseError") when there is none.
  TField *FieldByName(const QString &nombre) const;

  // ---- Open / close ----
  void Open();
  void Close();
  bool Active() const { return estado_ != EstadoDataSet::Inactivo; }
  void SetActive(bool activo) { activo ? Open() : Close(); }
  EstadoDataSet State() const { return estado_; }

  // ---- Cursor (over the rows that pass the filter) ----
  int RecordCount() const { return int(visibles_.size()); }
  bool IsEmpty() const { return visibles_.isEmpty(); }
  // 0-based position of the cursor; -1 when there is no row.
  int RecNo() const { return IsEmpty() ? -1 : actual_; }
  void SetRecNo(int posicion);
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }

  // ---- Editing ----
  void Edit();
  void Append();
  void Post();
  void Cancel();
  void Delete();

  // ---- Filter ----
  using Filtro = std::function<bool(const TDataSet &)>;
  // The predicate reads the row through the fields, as during browsing.
  void SetFilter(Filtro filtro);
  // A filter written in the dataset layer's filter language (FiltroExpresion.h); an empty text
  // lets every row pass. A text that does not compile throws and leaves the filter as it was.
  void SetFilter(const QString &expresion);
  // The text of the last filter set as a text (empty for a predicate).
  QString Filter() const { return textoFiltro_; }
  void SetFiltered(bool filtrado);
  bool Filtered() const { return filtrado_; }

  // ---- Controls ----
  void DisableControls() { ++controlesDesactivados_; }
  void EnableControls();
  bool ControlsDisabled() const { return controlesDesactivados_ > 0; }

  // Direct access for adapters and copies: the value of a field in a visible row.
  QVariant ValorEn(int posicion, int campo) const;
  // Index in the stored rows of a visible position.
  int FilaAlmacenada(int posicion) const { return visibles_.at(posicion); }
  // The stored rows, for typed reads and copies.
  const AlmacenFilas &Almacen() const { return filas_; }

  // Values of the row under the cursor, or of the edit buffer (used by TField).
  QVariant ValorActual(int campo) const;
  void AsignaValorActual(int campo, const QVariant &valor);

Q_SIGNALS:
  // The rows, the field list or the filter changed: redraw everything.
  void datosCambiados();
  // One row (visible position) changed its values.
  void filaCambiada(int posicion);
  // The cursor moved to another row.
  void cursorMovido(int posicion);

protected:
  // Structure for subclasses.
  void DefineCampos(const QList<TFieldDef> &definiciones);
  void AgregaCampo(const TFieldDef &definicion);
  void QuitaCampos();
  // Replaces every stored row (a store of the dataset's field types) and puts the cursor on
  // the first.
  void AsignaFilas(AlmacenFilas filas);
  AlmacenFilas &Filas() { return filas_; }
  // After the stored rows were reordered or changed by a subclass.
  void FilasReordenadas();

  // Hooks. AbreDatos fills the rows on Open; AntesDePost may write the row elsewhere and
  // throw to keep the edit state; AntesDeBorrar likewise.
  virtual void AbreDatos() {}
  virtual void AlCerrar() {}
  virtual void AntesDePost(Fila & /*fila*/, bool /*nueva*/, const Fila * /*anterior*/) {}
  virtual void AntesDeBorrar(const Fila & /*fila*/) {}

  void Notifica();
  void NotificaFila(int posicion);

private:
  void RecalculaVisibles();
  bool PasaFiltro(int fila);
  void VerificaActivo() const;
  void MueveA(int posicion);

  std::vector<std::unique_ptr<TField>> campos_;
  QHash<QString, int> indicePorNombre_; // upper-case name → index
  void DefineAlmacen();

  AlmacenFilas filas_;
  QList<int> visibles_;
  int actual_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  EstadoDataSet estado_ = EstadoDataSet::Inactivo;
  Fila buffer_;
  int filaEvaluada_ = -1; // stored row the filter is looking at
  Filtro filtro_;
  QString textoFiltro_;
  bool filtrado_ = false;
  int controlesDesactivados_ = 0;
  bool cambiosPendientes_ = false;
};

// Suspends a dataset's display updates for a scope.
class ControlesSuspendidos {
public:
  explicit ControlesSuspendidos(TDataSet &ds) : ds_(ds) { ds_.DisableControls(); }
  ~ControlesSuspendidos() { ds_.EnableControls(); }
  ControlesSuspendidos(const ControlesSuspendidos &) = delete;
  ControlesSuspendidos &operator=(const ControlesSuspendidos &) = delete;

private:
  TDataSet &ds_;
};
