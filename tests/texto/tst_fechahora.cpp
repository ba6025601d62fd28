/*
 * Checks wall-clock arithmetic on FechaHora and the text forms of dates, numbers and durations.
 * The plain slots compare fixed values; the formatting and parsing slots are data driven, so
 * QtTest runs the matching _data slot first and then the test once for each row. The parsing test
 * checks a value by formatting it again, so a broken formatter makes it fail too.
 */
#include <QTest>

#include "texto/FechaHora.h"
#include "texto/Formatos.h"

class TestFechaHora : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void diasYCampos() {
    const FechaHora f = FechaHora::de(2024, 3, 15, 10, 30, 0, 250);
    QCOMPARE(f.fecha(), QDate(2024, 3, 15));
    QCOMPARE(f.hora(), QTime(10, 30, 0, 250));
    // 30 December 1899 is the zero of the scale, so 1 January 1900 is day 2.0.
    QCOMPARE(FechaHora::de(1899, 12, 30).ms(), 0);
    QCOMPARE(FechaHora::de(1900, 1, 1).dias(), 2.0);
    QCOMPARE(FechaHora::deDias(f.dias()), f);
    // Before the origin the day is still the right one.
    QCOMPARE(FechaHora::de(1899, 12, 29, 18).fecha(), QDate(1899, 12, 29));
    // 18:00 on the 29th lies six hours before the origin. The time of day must still count forward
    // from that day's midnight; dropping the sign would give 06:00.
    QCOMPARE(FechaHora::de(1899, 12, 29, 18).hora(), QTime(18, 0));
  }

  void aritmeticaExacta() {
    // 30 s taken as a fraction of a day and back must stay 30, and 30.2 s must round up to 31.
    const FechaHora s = FechaHora::de(2024, 3, 15, 10, 30);
    // 30/86400 has no exact binary form, so the value must settle on 30000 ms before rounding up;
    // a tiny excess would give 31.
    QCOMPARE(SegundosHaciaArriba(FechaHora::deDias(30.0 / 86400.0).ms()), 30);
    QCOMPARE(SegundosHaciaArriba(FechaHora::deDias(30.2 / 86400.0).ms()), 31);
    QCOMPARE(SegundosHaciaAbajo(s.msHasta(s.masSegundos(-40))), -40);
    // Up means towards positive infinity and down towards negative: -1500 ms gives -1 and -2.
    // Plain integer division would give -1 for both.
    QCOMPARE(SegundosHaciaArriba(-1500), -1);
    QCOMPARE(SegundosHaciaAbajo(-1500), -2);
    // Midnight at a month's end, and no daylight-saving gap in wall-clock values.
    QCOMPARE(FechaHora::de(2024, 3, 31, 23, 59, 50).masSegundos(20),
             FechaHora::de(2024, 4, 1, 0, 0, 10));
    QCOMPARE(FechaHora::de(2024, 4, 7, 1, 59, 59).masSegundos(1).hora(), QTime(2, 0));
  }

  void formatea_data() {
    QTest::addColumn<QString>("patron");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("sql") << "yyyy-mm-dd hh:nn:ss"
                         << "2024-05-31 14:03:07";
    QTest::newRow("log") << "yyyy/mm/dd - hh:nn:ss.zzz"
                         << "2024/05/31 - 14:03:07.250";
    QTest::newRow("archivo") << "yyyymmdd_HHnnss"
                             << "20240531_140307";
    QTest::newRow("carpeta mes") << "yyyy mm"
                                 << "2024 05";
    // mm is the month elsewhere, but straight after hh it means minutes: 14:03 here, not 14:05.
    QTest::newRow("minutos tras hora") << "hh:mm"
                                       << "14:03";
    QTest::newRow("pantalla") << "dd/mm/yyyy hh:nn:ss"
                              << "31/05/2024 14:03:07";
    // Text in either kind of quotes is copied as it stands, so the d of 'de' is not replaced by
    // the day.
    QTest::newRow("literal") << "\"día\" d 'de' mmmm"
                             << "día 31 de mayo";
    QTest::newRow("tiempo corto") << "nn:ss.zzz"
                                  << "03:07.250";
    QTest::newRow("dia de semana") << "dddd"
                                   << "viernes";
  }
  void formatea() {
    QFETCH(QString, patron);
    QFETCH(QString, esperado);
    QCOMPARE(Formatos::FormateaFechaHora(patron, FechaHora::de(2024, 5, 31, 14, 3, 7, 250)),
             esperado);
  }

  void lee_data() {
    QTest::addColumn<QString>("patron");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("archivo") << "yyyymmdd_hhnnss"
                             << "20240315_100005" << true << "2024-03-15 10:00:05";
    QTest::newRow("sql") << "yyyy-mm-dd hh:nn:ss"
                         << "2023-12-31 23:59:59" << true << "2023-12-31 23:59:59";
    QTest::newRow("corto") << "yyyymmdd_hhnnss"
                           << "20240315_1000" << false << "";
    // 31 February must be refused, not rolled over into March.
    QTest::newRow("fecha invalida") << "yyyymmdd_hhnnss"
                                    << "20240231_100000" << false << "";
    QTest::newRow("hora invalida") << "yyyymmdd_hhnnss"
                                   << "20240315_246000" << false << "";
    QTest::newRow("no digitos") << "yyyymmdd_hhnnss"
                                << "2024031a_100000" << false << "";
    QTest::newRow("separador distinto") << "yyyy-mm-dd"
                                        << "2024/03/15" << false << "";
  }
  void lee() {
    QFETCH(QString, patron);
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(QString, esperado);
    const auto r = Formatos::LeeFechaHora(patron, texto);
    // QCOMPARE leaves the slot on a mismatch, so *r below is reached only when r holds a value.
    QCOMPARE(r.has_value(), valido);
    if (valido)
      QCOMPARE(Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"), *r), esperado);
  }

  void numeros() {
    QCOMPARE(Formatos::FormateaNumero(30.25), QStringLiteral("30.25"));
    QCOMPARE(Formatos::FormateaNumero(2.0 / 3.0, 2), QStringLiteral("0.67"));
    QCOMPARE(Formatos::FormateaMiles(-1234567), QStringLiteral("-1,234,567"));
    // A failed read would become 0 and not match 12.5. Blanks around the number are accepted,
    // while the decimal comma below is refused.
    QCOMPARE(Formatos::LeeNumero(QStringLiteral(" 12.5 ")).value_or(0), 12.5);
    QVERIFY(!Formatos::LeeNumero(QStringLiteral("12,5")));
    QCOMPARE(Formatos::FormateaDuracion(3725), QStringLiteral("01:02:05"));
  }
};

QTEST_GUILESS_MAIN(TestFechaHora)
#include "tst_fechahora.moc"
