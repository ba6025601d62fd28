/*
 * Opens MySQL connections with repeated attempts, reads the booth account from its option file,
 * runs statements, loads query results into memory tables and takes column names out of SELECT
 * text. Statements start at NuevoQry, whose null result AbreQuery and EjecutaSQL turn into an
 * EKvnError. LlenaMemoria passes rows from an open query through MapaCopia into an AlmacenFilas
 * and hands that to the table in one step. The wait times and the global connection's name are
 * process-wide state, so the Asigna functions must run before the calls they are meant to affect.
 */
#include "sql/KvnDBUtils.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <optional>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "hilos/Cancelacion.h"
#include "hilos/KvnProgreso.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "texto/KvnStrings.h"

namespace {

// Total tries, not retries: NuevoQry and NuevaConeccion give up after the eleventh failure.
constexpr int intentos = 11;
// The two timeouts are read while NuevaConeccion builds its options, so a change reaches later
// attempts and leaves open connections as they are.
int esperaConexionSegundos = 5;
int esperaLecturaSegundos = 30;
int pausaEntreIntentosMs = 0;
// Only the name is stored: a QSqlDatabase kept here would be a live handle that could outlast the
// connection's removal.
QString nombreConexionGlobal;

QString LineaError(const std::exception &e) {
  return ClaseDeError(e) + QStringLiteral(": ") + MensajeDeError(e);
}

bool EmpiezaCon(const QString &texto, const QString &prefijo) {
  return texto.startsWith(prefijo, Qt::CaseInsensitive);
}

// How one copied value lands in a destination field.
struct MapaCopia {
  struct Par {
    int origen;
    int destino;
    TipoCampo tipoOrigen;
    TipoCampo tipoDestino;
  };
  QList<Par> pares;

  // Pairs fields by name once and keeps only indexes and types, so copying a row needs no lookups.
  // Source fields the destination lacks are dropped; destination fields without a source are not
  // touched. The map goes stale if the fields of either side change after it is built.
  MapaCopia(const TDataSet &origen, const TDataSet &destino, const QString &omitido) {
    for (const auto &f : origen.Fields()) {
      const TField *d = destino.FindField(f->FieldName());
      if (!d || (!omitido.isEmpty() && d->FieldName().compare(omitido, Qt::CaseInsensitive) == 0))
        continue;
      pares.append({f->Index(), d->Index(), f->DataType(), d->DataType()});
    }
  }

  // Works on the current row of both datasets. A null source value is written as null, so it
  // clears whatever the destination field held.
  void Copia(const TDataSet &origen, TDataSet &destino) const {
    for (const Par &p : pares) {
      const QVariant v = origen.ValorActual(p.origen);
      if (!v.isValid()) {
        destino.AsignaValorActual(p.destino, QVariant());
      } else if (p.tipoDestino == TipoCampo::Texto) {
        destino.AsignaValorActual(p.destino, p.tipoOrigen == TipoCampo::Texto
                                                 ? v
                                                 : QVariant(TextoDeValor(p.tipoOrigen, v)));
      } else if (p.tipoDestino == TipoCampo::Hora && destino.ValorActual(p.destino).isValid()) {
        // A time field that already holds a value takes only the time of day.
        const qint64 ms = NormalizaValor(TipoCampo::Hora, v).value<FechaHora>().ms();
        // The remainder keeps the sign in C++, hence the added day: -3600000 ms (an hour before
        // zero) becomes 82800000, which is 23:00, and 25 hours wraps to 01:00.
        const qint64 dia = FechaHora::msPorDia;
        destino.AsignaValorActual(p.destino,
                                  QVariant::fromValue(FechaHora::deMs(((ms % dia) + dia) % dia)));
      } else {
        destino.AsignaValorActual(
            p.destino, p.tipoOrigen == p.tipoDestino ? v : NormalizaValor(p.tipoDestino, v));
      }
    }
  }

  // Fills the new row `fila` of `filas` (the destination's field types) from a visible row of
  // `origen`, as Copia fills an appended row (its fields all null until then, so a time field
  // takes the whole value). Cells of the same type are copied as they are stored.
  void CopiaFila(const TDataSet &origen, int posicion, AlmacenFilas &filas, int fila) const {
    // CopiaCelda reads the storage directly and needs the stored row's number, while ValorEn takes
    // the visible position. Mixing them up would copy another row's cells wherever the two differ.
    const int almacenada = origen.FilaAlmacenada(posicion);
    for (const Par &p : pares) {
      if (p.tipoOrigen == p.tipoDestino) {
        filas.CopiaCelda(fila, p.destino, origen.Almacen(), almacenada, p.origen);
        continue;
      }
      QVariant v = origen.ValorEn(posicion, p.origen);
      // The caller adds the row with AgregaNula, so a skipped cell is already null.
      if (!v.isValid())
        continue;
      if (p.tipoDestino == TipoCampo::Texto)
        v = TextoDeValor(p.tipoOrigen, v);
      else
        v = NormalizaValor(p.tipoDestino, v);
      filas.PonValor(fila, p.destino, v);
    }
  }
};

} // namespace

// ---- Connections ----

QSqlDatabase ConexionGlobal() {
  // The false argument keeps database() from opening the connection as a side effect of asking for
  // it.
  return nombreConexionGlobal.isEmpty() ? QSqlDatabase()
                                        : QSqlDatabase::database(nombreConexionGlobal, false);
}

// Passing an invalid QSqlDatabase() clears the setting, because its connection name is empty.
void AsignaConexionGlobal(const QSqlDatabase &conexion) {
  nombreConexionGlobal = conexion.connectionName();
}

TKvnConexion::TKvnConexion(const QString &driver, QObject *owner) : QObject(owner) {
  // Names must be unique because addDatabase replaces a connection registered under the same name.
  // The atomic counter keeps them so when several threads create connections; it returns the value
  // before adding, so the first name is KvnConexion_1.
  static QAtomicInt contador;
  nombre_ = QStringLiteral("KvnConexion_%1").arg(contador.fetchAndAddRelaxed(1) + 1);
  QSqlDatabase::addDatabase(driver, nombre_);
}

TKvnConexion::~TKvnConexion() {
  {
    // The inner block ends this handle before removeDatabase runs. Qt requires that no copy or
    // query of the connection is left by then, so callers must free their queries before this
    // object.
    QSqlDatabase d = QSqlDatabase::database(nombre_, false);
    d.close();
  }
  QSqlDatabase::removeDatabase(nombre_);
}

QString TKvnConexion::Protocolo() const {
  return ProtocoloDe(db());
}

QString ProtocoloDe(const QSqlDatabase &conexion) {
  // EjecutaSQL looks for the prefix "mysql" in this text, ignoring case, before it asks for a row
  // count, so the prefix has to stay.
  if (EsMySQL(conexion))
    return QStringLiteral("mysql-5");
  const QString d = conexion.driverName();
  if (d == QStringLiteral("QSQLITE"))
    return QStringLiteral("sqlite-3");
  return d;
}

void AsignaEsperaConexion(int segundos) {
  esperaConexionSegundos = qMax(1, segundos);
}

void AsignaEsperaLectura(int segundos) {
  esperaLecturaSegundos = qMax(1, segundos);
}

void AsignaPausaEntreIntentos(int ms) {
  pausaEntreIntentosMs = qMax(0, ms);
}

std::unique_ptr<TKVNZQuery> NuevoQry(const QSqlDatabase &conexion, QObject *owner) {
  // The count advances only in the handler, since a success returns at once. After the last
  // failure the result is null, not an exception, so callers have to check it.
  for (int fallas = 0; fallas < intentos;) {
    try {
      auto q = std::make_unique<TKVNZQuery>(owner);
      q->SetConnection(conexion);
      return q;
    } catch (const std::exception &e) {
      ++fallas;
      EscribeLog(
          QStringLiteral("KvnDBUtils.NuevoQry: Error al crear TKVNZQuery (%1) -> ").arg(fallas) +
          LineaError(e));
    }
  }
  return nullptr;
}

std::unique_ptr<TKvnConexion> NuevaConeccion(const QString &host, const QString &baseDatos,
                                             const QString &usuario, const QString &contrasena,
                                             int puerto, FallaConexion *falla) {
  // Each pass builds a new connection and drops it on failure, so no state carries over. With the
  // default 5 s connect timeout and no pause, a silent host can hold the caller for about 11 × 5 =
  // 55 seconds.
  for (int fallas = 0; fallas < intentos; ++fallas) {
    // Cancelar stops the attempts; the one under way ends at its own timeout.
    if (DebeDetenerse())
      return nullptr;
    // The first attempt starts without a pause, so eleven attempts pause ten times.
    if (fallas > 0 && pausaEntreIntentosMs > 0)
      QThread::msleep(ulong(pausaEntreIntentosMs));
    QString mensaje;
    try {
      auto c = std::make_unique<TKvnConexion>(QStringLiteral("QMYSQL"));
      // Declared after c, so on a failed pass this handle is destroyed first and c's destructor
      // can then remove the connection.
      QSqlDatabase db = c->db();
      db.setUserName(usuario);
      db.setPassword(contrasena);
      db.setHostName(host);
      db.setDatabaseName(baseDatos);
      db.setPort(puerto);
      // A server that stops answering mid-query fails the statement after the read timeout
      // instead of holding the action forever.
      db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                          "MYSQL_OPT_WRITE_TIMEOUT=%2")
                               .arg(esperaConexionSegundos)
                               .arg(esperaLecturaSegundos));
      if (db.open())
        return c;
      // Built from the server's answer alone: the options (the password among them) never
      // reach the text, so nothing has to be blanked out of it afterwards.
      mensaje = QStringLiteral("EZSQLException: ") + db.lastError().text();
      // Overwritten by each refused attempt, so the caller sees the last one. A code that is not a
      // number becomes 0, which CausaSinConexion treats like 2002 and 2003. A cancelled call or an
      // exception leaves the earlier content.
      if (falla)
        *falla = {db.lastError().nativeErrorCode().toInt(), db.lastError().text()};
    } catch (const std::exception &e) {
      mensaje = LineaError(e);
    }
    EscribeLog(
        QStringLiteral("KvnDBUtils.NuevaConeccion: Error al conectarse(%1) -> ").arg(fallas) +
        mensaje);
  }
  return nullptr;
}

// ---- The booth account ----

QString ArchivoCuentaCabina() {
  return CarpetaPrograma() + QStringLiteral("cabina.cnf");
}

namespace {

// A value of a MySQL option file: quotes removed, escapes resolved, a # comment cut off when
// the value is not quoted.
QString ValorOpcion(QString valor) {
  valor = valor.trimmed();
  if (valor.size() >= 2 && (valor.front() == u'"' || valor.front() == u'\'')) {
    // The value ends at the same kind of quote that opened it; the other kind and # are plain text
    // inside, and what follows the closing quote is ignored. Example: "a\"b#c" # nota gives a"b#c.
    const QChar comilla = valor.front();
    QString resultado;
    for (qsizetype i = 1; i < valor.size(); ++i) {
      const QChar c = valor.at(i);
      if (c == comilla)
        break;
      if (c == u'\\' && i + 1 < valor.size()) {
        const QChar s = valor.at(++i);
        switch (s.unicode()) {
        case 'n':
          resultado += u'\n';
          break;
        case 't':
          resultado += u'\t';
          break;
        case 'r':
          resultado += u'\r';
          break;
        case 'b':
          resultado += u'\b';
          break;
        case 's':
          resultado += u' ';
          break;
        default:
          resultado += s;
          break;
        }
      } else {
        resultado += c;
      }
    }
    return resultado;
  }
  // Outside quotes the value ends at the first #, with or without a blank before it: abc#1 gives
  // abc. A password that contains # therefore has to be quoted.
  const qsizetype comentario = valor.indexOf(u'#');
  if (comentario >= 0)
    valor = valor.left(comentario).trimmed();
  return valor;
}

} // namespace

// Stops at the first problem and returns nothing, with the reason in `motivo`; on success `motivo`
// is left untouched. When a key is repeated, or [cabina] appears twice, the last value wins.
std::optional<CuentaCabina> LeeCuentaCabina(QString *motivo) {
  const QString archivo = ArchivoCuentaCabina();
  auto falla = [&](const QString &texto) -> std::optional<CuentaCabina> {
    if (motivo)
      *motivo = texto;
    return std::nullopt;
  };
  QFile f(archivo);
  if (!f.exists())
    return falla(QStringLiteral("No existe el archivo de la cuenta del servidor de cabina (%1).")
                     .arg(archivo));
  // Checked before opening, so the password is not even read from a file with mode 0640 or 0644;
  // 0600 passes.
  if (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
    return falla(QStringLiteral("El archivo %1 guarda la contraseña del servidor de cabina y otros "
                                "usuarios pueden leerlo. Quite los permisos de grupo y de otros "
                                "(chmod 600) para usarlo.")
                     .arg(archivo));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return falla(QStringLiteral("No se pudo leer el archivo %1: %2")
                     .arg(archivo, ResumenTextoSistema(f.errorString())));

  CuentaCabina cuenta;
  bool enGrupo = false;
  bool hayGrupo = false;
  const QStringList lineas = QString::fromUtf8(f.readAll()).split(u'\n');
  for (const QString &cruda : lineas) {
    const QString linea = cruda.trimmed();
    if (linea.isEmpty() || linea.front() == u'#' || linea.front() == u';')
      continue;
    if (linea.front() == u'[') {
      const QString grupo = linea.mid(1, linea.indexOf(u']') - 1).trimmed();
      enGrupo = grupo.compare(QStringLiteral("cabina"), Qt::CaseInsensitive) == 0;
      // enGrupo goes back to false at the next group, so this separate flag remembers that
      // [cabina] was seen at all.
      hayGrupo = hayGrupo || enGrupo;
      continue;
    }
    if (!enGrupo)
      continue;
    const qsizetype igual = linea.indexOf(u'=');
    QString clave = (igual < 0 ? linea : linea.left(igual)).trimmed().toLower();
    clave.replace(u'_', u'-');
    // A line without "=" counts as a key with an empty value: "port" alone then fails the number
    // check, and "user" alone leads to the default name.
    const QString valor = igual < 0 ? QString() : ValorOpcion(linea.mid(igual + 1));
    if (clave == QStringLiteral("user")) {
      cuenta.usuario = valor;
    } else if (clave == QStringLiteral("password")) {
      cuenta.contrasena = valor;
    } else if (clave == QStringLiteral("port")) {
      bool ok = false;
      const int p = valor.toInt(&ok);
      if (!ok || p < 1 || p > 65535)
        return falla(
            QStringLiteral("El puerto del archivo %1 no es válido: %2").arg(archivo, valor));
      cuenta.puerto = p;
    }
  }
  if (!hayGrupo)
    return falla(QStringLiteral("El archivo %1 no tiene el grupo [cabina].").arg(archivo));
  if (cuenta.usuario.isEmpty())
    cuenta.usuario = QStringLiteral("korvan");
  return cuenta;
}

// ---- Statements ----

std::unique_ptr<TKVNZQuery> AbreQuery(const QSqlDatabase &conexion, const QString &sql,
                                      QObject *owner) {
  // The null is turned into an exception here, so callers can use the result without checking it.
  // Errors from Open() pass through to them as well.
  auto q = NuevoQry(conexion, owner);
  if (!q)
    throw EKvnError(QStringLiteral("EDatabaseError"),
                    QStringLiteral("No se pudo crear la consulta"));
  q->SetSQL(sql);
  q->Open();
  return q;
}

qint64 EjecutaSQL(const QSqlDatabase &conexion, const QString &sql, const QString &archivo) {
  auto q = NuevoQry(conexion);
  if (!q)
    throw EKvnError(QStringLiteral("EDatabaseError"),
                    QStringLiteral("No se pudo crear la consulta"));
  q->SetSQL(sql);
  // Written before the statement runs, so the copy exists even when ExecSQL throws. If the file
  // cannot be opened, the statement runs all the same.
  if (!archivo.isEmpty()) {
    QFile f(archivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(sql.toUtf8());
  }
  q->ExecSQL();
  // The first word decides the result: the new id for INSERT, the row count for UPDATE and DELETE
  // on MySQL, and -1 otherwise. A statement that begins with a comment gives -1 although it ran.
  const QString recortado = sql.trimmed();
  if (EmpiezaCon(recortado, QStringLiteral("INSERT"))) {
    // Asked on the same connection, because MySQL keeps last_insert_id() per connection; inserts
    // by other clients do not alter it.
    q->SetSQL(QStringLiteral("select last_insert_id() as id"));
    q->Open();
    return q->FieldByName(QStringLiteral("ID"))->AsInteger();
  }
  if (EmpiezaCon(ProtocoloDe(conexion), QStringLiteral("MYSQL")) &&
      (EmpiezaCon(recortado, QStringLiteral("UPDATE")) ||
       EmpiezaCon(recortado, QStringLiteral("DELETE")))) {
    // ROW_COUNT() describes the statement run just before it on this connection, so no other
    // statement may come between the two.
    q->SetSQL(QStringLiteral("select ROW_COUNT() as Cuenta"));
    q->Open();
    return q->FieldByName(QStringLiteral("Cuenta"))->AsInteger();
  }
  return -1;
}

bool ExisteBaseDeDatos(const QSqlDatabase &conexion, const QString &nombre) {
  auto q = AbreQuery(conexion, QStringLiteral("SHOW DATABASES"));
  const TField *campo = q->FieldByName(QStringLiteral("Database"));
  // Compared here, ignoring case, instead of in the SQL, so `nombre` never becomes part of a
  // statement and needs no escaping.
  for (q->First(); !q->Eof(); q->Next())
    if (campo->AsString().compare(nombre, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool ExisteTabla(const QSqlDatabase &conexion, const QString &baseDatos, const QString &tabla) {
  // Listing the tables of a database that does not exist is a server error; checking first gives a
  // plain false instead of an exception.
  if (!ExisteBaseDeDatos(conexion, baseDatos))
    return false;
  auto q = AbreQuery(conexion,
                     QStringLiteral("SHOW TABLES FROM ") +
                         conexion.driver()->escapeIdentifier(baseDatos, QSqlDriver::TableName));
  if (q->FieldCount() == 0)
    return false;
  // Taken by position because MySQL builds this column's name from the database's name.
  const TField *campo = q->Field(0);
  for (q->First(); !q->Eof(); q->Next())
    if (campo->AsString().compare(tabla, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool ExisteBaseDeDatosEnServidor(const QString &host, const QString &usuario,
                                 const QString &contrasena, const QString &baseDatos, int puerto) {
  // False also covers a failed connection or query, so it does not prove that the database is
  // missing. An unreachable host goes through all of NuevaConeccion's attempts first.
  try {
    auto c = NuevaConeccion(host, QStringLiteral("mysql"), usuario, contrasena, puerto);
    return c && ExisteBaseDeDatos(c->db(), baseDatos);
  } catch (...) {
    return false;
  }
}

// ---- Forms ----

void AssignConnections(const QSqlDatabase &conexion, QObject *form) {
  if (!form)
    return;
  const QString nombreForma = form->objectName();
  auto linea = [&](const QString &que, const QObject *o, const std::exception &e) {
    EscribeLog(QStringLiteral("TFrmBtnPanelBase.AssignConnections: ") + que + nombreForma + u':' +
                   o->objectName() + QStringLiteral("\r\n    ") + ClaseDeError(e) +
                   QStringLiteral("\r\n    ") + MensajeDeError(e),
               -1, true, true);
  };
  // The "Tag" property selects the work: 0 assigns the connection and opens, 1 only assigns, 2
  // only opens, and other values leave the dataset alone. A dataset without the property reads as
  // 0. Failures are logged in debug mode only, and the loop goes on with the next dataset.
  const QList<TDataSet *> datasets = form->findChildren<TDataSet *>();
  for (TDataSet *ds : datasets) {
    auto *q = qobject_cast<TKVNZQuery *>(ds);
    const int tag = ds->property("Tag").toInt();
    if (!q || (tag != 0 && tag != 1) ||
        q->Connection().connectionName() == conexion.connectionName())
      continue;
    try {
      q->SetConnection(conexion);
    } catch (const std::exception &e) {
      linea(QStringLiteral("No se puedo asignar la coneccion al query "), q, e);
    }
  }
  // A second pass, so that no dataset is opened while a later query still has its old connection.
  // Queries whose connection is closed are skipped; datasets that are not queries are opened
  // regardless.
  for (TDataSet *ds : datasets) {
    const int tag = ds->property("Tag").toInt();
    if (tag != 0 && tag != 2)
      continue;
    if (auto *q = qobject_cast<TKVNZQuery *>(ds); q && !q->Connection().isOpen())
      continue;
    try {
      ds->Open();
    } catch (const std::exception &e) {
      linea(QStringLiteral("No se puedo abrir el dataset "), ds, e);
    }
  }
}

// ---- In-memory copies ----

void CreaCampos(const TDataSet &origen, TKvnMemTable &destino, const QString &exclusiones,
                bool reinicia) {
  destino.Close();
  if (reinicia)
    destino.QuitaCampos();
  const QString excluidas = exclusiones.toUpper();
  for (const auto &f : origen.Fields()) {
    // A field the destination already has keeps its own definition, so with `reinicia` false only
    // the missing ones are added.
    if (destino.FindField(f->FieldName()) ||
        EnListaDelimitada(f->FieldName().toUpper(), QStringLiteral(","), excluidas))
      continue;
    TFieldDef d = f->Def();
    // Text fields get size 255 whatever the source column declares.
    if (d.tipo == TipoCampo::Texto)
      d.tamano = 255;
    destino.AgregaCampo(d);
  }
  destino.Open();
}

void CopiaRegistro(const TDataSet &origen, TDataSet &destino, const QString &omitido) {
  // Neither appends nor posts: the caller prepares the destination row and saves it. The map is
  // rebuilt on every call, unlike in LlenaMemoria, which uses one for the whole load.
  MapaCopia(origen, destino, omitido).Copia(origen, destino);
}

void LlenaMemoria(TKvnMemTable &destino, const QSqlDatabase &conexion, const QString &sql,
                  const QString &textoProgreso, bool mostrarProgreso, bool reiniciaCampos,
                  bool creaCampos) {
  // Lives until the function returns, so the controls are released on an exception too.
  ControlesSuspendidos suspendidos(destino);
  // Opened before the destination is changed: if the statement fails, the table still has its
  // former fields and rows.
  auto q = AbreQuery(conexion, sql);
  std::optional<ProgresoEnAlcance> progreso;
  if (mostrarProgreso)
    progreso.emplace(q->RecordCount(), textoProgreso, 3, QStringLiteral("Por favor espere…"),
                     false);
  if (creaCampos)
    CreaCampos(*q, destino, {}, reiniciaCampos);
  if (!destino.Active())
    destino.Open();
  destino.EmptyTable();
  // The rows are built whole and handed over at once: appending and posting each one through
  // the field buffer costs more than reading it from the server.
  const MapaCopia mapa(*q, destino, {});
  AlmacenFilas filas;
  filas.Define(destino.Almacen().Tipos());
  filas.Reserva(size_t(q->RecordCount()));
  for (int i = 0; i < q->RecordCount(); ++i) {
    mapa.CopiaFila(*q, i, filas, filas.AgregaNula());
    if (progreso)
      ProgresoIncrementa(progreso->indice(), 1);
  }
  filas.TerminaCarga();
  // The map holds no pointer into the query and the rows are already copied, so the query can be
  // freed before the table takes them over.
  q.reset();
  destino.AsignaFilas(std::move(filas));
  progreso.reset();
  destino.First();
}

// ---- Select lists ----

QString SubconsultaDeSelect(const QString &sql) {
  const QString t = sql.trimmed();
  // The search starts at position 1 to pass over the outer SELECT.
  const qsizetype inicio = t.indexOf(QStringLiteral("SELECT"), 1, Qt::CaseInsensitive);
  if (inicio < 0)
    return {};
  int nivel = 0;
  // Counting starts inside the subquery's own parenthesis, so a ")" at level 0 is the one that
  // closes it. Example: SELECT * FROM (SELECT MAX(a) FROM t) x gives SELECT MAX(a) FROM t. Without
  // that closing parenthesis the result is empty.
  for (qsizetype i = inicio; i < t.size(); ++i) {
    const QChar c = t.at(i);
    if (c == u'(') {
      ++nivel;
    } else if (c == u')') {
      if (nivel == 0)
        return t.mid(inicio, i - inicio).trimmed();
      --nivel;
    }
  }
  return {};
}

QStringList ColumnasDeSelect(const QString &sql) {
  QString s = sql;
  // The wrapper's own list is just "*", so the names are taken from the query inside it. The 15 is
  // the length of the compared text.
  if (s.left(15).compare(QStringLiteral("SELECT * FROM ("), Qt::CaseInsensitive) == 0)
    s = SubconsultaDeSelect(s);
  const qsizetype select = s.indexOf(QStringLiteral("SELECT "), 0, Qt::CaseInsensitive);
  if (select < 0)
    return {};
  const qsizetype desde = select + 7;
  const qsizetype from = s.indexOf(QStringLiteral("FROM "), desde, Qt::CaseInsensitive);
  if (from < 0)
    return {};
  // Stops one character short of FROM, at the blank before it. In "SELECT a, b FROM t" the list
  // starts at 7 and FROM at 12, so 4 characters are taken: "a, b".
  QString lista = s.mid(desde, qMax<qsizetype>(0, from - desde - 1)).trimmed();
  if (lista.left(8).compare(QStringLiteral("DISTINCT"), Qt::CaseInsensitive) == 0)
    lista = lista.mid(8).trimmed();

  QStringList columnas;
  int nivel = 0;
  bool dobles = false, simples = false;
  QString pieza;
  auto agrega = [&] {
    const QString p = pieza.trimmed();
    if (!p.isEmpty())
      columnas << p;
    pieza.clear();
  };
  // Commas separate columns only outside parentheses and quotes: a, IF(b,1,2) AS c gives two
  // pieces. Each kind of quote is ignored inside the other, so an apostrophe within double quotes
  // does not open a string.
  for (const QChar c : std::as_const(lista)) {
    if (c == u'"' && !simples)
      dobles = !dobles;
    else if (c == u'\'' && !dobles)
      simples = !simples;
    else if (!dobles && !simples && c == u'(')
      ++nivel;
    else if (!dobles && !simples && c == u')')
      --nivel;
    if (c == u',' && nivel == 0 && !dobles && !simples) {
      agrega();
      continue;
    }
    pieza += c;
  }
  // The last piece has no comma after it. It is added only when parentheses and quotes are
  // balanced; otherwise it is dropped.
  if (nivel == 0 && !dobles && !simples)
    agrega();
  return columnas;
}

QString AliasDeColumna(const QString &columna) {
  // The last " AS " is used, so CAST(x AS CHAR) AS y gives y. A column without one is returned
  // whole.
  const qsizetype as = columna.lastIndexOf(QStringLiteral(" AS "), -1, Qt::CaseInsensitive);
  return as < 0 ? columna.trimmed() : columna.mid(as + 4).trimmed();
}

QStringList NombresDeColumnas(const QString &sql, bool quitaPrefijoTabla) {
  QStringList nombres;
  for (const QString &c : ColumnasDeSelect(sql)) {
    QString n = AliasDeColumna(c);
    // Cuts at the first period: r.Clave becomes Clave.
    if (quitaPrefijoTabla && n.contains(u'.'))
      n = n.mid(n.indexOf(u'.') + 1).trimmed();
    nombres << n;
  }
  return nombres;
}
