/*
 * Loads the result of a SELECT into an in-memory row store and writes changed rows back as INSERT,
 * UPDATE or DELETE. Opening turns the driver's columns into field definitions and then copies
 * every row, so the server query is finished with by the end of the load. For writing, the table
 * name is read from the SQL text, its columns from an empty SELECT and its key from the server.
 * The connection and the SQL must be set before opening or executing, and setting them closes an
 * open dataset. Errors reported by the driver mostly leave through FallaSQL.
 */
#include "common/TKVNZQuery.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>

#include <ctime>

#include "common/Errores.h"
#include "common/Formatos.h"
#include "common/kvnDebugUtils.h"

namespace {

// MySQL's TIME, which the driver hands over as text (it may exceed 24 hours or be negative).
constexpr int tipoTiempoMySQL = 11;

// The TIME test comes before the switch because such a column arrives as text and would otherwise
// end up as Texto. Types the switch does not list become Texto too.
TipoCampo TipoDeColumna(const QSqlField &campo, bool mysql) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  if (mysql && campo.typeID() == tipoTiempoMySQL)
    return TipoCampo::Hora;
  QT_WARNING_POP
  switch (campo.metaType().id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::UChar:
  case QMetaType::SChar:
  case QMetaType::Bool:
    return TipoCampo::Entero;
  case QMetaType::Double:
  case QMetaType::Float:
    return TipoCampo::Flotante;
  case QMetaType::QDateTime:
    return TipoCampo::FechaHora;
  case QMetaType::QDate:
    return TipoCampo::Fecha;
  case QMetaType::QTime:
    return TipoCampo::Hora;
  case QMetaType::QByteArray:
    return TipoCampo::Blob;
  default:
    return TipoCampo::Texto;
  }
}

// A stored value as the driver should receive it.
QVariant ValorParaServidor(TipoCampo tipo, const QVariant &valor) {
  // An invalid QVariant is how a row holds null; a QString variant without a value makes the
  // driver send SQL NULL.
  if (!valor.isValid())
    return QVariant(QMetaType(QMetaType::QString));
  switch (tipo) {
  case TipoCampo::Fecha:
    return Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), valor.value<FechaHora>());
  case TipoCampo::FechaHora:
    // Here mm is the month and nn the minutes. The format has no fraction, so milliseconds are not
    // sent.
    return Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"),
                                       valor.value<FechaHora>());
  case TipoCampo::Hora:
    return Formatos::FormateaFechaHora(QStringLiteral("hh:nn:ss"), valor.value<FechaHora>());
  default:
    return valor;
  }
}

// The driver turns every DATETIME into a local QDateTime, one mktime() each. With TZ unset
// glibc re-reads the zone file's status on every call; naming the same default zone file
// (which glibc and Qt both read as the system zone) lets it keep what it loaded, and large
// results load several times faster. Done during static initialisation, before any thread
// exists, since changing the environment is not thread-safe.
#ifdef Q_OS_UNIX
const bool zonaHorariaEnCache = [] {
  // A TZ already set in the environment is respected.
  if (!qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", ":/etc/localtime");
    ::tzset();
  }
  return true;
}();
#endif

} // namespace

void TKVNZQuery::SetConnection(const QSqlDatabase &conexion) {
  // The loaded rows came from the old connection, so they are dropped before it changes.
  if (Active())
    Close();
  conexion_ = conexion;
}

void TKVNZQuery::SetSQL(const QString &sql) {
  if (Active())
    Close();
  sql_ = sql;
  // Parameters belong to one statement, so SetParams has to be called after SetSQL.
  parametros_.clear();
}

void TKVNZQuery::SetParams(const QVariantList &parametros) {
  if (Active())
    Close();
  parametros_ = parametros;
}

// Does not return: callers rely on the exception and have no exit of their own after the call. The
// error is handed to GuardaErrorSQL first, together with the statement that failed.
void TKVNZQuery::FallaSQL(const QString &mensaje, const QString &sql) {
  const EKvnError error(ClaseErrorSQL(), mensaje);
  GuardaErrorSQL(error, sql);
  throw error;
}

void TKVNZQuery::AbreDatos() {
  AbreInterno();
}

void TKVNZQuery::AlCerrar() {}

void TKVNZQuery::AbreInterno() {
  if (!conexion_.isValid() || !conexion_.isOpen())
    FallaSQL(QStringLiteral("%1: La conexión no está abierta").arg(objectName()), sql_);
  QSqlQuery q(conexion_);
  // The rows are read once, in order, so the driver need not keep them for moving back.
  q.setForwardOnly(true);
  // Without parameters the text is run directly; with them it is prepared and the values are bound
  // by position, in list order.
  if (parametros_.isEmpty()) {
    if (!q.exec(sql_))
      FallaSQL(q.lastError().text(), sql_);
  } else {
    if (!q.prepare(sql_))
      FallaSQL(q.lastError().text(), sql_);
    for (const QVariant &v : std::as_const(parametros_))
      q.addBindValue(v);
    if (!q.exec())
      FallaSQL(q.lastError().text(), sql_);
  }
  if (!q.isSelect())
    FallaSQL(QStringLiteral("La sentencia no devuelve registros"), sql_);

  // Read before the first next(), so a result without rows still defines its fields.
  const QSqlRecord columnas = q.record();
  const bool mysql = conexion_.driverName() == QStringLiteral("QMYSQL") ||
                     conexion_.driverName() == QStringLiteral("QMARIADB");
  QList<TFieldDef> definiciones;
  QList<TipoCampo> tipos;
  for (int i = 0; i < columnas.count(); ++i) {
    const QSqlField c = columnas.field(i);
    TFieldDef d{c.name(), TipoDeColumna(c, mysql), 0};
    // When the driver gives no positive length, a text field is taken to hold 255.
    if (d.tipo == TipoCampo::Texto)
      d.tamano = c.length() > 0 ? c.length() : 255;
    // Two columns of the same name keep the first; the second gets a suffix as the kit did.
    QString nombre = d.nombre;
    // The suffix grows until the name is free, ignoring case: the columns id, id, ID become id,
    // id_1, ID_2, because ID_1 clashes with id_1.
    for (int n = 1; [&] {
           for (const TFieldDef &o : definiciones)
             if (o.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
               return true;
           return false;
         }();
         ++n)
      nombre = d.nombre + u'_' + QString::number(n);
    d.nombre = nombre;
    definiciones.append(d);
    tipos.append(d.tipo);
  }
  DefineCampos(definiciones);

  // Each value goes straight into its cell; the common driver types skip the general
  // conversion. Equal texts share one copy: a log repeats its keys, titles and sources on
  // thousands of rows.
  AlmacenFilas &filas = Filas();
  // Some drivers report -1 for a size they do not know, and then nothing is reserved.
  if (q.size() > 0)
    filas.Reserva(size_t(q.size()));
  const int n = int(tipos.size());
  while (q.next()) {
    // The row starts with null cells, so the loop below simply skips null values.
    const int f = filas.AgregaNula();
    for (int i = 0; i < n; ++i) {
      const QVariant v = q.value(i);
      if (!v.isValid() || v.isNull())
        continue;
      const int id = v.typeId();
      // In this switch continue means the cell is settled and the next column follows, while break
      // leads to the general conversion after it. An unsigned 64-bit integer, for one, takes that
      // second way.
      switch (tipos[i]) {
      case TipoCampo::Entero:
        if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::UInt) {
          filas.PonEntero(f, i, v.toLongLong());
          continue;
        }
        break;
      case TipoCampo::FechaHora:
        if (id == QMetaType::QDateTime) {
          const QDateTime dt = v.toDateTime();
          // A date that is not valid leaves the cell null. Others are stored as the integer that
          // FechaHora::ms() gives.
          if (dt.isValid())
            filas.PonEntero(f, i, FechaHora::deQDateTime(dt).ms());
          continue;
        }
        break;
      case TipoCampo::Texto:
        if (id == QMetaType::QString) {
          filas.PonTexto(f, i, v.toString());
          continue;
        }
        break;
      default:
        break;
      }
      filas.PonValor(f, i, NormalizaValor(tipos[i], v));
    }
  }
  filas.TerminaCarga();
  // next() returns false both at the end and on a failure midway. Without this test a result cut
  // short by a lost connection would pass for a complete one.
  if (q.lastError().isValid())
    FallaSQL(q.lastError().text(), sql_);
}

void TKVNZQuery::ExecSQL() {
  EjecutaInterno();
}

void TKVNZQuery::EjecutaInterno() {
  if (!conexion_.isValid() || !conexion_.isOpen())
    FallaSQL(QStringLiteral("%1: La conexión no está abierta").arg(objectName()), sql_);
  QSqlQuery q(conexion_);
  if (!q.exec(sql_))
    FallaSQL(q.lastError().text(), sql_);
  // Copied into members because the query object, and these answers with it, ends with this
  // function.
  filasAfectadas_ = q.numRowsAffected();
  ultimoId_ = q.lastInsertId();
}

// Reads the table name out of the SELECT text. Group 1 is the name and group 2 a comma or join
// word after it. FROM `db`.`log` l WHERE x=1 gives db.log, while FROM a, b and FROM a JOIN b fill
// group 2 and throw. The lookahead keeps words such as WHERE or JOIN from being taken as an alias.
QString TKVNZQuery::TablaActualizable() const {
  static const QRegularExpression select(
      QStringLiteral(
          R"(^\s*SELECT\s.*?\bFROM\s+([`"\w.]+))"
          R"((?:\s+(?:AS\s+)?(?!(?:WHERE|ORDER|GROUP|LIMIT|HAVING|LEFT|RIGHT|INNER|CROSS|JOIN|NATURAL|STRAIGHT_JOIN)\b)\w+)?)"
          R"(\s*(,|\b(?:LEFT|RIGHT|INNER|CROSS|OUTER|JOIN|NATURAL|STRAIGHT_JOIN)\b)?)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  // The word UNION anywhere in the statement makes it not updatable, since the first expression
  // looks only at the start.
  static const QRegularExpression union_(QStringLiteral(R"(\bUNION\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
  const auto m = select.match(sql_);
  if (!m.hasMatch() || m.capturedLength(2) > 0 || union_.match(sql_).hasMatch())
    throw EKvnError(
        QStringLiteral("EDatabaseError"),
        QStringLiteral("%1: La consulta no se puede actualizar: no es de una sola tabla")
            .arg(objectName()));
  QString tabla = m.captured(1);
  tabla.remove(u'`').remove(u'"');
  return tabla;
}

// LIMIT 0 brings the column descriptions without any row. Callers use them to tell the table's own
// columns from computed or renamed ones.
QSqlRecord TKVNZQuery::ColumnasDeTabla(const QString &tabla) {
  // The driver's own record() does not take a database-qualified name on MySQL.
  const QString sql = QStringLiteral("SELECT * FROM ") +
                      conexion_.driver()->escapeIdentifier(tabla, QSqlDriver::TableName) +
                      QStringLiteral(" LIMIT 0");
  QSqlQuery q(conexion_);
  if (!q.exec(sql))
    FallaSQL(q.lastError().text(), sql);
  return q.record();
}

// Gives the key's column names, or an empty list when the table has no primary key or, on MySQL,
// when the query for it fails. CamposClave copes with the empty list.
QStringList TKVNZQuery::ClavePrimaria(const QString &tabla) const {
  QStringList nombres;
  const QString driver = conexion_.driverName();
  if (driver == QStringLiteral("QMYSQL") || driver == QStringLiteral("QMARIADB")) {
    // As with record(), the driver's primaryIndex() misses database-qualified names.
    QSqlQuery q(conexion_);
    // In the answer of SHOW INDEX, column 2 is the key's name and column 4 the column's name. A
    // key of several columns gives one row for each.
    if (q.exec(QStringLiteral("SHOW INDEX FROM ") +
               conexion_.driver()->escapeIdentifier(tabla, QSqlDriver::TableName)))
      while (q.next())
        if (q.value(2).toString() == QStringLiteral("PRIMARY"))
          nombres << q.value(4).toString();
    return nombres;
  }
  const QSqlIndex primaria = conexion_.primaryIndex(tabla);
  for (int i = 0; i < primaria.count(); ++i)
    nombres << primaria.fieldName(i);
  return nombres;
}

QList<int> TKVNZQuery::CamposClave(const QString &tabla, const QSqlRecord &columnas) const {
  QList<int> clave;
  const QStringList primaria = ClavePrimaria(tabla);
  for (const QString &nombre : primaria)
    if (const TField *f = FindField(nombre))
      clave.append(f->Index());
  // A partial key could match other rows. If the key is (a, b) and the query selects only a, one
  // field is found for two names, so every field that belongs to the table is compared instead.
  if (clave.isEmpty() || clave.size() != primaria.size()) {
    clave.clear();
    for (const auto &c : Fields())
      if (columnas.contains(c->FieldName()))
        clave.append(c->Index());
  }
  return clave;
}

// Adds the WHERE text and its values together, which keeps each ? in step with its value. In an
// UPDATE the values of SET must already be in the list, because their marks come first.
void TKVNZQuery::AgregaCondicionClave(const QString &tabla, const QSqlRecord &columnas,
                                      const Fila &fila, QString &sql, QVariantList &valores) const {
  const QSqlDriver *d = conexion_.driver();
  QStringList partes;
  for (int i : CamposClave(tabla, columnas)) {
    const QString col = d->escapeIdentifier(Field(i)->FieldName(), QSqlDriver::FieldName);
    // In SQL, comparing with = never matches a NULL, so a null cell needs IS NULL and binds no
    // value.
    if (!fila.at(i).isValid()) {
      partes << col + QStringLiteral(" IS NULL");
    } else {
      partes << col + QStringLiteral(" = ?");
      valores << ValorParaServidor(Field(i)->DataType(), fila.at(i));
    }
  }
  // Without a condition the statement would reach every row of the table, so it is refused.
  if (partes.isEmpty())
    throw EKvnError(QStringLiteral("EDatabaseError"),
                    QStringLiteral("%1: No se puede identificar el registro").arg(objectName()));
  sql += QStringLiteral(" WHERE ") + partes.join(QStringLiteral(" AND "));
}

// Values are bound by position, so the list must follow the order of the ? marks in the text.
void TKVNZQuery::EjecutaActualizacion(const QString &sql, const QVariantList &valores) {
  QSqlQuery q(conexion_);
  if (!q.prepare(sql))
    FallaSQL(q.lastError().text(), sql);
  for (const QVariant &v : valores)
    q.addBindValue(v);
  if (!q.exec())
    FallaSQL(q.lastError().text(), sql);
  filasAfectadas_ = q.numRowsAffected();
  ultimoId_ = q.lastInsertId();
}

// Sends a new or edited row to the server. For an edited row anterior must point to the values
// before the edit; for a new one it is not used. An INSERT may also write the generated key into
// fila.
void TKVNZQuery::AntesDePost(Fila &fila, bool nueva, const Fila *anterior) {
  const QString tabla = TablaActualizable();
  const QSqlRecord columnas = ColumnasDeTabla(tabla);
  const QSqlDriver *d = conexion_.driver();
  const QString tablaSql = d->escapeIdentifier(tabla, QSqlDriver::TableName);
  QVariantList valores;
  if (nueva) {
    QStringList nombres, marcas;
    for (const auto &c : Fields()) {
      // Null fields are left out of the INSERT so that the server applies its column defaults, and
      // fields that are not columns of the table cannot be written.
      if (!columnas.contains(c->FieldName()) || !fila.at(c->Index()).isValid())
        continue;
      nombres << d->escapeIdentifier(c->FieldName(), QSqlDriver::FieldName);
      marcas << QStringLiteral("?");
      valores << ValorParaServidor(c->DataType(), fila.at(c->Index()));
    }
    QString sql = QStringLiteral("INSERT INTO ") + tablaSql;
    // With no value to send, SQLite needs DEFAULT VALUES, while the other form is MySQL's way of
    // inserting a row made only of defaults.
    if (nombres.isEmpty())
      sql += conexion_.driverName() == QStringLiteral("QSQLITE") ? QStringLiteral(" DEFAULT VALUES")
                                                                 : QStringLiteral(" () VALUES ()");
    else
      sql += QStringLiteral(" (") + nombres.join(u',') + QStringLiteral(") VALUES (") +
             marcas.join(u',') + u')';
    EjecutaActualizacion(sql, valores);
    // An auto-increment key comes back into the row.
    const QStringList primaria = ClavePrimaria(tabla);
    // The generated id is used only for a key of one column whose cell is still null; a key value
    // supplied by the caller stays.
    if (primaria.size() == 1 && ultimoId_.isValid())
      if (const TField *f = FindField(primaria.first()); f && !fila.at(f->Index()).isValid())
        fila[f->Index()] = NormalizaValor(f->DataType(), ultimoId_);
    return;
  }
  QStringList cambios;
  for (const auto &c : Fields()) {
    const int i = c->Index();
    // Only columns whose value differs from the earlier row go into SET, so the others are not
    // overwritten on the server.
    if (!columnas.contains(c->FieldName()) || fila.at(i) == anterior->at(i))
      continue;
    cambios << d->escapeIdentifier(c->FieldName(), QSqlDriver::FieldName) + QStringLiteral(" = ?");
    valores << ValorParaServidor(c->DataType(), fila.at(i));
  }
  // Saving an unchanged row sends no UPDATE, which would have an empty SET and be invalid SQL.
  if (cambios.isEmpty())
    return;
  QString sql = QStringLiteral("UPDATE ") + tablaSql + QStringLiteral(" SET ") +
                cambios.join(QStringLiteral(", "));
  // The row is looked up by its old values because the key itself may have been edited. Changing
  // id from 7 to 8 gives SET `id` = ? WHERE `id` = ? on MySQL, bound to 8 and then 7.
  AgregaCondicionClave(tabla, columnas, *anterior, sql, valores);
  EjecutaActualizacion(sql, valores);
}

// Deletes the row on the server, finding it by the same key condition as an UPDATE. When no field
// can identify it, AgregaCondicionClave throws before anything is deleted.
void TKVNZQuery::AntesDeBorrar(const Fila &fila) {
  const QString tabla = TablaActualizable();
  const QSqlRecord columnas = ColumnasDeTabla(tabla);
  QString sql = QStringLiteral("DELETE FROM ") +
                conexion_.driver()->escapeIdentifier(tabla, QSqlDriver::TableName);
  QVariantList valores;
  AgregaCondicionClave(tabla, columnas, fila, sql, valores);
  EjecutaActualizacion(sql, valores);
}
