#include "datos/TKVNZQuery.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>

#include <QCoreApplication>

#include <charconv>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <dlfcn.h>
#include <mysql.h>

#include "common/Errores.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Formatos.h"

namespace {

// MySQL's TIME, which the driver hands over as text (it may exceed 24 hours or be negative).
constexpr int tipoTiempoMySQL = 11;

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
  if (!valor.isValid())
    return QVariant(QMetaType(QMetaType::QString));
  switch (tipo) {
  case TipoCampo::Fecha:
    return Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), valor.value<FechaHora>());
  case TipoCampo::FechaHora:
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
  if (!qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", ":/etc/localtime");
    ::tzset();
  }
  return true;
}();
#endif

// ---- Reading straight from the MySQL client library ----
//
// Qt's driver turns every value of a plain result into a QString and then parses it (a
// date-time through QDateTime::fromString, in the local time zone). Here the bytes the server
// sent go straight into the cells: integers and date-times parsed by hand (wall-clock values,
// as FechaHora holds them), texts decoded once per distinct text. Column types, names and
// sizes are the ones the driver gives (its type mapping, below), and any value outside the
// common forms takes the driver's own conversion, so the dataset holds what the driver's
// reading would have put in it.

// The client library's calls, taken from the copy Qt's driver loaded (the handle is that
// copy's): the programs link no client library of their own, and one that never reads from
// MySQL never loads it. Null when it is not loaded or lacks a call.
struct ApiMySQL {
  decltype(&mysql_real_query) real_query;
  decltype(&mysql_use_result) use_result;
  decltype(&mysql_field_count) field_count;
  decltype(&mysql_num_fields) num_fields;
  decltype(&mysql_fetch_fields) fetch_fields;
  decltype(&mysql_fetch_row) fetch_row;
  decltype(&mysql_fetch_lengths) fetch_lengths;
  decltype(&mysql_free_result) free_result;
  decltype(&mysql_errno) errno_;
  decltype(&mysql_error) error;
};

const ApiMySQL *ClienteMySQL() {
  static std::mutex cerrojo;
  static std::optional<ApiMySQL> api;
  const std::lock_guard<std::mutex> guarda(cerrojo);
  if (api)
    return &*api;
  void *biblioteca = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
  if (!biblioteca)
    return nullptr;
  bool completa = true;
  auto llamada = [&](auto &puntero, const char *nombre) {
    puntero =
        reinterpret_cast<std::remove_reference_t<decltype(puntero)>>(::dlsym(biblioteca, nombre));
    completa = completa && puntero;
  };
  ApiMySQL a{};
  llamada(a.real_query, "mysql_real_query");
  llamada(a.use_result, "mysql_use_result");
  llamada(a.field_count, "mysql_field_count");
  llamada(a.num_fields, "mysql_num_fields");
  llamada(a.fetch_fields, "mysql_fetch_fields");
  llamada(a.fetch_row, "mysql_fetch_row");
  llamada(a.fetch_lengths, "mysql_fetch_lengths");
  llamada(a.free_result, "mysql_free_result");
  llamada(a.errno_, "mysql_errno");
  llamada(a.error, "mysql_error");
  // The library stays loaded: the driver holds it too.
  ::dlclose(biblioteca);
  if (!completa)
    return nullptr;
  api = a;
  return &*api;
}

// The type Qt's MySQL driver gives a column.
QMetaType TipoQtDeColumnaMySQL(enum_field_types tipo, unsigned int marcas) {
  const bool sinSigno = marcas & UNSIGNED_FLAG;
  switch (tipo) {
  case MYSQL_TYPE_TINY:
    return QMetaType(sinSigno ? QMetaType::UChar : QMetaType::Char);
  case MYSQL_TYPE_SHORT:
    return QMetaType(sinSigno ? QMetaType::UShort : QMetaType::Short);
  case MYSQL_TYPE_LONG:
  case MYSQL_TYPE_INT24:
    return QMetaType(sinSigno ? QMetaType::UInt : QMetaType::Int);
  case MYSQL_TYPE_YEAR:
    return QMetaType(QMetaType::Int);
  case MYSQL_TYPE_BIT:
  case MYSQL_TYPE_LONGLONG:
    return QMetaType(sinSigno ? QMetaType::ULongLong : QMetaType::LongLong);
  case MYSQL_TYPE_FLOAT:
  case MYSQL_TYPE_DOUBLE:
  case MYSQL_TYPE_DECIMAL:
  case MYSQL_TYPE_NEWDECIMAL:
    return QMetaType(QMetaType::Double);
  case MYSQL_TYPE_DATE:
    return QMetaType(QMetaType::QDate);
  case MYSQL_TYPE_TIME:
    return QMetaType(QMetaType::QString);
  case MYSQL_TYPE_DATETIME:
  case MYSQL_TYPE_TIMESTAMP:
    return QMetaType(QMetaType::QDateTime);
  case MYSQL_TYPE_STRING:
  case MYSQL_TYPE_VAR_STRING:
  case MYSQL_TYPE_BLOB:
  case MYSQL_TYPE_TINY_BLOB:
  case MYSQL_TYPE_MEDIUM_BLOB:
  case MYSQL_TYPE_LONG_BLOB:
  case MYSQL_TYPE_GEOMETRY:
    return QMetaType((marcas & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString);
  default:
    return QMetaType(QMetaType::QString);
  }
}

// A value as Qt's driver hands it over from the text the server sent.
QVariant ValorComoControlador(QMetaType tipo, const char *datos, unsigned long largo) {
  if (tipo.id() == QMetaType::QByteArray)
    return QByteArray(datos, qsizetype(largo));
  const QString texto = QString::fromUtf8(datos, qsizetype(largo));
  switch (tipo.id()) {
  case QMetaType::LongLong:
    return texto.toLongLong();
  case QMetaType::ULongLong:
    return texto.toULongLong();
  case QMetaType::Char:
  case QMetaType::Short:
  case QMetaType::Int:
    return texto.toInt();
  case QMetaType::UChar:
  case QMetaType::UShort:
  case QMetaType::UInt:
    return texto.toUInt();
  case QMetaType::QDate:
    return texto.isEmpty() ? QVariant(QDate()) : QVariant(QDate::fromString(texto, Qt::ISODate));
  case QMetaType::QDateTime: {
    if (texto.isEmpty())
      return QDateTime();
    QString t = texto;
    if (t.size() == 14) // an old TIMESTAMP: yyyyMMddhhmmss
      t.insert(4, u'-').insert(7, u'-').insert(10, u'T').insert(13, u':').insert(16, u':');
    return QDateTime::fromString(t, Qt::ISODate);
  }
  default: // texts, and numbers with decimals (kept as text, the driver's high precision)
    return texto;
  }
}

// "yyyy-mm-dd hh:mm:ss" as the wall-clock value it names; nullopt for any other text (and
// for a date that does not exist, such as the zero date).
std::optional<qint64> MsDeFechaHoraMySQL(const char *p, unsigned long largo) {
  if (largo != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
    return std::nullopt;
  int campos[6];
  const int inicios[6] = {0, 5, 8, 11, 14, 17};
  const int largos[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    int v = 0;
    for (int k = 0; k < largos[i]; ++k) {
      const char c = p[inicios[i] + k];
      if (c < '0' || c > '9')
        return std::nullopt;
      v = v * 10 + (c - '0');
    }
    campos[i] = v;
  }
  const QDate fecha(campos[0], campos[1], campos[2]);
  if (!fecha.isValid() || campos[3] > 23 || campos[4] > 59 || campos[5] > 59)
    return std::nullopt;
  return FechaHora::de(fecha, QTime(campos[3], campos[4], campos[5])).ms();
}

// Hash and equality over texts by their bytes, so that a row's bytes are looked up as they
// are, without a copy.
struct HashBytes {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

} // namespace

void TKVNZQuery::SetConnection(const QSqlDatabase &conexion) {
  if (Active())
    Close();
  conexion_ = conexion;
}

void TKVNZQuery::SetSQL(const QString &sql) {
  if (Active())
    Close();
  sql_ = sql;
  parametros_.clear();
}

void TKVNZQuery::SetParams(const QVariantList &parametros) {
  if (Active())
    Close();
  parametros_ = parametros;
}

void TKVNZQuery::FallaSQL(const QString &mensaje, const QString &sql) {
  const EKvnError error(ClaseErrorSQL(), mensaje);
  GuardaErrorSQL(error, sql);
  throw error;
}

void TKVNZQuery::AbreDatos() {
  AbreInterno();
}

void TKVNZQuery::AlCerrar() {}

bool EsMySQL(const QSqlDatabase &conexion) {
  const QString driver = conexion.driverName();
  return driver == QStringLiteral("QMYSQL") || driver == QStringLiteral("QMARIADB");
}

QList<TipoCampo> TKVNZQuery::DefineColumnas(const QSqlRecord &columnas, bool mysql) {
  QList<TFieldDef> definiciones;
  QList<TipoCampo> tipos;
  for (int i = 0; i < columnas.count(); ++i) {
    const QSqlField c = columnas.field(i);
    TFieldDef d{c.name(), TipoDeColumna(c, mysql), 0};
    if (d.tipo == TipoCampo::Texto)
      d.tamano = c.length() > 0 ? c.length() : 255;
    // Two columns of the same name keep the first; the second gets a suffix as the kit did.
    QString nombre = d.nombre;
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
  return tipos;
}

void TKVNZQuery::AbreInterno() {
  if (!conexion_.isValid() || !conexion_.isOpen())
    FallaSQL(QStringLiteral("%1: La conexión no está abierta").arg(objectName()), sql_);
  if (parametros_.isEmpty() && EsMySQL(conexion_) && AbreMySQL())
    return;
  QSqlQuery q(conexion_);
  q.setForwardOnly(true);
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

  const QList<TipoCampo> tipos = DefineColumnas(q.record(), EsMySQL(conexion_));

  // Each value goes straight into its cell; the common driver types skip the general
  // conversion. Equal texts share one copy: a log repeats its keys, titles and sources on
  // thousands of rows.
  AlmacenFilas &filas = Filas();
  if (q.size() > 0)
    filas.Reserva(size_t(q.size()));
  const int n = int(tipos.size());
  while (q.next()) {
    const int f = filas.AgregaNula();
    for (int i = 0; i < n; ++i) {
      const QVariant v = q.value(i);
      if (!v.isValid() || v.isNull())
        continue;
      const int id = v.typeId();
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
  if (q.lastError().isValid())
    FallaSQL(q.lastError().text(), sql_);
}

bool TKVNZQuery::AbreMySQL() {
  // Only statements that read tables take this way; any other keeps the driver's.
  static const QRegularExpression lee(QStringLiteral(R"(^\W*(SELECT|\()[\s\S]*\bFROM\b)"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QVariant manejador = conexion_.driver()->handle();
  if (!manejador.isValid() || (qstrcmp(manejador.typeName(), "MYSQL*") != 0 &&
                               qstrcmp(manejador.typeName(), "st_mysql*") != 0))
    return false;
  MYSQL *const mysql = *static_cast<MYSQL *const *>(manejador.constData());
  const ApiMySQL *const api = ClienteMySQL();
  if (!mysql || !api || !lee.match(sql_).hasMatch())
    return false;
  // The driver's error text: the server's message, then the driver's own words.
  auto falla = [&](const char *queHacia) {
    FallaSQL(QString::fromUtf8(api->error(mysql)) + QStringLiteral(" QMYSQL: ") +
                 QCoreApplication::translate("QMYSQLResult", queHacia),
             sql_);
  };
  const QByteArray sql = sql_.toUtf8();
  if (api->real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
    falla(QT_TRANSLATE_NOOP("QMYSQLResult", "Unable to execute query"));
  // Rows are taken as they arrive, while the server is still sending.
  MYSQL_RES *resultado = api->use_result(mysql);
  if (!resultado) {
    if (api->field_count(mysql) == 0)
      FallaSQL(QStringLiteral("La sentencia no devuelve registros"), sql_);
    falla("Unable to store result");
  }
  const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> libera(resultado,
                                                                        api->free_result);
  const int n = int(api->num_fields(resultado));
  const MYSQL_FIELD *columnasMySQL = api->fetch_fields(resultado);
  QSqlRecord columnas;
  QList<QMetaType> tiposQt;
  for (int i = 0; i < n; ++i) {
    const MYSQL_FIELD &c = columnasMySQL[i];
    const QMetaType tipo = TipoQtDeColumnaMySQL(c.type, c.flags);
    QSqlField campo(QString::fromUtf8(c.name), tipo, QString::fromUtf8(c.table));
    campo.setLength(int(c.length));
    campo.setPrecision(int(c.decimals));
    campo.setSqlType(int(c.type));
    columnas.append(campo);
    tiposQt.append(tipo);
  }
  const QList<TipoCampo> tipos = DefineColumnas(columnas, true);

  AlmacenFilas &filas = Filas();
  std::unordered_map<std::string, quint32, HashBytes, std::equal_to<>> textos;
  while (MYSQL_ROW fila = api->fetch_row(resultado)) {
    const unsigned long *largos = api->fetch_lengths(resultado);
    const int f = filas.AgregaNula();
    for (int i = 0; i < n; ++i) {
      const char *p = fila[i];
      if (!p)
        continue;
      const unsigned long largo = largos[i];
      const int idQt = tiposQt[i].id();
      switch (tipos[i]) {
      case TipoCampo::Entero:
        if (idQt != QMetaType::ULongLong) {
          qint64 v = 0;
          const auto [fin, error] = std::from_chars(p, p + largo, v);
          if (error == std::errc() && fin == p + largo) {
            filas.PonEntero(f, i, v);
            continue;
          }
        }
        break;
      case TipoCampo::FechaHora:
        if (const auto ms = MsDeFechaHoraMySQL(p, largo)) {
          filas.PonEntero(f, i, *ms);
          continue;
        }
        break;
      case TipoCampo::Texto:
        if (idQt == QMetaType::QString) {
          const std::string_view bytes(p, largo);
          auto it = textos.find(bytes);
          if (it == textos.end())
            it = textos
                     .emplace(std::string(bytes),
                              filas.GuardaTexto(QString::fromUtf8(p, qsizetype(largo))))
                     .first;
          filas.PonTextoGuardado(f, i, it->second);
          continue;
        }
        break;
      default:
        break;
      }
      const QVariant v = ValorComoControlador(tiposQt[i], p, largo);
      if (v.isValid() && !v.isNull())
        filas.PonValor(f, i, NormalizaValor(tipos[i], v));
    }
  }
  if (api->errno_(mysql) != 0)
    falla("Unable to store result");
  filas.TerminaCarga();
  return true;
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
  filasAfectadas_ = q.numRowsAffected();
  ultimoId_ = q.lastInsertId();
}

QString TKVNZQuery::TablaActualizable() const {
  static const QRegularExpression select(
      QStringLiteral(
          R"(^\s*SELECT\s.*?\bFROM\s+([`"\w.]+))"
          R"((?:\s+(?:AS\s+)?(?!(?:WHERE|ORDER|GROUP|LIMIT|HAVING|LEFT|RIGHT|INNER|CROSS|JOIN|NATURAL|STRAIGHT_JOIN)\b)\w+)?)"
          R"(\s*(,|\b(?:LEFT|RIGHT|INNER|CROSS|OUTER|JOIN|NATURAL|STRAIGHT_JOIN)\b)?)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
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

QStringList TKVNZQuery::ClavePrimaria(const QString &tabla) const {
  QStringList nombres;
  const QString driver = conexion_.driverName();
  if (driver == QStringLiteral("QMYSQL") || driver == QStringLiteral("QMARIADB")) {
    // As with record(), the driver's primaryIndex() misses database-qualified names.
    QSqlQuery q(conexion_);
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
  if (clave.isEmpty() || clave.size() != primaria.size()) {
    clave.clear();
    for (const auto &c : Fields())
      if (columnas.contains(c->FieldName()))
        clave.append(c->Index());
  }
  return clave;
}

void TKVNZQuery::AgregaCondicionClave(const QString &tabla, const QSqlRecord &columnas,
                                      const Fila &fila, QString &sql, QVariantList &valores) const {
  const QSqlDriver *d = conexion_.driver();
  QStringList partes;
  for (int i : CamposClave(tabla, columnas)) {
    const QString col = d->escapeIdentifier(Field(i)->FieldName(), QSqlDriver::FieldName);
    if (!fila.at(i).isValid()) {
      partes << col + QStringLiteral(" IS NULL");
    } else {
      partes << col + QStringLiteral(" = ?");
      valores << ValorParaServidor(Field(i)->DataType(), fila.at(i));
    }
  }
  if (partes.isEmpty())
    throw EKvnError(QStringLiteral("EDatabaseError"),
                    QStringLiteral("%1: No se puede identificar el registro").arg(objectName()));
  sql += QStringLiteral(" WHERE ") + partes.join(QStringLiteral(" AND "));
}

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

void TKVNZQuery::AntesDePost(Fila &fila, bool nueva, const Fila *anterior) {
  const QString tabla = TablaActualizable();
  const QSqlRecord columnas = ColumnasDeTabla(tabla);
  const QSqlDriver *d = conexion_.driver();
  const QString tablaSql = d->escapeIdentifier(tabla, QSqlDriver::TableName);
  QVariantList valores;
  if (nueva) {
    QStringList nombres, marcas;
    for (const auto &c : Fields()) {
      if (!columnas.contains(c->FieldName()) || !fila.at(c->Index()).isValid())
        continue;
      nombres << d->escapeIdentifier(c->FieldName(), QSqlDriver::FieldName);
      marcas << QStringLiteral("?");
      valores << ValorParaServidor(c->DataType(), fila.at(c->Index()));
    }
    QString sql = QStringLiteral("INSERT INTO ") + tablaSql;
    if (nombres.isEmpty())
      sql += conexion_.driverName() == QStringLiteral("QSQLITE") ? QStringLiteral(" DEFAULT VALUES")
                                                                 : QStringLiteral(" () VALUES ()");
    else
      sql += QStringLiteral(" (") + nombres.join(u',') + QStringLiteral(") VALUES (") +
             marcas.join(u',') + u')';
    EjecutaActualizacion(sql, valores);
    // An auto-increment key comes back into the row.
    const QStringList primaria = ClavePrimaria(tabla);
    if (primaria.size() == 1 && ultimoId_.isValid())
      if (const TField *f = FindField(primaria.first()); f && !fila.at(f->Index()).isValid())
        fila[f->Index()] = NormalizaValor(f->DataType(), ultimoId_);
    return;
  }
  QStringList cambios;
  for (const auto &c : Fields()) {
    const int i = c->Index();
    if (!columnas.contains(c->FieldName()) || fila.at(i) == anterior->at(i))
      continue;
    cambios << d->escapeIdentifier(c->FieldName(), QSqlDriver::FieldName) + QStringLiteral(" = ?");
    valores << ValorParaServidor(c->DataType(), fila.at(i));
  }
  if (cambios.isEmpty())
    return;
  QString sql = QStringLiteral("UPDATE ") + tablaSql + QStringLiteral(" SET ") +
                cambios.join(QStringLiteral(", "));
  AgregaCondicionClave(tabla, columnas, *anterior, sql, valores);
  EjecutaActualizacion(sql, valores);
}

void TKVNZQuery::AntesDeBorrar(const Fila &fila) {
  const QString tabla = TablaActualizable();
  const QSqlRecord columnas = ColumnasDeTabla(tabla);
  QString sql = QStringLiteral("DELETE FROM ") +
                conexion_.driver()->escapeIdentifier(tabla, QSqlDriver::TableName);
  QVariantList valores;
  AgregaCondicionClave(tabla, columnas, fila, sql, valores);
  EjecutaActualizacion(sql, valores);
}
