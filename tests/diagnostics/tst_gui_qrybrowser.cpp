// The query browser on a private MariaDB: queries and statements, the connection a statement
// runs on, errors, keys, column types, the read-only switch, and saving and loading the text.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "datos/ModeloDataSet.h"
#include "diagnostics/ui/DebugFrm.h"
#include "diagnostics/ui/QryBrowserFrm.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

namespace {

// Reads the first column of the first row through a query of its own. The tests use it to check
// what the database holds, not what the browser shows. The statement must return a row.
QVariant Valor(const QSqlDatabase &db, const QString &sql) {
  auto q = AbreQuery(db, sql);
  return q->Field(0)->Value();
}

// Goes through the editor and the button, the way a user does, so the browser decides by itself
// whether the text is a query or a statement.
void Ejecuta(TFrmQryBrowser &b, const QString &sql) {
  b.memQry()->setPlainText(sql);
  b.btnEjecutar()->click();
}

} // namespace

// One server serves the whole run, while the tables and the dialogue script are rebuilt for each
// test. The browser takes its first connection from the global one, so that must be assigned
// before a browser is created.
class TestQryBrowser : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  QSqlDatabase global_, otra_;

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->Ejecuta(QStringLiteral("CREATE DATABASE pruebas"));
    servidor_->Ejecuta(QStringLiteral("CREATE DATABASE otra"));
    programa_ = std::make_unique<ProgramaTemporal>();
    // Both databases get a table T with the same rows. After a statement, the one that changed
    // tells which connection it ran on.
    global_ = servidor_->conexion(QStringLiteral("global"), QStringLiteral("pruebas"));
    otra_ = servidor_->conexion(QStringLiteral("otra"), QStringLiteral("otra"));
  }
  void init() {
    // Rebuilds T in both databases, so a test may change or drop rows without disturbing the next
    // one.
    for (const char *bd : {"pruebas", "otra"}) {
      servidor_->Ejecuta(QStringLiteral("DROP TABLE IF EXISTS %1.T").arg(QLatin1String(bd)));
      servidor_->Ejecuta(QStringLiteral("CREATE TABLE %1.T (ID INT PRIMARY KEY, Nombre "
                                        "VARCHAR(20), Alta DATETIME)")
                             .arg(QLatin1String(bd)));
      servidor_->Ejecuta(QStringLiteral("INSERT INTO %1.T VALUES (1, 'uno', '2026-01-02 "
                                        "03:04:05'), (2, 'dos', NULL), (3, 'tres', NULL)")
                             .arg(QLatin1String(bd)));
    }
    // Assigned again for each test, because cleanup clears it.
    AsignaConexionGlobal(global_);
    dialogos_ = std::make_unique<DialogosGuionados>();
  }
  void cleanup() {
    dialogos_.reset();
    AsignaConexionGlobal(QSqlDatabase());
  }
  void cleanupTestCase() {
    // The handles are released before the connections are removed, since Qt warns when a removed
    // connection is still in use. The server stops last, once nothing is connected to it.
    global_ = otra_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("global"));
    QSqlDatabase::removeDatabase(QStringLiteral("otra"));
    programa_.reset();
    servidor_.reset();
  }

  void creacion() {
    TFrmQryBrowser b;
    QCOMPARE(b.windowTitle(), QStringLiteral("Explorador de consultas"));
    QCOMPARE(b.chkReadOnly()->text(), QStringLiteral("Solo lectura"));
    // A new browser already lists the default connection, without a call to AgregaConexion.
    QCOMPARE(b.cboConnection()->count(), 1);
    QCOMPARE(b.cboConnection()->itemText(0), QStringLiteral("global"));
    QCOMPARE(b.lblServer()->text(), servidor_->host());
    QCOMPARE(b.lblBD()->text(), QStringLiteral("pruebas"));
    QCOMPARE(b.lblEjecutaEn()->text(),
             QStringLiteral("Las sentencias que no son SELECT ni SHOW se ejecutan en: global (") +
                 servidor_->host() + QStringLiteral(" / pruebas)"));
    QVERIFY(b.chkReadOnly()->isChecked());
    // Adding the same connection again adds nothing.
    b.AgregaConexion(global_, QStringLiteral("otroNombre"));
    QCOMPARE(b.cboConnection()->count(), 1);
  }

  void consulta_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("filas");
    QTest::addColumn<int>("columnas");
    // Leading blanks and lower case must not keep the text from being taken as a query.
    QTest::newRow("espacios y minúsculas")
        << "  \n\t select ID, Nombre from T order by ID" << 3 << 2;
    // One row, as T is the only table in the database; this also reaches the singular form of the
    // count.
    QTest::newRow("SHOW") << "SHOW TABLES" << 1 << 1;
    // One row for each of T's three columns, with the six attributes MariaDB gives: field, type,
    // null, key, default and extra.
    QTest::newRow("show en minúsculas") << " show columns from T" << 3 << 6;
  }
  void consulta() {
    QFETCH(QString, sql);
    QFETCH(int, filas);
    QFETCH(int, columnas);
    TFrmQryBrowser b;
    Ejecuta(b, sql);
    QVERIFY(b.ZQuery()->Active());
    QCOMPARE(b.cxdbtv()->model()->rowCount(), filas);
    QCOMPARE(b.cxdbtv()->model()->columnCount(), columnas);
    QCOMPARE(b.lblRegistrosAfectados()->text(),
             QString::number(filas) + (filas == 1 ? QStringLiteral(" registro encontrado.")
                                                  : QStringLiteral(" registros encontrados.")));
    QVERIFY(dialogos_->llamadas().isEmpty());
  }

  void sentenciaConSuCuenta() {
    TFrmQryBrowser b;
    // A new browser starts with read-only ticked, so a test that changes data has to untick it
    // first.
    b.chkReadOnly()->setChecked(false);
    // IDs 2 and 3 match, hence the count of 2 in the message, in the label and in the table.
    Ejecuta(b, QStringLiteral("UPDATE T SET Nombre = 'cambiado' WHERE ID >= 2"));
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
             QStringList{QStringLiteral("Consulta ejecutada: 2 registros afectados.")});
    QCOMPARE(b.lblRegistrosAfectados()->text(), QStringLiteral("2 registros afectados."));
    QCOMPARE(
        Valor(global_, QStringLiteral("SELECT COUNT(*) FROM T WHERE Nombre = 'cambiado'")).toInt(),
        2);
  }

  void errorDeSentencia() {
    TFrmQryBrowser b;
    b.chkReadOnly()->setChecked(false);
    Ejecuta(b, QStringLiteral("UPDATE NoExiste SET a = 1"));
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    // A failed statement gets this heading from the browser. A failed query takes another way, see
    // errorDeConsulta.
    QVERIFY2(errores[0].startsWith(QStringLiteral("Error en la ejecución de la consulta:\n\n")),
             qPrintable(errores[0]));
    QVERIFY(errores[0].contains(QStringLiteral("NoExiste")));
    // No count is shown for a statement that did not run.
    QVERIFY(b.lblRegistrosAfectados()->text().isEmpty());
    // The window goes on working.
    Ejecuta(b, QStringLiteral("select 1"));
    QCOMPARE(b.lblRegistrosAfectados()->text(), QStringLiteral("1 registro encontrado."));
  }

  // With "Solo lectura" ticked the server refuses every change, however the statement begins;
  // nothing changes and no count is reported. Unticked, the same session writes again.
  void soloLecturaRechaza_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("UPDATE") << "UPDATE T SET Nombre = 'x' WHERE ID = 2";
    // The text begins with a comment, so looking at its first word would not reveal the DELETE.
    QTest::newRow("comentario y DELETE") << "/* limpieza */ DELETE FROM T";
    QTest::newRow("INSERT") << "insert into T values (9, 'nueve', NULL)";
    // ID 1 exists, so this would keep the row count at 3 and change just the name. Counting rows
    // would miss it; the fingerprint below does not.
    QTest::newRow("REPLACE") << "REPLACE INTO T VALUES (1, 'r', NULL)";
    QTest::newRow("DROP TABLE") << "DROP TABLE T";
    QTest::newRow("TRUNCATE") << "TRUNCATE TABLE T";
    QTest::newRow("CREATE TABLE") << "CREATE TABLE U (a INT)";
    // A query that writes a file on the server takes the way of queries: refused there too.
    QTest::newRow("SELECT INTO OUTFILE")
        << QStringLiteral("SELECT * FROM T INTO OUTFILE '%1/fedatos-no-debe-existir.txt'")
               .arg(QDir::tempPath());
  }
  void soloLecturaRechaza() {
    QFETCH(QString, sql);
    // A fingerprint of the table: IDs and names in order, here 1uno,2dos,3tres. A lost, added or
    // renamed row changes it.
    const QString antes =
        Valor(global_, QStringLiteral("SELECT GROUP_CONCAT(ID, Nombre ORDER BY ID) FROM T"))
            .toString();
    TFrmQryBrowser b;
    QVERIFY(b.chkReadOnly()->isChecked());
    Ejecuta(b, sql);
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores[0].startsWith(QStringLiteral("La sentencia no se ejecutó: «Solo lectura» "
                                                  "está marcado y ")),
             qPrintable(errores[0]));
    QVERIFY(dialogos_->mensajes(IconoDialogo::Informacion).isEmpty());
    // The label may hold other text, but not a count of affected rows.
    QVERIFY(!b.lblRegistrosAfectados()->text().contains(QStringLiteral("afectados")));
    QCOMPARE(Valor(global_, QStringLiteral("SELECT GROUP_CONCAT(ID, Nombre ORDER BY ID) FROM T"))
                 .toString(),
             antes);
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/fedatos-no-debe-existir.txt")));
    // The fingerprint covers T alone. The table count would be 2 if U had been created and 0 if T
    // had been dropped.
    QCOMPARE(Valor(global_, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                           "WHERE TABLE_SCHEMA = 'pruebas'"))
                 .toInt(),
             1);
    // The guard ends with the run: unticked, the session writes again.
    dialogos_->Limpia();
    b.chkReadOnly()->setChecked(false);
    // The same browser and the same connection write now, so the refusal did not leave the session
    // read-only.
    Ejecuta(b, QStringLiteral("UPDATE T SET Nombre = 'libre' WHERE ID = 3"));
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
             QStringList{QStringLiteral("Consulta ejecutada: 1 registro afectado.")});
    // Reading still works while ticked.
    b.chkReadOnly()->setChecked(true);
    Ejecuta(b, QStringLiteral("SELECT * FROM T"));
    QCOMPARE(b.lblRegistrosAfectados()->text(), QStringLiteral("3 registros encontrados."));
  }

  // The configuration database (SQLite): the engine refuses writes while ticked, WITH and
  // comments included; unticked, the count is the rows the statement changed, never a stale one.
  void soloLecturaEnSQLite() {
    // Leaves exactly two stations, with Extra still null, so extra() starts at "-,-".
    programa_->EjecutaSQL(QStringLiteral("DELETE FROM Estaciones"));
    programa_->AgregaEstacion(QStringLiteral("Uno"));
    const int dos = programa_->AgregaEstacion(QStringLiteral("Dos"));
    QSqlDatabase config =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("configPrueba"));
    config.setDatabaseName(programa_->archivoConfigDb());
    QVERIFY(config.open());
    // The browser below picks up the global connection when it is created, so this has to come
    // first.
    AsignaConexionGlobal(config);
    // Reads Extra through a second connection to the same file, so it sees what was really stored.
    // A null becomes a dash, and the inner query puts the rows in ID order: after the UPDATE of
    // the second station the result is "-,x".
    auto extra = [&] {
      QSqlDatabase lectura =
          QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lectura"));
      lectura.setDatabaseName(programa_->archivoConfigDb());
      lectura.open();
      const QString r =
          Valor(lectura, QStringLiteral("SELECT group_concat(ifnull(Extra, '-'), ',') FROM "
                                        "(SELECT Extra FROM Estaciones ORDER BY ID)"))
              .toString();
      lectura.close();
      // The local handle is emptied before the connection is removed; the name can then be used
      // again by the next call.
      lectura = QSqlDatabase();
      QSqlDatabase::removeDatabase(QStringLiteral("lectura"));
      return r;
    };
    {
      // The browser lives in this inner block so that it is destroyed before the SQLite connection
      // is closed and removed.
      TFrmQryBrowser b;
      // The second text starts with WITH, like many queries, yet it updates; the third hides its
      // DELETE behind a comment line.
      const QStringList rechazadas{
          QStringLiteral("UPDATE Estaciones SET Extra='x' WHERE ID=%1").arg(dos),
          QStringLiteral("WITH c AS (SELECT %1 AS i) UPDATE Estaciones SET Extra = 'x' WHERE ID "
                         "IN (SELECT i FROM c)")
              .arg(dos),
          QStringLiteral("-- nota\nDELETE FROM Estaciones"),
          QStringLiteral("DROP TABLE Estaciones")};
      for (const QString &sql : rechazadas) {
        // Cleared for each statement, so the single error counted below belongs to this one.
        dialogos_->Limpia();
        Ejecuta(b, sql);
        const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
        QCOMPARE(errores.size(), 1);
        QVERIFY2(errores[0].startsWith(QStringLiteral("La sentencia no se ejecutó: «Solo "
                                                      "lectura» está marcado y ")),
                 qPrintable(errores[0]));
        QVERIFY(dialogos_->mensajes(IconoDialogo::Informacion).isEmpty());
      }
      // None of the four statements left a trace: both stations are there and Extra is still null.
      QCOMPARE(extra(), QStringLiteral("-,-"));

      b.chkReadOnly()->setChecked(false);
      dialogos_->Limpia();
      Ejecuta(b, QStringLiteral("UPDATE Estaciones SET Extra='x' WHERE ID=%1").arg(dos));
      QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
               QStringList{QStringLiteral("Consulta ejecutada: 1 registro afectado.")});
      QCOMPARE(b.lblRegistrosAfectados()->text(), QStringLiteral("1 registro afectado."));
      QCOMPARE(extra(), QStringLiteral("-,x"));
      dialogos_->Limpia();
      Ejecuta(b, QStringLiteral("CREATE TABLE Nueva (a INTEGER)"));
      // Creating a table changes no rows, so the count is 0. SQLite's own change counter would
      // still say 1, from the UPDATE just before.
      QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
               QStringList{QStringLiteral("Consulta ejecutada: 0 registros afectados.")});
    }
    // The global connection is put back before the SQLite one goes away, so it does not refer to a
    // removed connection.
    AsignaConexionGlobal(global_);
    config.close();
    config = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("configPrueba"));
  }

  // A failing query reaches the general error report; the window stays usable.
  void errorDeConsulta() {
    TFrmQryBrowser b;
    Ejecuta(b, QStringLiteral("SELECT * FROM NoExiste"));
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    // Just the table name is looked for, as the rest of the wording comes from the general error
    // report.
    QVERIFY(errores[0].contains(QStringLiteral("NoExiste")));
    QVERIFY(!b.ZQuery()->Active());
  }

  // Queries follow the chosen connection; statements always run on the default one, as the
  // window says.
  void sentenciaEnLaConexionGlobal() {
    TFrmQryBrowser b;
    b.AgregaConexion(otra_);
    QCOMPARE(b.cboConnection()->count(), 2);
    // A query must have run before the connection changes, so that there is something to open
    // again on the new one.
    Ejecuta(b, QStringLiteral("SELECT Nombre FROM T WHERE ID = 1"));
    b.cboConnection()->setCurrentIndex(1);
    // Setting the index from code does not open and close the list, so the handler that follows a
    // user's choice is called directly.
    b.cboConnectionCloseUp();
    QCOMPARE(b.lblBD()->text(), QStringLiteral("otra"));
    QVERIFY(b.ZQuery()->Active()); // opened again on the chosen connection
    QCOMPARE(b.ZQuery()->Connection().connectionName(), QStringLiteral("otra"));
    b.chkReadOnly()->setChecked(false);
    // The other connection is chosen at this moment, yet the row disappears from the global
    // database: 2 rows left there, still 3 in the other.
    Ejecuta(b, QStringLiteral("DELETE FROM T WHERE ID = 1"));
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
             QStringList{QStringLiteral("Consulta ejecutada: 1 registro afectado.")});
    QCOMPARE(Valor(global_, QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);
    QCOMPARE(Valor(otra_, QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 3);
    QVERIFY(b.lblEjecutaEn()->text().endsWith(QStringLiteral("global (") + servidor_->host() +
                                              QStringLiteral(" / pruebas)")));
  }

  void teclas_data() {
    QTest::addColumn<int>("tecla");
    QTest::addColumn<int>("modificadores");
    QTest::newRow("F9") << int(Qt::Key_F9) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    // The Enter of the numeric keypad is a different key in Qt and carries its own modifier, so it
    // needs a row of its own.
    QTest::newRow("Ctrl+Enter del teclado numérico")
        << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
  }
  void teclas() {
    QFETCH(int, tecla);
    QFETCH(int, modificadores);
    TFrmQryBrowser b;
    b.show();
    b.memQry()->setPlainText(QStringLiteral("select * from T"));
    // The key is sent to the editor, which would treat Enter as typing. The unchanged text at the
    // end shows that the shortcut took it.
    b.memQry()->setFocus();
    QTest::keyClick(b.memQry(), Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));
    QCOMPARE(b.lblRegistrosAfectados()->text(), QStringLiteral("3 registros encontrados."));
    QCOMPARE(b.memQry()->toPlainText(), QStringLiteral("select * from T")); // key consumed
  }

  void tipoDeColumna() {
    TFrmQryBrowser b;
    Ejecuta(b, QStringLiteral("SELECT ID, Nombre, Alta FROM T"));
    // The columns are INT, VARCHAR and DATETIME, in that order, which gives the three type names
    // expected below.
    for (int c = 0; c < 3; ++c)
      b.MuestraTipoColumna(c);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
             (QStringList{QStringLiteral("Entero"), QStringLiteral("Texto"),
                          QStringLiteral("FechaHora")}));
  }

  void soloLectura() {
    TFrmQryBrowser b;
    // Without showing the window, isVisible would be false for the toolbar whatever the switch
    // says.
    b.show();
    // The ORDER BY makes row 0 the one with ID 1, which the check on the table relies on.
    Ejecuta(b, QStringLiteral("SELECT ID, Nombre FROM T ORDER BY ID"));
    auto *modelo = b.cxdbtv()->model();
    auto *navegador = b.findChild<QToolBar *>(QStringLiteral("navegador"));
    QVERIFY(navegador);
    QVERIFY(!navegador->isVisible());
    QVERIFY(!(modelo->flags(modelo->index(0, 1)) & Qt::ItemIsEditable));
    // Whole rows are selected for reading and single cells for editing; the selection mode follows
    // the switch along with the toolbar and the model.
    QCOMPARE(b.cxdbtv()->selectionBehavior(), QAbstractItemView::SelectRows);
    b.chkReadOnly()->setChecked(false);
    QVERIFY(navegador->isVisible());
    QCOMPARE(b.cxdbtv()->selectionBehavior(), QAbstractItemView::SelectItems);
    QVERIFY(modelo->flags(modelo->index(0, 1)) & Qt::ItemIsEditable);
    // An edit is posted to the table.
    QVERIFY(modelo->setData(modelo->index(0, 1), QStringLiteral("editado")));
    // Read back from the database: the edit reached the table without a separate save.
    QCOMPARE(Valor(global_, QStringLiteral("SELECT Nombre FROM T WHERE ID = 1")).toString(),
             QStringLiteral("editado"));
    b.chkReadOnly()->setChecked(true);
    QVERIFY(!(modelo->flags(modelo->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!navegador->isVisible());
  }

  void guardarYCargar() {
    QTemporaryDir dir;
    // The name has no extension on purpose; Guardar has to add .sql.
    const QString archivo = dir.filePath(QStringLiteral("consulta"));
    {
      TFrmQryBrowser b;
      // The ñ shows that text outside ASCII survives being written and read back.
      b.memQry()->setPlainText(QStringLiteral("SELECT 'ñ' AS Letra"));
      dialogos_->ResponderTexto(archivo);
      b.Guardar();
    }
    const auto guardar = dialogos_->llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar[0].titulo, QStringLiteral("Guardar la consulta"));
    QVERIFY(QFile::exists(archivo + QStringLiteral(".sql")));
    // A new browser, so the text found in it can come only from the file.
    TFrmQryBrowser b;
    dialogos_->ResponderTexto(archivo + QStringLiteral(".sql"));
    b.Cargar();
    QCOMPARE(b.memQry()->toPlainText(), QStringLiteral("SELECT 'ñ' AS Letra"));
    QCOMPARE(dialogos_->llamadasDe(DialogosGuionados::Tipo::PideArchivoAbrir)[0].titulo,
             QStringLiteral("Cargar una consulta"));
  }

  // The debug window's "Query Browser" lists the inspected form's connected connections too.
  void desdeLaVentanaDeDebug() {
    // In debug mode the window opens without its warning, so no reply has to be queued.
    AsignaModoDebug(true);
    QWidget forma;
    // The form is the parent, which is how the debug window can find the connection. Its object
    // name is what the list shows.
    auto *abierta = new TKvnConexion(QStringLiteral("QMYSQL"), &forma);
    abierta->setObjectName(QStringLiteral("conCabina"));
    // A QSqlDatabase is a handle: the settings made on this copy act on the connection that
    // `abierta` holds.
    QSqlDatabase db = abierta->db();
    db.setHostName(servidor_->host());
    db.setPort(servidor_->puerto());
    db.setUserName(servidor_->usuario());
    db.setPassword(servidor_->contrasena());
    db.setDatabaseName(QStringLiteral("otra"));
    QVERIFY(db.open());
    // This one is never opened and must be missing from the list.
    auto *cerrada = new TKvnConexion(QStringLiteral("QSQLITE"), &forma);
    cerrada->setObjectName(QStringLiteral("conCerrada"));
    QStringList items;
    QTimer t;
    t.setInterval(5);
    connect(&t, &QTimer::timeout, this, [&] {
      if (auto *d = qobject_cast<TFrmDebug *>(QApplication::activeModalWidget())) {
        // Stopped at the first sight of the debug window, so the steps below are scheduled once.
        t.stop();
        // Runs the steps as an event of the debug window's own loop. Its context object is that
        // window, so the call is dropped if the window goes first.
        QTimer::singleShot(0, d, [&, d] {
          // Has to be armed before the click further down: the click blocks while the browser is
          // open, and this later shot fires inside the browser's loop.
          QTimer::singleShot(50, [&, d] {
            // Here the browser is the innermost modal window. It is closed first and the debug
            // window after it, which lets both blocked calls return.
            if (auto *b = qobject_cast<TFrmQryBrowser *>(QApplication::activeModalWidget())) {
              for (int i = 0; i < b->cboConnection()->count(); ++i)
                items << b->cboConnection()->itemText(i);
              b->reject();
            }
            d->reject();
          });
          d->btnQueryBrowser()->click();
        });
      }
    });
    t.start();
    // Returns when the timers above have closed both windows, so `items` is complete by then.
    MuestraVentanaDebug(&forma);
    AsignaModoDebug(false);
    // The default connection comes first, then the form's open one; conCerrada is left out.
    QCOMPARE(items, (QStringList{QStringLiteral("global"), QStringLiteral("conCabina")}));
  }
};

// The browser is a widget, so the main must create a QApplication.
QTEST_MAIN(TestQryBrowser)
#include "tst_gui_qrybrowser.moc"
