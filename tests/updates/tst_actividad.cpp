// The activity record that the updates window (and every error notice) writes through the
// program-wide connection: on the SQLite Config.db the desktop program opens, and on a MariaDB
// database, the same rows and no SQL error dump.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlQuery>
#include <QTest>

#include "common/Versiones.h"
#include "forms/ConfiguracionEstaciones.h"
#include "sql/KvnDBUtils.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

class TestActividad : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> mariadb_;

private Q_SLOTS:
  void initTestCase() {
    mariadb_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(mariadb_->activo(), qPrintable(mariadb_->error()));
    mariadb_->Ejecuta(u"CREATE DATABASE actividad"_s);
  }

  void registra_data() {
    QTest::addColumn<bool>("sqlite");
    QTest::newRow("Config.db (SQLite)") << true;
    QTest::newRow("MariaDB") << false;
  }
  void registra() {
    QFETCH(bool, sqlite);
    ProgramaTemporal programa;
    std::unique_ptr<ConfiguracionEstaciones> config;
    QSqlDatabase db;
    if (sqlite) {
      config = std::make_unique<ConfiguracionEstaciones>(programa.archivoConfigDb());
      db = config->conexion();
    } else {
      db = mariadb_->conexion(u"actividad-prueba"_s, u"actividad"_s);
      QSqlQuery(db).exec(u"DROP TABLE IF EXISTS ActivityLog"_s);
    }
    AsignaConexionGlobal(db);

    // Quotes and backslashes are stored as they are, on either engine.
    const QString accion = u"Editó 'Estación' \\ uno; DROP TABLE x"_s;
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    const qint64 id = RegistraActividad(QSqlDatabase(), accion, {}, 42, u"Estaciones"_s);
    QVERIFY(id > 0);
    QCOMPARE(RegistraActividad(QSqlDatabase(), u"Actualizar programas (fedatos)"_s), id + 1);

    QSqlQuery q(db);
    QVERIFY(q.exec(u"SELECT ID, Accion, Objeto, IDObjeto, Programa, Version, Usuario, FechaLocal "
                   "FROM ActivityLog ORDER BY ID"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), id);
    QCOMPARE(q.value(1).toString(), accion);
    QCOMPARE(q.value(2).toString(), u"Estaciones"_s);
    QCOMPARE(q.value(3).toInt(), 42);
    QCOMPARE(q.value(4).toString(), NombreProducto());
    QCOMPARE(q.value(5).toString(), VersionPrograma());
    QCOMPARE(q.value(6).toString(), QString());
    const QDateTime fecha = QDateTime::fromString(
        q.value(7).toString().left(19).replace(u'T', u' '), u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY2(fecha.isValid() && fecha >= antes.addSecs(-1), qPrintable(q.value(7).toString()));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), u"Actualizar programas (fedatos)"_s);
    QVERIFY(q.value(2).isNull());
    QVERIFY(!q.next());

    // Nothing failed on the way: no SQL error dump in the program folder.
    QCOMPARE(QDir(programa.carpeta() + u"DEBUG"_s).entryList(QDir::Files), QStringList());
    AsignaConexionGlobal(QSqlDatabase());
  }

  // A table dropped behind the program's back is made again on the next record.
  void tablaBorradaSeRehace() {
    ProgramaTemporal programa;
    ConfiguracionEstaciones config(programa.archivoConfigDb());
    QVERIFY(RegistraActividad(config.conexion(), u"uno"_s) > 0);
    QVERIFY(QSqlQuery(config.conexion()).exec(u"DROP TABLE ActivityLog"_s));
    QCOMPARE(RegistraActividad(config.conexion(), u"dos"_s), 1);
    QSqlQuery q(config.conexion());
    QVERIFY(q.exec(u"SELECT Accion FROM ActivityLog"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"dos"_s);
  }
};

QTEST_GUILESS_MAIN(TestActividad)
#include "tst_actividad.moc"
