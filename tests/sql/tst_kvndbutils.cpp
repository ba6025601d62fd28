// Query helpers against a private MariaDB server (and SQLite where the difference matters):
// EjecutaSQL's results, the existence checks, the activity record, LlenaMemoria and its copy
// rules, AssignConnections by Tag, and the select-list helpers.
#include <QDirIterator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "common/Versiones.h"
#include "hilos/KvnProgreso.h"
#include "sql/KvnDBUtils.h"
#include "support/ProgresoGrabado.h"
#include "support/ServidorMariaDB.h"

namespace {

// A driver of no engine registered under a name that begins like MySQL's protocol: it speaks
// no MySQL, so nothing may take it for the booth's engine.
class DriverImitador : public QSqlDriver {
public:
  // The overrides here are the pure virtual functions of QSqlDriver, which the class needs before
  // it can be created at all. Each gives the answer of a driver that can do nothing.
  bool hasFeature(DriverFeature) const override { return false; }
  bool open(const QString &, const QString &, const QString &, const QString &, int,
            const QString &) override {
    return false;
  }
  void close() override {}
  QSqlResult *createResult() const override { return nullptr; }
};

} // namespace

// All tests share one server, its database prueba and the table t. QtTest runs the slots in the
// order they are declared, and rows left by one test are still there for the next. ejecutaSQL
// expects the first two automatic ids of t to be 1 and 2, so it must stay ahead of any other test
// that inserts there. Tests that need known rows empty or recreate their table first.
class TestKvnDBUtils : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void ejecutaSQL();
  void insertSinLastInsertId();
  void existencias();
  void existeEnServidor();
  void motor_data();
  void motor();
  void registraActividad();
  void llenaMemoria();
  void valoresTipados_data();
  void valoresTipados();
  void mismosValoresQueElControlador();
  void errorComoElControlador();
  void copiaRegistro();
  void assignConnections();
  void editaFilaEnMariaDB();
  void columnasDeSelect_data();
  void columnasDeSelect();
  void subconsulta();

private:
  // Gives each caller a connection of its own to prueba, owned by the returned pointer and so
  // released when the test ends. Callers check the pointer before they use it.
  std::unique_ptr<TKvnConexion> Conecta() {
    return NuevaConeccion(servidor_->host(), QStringLiteral("prueba"), servidor_->usuario(),
                          servidor_->contrasena(), servidor_->puerto());
  }
  // Declared before servidor_, so it is destroyed after it and the folder outlasts the server
  // object.
  QTemporaryDir programa_;
  std::unique_ptr<ServidorMariaDB> servidor_;
};

void TestKvnDBUtils::initTestCase() {
  AsignaCarpetaPrograma(programa_.path());
  servidor_ = std::make_unique<ServidorMariaDB>();
  // A failure in initTestCase makes QtTest skip all the test functions. It also returns here,
  // before the statements below are sent to a server that did not start.
  QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  servidor_->Ejecuta(QStringLiteral("CREATE DATABASE prueba"));
  // The automatic ID is what EjecutaSQL reports for an INSERT. The other columns accept NULL,
  // which llenaMemoria needs for its second row.
  servidor_->Ejecuta(QStringLiteral(
      "CREATE TABLE prueba.t (ID int NOT NULL AUTO_INCREMENT PRIMARY KEY, Nombre varchar(50), "
      "N int, Cuando datetime, Dur time) ENGINE=MyISAM"));
}

void TestKvnDBUtils::cleanupTestCase() {
  servidor_.reset();
}

// The result of EjecutaSQL depends on the kind of statement: the new id for an INSERT, the number
// of rows for an UPDATE or DELETE, and -1 for a statement such as CREATE TABLE. A statement the
// server refuses throws EKvnError.
void TestKvnDBUtils::ejecutaSQL() {
  auto c = Conecta();
  QVERIFY(c);
  const QSqlDatabase db = c->db();
  QCOMPARE(EjecutaSQL(db, QStringLiteral("INSERT INTO t (Nombre, N) VALUES ('a', 1)")), 1);
  const QString archivo = programa_.filePath(QStringLiteral("sentencia.sql"));
  // The blanks, the line break and the lower case are deliberate test input: the statement must
  // still be recognised as an INSERT and return id 2. The file must hold the text exactly as
  // given, with the leading blanks.
  const QString insert = QStringLiteral("  \n insert into t (Nombre, N) VALUES ('b', 2)");
  QCOMPARE(EjecutaSQL(db, insert, archivo), 2);
  QFile f(archivo);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(f.readAll()), insert);
  EjecutaSQL(db, QStringLiteral("INSERT INTO t (Nombre, N) VALUES ('c', 2)"));
  // Rows 'b' and 'c' have N = 2 and neither is called 'x' yet, so the count is 2 whether it means
  // rows matched or rows changed.
  QCOMPARE(EjecutaSQL(db, QStringLiteral("update t SET Nombre = 'x' WHERE N = 2")), 2);
  // An UPDATE that matches nothing gives 0, which callers can tell apart from the -1 of a
  // statement without a count.
  QCOMPARE(EjecutaSQL(db, QStringLiteral("UPDATE t SET Nombre = 'x' WHERE N = 99")), 0);
  QCOMPARE(EjecutaSQL(db, QStringLiteral(" DELETE FROM t WHERE N = 1")), 1);
  QCOMPARE(EjecutaSQL(db, QStringLiteral("CREATE TABLE otra (a int)")), -1);
  QVERIFY_THROWS_EXCEPTION(EKvnError, EjecutaSQL(db, QStringLiteral("UPDATE nada SET a = 1")));
}

void TestKvnDBUtils::insertSinLastInsertId() {
  // The connection is used inside a block so that db and the query are gone before removeDatabase.
  // Qt warns, and the queries stop working, when a connection is removed while it is still in use.
  const QString nombre = QStringLiteral("kvndbutils_sqlite");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    QCOMPARE(EjecutaSQL(db, QStringLiteral("CREATE TABLE t (a int)")), -1);
    // SQLite has no last_insert_id(): the follow-up fails after the row was stored.
    QVERIFY_THROWS_EXCEPTION(EKvnError, EjecutaSQL(db, QStringLiteral("INSERT INTO t VALUES (1)")));
    // The row survives the exception, so a caller that catches the error and repeats the INSERT
    // would store the row twice.
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // UPDATE on a connection that is not MySQL gives -1.
    QCOMPARE(EjecutaSQL(db, QStringLiteral("UPDATE t SET a = 2")), -1);
  }
  QSqlDatabase::removeDatabase(nombre);
}

// Names match without regard to case (PRUEBA finds prueba, T finds t) but only as whole names:
// prueba2 is not found although it begins with an existing name.
void TestKvnDBUtils::existencias() {
  auto c = Conecta();
  QVERIFY(c);
  QVERIFY(ExisteBaseDeDatos(c->db(), QStringLiteral("PRUEBA")));
  QVERIFY(!ExisteBaseDeDatos(c->db(), QStringLiteral("prueba2")));
  QVERIFY(ExisteTabla(c->db(), QStringLiteral("prueba"), QStringLiteral("T")));
  QVERIFY(!ExisteTabla(c->db(), QStringLiteral("prueba"), QStringLiteral("u")));
  // A table that exists elsewhere does not count, and a missing database gives false instead of an
  // error.
  QVERIFY(!ExisteTabla(c->db(), QStringLiteral("nada"), QStringLiteral("t")));
}

// This variant takes the host and credentials instead of an open connection.
void TestKvnDBUtils::existeEnServidor() {
  QVERIFY(ExisteBaseDeDatosEnServidor(servidor_->host(), servidor_->usuario(),
                                      servidor_->contrasena(), QStringLiteral("prueba"),
                                      servidor_->puerto()));
  // The name otra belongs to a table that ejecutaSQL created in prueba, not to a database, so the
  // answer is false.
  QVERIFY(!ExisteBaseDeDatosEnServidor(servidor_->host(), servidor_->usuario(),
                                       servidor_->contrasena(), QStringLiteral("otra"),
                                       servidor_->puerto()));
  // A refused login also gives false, without an exception. A false result therefore does not
  // prove that the database is missing: prueba exists here and only the password is wrong.
  QVERIFY(!ExisteBaseDeDatosEnServidor(servidor_->host(), servidor_->usuario(),
                                       QStringLiteral("mala"), QStringLiteral("prueba"),
                                       servidor_->puerto()));
}

// One answer to "is this MySQL" for the activity table, the read-only guard and the queries:
// Qt's MySQL and MariaDB drivers are, SQLite and a driver merely named like the protocol are not.
void TestKvnDBUtils::motor_data() {
  QTest::addColumn<QString>("driver");
  QTest::addColumn<bool>("mysql");
  QTest::addColumn<QString>("protocolo");
  QTest::newRow("QMYSQL") << QStringLiteral("QMYSQL") << true << QStringLiteral("mysql-5");
  QTest::newRow("QMARIADB") << QStringLiteral("QMARIADB") << true << QStringLiteral("mysql-5");
  QTest::newRow("QSQLITE") << QStringLiteral("QSQLITE") << false << QStringLiteral("sqlite-3");
  // Both the driver name and the protocol read "mysql", so a check that only looked at how the
  // protocol begins would accept this row. EsMySQL must still say no.
  QTest::newRow("nombre parecido") << QStringLiteral("mysql") << false << QStringLiteral("mysql");
}

void TestKvnDBUtils::motor() {
  QFETCH(QString, driver);
  QFETCH(bool, mysql);
  QFETCH(QString, protocolo);
  // Driver registration lasts for the whole process, so the check keeps a second run of this row
  // from registering it again. Qt takes ownership of the creator object, which is why nothing
  // deletes it.
  if (driver == QStringLiteral("mysql") && !QSqlDatabase::isDriverAvailable(driver))
    QSqlDatabase::registerSqlDriver(driver, new QSqlDriverCreator<DriverImitador>);
  // A Qt installation without one of the drivers fails its row here instead of skipping it.
  QVERIFY(QSqlDatabase::isDriverAvailable(driver));
  {
    // No host or database is given, so both answers have to come from the driver alone. The block
    // destroys the connection before the next row.
    TKvnConexion c(driver);
    QCOMPARE(EsMySQL(c.db()), mysql);
    QCOMPARE(c.Protocolo(), protocolo);
  }
}

void TestKvnDBUtils::registraActividad() {
  auto c = Conecta();
  QVERIFY(c);
  // The accents, quotes and backslash must come back unchanged from the table, which fails if the
  // text is escaped wrongly or twice.
  const QString accion = QStringLiteral("Editó 'Estación' \\ uno");
  const qint64 id = RegistraActividad(c->db(), accion, {}, 42, QStringLiteral("Estaciones"));
  QVERIFY(id > 0);
  // The optional arguments can be left out, and the two ids are consecutive because no other
  // record is written between the calls.
  QCOMPARE(RegistraActividad(c->db(), QStringLiteral("otra")), id + 1);
  QSqlQuery q(c->db());
  QVERIFY(q.exec(QStringLiteral("SELECT Accion, Objeto, IDObjeto, Programa, Usuario, FechaLocal "
                                "FROM ActivityLog WHERE ID = ") +
                 QString::number(id)));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), accion);
  QCOMPARE(q.value(1).toString(), QStringLiteral("Estaciones"));
  QCOMPARE(q.value(2).toInt(), 42);
  QCOMPARE(q.value(3).toString(), NombreProducto());
  // A null QString equals an empty one, so this passes whether the column holds NULL or empty
  // text.
  QCOMPARE(q.value(4).toString(), QString());
  // The call passes no date, yet the record must have one.
  QVERIFY(!q.value(5).isNull());
}

// Follows one memory table through a first load, a reload and a failed load, and then checks
// CreaCampos on its own.
void TestKvnDBUtils::llenaMemoria() {
  auto c = Conecta();
  QVERIFY(c);
  // Earlier tests leave rows in t, and the counts below need exactly the three inserted next.
  servidor_->Ejecuta(QStringLiteral("DELETE FROM prueba.t"));
  // The duration of 30 hours does not fit a time of day, so it shows whether the load keeps hours
  // past 24. The second row has NULL in each column but its name.
  servidor_->Ejecuta(QStringLiteral(
      "INSERT INTO prueba.t (Nombre, N, Cuando, Dur) VALUES ('uno', 1, '2024-03-05 14:07:09', "
      "'30:00:05'), ('dos', NULL, NULL, NULL), ('tres', 3, '2024-03-06 00:00:00', '00:00:01')"));
  TKvnMemTable mem;
  // The recorder has to exist before the load starts, or it would miss the opening of the bar.
  auto progreso = std::make_unique<ProgresoGrabado>();
  LlenaMemoria(mem, c->db(), QStringLiteral("SELECT Nombre, N, Cuando, Dur FROM t ORDER BY ID"),
               QStringLiteral("Cargando datos ..."), true, false, true);
  QCOMPARE(mem.RecordCount(), 3);
  // The load leaves the cursor on the first row, and RecNo counts from zero.
  QCOMPARE(mem.RecNo(), 0);
  // The column is declared as varchar(50), but the text field is created with size 255.
  QCOMPARE(mem.FieldByName(QStringLiteral("Nombre"))->Size(), 255);
  QCOMPARE(mem.FieldByName(QStringLiteral("Cuando"))->DataType(), TipoCampo::FechaHora);
  QCOMPARE(mem.FieldByName(QStringLiteral("Dur"))->DataType(), TipoCampo::Hora);
  QCOMPARE(mem.FieldByName(QStringLiteral("Dur"))->AsString(), QStringLiteral("30:00:05"));
  QCOMPARE(mem.FieldByName(QStringLiteral("Cuando"))->AsString(),
           QStringLiteral("05/03/2024 14:07:09"));
  mem.Next();
  // The cursor is now on 'dos', whose NULL must stay null and not turn into 0.
  QVERIFY(mem.FieldByName(QStringLiteral("N"))->IsNull());
  // One bar over the three rows, advanced row by row, and closed.
  QCOMPARE(progreso->abiertas, 1);
  QCOMPARE(progreso->MasBarras(), 1);
  QCOMPARE(progreso->vistos.value(0).barras.value(0).etiqueta,
           QStringLiteral("Cargando datos ..."));
  // Three rows give four positions: the starting 0 and one step after each row.
  QCOMPARE(progreso->Posiciones(0), (QList<int>{0, 1, 2, 3}));
  QCOMPARE(progreso->cerradas, 1);
  progreso.reset();

  // A second load keeps the fields and replaces the rows; a failing one keeps both.
  LlenaMemoria(mem, c->db(), QStringLiteral("SELECT Nombre FROM t WHERE N = 3"), {}, false, false,
               true);
  // The second query returns only Nombre, yet the four fields of the first load remain. The single
  // row is 'tres', the one with N = 3.
  QCOMPARE(mem.FieldCount(), 4);
  QCOMPARE(mem.RecordCount(), 1);
  QVERIFY_THROWS_EXCEPTION(
      EKvnError,
      LlenaMemoria(mem, c->db(), QStringLiteral("SELECT x FROM nada"), {}, true, false, true));
  QCOMPARE(mem.RecordCount(), 1);
  // The load that threw must not leave a progress window behind.
  QVERIFY(!ProgresoEstado().ventana);

  // Excluded fields are not created.
  auto q = AbreQuery(c->db(), QStringLiteral("SELECT ID, Nombre, N FROM t"));
  TKvnMemTable otra;
  // Excluded names are split at the comma, trimmed and matched without regard to case. They match
  // whole names: "n" removes N but not Nombre, which is the one field left.
  CreaCampos(*q, otra, QStringLiteral("id, n"), true);
  QCOMPARE(otra.FieldCount(), 1);
  QCOMPARE(otra.Field(0)->FieldName(), QStringLiteral("Nombre"));
}

// Each column type of the server reaches a query and a memory table with its field type and
// value, beside a NULL of the same column and a column of another type in the same result.
void TestKvnDBUtils::valoresTipados_data() {
  QTest::addColumn<QString>("tipoSql");
  QTest::addColumn<QString>("literal");
  // The field type travels as an int, and valoresTipados turns it back into a TipoCampo. The
  // numero column is not read for text and blob rows, so their 0.0 is only a filler.
  QTest::addColumn<int>("tipoNumero");
  QTest::addColumn<QString>("texto");
  QTest::addColumn<double>("numero");
  QTest::newRow("int") << "int"
                       << "-42" << int(TipoCampo::Entero) << "-42" << -42.0;
  // The value is beyond 32 bits, so it fails if any step narrows it. A double holds whole numbers
  // exactly up to 2^53, so the numero column loses nothing.
  QTest::newRow("bigint") << "bigint"
                          << "-9000000000123" << int(TipoCampo::Entero) << "-9000000000123"
                          << -9000000000123.0;
  // A tinyint(1) must stay an integer field and not become a boolean.
  QTest::newRow("tinyint(1) unsigned") << "tinyint(1) unsigned"
                                       << "1" << int(TipoCampo::Entero) << "1" << 1.0;
  // The fraction .125 is exact in binary, so text and number can be compared without a tolerance.
  QTest::newRow("double") << "double"
                          << "1234.125" << int(TipoCampo::Flotante) << "1234.125" << 1234.125;
  QTest::newRow("varchar") << "varchar(200)"
                           << "'Título del año, ñandú'" << int(TipoCampo::Texto)
                           << "Título del año, ñandú" << 0.0;
  // Empty text is a value: valoresTipados requires that this field is not null.
  QTest::newRow("vacío") << "varchar(20)"
                         << "''" << int(TipoCampo::Texto) << "" << 0.0;
  QTest::newRow("date") << "date"
                        << "'2024-02-29'" << int(TipoCampo::Fecha) << "29/02/2024"
                        << FechaHora::de(2024, 2, 29).dias();
  QTest::newRow("datetime") << "datetime"
                            << "'2024-03-31 23:59:58'" << int(TipoCampo::FechaHora)
                            << "31/03/2024 23:59:58"
                            << FechaHora::de(2024, 3, 31, 23, 59, 58).dias();
  // Midnight must still be a date with a time, and its text must show 00:00:00 instead of the date
  // alone.
  QTest::newRow("datetime a medianoche")
      << "datetime"
      << "'2024-11-03 00:00:00'" << int(TipoCampo::FechaHora) << "03/11/2024 00:00:00"
      << FechaHora::de(2024, 11, 3).dias();
  // 30 hours and 5 seconds are 30 * 3600 + 5 = 108005 seconds, or 108005000 ms.
  QTest::newRow("time de más de un día")
      << "time"
      << "'30:00:05'" << int(TipoCampo::Hora) << "30:00:05" << FechaHora::deMs(108005000).dias();
  // The sign covers the whole duration: 1 minute and 2 seconds below zero are -62000 ms.
  QTest::newRow("time negativo") << "time"
                                 << "'-00:01:02'" << int(TipoCampo::Hora) << "-00:01:02"
                                 << FechaHora::deMs(-62000).dias();
  // The second byte is zero, so the length 4 is passed explicitly and the text must not stop
  // there. The last two bytes are one UTF-8 letter, which AsString has to decode.
  QTest::newRow("blob") << "blob"
                        << "X'6100C3B1'" << int(TipoCampo::Blob)
                        << QString::fromUtf8(QByteArray("a\0\xC3\xB1", 4)) << 0.0;
}

// Loads the same two rows into a query and into a memory table and puts both through the same
// checks, so the two kinds of data set cannot drift apart.
void TestKvnDBUtils::valoresTipados() {
  QFETCH(QString, tipoSql);
  QFETCH(QString, literal);
  QFETCH(int, tipoNumero);
  QFETCH(QString, texto);
  QFETCH(double, numero);
  const auto tipo = TipoCampo(tipoNumero);
  auto c = Conecta();
  QVERIFY(c);
  // The column type changes with each data row, so the table left by the previous one has to go.
  servidor_->Ejecuta(QStringLiteral("DROP TABLE IF EXISTS prueba.tipos"));
  servidor_->Ejecuta(QStringLiteral("CREATE TABLE prueba.tipos (ID int PRIMARY KEY, V %1, "
                                    "Otro datetime) ENGINE=MyISAM")
                         .arg(tipoSql));
  servidor_->Ejecuta(QStringLiteral("INSERT INTO prueba.tipos VALUES (1, %1, "
                                    "'2023-12-31 08:00:00'), (2, NULL, NULL)")
                         .arg(literal));
  const QString sql = QStringLiteral("SELECT ID, V, Otro FROM tipos ORDER BY ID");
  auto q = AbreQuery(c->db(), sql);
  TKvnMemTable mem;
  LlenaMemoria(mem, c->db(), sql, {}, false, false, true);
  for (TDataSet *ds : {static_cast<TDataSet *>(q.get()), static_cast<TDataSet *>(&mem)}) {
    QCOMPARE(ds->RecordCount(), 2);
    ds->First();
    // The field pointers are taken once and read again after Next: a field shows the value of the
    // current row, not of the row where it was looked up.
    TField *v = ds->FieldByName(QStringLiteral("V"));
    TField *otro = ds->FieldByName(QStringLiteral("Otro"));
    QCOMPARE(v->DataType(), tipo);
    QCOMPARE(otro->DataType(), TipoCampo::FechaHora);
    QCOMPARE(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    QVERIFY(!v->IsNull());
    QCOMPARE(v->AsString(), texto);
    // Integers are compared as qint64 and dates, durations and decimals through AsFloat. Text and
    // blobs have been checked by AsString already.
    if (tipo == TipoCampo::Entero)
      QCOMPARE(v->AsInteger(), qint64(numero));
    else if (tipo != TipoCampo::Texto && tipo != TipoCampo::Blob)
      QCOMPARE(v->AsFloat(), numero);
    QCOMPARE(otro->AsFechaHora(), FechaHora::de(2023, 12, 31, 8, 0, 0));
    ds->Next();
    QCOMPARE(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // The second row is NULL in both columns. A value left over from the first row would show up
    // here.
    QVERIFY(v->IsNull());
    QVERIFY(otro->IsNull());
    QCOMPARE(v->AsString(), QString());
  }
}

// Many rows of every column type, NULLs among them: the query and the memory table hold, cell
// by cell, what the driver hands over converted to the field's type, and a text repeated on
// many rows is held once.
void TestKvnDBUtils::mismosValoresQueElControlador() {
  auto c = Conecta();
  QVERIFY(c);
  servidor_->Ejecuta(QStringLiteral("DROP TABLE IF EXISTS prueba.muchos"));
  servidor_->Ejecuta(QStringLiteral(
      "CREATE TABLE prueba.muchos (ID int PRIMARY KEY, E int, G bigint, B tinyint(1), "
      "S smallint unsigned, U int unsigned, D double, F float, M decimal(12,3), V varchar(40), "
      "T text, Dia date, Cuando datetime, Marca timestamp NULL, Dur time, Bin blob, A year) "
      "ENGINE=MyISAM"));
  QStringList filas;
  // A multiple of 4, so that each column with NULLs has exactly n / 4 = 75 of them. The count
  // after the loop depends on it.
  constexpr int n = 300;
  for (int i = 0; i < n; ++i) {
    // Makes every fourth cell NULL, shifted by the column: row 0 has NULL in columns 4, 8, 12 and
    // 16, row 1 in columns 3, 7, 11 and 15. NULLs and values of different types thus sit side by
    // side in each row.
    auto o = [i](int col, const QString &valor) {
      return (i + col) % 4 == 0 ? QStringLiteral("NULL") : valor;
    };
    // Each arg call fills the lowest marker left, so the calls must follow the column order and no
    // value may contain a percent sign followed by a digit. The values press on the limits of
    // their types: S starts at 65535, U at 4294967295, and Dur runs from -185100 to 183866
    // seconds, more than two days either way.
    filas << QStringLiteral("(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17)")
                 .arg(i)
                 .arg(o(1, QString::number(i * 7919 - 1000000)))
                 .arg(o(2, QString::number(-9000000000123LL + i)))
                 .arg(o(3, QString::number(i % 2)))
                 .arg(o(4, QString::number(65535 - i)))
                 .arg(o(5, QString::number(4294967295LL - i)))
                 .arg(o(6, QString::number(i / 7.0, 'g', 17)))
                 .arg(o(7, QString::number(i / 4.0)))
                 .arg(o(8, QString::number(i * 1.125, 'f', 3)))
                 .arg(o(9, QStringLiteral("'Título %1 ñandú'").arg(i % 9)))
                 .arg(o(10, i % 5 == 0 ? QStringLiteral("''")
                                       : QStringLiteral("'Texto largo %1'").arg(i)))
                 .arg(o(11, QStringLiteral("'2024-02-29' + INTERVAL %1 DAY").arg(i)))
                 .arg(o(12,
                        QStringLiteral("'2024-03-31 23:59:58' + INTERVAL %1 MINUTE").arg(i * 37)))
                 .arg(o(13, QStringLiteral("'2024-11-03 00:30:00' + INTERVAL %1 HOUR").arg(i)))
                 .arg(o(14, QStringLiteral("SEC_TO_TIME(%1)").arg((i - 150) * 1234)))
                 .arg(o(15, QStringLiteral("X'00C3B1%1'").arg(i % 256, 2, 16, QLatin1Char('0'))))
                 .arg(o(16, QString::number(1990 + i % 50)));
  }
  servidor_->Ejecuta(QStringLiteral("INSERT INTO prueba.muchos VALUES ") + filas.join(u','));

  // The order by ID makes record i the same row in the query, the memory table and the direct
  // read, which the comparison by position relies on.
  const QString sql = QStringLiteral("SELECT * FROM muchos ORDER BY ID");
  auto q = AbreQuery(c->db(), sql);
  TKvnMemTable mem;
  LlenaMemoria(mem, c->db(), sql, {}, false, false, true);
  // Reads the statement straight from the driver, as the reference for both data sets.
  QSqlQuery directa(c->db());
  QVERIFY(directa.exec(sql));
  QCOMPARE(q->RecordCount(), n);
  QCOMPARE(mem.RecordCount(), n);
  QCOMPARE(q->FieldCount(), 17);
  QCOMPARE(mem.FieldCount(), 17);
  int nulos = 0;
  for (int i = 0; directa.next(); ++i) {
    for (int col = 0; col < q->FieldCount(); ++col) {
      const TipoCampo tipo = q->Field(col)->DataType();
      QCOMPARE(mem.Field(col)->DataType(), tipo);
      // An invalid QVariant stands for NULL. Counting on the expected side proves that the
      // reference itself contained the NULLs the table was filled with.
      const QVariant esperado = NormalizaValor(tipo, directa.value(col));
      nulos += esperado.isValid() ? 0 : 1;
      for (const TDataSet *ds :
           {static_cast<const TDataSet *>(q.get()), static_cast<const TDataSet *>(&mem)}) {
        const QVariant v = ds->ValorEn(i, col);
        const QString donde = QStringLiteral("fila %1, %2").arg(i).arg(q->Field(col)->FieldName());
        // Checked before the values, so that a NULL on one side only is reported as such.
        QVERIFY2(v.isValid() == esperado.isValid(), qPrintable(donde));
        // FechaHora values are taken out and compared with their own operator. The other types go
        // through the comparison of QVariant.
        if (esperado.metaType() == QMetaType::fromType<FechaHora>())
          QVERIFY2(v.value<FechaHora>() == esperado.value<FechaHora>(), qPrintable(donde));
        else
          QVERIFY2(v == esperado,
                   qPrintable(donde + u' ' + v.toString() + u'/' + esperado.toString()));
      }
    }
  }
  // 16 columns with 75 NULLs each make 1200.
  QCOMPARE(nulos, 16 * (n / 4)); // every fourth cell of each column but the ID
  QCOMPARE(q->FieldByName(QStringLiteral("Dur"))->DataType(), TipoCampo::Hora);
  QCOMPARE(q->FieldByName(QStringLiteral("Marca"))->DataType(), TipoCampo::FechaHora);
  // Rows 1 and 10 both say "Título 1 ñandú": one copy.
  const int v = mem.FieldByName(QStringLiteral("V"))->Index();
  QCOMPARE(mem.ValorEn(1, v).toString(), QStringLiteral("Título 1 ñandú"));
  // Equal addresses mean that both cells share one buffer, not merely equal text. Neither cell is
  // NULL, since V is column 9 and neither 1 + 9 nor 10 + 9 is divisible by 4.
  QCOMPARE(mem.ValorEn(1, v).toString().constData(), mem.ValorEn(10, v).toString().constData());
}

// A statement the server refuses fails with the driver's own text.
void TestKvnDBUtils::errorComoElControlador() {
  auto c = Conecta();
  QVERIFY(c);
  const QString sql = QStringLiteral("SELECT x FROM no_hay_tal_tabla");
  // Running the statement directly gives the reference text, so the test does not depend on the
  // wording of a server release.
  QSqlQuery directa(c->db());
  QVERIFY(!directa.exec(sql));
  const QString esperado = directa.lastError().text();
  // Guards the comparison below: two empty messages would also be equal.
  QVERIFY(esperado.contains(QStringLiteral("no_hay_tal_tabla")));
  try {
    AbreQuery(c->db(), sql);
    // Reached only if AbreQuery did not throw. QFAIL records the failure and leaves the test.
    QFAIL("la consulta no falló");
  } catch (const EKvnError &e) {
    QCOMPARE(MensajeDeError(e), esperado);
  }
  // The connection still serves the next statement.
  auto q = AbreQuery(c->db(), QStringLiteral("SELECT 1 + 1 AS dos FROM DUAL"));
  QCOMPARE(q->FieldByName(QStringLiteral("dos"))->AsInteger(), 2);
}

// Copies between two tables whose fields pair up by name, with A and a taken as the same, while
// their types differ: a date and an integer go into text, and a date with time goes into a time
// field.
void TestKvnDBUtils::copiaRegistro() {
  TKvnMemTable origen, destino;
  origen.DefineCampos({{QStringLiteral("A"), TipoCampo::FechaHora},
                       {QStringLiteral("B"), TipoCampo::Entero},
                       {QStringLiteral("C"), TipoCampo::FechaHora},
                       {QStringLiteral("D"), TipoCampo::Entero}});
  destino.DefineCampos({{QStringLiteral("a"), TipoCampo::Texto, 255},
                        {QStringLiteral("B"), TipoCampo::Texto, 255},
                        {QStringLiteral("C"), TipoCampo::Hora},
                        {QStringLiteral("D"), TipoCampo::Entero}});
  origen.Open();
  destino.Open();
  origen.Append();
  origen.FieldByName(QStringLiteral("A"))
      ->SetValue(QVariant::fromValue(FechaHora::de(2024, 3, 5, 14, 7, 9)));
  origen.FieldByName(QStringLiteral("B"))->SetValue(7);
  origen.FieldByName(QStringLiteral("C"))
      ->SetValue(QVariant::fromValue(FechaHora::de(2024, 3, 5, 1, 2, 3)));
  origen.FieldByName(QStringLiteral("D"))->SetValue(9);
  origen.Post();

  destino.Append();
  // The third argument names the fields to leave out, again without regard to case, so "d"
  // protects D.
  CopiaRegistro(origen, destino, QStringLiteral("d"));
  destino.Post();
  QCOMPARE(destino.FieldByName(QStringLiteral("A"))->AsString(),
           QStringLiteral("05/03/2024 14:07:09"));
  QCOMPARE(destino.FieldByName(QStringLiteral("B"))->AsString(), QStringLiteral("7"));
  QVERIFY(destino.FieldByName(QStringLiteral("D"))->IsNull()); // skipped
  // An empty time field takes the whole value; one that holds a value only the time of day.
  QCOMPARE(destino.FieldByName(QStringLiteral("C"))->AsFechaHora(),
           FechaHora::de(2024, 3, 5, 1, 2, 3));
  // C now holds a value, so the second copy takes the other path: 01:02:03 is 3723 seconds, or
  // 3723000 ms, without the date. With no list of exclusions D is copied too.
  destino.Edit();
  CopiaRegistro(origen, destino);
  destino.Post();
  QCOMPARE(destino.FieldByName(QStringLiteral("C"))->AsFechaHora(), FechaHora::deMs(3723000));
  QCOMPARE(destino.FieldByName(QStringLiteral("D"))->AsInteger(), 9);
}

// Tag selects two things. With 0 or 1 the query moves to the given connection, with 2 or 3 it
// keeps its own. The even values also open the query and the odd ones leave it closed.
void TestKvnDBUtils::assignConnections() {
  auto c = Conecta();
  QVERIFY(c);
  const QString otraNombre = QStringLiteral("kvndbutils_otra");
  {
    QSqlDatabase otra = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otraNombre);
    otra.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(otra.open());
    QObject forma;
    forma.setObjectName(QStringLiteral("frmPrueba"));
    // The form owns each query as its parent, so they are destroyed with it at the end of the
    // block, before the connection is removed. Every query starts on the SQLite connection, so a
    // changed name proves that it was moved.
    auto crea = [&](int tag, const QString &sql) {
      auto *q = new TKVNZQuery(&forma);
      q->setObjectName(QStringLiteral("qry%1").arg(tag));
      q->setProperty("Tag", tag);
      q->SetConnection(otra);
      q->SetSQL(sql);
      return q;
    };
    // The SQLite database is empty and has no table t, so this query can open only if its
    // connection was changed first.
    TKVNZQuery *q0 = crea(0, QStringLiteral("SELECT ID FROM t"));
    TKVNZQuery *q1 = crea(1, QStringLiteral("SELECT ID FROM t"));
    TKVNZQuery *q2 = crea(2, QStringLiteral("SELECT 1 AS x"));
    TKVNZQuery *q3 = crea(3, QStringLiteral("SELECT 1 AS x"));
    // Tag 0 asks for this query to be opened, but its table does not exist. AssignConnections must
    // swallow that failure, since an exception would end the test here.
    TKVNZQuery *roto = crea(0, QStringLiteral("SELECT nada FROM nada"));
    AssignConnections(c->db(), &forma);
    QCOMPARE(q0->Connection().connectionName(), c->nombre());
    QVERIFY(q0->Active());
    QCOMPARE(q1->Connection().connectionName(), c->nombre());
    QVERIFY(!q1->Active());
    QCOMPARE(q2->Connection().connectionName(), otraNombre);
    QVERIFY(q2->Active());
    QCOMPARE(q3->Connection().connectionName(), otraNombre);
    QVERIFY(!q3->Active());
    QVERIFY(!roto->Active()); // its error did not stop the others
  }
  QSqlDatabase::removeDatabase(otraNombre);
}

// Edits one row and adds another through the data set, and then reads the table with a separate
// query to see what Post really stored.
void TestKvnDBUtils::editaFilaEnMariaDB() {
  auto c = Conecta();
  QVERIFY(c);
  servidor_->Ejecuta(QStringLiteral("DELETE FROM prueba.t"));
  // With 10 taken, the next automatic ID is above 10, which tells the appended row from this one.
  servidor_->Ejecuta(QStringLiteral("INSERT INTO prueba.t (ID, Nombre, N) VALUES (10, 'diez', 1)"));
  auto q =
      AbreQuery(c->db(), QStringLiteral("SELECT ID, Nombre, N, Cuando FROM prueba.t WHERE N = 1"));
  QCOMPARE(q->RecordCount(), 1);
  q->Edit();
  // The quote and the backslash would break or alter the UPDATE if Post did not escape them.
  q->FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("O'Diez \\ bis"));
  q->FieldByName(QStringLiteral("Cuando"))
      ->SetValue(QVariant::fromValue(FechaHora::de(2024, 3, 5, 14, 7, 9)));
  q->Post();
  q->Append();
  q->FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("nuevo"));
  q->Post();
  // The new ID was never set here, so Post has to bring it back from the server. The last check
  // compares it with the stored one.
  QVERIFY(q->FieldByName(QStringLiteral("ID"))->AsInteger() > 10);
  QSqlQuery s(c->db());
  // The server formats the date as text, so the check does not pass through the date conversion of
  // the driver. Ordering by ID puts the edited row before the new one.
  QVERIFY(s.exec(QStringLiteral(
      "SELECT ID, Nombre, DATE_FORMAT(Cuando, '%Y-%m-%d %H:%i:%s') FROM prueba.t ORDER BY ID")));
  QVERIFY(s.next());
  QCOMPARE(s.value(1).toString(), QStringLiteral("O'Diez \\ bis"));
  QCOMPARE(s.value(2).toString(), QStringLiteral("2024-03-05 14:07:09"));
  QVERIFY(s.next());
  QCOMPARE(s.value(1).toString(), QStringLiteral("nuevo"));
  QCOMPARE(s.value(0).toLongLong(), q->FieldByName(QStringLiteral("ID"))->AsInteger());
}

void TestKvnDBUtils::columnasDeSelect_data() {
  QTest::addColumn<QString>("sql");
  // The columnas list has each select item as written and nombres the name it is known by, so the
  // two lists run in parallel.
  QTest::addColumn<QStringList>("columnas");
  QTest::addColumn<QStringList>("nombres");
  QTest::addColumn<bool>("sinPrefijo");
  // Commas inside parentheses or quotes do not separate columns, and DISTINCT is not part of the
  // first one. An item without an alias, such as 'x,y', is its own name.
  QTest::newRow("distinct, función y texto con coma")
      << QStringLiteral("SELECT DISTINCT a, IFNULL(b, 0) AS c, 'x,y' FROM t")
      << QStringList{QStringLiteral("a"), QStringLiteral("IFNULL(b, 0) AS c"),
                     QStringLiteral("'x,y'")}
      << QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("'x,y'")} << false;
  // When the outer SELECT takes its rows from a subquery, the columns are those of the inner one.
  // With sinPrefijo on, p.a is named a.
  QTest::newRow("subconsulta") << QStringLiteral("SELECT * FROM (SELECT p.a, q.b FROM p, q) z")
                               << QStringList{QStringLiteral("p.a"), QStringLiteral("q.b")}
                               << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true;
  QTest::newRow("comillas dobles y salto de línea")
      << QStringLiteral("select \"a,b\" as x,\n  c\nFROM t")
      << QStringList{QStringLiteral("\"a,b\" as x"), QStringLiteral("c")}
      << QStringList{QStringLiteral("x"), QStringLiteral("c")} << false;
  // Without FROM the result is an empty list, even though the statement does select a column.
  QTest::newRow("sin FROM") << QStringLiteral("SELECT 1") << QStringList{} << QStringList{}
                            << false;
}

void TestKvnDBUtils::columnasDeSelect() {
  QFETCH(QString, sql);
  QFETCH(QStringList, columnas);
  QFETCH(QStringList, nombres);
  QFETCH(bool, sinPrefijo);
  QCOMPARE(ColumnasDeSelect(sql), columnas);
  QCOMPARE(NombresDeColumnas(sql, sinPrefijo), nombres);
}

void TestKvnDBUtils::subconsulta() {
  // The text ends at the parenthesis that closes the subquery, not at the first one found: (b)
  // stays whole, and the alias z is dropped.
  QCOMPARE(SubconsultaDeSelect(QStringLiteral(" SELECT * FROM (SELECT a, (b) FROM t) z ")),
           QStringLiteral("SELECT a, (b) FROM t"));
  // No subquery gives an empty string, not the statement itself.
  QCOMPARE(SubconsultaDeSelect(QStringLiteral("SELECT a FROM t")), QString());
  // The word as is recognised in lower case and with extra blanks around it. Without an alias the
  // text is only trimmed and keeps its prefix, unlike NombresDeColumnas with sinPrefijo on.
  QCOMPARE(AliasDeColumna(QStringLiteral(" x.y  as  Nombre ")), QStringLiteral("Nombre"));
  QCOMPARE(AliasDeColumna(QStringLiteral(" x.y ")), QStringLiteral("x.y"));
}

// Runs the tests under QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestKvnDBUtils)
#include "tst_kvndbutils.moc"
