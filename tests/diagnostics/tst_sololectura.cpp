// "Solo lectura" on the private MariaDB and on a real SQLite file: every statement that would
// write anything (a table, the schema, a server setting, a file on the server or beside the
// database) is refused before it runs and nothing changes; what only reads runs.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "diagnostics/GuardiaSoloLectura.h"
#include "diagnostics/SentenciaDebug.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

// Feeds statements to EjecutaSentenciaDebug with its read-only flag set and compares two outcomes:
// how the call ended, which Corre turns into a word, and a text fingerprint taken before and
// after. The MariaDB rows share one session and a table T that init() rebuilds, while each SQLite
// row gets a new database file and connection. Both then repeat a plain UPDATE with the flag off,
// so a session left locked fails too. Uno flattens a result to "a|b;c|d" and turns an SQL error
// into text, so a vanished table alters the fingerprint. The last test checks PalabrasSql alone,
// without a database.
QString Uno(const QSqlDatabase &db, const QString &sql) {
  QSqlQuery q(db);
  if (!q.exec(sql))
    return u"error: "_s + q.lastError().text();
  QStringList filas;
  while (q.next()) {
    QStringList campos;
    for (int i = 0; i < q.record().count(); ++i)
      campos.append(q.value(i).toString());
    filas.append(campos.join(u'|'));
  }
  return filas.join(u';');
}

// Every file of the folder, with a hash of its bytes.
QString Archivos(const QString &carpeta) {
  QStringList r;
  const QDir dir(carpeta);
  // Sorting by name keeps two listings comparable, and Hidden brings dot files in.
  for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
    QFile archivo(dir.filePath(f));
    archivo.open(QIODevice::ReadOnly);
    r.append(f + u'=' +
             QString::fromLatin1(
                 QCryptographicHash::hash(archivo.readAll(), QCryptographicHash::Sha256).toHex()));
  }
  return r.join(u", "_s);
}

// Runs the statement read-only: "rechazada", "ejecutada" or the engine's error.
QString Corre(const QSqlDatabase &db, const QString &sql) {
  try {
    // An engine error gets its own text, so a statement that fails for another reason matches
    // neither expected word and shows up in the failure message.
    EjecutaSentenciaDebug(db, sql, true);
    return u"ejecutada"_s;
  } catch (const ESoloLectura &) {
    return u"rechazada"_s;
  } catch (const std::exception &e) {
    return u"error: "_s + QString::fromUtf8(e.what());
  }
}

} // namespace

class TestSoloLectura : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> mariadb_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir salida_; // where a statement would write a file
  QSqlDatabase maria_;

  // Covers what the rows could alter: T's data, the tables, the databases, the two globals named
  // by the SET rows and the files in salida_. With T intact it begins "1|uno;2|dos / ".
  QString Huella() const {
    return Uno(maria_, u"SELECT ID, Nombre FROM pruebas.T ORDER BY ID"_s) + u" / "_s +
           Uno(maria_, u"SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE "
                       "TABLE_SCHEMA NOT IN ('mysql', 'information_schema', "
                       "'performance_schema', 'sys') ORDER BY 1, 2"_s) +
           u" / "_s + Uno(maria_, u"SHOW DATABASES"_s) + u" / "_s +
           Uno(maria_, u"SELECT @@global.max_connections, @@global.wait_timeout"_s) + u" / "_s +
           Archivos(salida_.path());
  }

  // Rows for LOAD DATA, outside the folder watched for new files.
  void EscribeDatos() const {
    // The name is appended with no separator, so carpeta() has to end in a slash. WriteOnly
    // truncates, so repeated calls leave a single row; its key 9 does not clash with 1 and 2.
    QFile f(programa_->carpeta() + u"filas.tsv"_s);
    f.open(QIODevice::WriteOnly);
    f.write("9\tnueve\n");
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(salida_.isValid());
    // QTemporaryDir creates a folder for its owner alone. Opening it to all lets a server running
    // under another account write there, so a missing file is not just a denied permission.
    QFile::setPermissions(salida_.path(), QFileDevice::Permissions(0x7777));
    mariadb_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(mariadb_->activo(), qPrintable(mariadb_->error()));
    mariadb_->Ejecuta(u"CREATE DATABASE pruebas"_s);
    // The database has to exist first, since this connection uses it as default and the rows write
    // T without a schema.
    maria_ = mariadb_->conexion(u"sololectura"_s, u"pruebas"_s);
    programa_ = std::make_unique<ProgramaTemporal>();
  }
  void init() {
    // Runs before each data row. It is needed because mariadb() ends by writing 'libre' into row
    // 2.
    mariadb_->Ejecuta(u"DROP TABLE IF EXISTS pruebas.T"_s);
    mariadb_->Ejecuta(u"CREATE TABLE pruebas.T (ID INT PRIMARY KEY, Nombre VARCHAR(20))"_s);
    mariadb_->Ejecuta(u"INSERT INTO pruebas.T VALUES (1, 'uno'), (2, 'dos')"_s);
    EscribeDatos();
  }
  void cleanupTestCase() {
    // Qt warns that a connection is still in use if a handle outlives removeDatabase, so the
    // member is emptied first; the server goes last, after its client.
    maria_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"sololectura"_s);
    programa_.reset();
    mariadb_.reset();
  }

  void mariadb_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("modo"); // the session's sql_mode while it runs
    QTest::addColumn<bool>("corre");
    const QString dir = salida_.path() + u'/';
    QTest::newRow("SELECT INTO OUTFILE")
        << u"SELECT * FROM T INTO OUTFILE '%1salida.txt'"_s.arg(dir) << QString() << false;
    // DUMPFILE accepts a single row, hence the limit.
    QTest::newRow("SELECT INTO DUMPFILE")
        << u"select Nombre from T limit 1 into dumpfile '%1volcado.bin'"_s.arg(dir) << QString()
        << false;
    QTest::newRow("INTO OUTFILE en comentario ejecutable")
        << u"SELECT * FROM T /*!50000 INTO OUTFILE '%1ejecutable.txt' */"_s.arg(dir) << QString()
        << false;
    // The SQL text is 'a\' INTO OUTFILE. Under NO_BACKSLASH_ESCAPES the literal ends after the
    // backslash and the clause is real; with escapes on, the same clause would be read as part of
    // the string.
    QTest::newRow("INTO OUTFILE tras barra invertida")
        << u"SELECT 'a\\' INTO OUTFILE '%1barra.txt' -- '"_s.arg(dir) << u"NO_BACKSLASH_ESCAPES"_s
        << false;
    QTest::newRow("SET GLOBAL") << u"SET GLOBAL max_connections = 77"_s << QString() << false;
    // The leading comment means the statement's text does not start with SET.
    QTest::newRow("SET @@GLOBAL") << u"/* ajuste */ SET @@global.wait_timeout = 99"_s << QString()
                                  << false;
    QTest::newRow("LOAD DATA") << u"LOAD DATA INFILE '%1filas.tsv' INTO TABLE T"_s.arg(
                                      programa_->carpeta())
                               << QString() << false;
    QTest::newRow("CREATE TABLE") << u"CREATE TABLE U (a INT)"_s << QString() << false;
    QTest::newRow("CREATE DATABASE") << u"CREATE DATABASE nueva"_s << QString() << false;
    QTest::newRow("DROP TABLE") << u"DROP TABLE T"_s << QString() << false;
    QTest::newRow("UPDATE") << u"-- nota\nUPDATE T SET Nombre = 'x'"_s << QString() << false;
    QTest::newRow("dos sentencias") << u"SELECT 1; DROP TABLE T"_s << QString() << false;
    QTest::newRow("SELECT") << u"SELECT * FROM T"_s << QString() << true;
    QTest::newRow("texto que lo nombra")
        << u"SELECT 'INTO OUTFILE' AS t /* INTO DUMPFILE */ FROM T"_s << QString() << true;
    QTest::newRow("SHOW") << u"SHOW TABLES"_s << QString() << true;
  }
  void mariadb() {
    QFETCH(QString, sql);
    QFETCH(QString, modo);
    QFETCH(bool, corre);
    // A successful SET returns no rows, so Uno gives an empty string; an error text would stop the
    // test here.
    if (!modo.isEmpty())
      QCOMPARE(Uno(maria_, u"SET SESSION sql_mode = '"_s + modo + u'\''), QString());
    const QString antes = Huella();
    const QString resultado = Corre(maria_, sql);
    QVERIFY2(resultado == (corre ? u"ejecutada"_s : u"rechazada"_s), qPrintable(resultado));
    Uno(maria_, u"SET SESSION sql_mode = DEFAULT"_s);
    QCOMPARE(Huella(), antes);
    // The session writes again once the guard is gone.
    QVERIFY(EjecutaSentenciaDebug(maria_, u"UPDATE T SET Nombre = 'libre' WHERE ID = 2"_s, false)
                .value_or(0) == 1);
  }

  void sqlite_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("corre");
    const QString dir = salida_.path() + u'/';
    QTest::newRow("ATTACH") << u"ATTACH DATABASE '%1otra.db' AS otra"_s.arg(dir) << false;
    QTest::newRow("VACUUM INTO") << u"VACUUM INTO '%1copia.db'"_s.arg(dir) << false;
    QTest::newRow("VACUUM") << u"VACUUM"_s << false;
    QTest::newRow("CREATE TABLE") << u"CREATE TABLE U (a INTEGER)"_s << false;
    QTest::newRow("CREATE TEMP TABLE") << u"CREATE TEMP TABLE U (a INTEGER)"_s << false;
    QTest::newRow("DROP TABLE") << u"DROP TABLE T"_s << false;
    // Starts like a query, but the CTE yields 1 and the UPDATE would rewrite row 1.
    QTest::newRow("WITH y UPDATE")
        << u"WITH c AS (SELECT 1 AS i) UPDATE T SET Nombre = 'x' WHERE ID IN (SELECT i FROM c)"_s
        << false;
    // This would switch off SQLite's own write block for the connection.
    QTest::newRow("PRAGMA query_only") << u"PRAGMA query_only = 0"_s << false;
    QTest::newRow("PRAGMA user_version") << u"PRAGMA user_version = 5"_s << false;
    QTest::newRow("PRAGMA journal_mode") << u"PRAGMA journal_mode = WAL"_s << false;
    QTest::newRow("dos sentencias") << u"SELECT 1; DELETE FROM T"_s << false;
    QTest::newRow("SELECT") << u"SELECT * FROM T"_s << true;
    QTest::newRow("PRAGMA table_info") << u"PRAGMA table_info(T)"_s << true;
    QTest::newRow("PRAGMA sin valor") << u"PRAGMA user_version"_s << true;
    QTest::newRow("texto que lo nombra") << u"SELECT 'ATTACH' || \"Nombre\" FROM T"_s << true;
  }
  void sqlite() {
    QFETCH(QString, sql);
    QFETCH(bool, corre);
    const QString archivo = salida_.filePath(u"datos.db"_s);
    // Rows reuse the file name, and a leftover T would make CREATE TABLE fail.
    QFile::remove(archivo);
    // QVERIFY and QCOMPARE return early on failure; the destructor still closes the connection and
    // frees its name for the next row.
    struct Conexion {
      QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"sqlite-prueba"_s);
      ~Conexion() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"sqlite-prueba"_s);
      }
    } conexion;
    // A reference, not a copy: a second handle would still be alive when the destructor removes
    // the connection.
    QSqlDatabase &db = conexion.db;
    db.setDatabaseName(archivo);
    QVERIFY(db.open());
    QCOMPARE(Uno(db, u"CREATE TABLE T (ID INTEGER PRIMARY KEY, Nombre TEXT)"_s), QString());
    QCOMPARE(Uno(db, u"INSERT INTO T VALUES (1, 'uno'), (2, 'dos')"_s), QString());
    auto huella = [&]() -> QString {
      return Uno(db, u"SELECT * FROM T"_s) + u" / "_s + Uno(db, u"SELECT * FROM sqlite_master"_s) +
             u" / "_s + Uno(db, u"SELECT * FROM sqlite_temp_master"_s) + u" / "_s +
             Uno(db, u"PRAGMA user_version"_s) + u" / "_s + Uno(db, u"PRAGMA journal_mode"_s) +
             u" / "_s + Uno(db, u"PRAGMA query_only"_s) + u" / "_s +
             Uno(db, u"SELECT name, file FROM pragma_database_list WHERE name <> 'temp'"_s) +
             u" / "_s + Archivos(salida_.path());
    };
    const QString antes = huella();
    const QString resultado = Corre(db, sql);
    QVERIFY2(resultado == (corre ? u"ejecutada"_s : u"rechazada"_s), qPrintable(resultado));
    QCOMPARE(huella(), antes);
    QCOMPARE(EjecutaSentenciaDebug(db, u"UPDATE T SET Nombre = 'libre' WHERE ID = 2"_s, false)
                 .value_or(0),
             1);
  }

  // The words as the engines read them: comments and quoted text say nothing, MySQL's
  // executable comments do.
  void palabras_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("mysql");
    QTest::addColumn<bool>("barra");
    // Expected words are upper-cased, comments vanish and each quoted text shrinks to a single
    // quote mark.
    QTest::addColumn<QStringList>("palabras");
    QTest::newRow("comentarios") << u"/* a */ select -- b\n 1 # c"_s << true << true
                                 << QStringList{u"SELECT"_s, u"1"_s};
    QTest::newRow("ejecutable") << u"SELECT /*!50000 into */ x"_s << true << true
                                << QStringList{u"SELECT"_s, u"INTO"_s, u"X"_s};
    // The doubled quote stays inside one literal, so 'it''s' gives one mark and "x" another.
    QTest::newRow("comilla doble") << u"SELECT 'it''s' , \"x\""_s << true << true
                                   << QStringList{u"SELECT"_s, u"'"_s, u","_s, u"'"_s};
    // The backslash escapes the second quote, so the literal runs to the third and only C follows.
    QTest::newRow("barra que escapa")
        << u"SELECT 'a\\' b' c"_s << true << true << QStringList{u"SELECT"_s, u"'"_s, u"C"_s};
    // Here the literal closes after the backslash, B becomes a word, and the next quote opens a
    // text that never closes and swallows c.
    QTest::newRow("barra sin escape") << u"SELECT 'a\\' b' c"_s << true << false
                                      << QStringList{u"SELECT"_s, u"'"_s, u"B"_s, u"'"_s};
    // With mysql false, # opens no comment, so X is still seen.
    QTest::newRow("# en SQLite") << u"SELECT #x"_s << false << false
                                 << QStringList{u"SELECT"_s, u"#"_s, u"X"_s};
  }
  void palabras() {
    QFETCH(QString, sql);
    QFETCH(bool, mysql);
    QFETCH(bool, barra);
    QFETCH(QStringList, palabras);
    QCOMPARE(PalabrasSql(sql, mysql, barra), palabras);
  }
};

QTEST_GUILESS_MAIN(TestSoloLectura)
#include "tst_sololectura.moc"
