/*
 * Checks that Plural writes the number followed by the singular form for exactly 1, and by the
 * plural form for the other values tried, 0 and -1 included, with the forms passed in three string
 * types.
 */
#include <QTest>

#include "texto/Plural.h"

using namespace Qt::StringLiterals;

class TestPlural : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void forma_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("cero") << qint64(0) << u"0 fedatos generados"_s;
    QTest::newRow("uno") << qint64(1) << u"1 fedato generado"_s;
    QTest::newRow("dos") << qint64(2) << u"2 fedatos generados"_s;
    QTest::newRow("menos uno") << qint64(-1) << u"-1 fedatos generados"_s;
    // This count does not fit in 32 bits: narrowed to an unsigned 32-bit value it would print as
    // 1410065408.
    QTest::newRow("grande") << qint64(10000000000) << u"10000000000 fedatos generados"_s;
  }
  void forma() {
    QFETCH(qint64, n);
    QFETCH(QString, esperado);
    QCOMPARE(Plural(n, "fedato generado", "fedatos generados"), esperado);
  }

  // The forms come as UTF-8 literals, UTF-16 literals or strings alike.
  void acentos() {
    QCOMPARE(Plural(1, "firma válida", "firmas válidas"), u"1 firma válida"_s);
    QCOMPARE(Plural(3, u"firma válida", u"firmas válidas"), u"3 firmas válidas"_s);
    QCOMPARE(Plural(1, u"transmisión"_s, u"transmisiones"_s), u"1 transmisión"_s);
  }
};

QTEST_APPLESS_MAIN(TestPlural)
#include "tst_plural.moc"
