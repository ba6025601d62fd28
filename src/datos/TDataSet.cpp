/*
 * Holds rows in memory and gives them a cursor, a filter, and an edit buffer. AlmacenFilas keeps
 * the cells as 64-bit words, and visibles_ maps each visible position to a stored row, so
 * filtering hides rows without moving them. Values written through TField are normalised to the
 * field's type and wait in buffer_ until Post stores them. Reads choose between the buffer, the
 * row being filtered and the cursor's row. Changes are announced by signals, which are held back
 * while controls are disabled.
 */
#include "datos/TDataSet.h"

#include <QDateTime>

#include <bit>
#include <limits>

#include "common/Errores.h"
#include "datos/FiltroExpresion.h"
#include "texto/Formatos.h"

namespace {

EKvnError ErrorConversion(const QVariant &valor, TipoCampo tipo) {
  return EKvnError(QStringLiteral("EConvertError"),
                   QStringLiteral("No se puede convertir \"%1\" a %2")
                       .arg(valor.toString(), NombreTipoCampo(tipo)));
}

// A MySQL TIME as text: [-]h...h:mm:ss[.ffffff], hours beyond 23 allowed. Read by hand: large
// results hold one per row.
std::optional<FechaHora> TiempoMySQL(QStringView t) {
  qsizetype i = 0;
  const bool negativo = !t.isEmpty() && t[0] == u'-';
  if (negativo)
    ++i;
  auto digito = [&t](qsizetype p) { return p < t.size() && t[p] >= u'0' && t[p] <= u'9'; };
  qint64 horas = 0;
  const qsizetype inicioHoras = i;
  while (digito(i))
    horas = horas * 10 + (t[i++].unicode() - '0');
  // The hours may have one to four digits, and the length test comes before the fixed positions
  // are read, so t[i] to t[i + 5] exist. For example, "-12:30:00" gives -45,000,000 ms.
  if (i == inicioHoras || i - inicioHoras > 4 || i + 6 > t.size() || t[i] != u':' ||
      !digito(i + 1) || !digito(i + 2) || t[i + 3] != u':' || !digito(i + 4) || !digito(i + 5))
    return std::nullopt;
  const int minutos = (t[i + 1].unicode() - '0') * 10 + (t[i + 2].unicode() - '0');
  const int segundos = (t[i + 4].unicode() - '0') * 10 + (t[i + 5].unicode() - '0');
  i += 6;
  int ms = 0;
  if (i < t.size()) {
    if (t[i] != u'.')
      return std::nullopt;
    ++i;
    int cifras = 0;
    while (digito(i)) {
      if (cifras < 3)
        ms = ms * 10 + (t[i].unicode() - '0');
      ++cifras;
      ++i;
    }
    if (cifras == 0 || i != t.size())
      return std::nullopt;
    // Pads short fractions to milliseconds: ".5" reads as 5 and becomes 500. Digits after the
    // third are checked but dropped, so ".123456" gives 123.
    for (int n = cifras; n < 3; ++n)
      ms *= 10;
  }
  if (minutos > 59 || segundos > 59)
    return std::nullopt;
  const qint64 total = ((horas * 60 + minutos) * 60 + segundos) * 1000 + ms;
  return FechaHora::deMs(negativo ? -total : total);
}

std::optional<FechaHora> FechaHoraDeTexto(const QString &texto) {
  static const char *const patrones[] = {
      "yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd",
      "dd/mm/yyyy hh:nn:ss",     "dd/mm/yyyy",          "hh:nn:ss"};
  const QString t = texto.trimmed();
  // The time form goes first because it takes spans such as "25:10:00" or negative ones; the
  // patterns are then tried in order and the first that reads the text wins.
  if (const auto tiempo = TiempoMySQL(t))
    return tiempo;
  for (const char *p : patrones)
    if (auto f = Formatos::LeeFechaHora(QString::fromLatin1(p), t))
      return f;
  return std::nullopt;
}

} // namespace

QString NombreTipoCampo(TipoCampo tipo) {
  switch (tipo) {
  case TipoCampo::Entero:
    return QStringLiteral("entero");
  case TipoCampo::Flotante:
    return QStringLiteral("número");
  case TipoCampo::Texto:
    return QStringLiteral("texto");
  case TipoCampo::Fecha:
    return QStringLiteral("fecha");
  case TipoCampo::FechaHora:
    return QStringLiteral("fecha y hora");
  case TipoCampo::Hora:
    return QStringLiteral("hora");
  case TipoCampo::Blob:
    return QStringLiteral("binario");
  }
  return {};
}

QVariant NormalizaValor(TipoCampo tipo, const QVariant &valor) {
  // Null in any form becomes an invalid QVariant, the one mark of null that PonValor and the
  // TField readers test for.
  if (!valor.isValid() || valor.isNull())
    return {};
  const int id = valor.typeId();
  const bool esFechaHora = valor.metaType() == QMetaType::fromType<FechaHora>();
  bool ok = true;
  switch (tipo) {
  case TipoCampo::Entero: {
    if (id == QMetaType::LongLong)
      return valor;
    if (id == QMetaType::Int)
      return QVariant(qint64(valor.toInt()));
    // Floating values round to the nearest integer, 2.6 to 3, whereas the text "2.6" fails in
    // toLongLong below and throws EConvertError.
    if (id == QMetaType::Double || id == QMetaType::Float)
      return QVariant(qint64(qRound64(valor.toDouble())));
    if (id == QMetaType::Bool)
      return QVariant(qint64(valor.toBool() ? 1 : 0));
    const qint64 n = valor.toLongLong(&ok);
    if (!ok)
      throw ErrorConversion(valor, tipo);
    return QVariant(n);
  }
  case TipoCampo::Flotante: {
    if (id == QMetaType::Double)
      return valor;
    const double d = valor.toDouble(&ok);
    if (!ok)
      throw ErrorConversion(valor, tipo);
    return QVariant(d);
  }
  case TipoCampo::Texto:
    if (id == QMetaType::QString)
      return valor;
    if (esFechaHora)
      return QVariant(Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"),
                                                  valor.value<FechaHora>()));
    if (id == QMetaType::QByteArray)
      return QVariant(QString::fromUtf8(valor.toByteArray()));
    if (id == QMetaType::Double)
      return QVariant(Formatos::FormateaNumero(valor.toDouble()));
    return QVariant(valor.toString());
  case TipoCampo::Fecha:
  case TipoCampo::FechaHora:
  case TipoCampo::Hora: {
    FechaHora f;
    if (esFechaHora)
      f = valor.value<FechaHora>();
    else if (id == QMetaType::QDateTime) {
      const QDateTime dt = valor.toDateTime();
      // An invalid date or time object counts as null, unlike unreadable text, which throws.
      if (!dt.isValid())
        return {};
      f = FechaHora::deQDateTime(dt);
    } else if (id == QMetaType::QDate) {
      if (!valor.toDate().isValid())
        return {};
      f = FechaHora::de(valor.toDate());
    } else if (id == QMetaType::QTime) {
      if (!valor.toTime().isValid())
        return {};
      f = FechaHora::deMs(valor.toTime().msecsSinceStartOfDay());
    } else if (id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong) {
      // A plain number is taken as a count of days, the same unit AsFloat gives back for a date.
      f = FechaHora::deDias(valor.toDouble());
    } else if (id == QMetaType::QString && tipo == TipoCampo::Hora) {
      const QString texto = valor.toString();
      auto leida = TiempoMySQL(texto);
      if (!leida)
        leida = FechaHoraDeTexto(texto);
      if (!leida)
        throw ErrorConversion(valor, tipo);
      f = *leida;
    } else {
      const auto leida = FechaHoraDeTexto(valor.toString());
      if (!leida)
        throw ErrorConversion(valor, tipo);
      f = *leida;
    }
    // Date fields drop the time of day, so two values of the same day are stored as the same
    // number.
    if (tipo == TipoCampo::Fecha)
      f = f.inicioDelDia();
    return QVariant::fromValue(f);
  }
  case TipoCampo::Blob:
    if (id == QMetaType::QByteArray)
      return valor;
    return QVariant(valor.toString().toUtf8());
  }
  return valor;
}

// ---- AlmacenFilas ----

void AlmacenFilas::Define(std::vector<TipoCampo> tipos) {
  tipos_ = std::move(tipos);
  // A row is its null mask, one bit per field, followed by one word per field. With 7 fields the
  // mask takes 1 word and the row 8; with 65 it takes 2 and the row 67. The minimum of 1 keeps
  // ancho_ above zero when there are no fields.
  mascara_ = qMax(1, int((tipos_.size() + 63) / 64));
  ancho_ = mascara_ + int(tipos_.size());
  Vacia();
}

void AlmacenFilas::Vacia() {
  celdas_ = {};
  textos_ = {};
  blobs_ = {};
  indiceTextos_ = {};
  origenCopia_ = nullptr;
  textosCopiados_ = {};
}

AlmacenFilas AlmacenFilas::Toma() {
  // The rows leave with the returned store, while this one gets its layout back and is emptied, so
  // it can be loaded again without another Define.
  AlmacenFilas contenido = std::move(*this);
  tipos_ = contenido.tipos_;
  mascara_ = contenido.mascara_;
  ancho_ = contenido.ancho_;
  Vacia();
  return contenido;
}

QVariant AlmacenFilas::Valor(int fila, int campo) const {
  if (EsNulo(fila, campo))
    return {};
  const quint64 d = Dato(fila, campo);
  switch (tipos_[size_t(campo)]) {
  case TipoCampo::Entero:
    return QVariant(qint64(d));
  case TipoCampo::Flotante:
    return QVariant(std::bit_cast<double>(d));
  case TipoCampo::Texto:
    // A text cell holds an index into textos_, not the characters; blobs work the same way with
    // blobs_.
    return QVariant(textos_[size_t(d)]);
  case TipoCampo::Fecha:
  case TipoCampo::FechaHora:
  case TipoCampo::Hora:
    return QVariant::fromValue(FechaHora::deMs(qint64(d)));
  case TipoCampo::Blob:
    return QVariant(blobs_[size_t(d)]);
  }
  return {};
}

double AlmacenFilas::Flotante(int fila, int campo) const {
  // Makes no null test: a null cell holds zero and reads as 0.0, so a caller that must tell them
  // apart asks EsNulo first.
  return std::bit_cast<double>(Dato(fila, campo));
}

AlmacenFilas::Fila AlmacenFilas::Lee(int fila) const {
  Fila valores;
  valores.reserve(Campos());
  for (int c = 0; c < Campos(); ++c)
    valores.append(Valor(fila, c));
  return valores;
}

int AlmacenFilas::AgregaNula() {
  const int fila = Filas();
  celdas_.resize(celdas_.size() + size_t(ancho_), 0);
  // Taken after the resize, which may move the cells and leave earlier pointers dangling. Each
  // field then starts null: field 70 is bit 6 of mask word 1.
  quint64 *mascara = Mascara(fila);
  for (int c = 0; c < Campos(); ++c)
    mascara[c >> 6] |= quint64(1) << (c & 63);
  return fila;
}

void AlmacenFilas::Pon(int fila, int campo, quint64 dato) {
  *Celda(fila, campo) = dato;
  // Writing a value also clears its null bit; without this the cell would still read as null.
  Mascara(fila)[campo >> 6] &= ~(quint64(1) << (campo & 63));
}

void AlmacenFilas::PonNulo(int fila, int campo) {
  *Celda(fila, campo) = 0;
  Mascara(fila)[campo >> 6] |= quint64(1) << (campo & 63);
}

void AlmacenFilas::PonFlotante(int fila, int campo, double valor) {
  Pon(fila, campo, std::bit_cast<quint64>(valor));
}

quint64 AlmacenFilas::IndiceTexto(const QString &texto) {
  // Repeated texts share one entry while indiceTextos_ is kept. After TerminaCarga an old text may
  // get a second entry, so different indexes do not prove different texts.
  if (const auto it = indiceTextos_.constFind(texto); it != indiceTextos_.cend())
    return *it;
  const auto indice = quint32(textos_.size());
  indiceTextos_.insert(texto, indice);
  textos_.push_back(texto);
  return indice;
}

void AlmacenFilas::PonTexto(int fila, int campo, const QString &texto) {
  Pon(fila, campo, IndiceTexto(texto));
}

void AlmacenFilas::PonBlob(int fila, int campo, const QByteArray &datos) {
  // Blobs are not shared as texts are: each call appends an entry, even for equal bytes.
  blobs_.push_back(datos);
  Pon(fila, campo, blobs_.size() - 1);
}

void AlmacenFilas::PonValor(int fila, int campo, const QVariant &valor) {
  if (!valor.isValid()) {
    PonNulo(fila, campo);
    return;
  }
  // Expects a value already passed through NormalizaValor for this type; the conversions here do
  // not report failure.
  switch (tipos_[size_t(campo)]) {
  case TipoCampo::Entero:
    PonEntero(fila, campo, valor.toLongLong());
    break;
  case TipoCampo::Flotante:
    PonFlotante(fila, campo, valor.toDouble());
    break;
  case TipoCampo::Texto:
    PonTexto(fila, campo, valor.toString());
    break;
  case TipoCampo::Fecha:
  case TipoCampo::FechaHora:
  case TipoCampo::Hora:
    PonEntero(fila, campo, valor.value<FechaHora>().ms());
    break;
  case TipoCampo::Blob:
    PonBlob(fila, campo, valor.toByteArray());
    break;
  }
}

void AlmacenFilas::CopiaCelda(int fila, int campo, const AlmacenFilas &origen, int filaOrigen,
                              int campoOrigen) {
  if (origen.EsNulo(filaOrigen, campoOrigen)) {
    PonNulo(fila, campo);
    return;
  }
  const quint64 d = origen.Dato(filaOrigen, campoOrigen);
  switch (tipos_[size_t(campo)]) {
  case TipoCampo::Texto: {
    // The source's texts are each looked up here once, however many rows repeat them.
    if (origenCopia_ != &origen) {
      // The cache is tied to the source's address and sized once, so the source must gain no texts
      // between copies until TerminaCarga drops the cache.
      origenCopia_ = &origen;
      textosCopiados_.assign(origen.textos_.size(), std::numeric_limits<quint32>::max());
    }
    quint32 &destino = textosCopiados_[size_t(d)];
    // The maximum quint32 marks a text not yet copied; later rows with the same source index skip
    // the hash lookup.
    if (destino == std::numeric_limits<quint32>::max())
      destino = quint32(IndiceTexto(origen.textos_[size_t(d)]));
    Pon(fila, campo, destino);
    break;
  }
  case TipoCampo::Blob:
    PonBlob(fila, campo, origen.blobs_[size_t(d)]);
    break;
  default:
    // The other types copy the raw word without conversion, so both fields must have the same
    // type.
    Pon(fila, campo, d);
  }
}

void AlmacenFilas::TerminaCarga() {
  // Drops the lookup tables needed only while loading. The stored rows stay valid because cells
  // refer to textos_, not to the index.
  indiceTextos_ = {};
  origenCopia_ = nullptr;
  textosCopiados_ = {};
}

void AlmacenFilas::Agrega(const Fila &valores) {
  Asigna(AgregaNula(), valores);
}

void AlmacenFilas::Asigna(int fila, const Fila &valores) {
  // A short list is allowed: fields beyond its end are stored as null.
  for (int c = 0; c < Campos(); ++c)
    PonValor(fila, c, c < valores.size() ? valores[c] : QVariant());
}

void AlmacenFilas::Borra(int fila) {
  // Later rows move up by one, so stored row numbers above `fila` held elsewhere must be lowered,
  // as Delete does with visibles_.
  const auto inicio = celdas_.begin() + qsizetype(fila) * ancho_;
  celdas_.erase(inicio, inicio + ancho_);
}

void AlmacenFilas::Reordena(const std::vector<int> &orden) {
  std::vector<quint64> ordenadas;
  ordenadas.reserve(orden.size() * size_t(ancho_));
  // Row n of the result is old row orden[n]; {2, 0} keeps two rows, the third and then the first,
  // and drops the rest. Texts and blobs stay put because only their indexes move.
  for (int f : orden) {
    const auto inicio = celdas_.cbegin() + qsizetype(f) * ancho_;
    ordenadas.insert(ordenadas.end(), inicio, inicio + ancho_);
  }
  celdas_ = std::move(ordenadas);
}

// ---- TField ----

QVariant TField::Value() const {
  return dataSet_->ValorActual(indice_);
}

void TField::SetValue(const QVariant &valor) {
  // Conversion comes before the buffer is touched, so a value that cannot be converted throws and
  // leaves the pending edit unchanged.
  dataSet_->AsignaValorActual(indice_, NormalizaValor(def_.tipo, valor));
}

QString TField::AsString() const {
  return TextoDeValor(def_.tipo, Value());
}

QString TextoDeValor(TipoCampo tipo, const QVariant &v) {
  if (!v.isValid())
    return {};
  switch (tipo) {
  case TipoCampo::Fecha:
    return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy"), v.value<FechaHora>());
  case TipoCampo::FechaHora:
    return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), v.value<FechaHora>());
  case TipoCampo::Hora: {
    // Also spans beyond one day or negative, as MySQL writes a TIME.
    const qint64 ms = v.value<FechaHora>().ms();
    // The sign is split off so the duration formatter gets a positive count of whole seconds:
    // -90,500 ms gives "-" and 90.
    return (ms < 0 ? QStringLiteral("-") : QString()) +
           Formatos::FormateaDuracion((ms < 0 ? -ms : ms) / 1000);
  }
  case TipoCampo::Flotante:
    return Formatos::FormateaNumero(v.toDouble());
  case TipoCampo::Blob:
    return QString::fromUtf8(v.toByteArray());
  default:
    return v.toString();
  }
}

qint64 TField::AsInteger() const {
  const QVariant v = Value();
  return v.isValid() ? NormalizaValor(TipoCampo::Entero, v).toLongLong() : 0;
}

double TField::AsFloat() const {
  const QVariant v = Value();
  if (!v.isValid())
    return 0;
  if (v.metaType() == QMetaType::fromType<FechaHora>())
    return v.value<FechaHora>().dias();
  return NormalizaValor(TipoCampo::Flotante, v).toDouble();
}

FechaHora TField::AsFechaHora() const {
  const QVariant v = Value();
  return v.isValid() ? NormalizaValor(TipoCampo::FechaHora, v).value<FechaHora>() : FechaHora();
}

// ---- TDataSet ----

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet() = default;

TField *TDataSet::FindField(const QString &nombre) const {
  // Names are stored in upper case by AgregaCampo, which makes the lookup ignore case.
  const auto it = indicePorNombre_.constFind(nombre.toUpper());
  return it == indicePorNombre_.cend() ? nullptr : campos_[size_t(*it)].get();
}

TField *TDataSet::FieldByName(const QString &nombre) const {
  if (TField *c = FindField(nombre))
    return c;
  throw EKvnError(QStringLiteral("EDatabaseError"),
                  QStringLiteral("%1: No se encontró el campo '%2'").arg(objectName(), nombre));
}

void TDataSet::DefineCampos(const QList<TFieldDef> &definiciones) {
  QuitaCampos();
  for (const TFieldDef &d : definiciones)
    AgregaCampo(d);
}

void TDataSet::AgregaCampo(const TFieldDef &definicion) {
  if (Active())
    throw EKvnError(QStringLiteral("EDatabaseError"),
                    QStringLiteral("%1: No se pueden agregar campos a un conjunto de datos abierto")
                        .arg(objectName()));
  if (FindField(definicion.nombre))
    throw EKvnError(
        QStringLiteral("EDatabaseError"),
        QStringLiteral("%1: Nombre de campo duplicado '%2'").arg(objectName(), definicion.nombre));
  const int i = FieldCount();
  campos_.push_back(std::make_unique<TField>(this, i, definicion));
  indicePorNombre_.insert(definicion.nombre.toUpper(), i);
  // Rebuilding the store discards its rows, which is why fields can only be added while the
  // dataset is closed.
  DefineAlmacen();
}

void TDataSet::DefineAlmacen() {
  std::vector<TipoCampo> tipos;
  tipos.reserve(campos_.size());
  for (const auto &c : campos_)
    tipos.push_back(c->DataType());
  filas_.Define(std::move(tipos));
}

void TDataSet::QuitaCampos() {
  if (Active())
    Close();
  campos_.clear();
  indicePorNombre_.clear();
  DefineAlmacen();
}

void TDataSet::Open() {
  if (Active())
    return;
  // Rows are loaded before the state changes, so if AbreDatos throws, the dataset does not become
  // open.
  AbreDatos();
  estado_ = EstadoDataSet::Consulta;
  RecalculaVisibles();
  actual_ = 0;
  bof_ = true;
  eof_ = IsEmpty();
  Notifica();
}

void TDataSet::Close() {
  if (!Active())
    return;
  // Runs while the state, rows and buffer are still in place, so the hook can use them.
  AlCerrar();
  estado_ = EstadoDataSet::Inactivo;
  filas_.Vacia();
  visibles_.clear();
  buffer_.clear();
  actual_ = 0;
  bof_ = eof_ = true;
  Notifica();
}

void TDataSet::AsignaFilas(AlmacenFilas filas) {
  // Cells are decoded by field position, so the incoming store must have the same types in the
  // same order.
  Q_ASSERT(filas.Tipos() == filas_.Tipos());
  filas_ = std::move(filas);
  FilasReordenadas();
}

void TDataSet::FilasReordenadas() {
  // Stored row numbers in visibles_ mean nothing after a reorder, so the list is rebuilt before
  // the cursor returns to the first row.
  RecalculaVisibles();
  actual_ = 0;
  bof_ = true;
  eof_ = IsEmpty();
  Notifica();
}

void TDataSet::RecalculaVisibles() {
  visibles_.clear();
  visibles_.reserve(filas_.Filas());
  const bool filtra = filtrado_ && filtro_;
  for (int i = 0; i < filas_.Filas(); ++i)
    if (!filtra || PasaFiltro(i))
      visibles_.append(i);
}

bool TDataSet::PasaFiltro(int fila) {
  if (!filtrado_ || !filtro_)
    return true;
  const int anterior = filaEvaluada_;
  // Makes ValorActual read the candidate row instead of the cursor's, so the filter can use
  // ordinary fields. The previous value is restored even when the filter throws; otherwise later
  // reads would stick to this row. No edit may be open, because the buffer takes precedence.
  filaEvaluada_ = fila;
  bool pasa = false;
  try {
    pasa = filtro_(*this);
  } catch (...) {
    filaEvaluada_ = anterior;
    throw;
  }
  filaEvaluada_ = anterior;
  return pasa;
}

void TDataSet::VerificaActivo() const {
  if (!Active())
    throw EKvnError(
        QStringLiteral("EDatabaseError"),
        QStringLiteral("%1: No se puede realizar esta operación en un conjunto de datos cerrado")
            .arg(objectName()));
}

void TDataSet::MueveA(int posicion) {
  VerificaActivo();
  // Moving saves a pending edit. Post may remove or add a visible row, so the target is limited to
  // the valid range only afterwards: with 5 rows, position 9 becomes 4.
  if (estado_ == EstadoDataSet::Edicion || estado_ == EstadoDataSet::Insercion)
    Post();
  const int anterior = actual_;
  actual_ = IsEmpty() ? 0 : qBound(0, posicion, RecordCount() - 1);
  if (actual_ != anterior && !ControlsDisabled())
    Q_EMIT cursorMovido(actual_);
}

void TDataSet::SetRecNo(int posicion) {
  MueveA(posicion);
  bof_ = false;
  eof_ = IsEmpty();
}

void TDataSet::First() {
  MueveA(0);
  bof_ = true;
  eof_ = IsEmpty();
}

void TDataSet::Last() {
  MueveA(RecordCount() - 1);
  eof_ = true;
  bof_ = IsEmpty();
}

void TDataSet::Next() {
  // The end is flagged only when a step past the last row is tried. With 3 rows, two calls reach
  // position 2 and the third sets eof_ without moving, so a loop that runs until eof_ still
  // handles the last row.
  if (!IsEmpty() && actual_ < RecordCount() - 1) {
    MueveA(actual_ + 1);
    bof_ = false;
    eof_ = false;
  } else {
    // Goes nowhere, but still checks that the dataset is open and posts a pending edit.
    MueveA(actual_);
    eof_ = true;
  }
}

void TDataSet::Prior() {
  if (actual_ > 0) {
    MueveA(actual_ - 1);
    bof_ = false;
    eof_ = false;
  } else {
    MueveA(actual_);
    bof_ = true;
  }
}

void TDataSet::Edit() {
  VerificaActivo();
  if (estado_ == EstadoDataSet::Edicion || estado_ == EstadoDataSet::Insercion)
    return;
  // There is no row to copy, so editing an empty dataset starts an insertion.
  if (IsEmpty()) {
    Append();
    return;
  }
  buffer_ = filas_.Lee(visibles_[actual_]);
  estado_ = EstadoDataSet::Edicion;
}

void TDataSet::Append() {
  VerificaActivo();
  if (estado_ != EstadoDataSet::Consulta)
    Post();
  // The new row exists only in the buffer, with every field null, until Post adds it to the store.
  buffer_ = Fila(FieldCount());
  estado_ = EstadoDataSet::Insercion;
  eof_ = true;
}

void TDataSet::Post() {
  VerificaActivo();
  if (estado_ == EstadoDataSet::Edicion) {
    const int fila = visibles_[actual_];
    const Fila anterior = filas_.Lee(fila);
    // The hook sees the new and old values before anything is stored. If it throws, the row is
    // untouched and the edit stays open for the caller to correct or cancel.
    AntesDePost(buffer_, false, &anterior);
    filas_.Asigna(fila, buffer_);
    buffer_.clear();
    // Must precede PasaFiltro: while editing, ValorActual reads buffer_, which has just been
    // emptied, and the filter would see nulls.
    estado_ = EstadoDataSet::Consulta;
    if (filtrado_ && filtro_ && !PasaFiltro(fila)) {
      visibles_.removeAt(actual_);
      // Keeps the cursor on the row that took the removed one's place, or on the new last row:
      // removing position 2 of 3 leaves 1. With nothing left, the result is 0.
      actual_ = qMax(0, qMin(actual_, RecordCount() - 1));
      eof_ = IsEmpty();
      Notifica();
    } else {
      NotificaFila(actual_);
    }
  } else if (estado_ == EstadoDataSet::Insercion) {
    AntesDePost(buffer_, true, nullptr);
    filas_.Agrega(buffer_);
    buffer_.clear();
    estado_ = EstadoDataSet::Consulta;
    const int fila = filas_.Filas() - 1;
    // The row is stored either way; if the filter rejects it, it stays hidden and the cursor does
    // not move. Appending keeps visibles_ in stored order because new rows go last.
    if (PasaFiltro(fila)) {
      visibles_.append(fila);
      actual_ = RecordCount() - 1;
    }
    bof_ = false;
    eof_ = false;
    Notifica();
  }
}

void TDataSet::Cancel() {
  if (estado_ == EstadoDataSet::Edicion || estado_ == EstadoDataSet::Insercion) {
    buffer_.clear();
    estado_ = EstadoDataSet::Consulta;
  }
}

void TDataSet::Delete() {
  VerificaActivo();
  // A pending edit is discarded here rather than posted, since posting could move the cursor to
  // another row.
  Cancel();
  if (IsEmpty())
    return;
  const int fila = visibles_[actual_];
  AntesDeBorrar(filas_.Lee(fila));
  filas_.Borra(fila);
  visibles_.removeAt(actual_);
  // Follows the shift made by Borra: with {0, 2, 5} visible, deleting stored row 2 leaves {0, 5},
  // which becomes {0, 4}.
  for (int &v : visibles_)
    if (v > fila)
      --v;
  actual_ = qMax(0, qMin(actual_, RecordCount() - 1));
  eof_ = IsEmpty();
  Notifica();
}

void TDataSet::SetFilter(const QString &expresion) {
  Filtro compilado;
  // Compiled before anything changes, so an expression with an error throws and leaves the current
  // filter in force. Blank text gives an empty filter, which passes every row.
  if (!expresion.trimmed().isEmpty())
    compilado = CompilaFiltro(*this, expresion);
  SetFilter(std::move(compilado));
  // Set last because the overload called above clears the text.
  textoFiltro_ = expresion;
}

void TDataSet::SetFilter(Filtro filtro) {
  filtro_ = std::move(filtro);
  textoFiltro_.clear();
  if (filtrado_ && Active()) {
    // Drops the pending edit first, so the filter reads stored rows rather than the buffer.
    Cancel();
    FilasReordenadas();
  }
}

void TDataSet::SetFiltered(bool filtrado) {
  if (filtrado_ == filtrado)
    return;
  filtrado_ = filtrado;
  if (Active()) {
    Cancel();
    FilasReordenadas();
  }
}

void TDataSet::EnableControls() {
  // Calls nest: only the one that brings the counter to zero emits, and only if something changed.
  // However many changes were held back, one datosCambiados goes out.
  if (controlesDesactivados_ > 0 && --controlesDesactivados_ == 0 && cambiosPendientes_) {
    cambiosPendientes_ = false;
    Q_EMIT datosCambiados();
  }
}

void TDataSet::Notifica() {
  if (ControlsDisabled())
    cambiosPendientes_ = true;
  else
    Q_EMIT datosCambiados();
}

void TDataSet::NotificaFila(int posicion) {
  if (ControlsDisabled())
    cambiosPendientes_ = true;
  else
    Q_EMIT filaCambiada(posicion);
}

QVariant TDataSet::ValorEn(int posicion, int campo) const {
  if (posicion < 0 || posicion >= RecordCount() || campo < 0 || campo >= FieldCount())
    return {};
  // Reads the stored row even while it is being edited, so views show the old value until Post.
  return filas_.Valor(visibles_[posicion], campo);
}

QVariant TDataSet::ValorActual(int campo) const {
  // The order of sources matters: the buffer during an edit, then the row under the filter, then
  // the cursor's row. An empty dataset gives null.
  if (estado_ == EstadoDataSet::Edicion || estado_ == EstadoDataSet::Insercion)
    return buffer_.value(campo);
  if (campo < 0 || campo >= FieldCount())
    return {};
  if (filaEvaluada_ >= 0)
    return filas_.Valor(filaEvaluada_, campo);
  if (IsEmpty())
    return {};
  return filas_.Valor(visibles_[actual_], campo);
}

void TDataSet::AsignaValorActual(int campo, const QVariant &valor) {
  if (estado_ != EstadoDataSet::Edicion && estado_ != EstadoDataSet::Insercion)
    throw EKvnError(
        QStringLiteral("EDatabaseError"),
        QStringLiteral("%1: El conjunto de datos no está en modo de edición o inserción")
            .arg(objectName()));
  // Stores the value as it comes, so it must already be normalised, as SetValue does, and `campo`
  // must be a valid field index.
  buffer_[campo] = valor;
}
