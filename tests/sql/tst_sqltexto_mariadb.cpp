// Any text quoted with SQLTexto into a statement comes back unchanged from a real MariaDB
// server: stored with an INSERT and read back, and selected directly as a literal.
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "support/ServidorMariaDB.h"
#include "texto/KvnStrings.h"

// All tests share one server and one connection. The data rows and the random texts both go
// through Comprueba, and rows accumulate in table t during the run.
class TestSQLTextoMariaDB : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void idaYVuelta_data();
  void idaYVuelta();
  void textosAleatorios();

private:
  void Comprueba(const QString &texto);
  std::unique_ptr<ServidorMariaDB> servidor_;
  // Declared after servidor_ so that it is destroyed first, while the server object still exists.
  QSqlDatabase db_;
};

void TestSQLTextoMariaDB::initTestCase() {
  servidor_ = std::make_unique<ServidorMariaDB>();
  QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  // utf8mb4 is needed for the four-byte characters in the tests, and the binary collation makes
  // case and accents count when Comprueba matches by value.
  servidor_->Ejecuta(QStringLiteral(
      "CREATE DATABASE prueba_textos DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"));
  servidor_->Ejecuta(QStringLiteral(
      "CREATE TABLE prueba_textos.t (id int NOT NULL AUTO_INCREMENT PRIMARY KEY, v longtext) "
      "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"));
  db_ = servidor_->conexion(QStringLiteral("sqltexto"), QStringLiteral("prueba_textos"), true);
  QVERIFY2(db_.isOpen(), qPrintable(db_.lastError().text()));
}

void TestSQLTextoMariaDB::cleanupTestCase() {
  // The handle is dropped before removeDatabase(), which warns about a connection still in use if
  // a copy is alive. The server goes last.
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("sqltexto"));
  servidor_.reset();
}

// A failed check returns from this helper alone, so a caller that goes on working must ask
// QTest::currentTestFailed().
void TestSQLTextoMariaDB::Comprueba(const QString &texto) {
  const QString literal = SQLTexto(texto);

  QSqlQuery q(db_);
  QVERIFY2(q.exec(QStringLiteral("INSERT INTO t (v) VALUES (") + literal + u')'),
           qPrintable(q.lastError().text()));
  // The id ties the reads below to the row just inserted, so an equal text from an earlier call
  // cannot hide a failure.
  const qint64 id = q.lastInsertId().toLongLong();
  QVERIFY2(q.exec(QStringLiteral("SELECT v FROM t WHERE id = ") + QString::number(id)),
           qPrintable(q.lastError().text()));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), texto);

  // The literal also matches the stored text in a WHERE (what a key filter relies on).
  QVERIFY(q.exec(QStringLiteral("SELECT id FROM t WHERE v = ") + literal +
                 QStringLiteral(" AND id = ") + QString::number(id)));
  QVERIFY2(q.next(), "the literal does not match the stored text");

  QVERIFY2(q.exec(QStringLiteral("SELECT ") + literal), qPrintable(q.lastError().text()));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), texto);
}

void TestSQLTextoMariaDB::idaYVuelta_data() {
  QTest::addColumn<QString>("texto");
  // A null QString equals an empty one in QCOMPARE, so reading back '' passes.
  QTest::newRow("vacío") << QString();
  QTest::newRow("comilla simple") << QStringLiteral("O'Brien");
  QTest::newRow("comillas dobles") << QStringLiteral("dice \"hola\"");
  QTest::newRow("barra invertida") << QStringLiteral("C:\\ruta\\archivo");
  // Left unescaped, the last backslash would take the closing quote as part of the text.
  QTest::newRow("barra al final") << QStringLiteral("termina en \\");
  // Where backslash escapes apply, doubling the quote alone would give '\''', in which the
  // backslash uses up one quote and the literal never closes.
  QTest::newRow("barra y comilla") << QStringLiteral("\\'");
  QTest::newRow("comodines") << QStringLiteral("100% _uno_ \\% \\_");
  // A text cut at the NUL would come back as "a".
  QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
  // The space after \x7f ends the escape; without it the f of "fin" would be read as another
  // hexadecimal digit.
  QTest::newRow("controles") << QStringLiteral("\t\n\r\b\x1a\x01\x7f fin");
  QTest::newRow("acentos") << QStringLiteral("LOCUCIÓN año pingüino ÁÉÍÓÚ ñÑ ¿¡");
  QTest::newRow("fuera del plano básico") << QStringLiteral("música 🎵 𝄞");
  QTest::newRow("inyección") << QStringLiteral("x' OR '1'='1'; -- ");
}

void TestSQLTextoMariaDB::idaYVuelta() {
  QFETCH(QString, texto);
  Comprueba(texto);
}

void TestSQLTextoMariaDB::textosAleatorios() {
  // A fixed seed gives the same texts on each run, so the number in the warning identifies a text
  // that can be reproduced.
  QRandomGenerator azar(20240302);
  for (int n = 0; n < 40; ++n) {
    // The upper bound is excluded: the first 20 texts have 1 to 63 characters, the other 20 have
    // 1000 to 19999.
    const int largo = n < 20 ? azar.bounded(1, 64) : azar.bounded(1000, 20000);
    QString texto;
    for (int i = 0; i < largo; ++i) {
      char32_t c;
      switch (azar.bounded(4)) {
      case 0: // any ASCII, control characters and NUL included
        c = char32_t(azar.bounded(0, 128));
        break;
      case 1: // the characters that need escaping, often
        // The literal holds nine characters, its own \0 included, so indices 0 to 8 do not reach
        // the terminator.
        c = U"'\"\\%_\0\n\r\x1a"[azar.bounded(9)];
        break;
      case 2: // Latin-1 and the rest of the basic plane, no surrogates
        c = char32_t(azar.bounded(0xA0, 0xD800));
        break;
      default: // supplementary planes
        c = char32_t(azar.bounded(0x10000, 0x10FFFF));
        break;
      }
      // A code point above 0xFFFF adds two QChars, so the text can be longer than largo.
      texto += QString::fromUcs4(&c, 1);
    }
    Comprueba(texto);
    // Stops at the first failure, while n and largo still describe the failing text.
    if (QTest::currentTestFailed()) {
      qWarning("falló el texto aleatorio %d (largo %d)", n, largo);
      return;
    }
  }
}

QTEST_GUILESS_MAIN(TestSQLTextoMariaDB)
#include "tst_sqltexto_mariadb.moc"
