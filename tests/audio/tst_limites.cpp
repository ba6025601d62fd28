// The times of the spot player's manual clip: limits, take buttons and the refusals.
#include <QTest>

#include "audio/LimitesFedato.h"

class TestLimites : public QObject {
  Q_OBJECT

  const FechaHora h1400 = FechaHora::de(2024, 3, 15, 14, 0, 0);

private Q_SLOTS:
  void etiqueta() {
    // 3599.6 s: the end is cut down to the whole second.
    QCOMPARE(TextoLimites(CalculaLimites(h1400, 3599.6)),
             QStringLiteral("Entre las 14:00:00 y las 14:59:59."));
  }

  void tomas() {
    QCOMPARE(TomaInicio(h1400, 12.7), FechaHora::de(2024, 3, 15, 14, 0, 12));
    QCOMPARE(TomaFin(h1400, 12.7), FechaHora::de(2024, 3, 15, 14, 0, 13));
    QCOMPARE(TomaFin(h1400, 12.0), FechaHora::de(2024, 3, 15, 14, 0, 12));
  }

  void rechazos_data() {
    QTest::addColumn<QTime>("inicio");
    QTest::addColumn<QTime>("fin");
    QTest::addColumn<QStringList>("mensajes");
    QTest::newRow("válido") << QTime(14, 10) << QTime(14, 11) << QStringList{};
    QTest::newRow("iguales") << QTime(14, 10) << QTime(14, 10)
                             << QStringList{QStringLiteral(
                                    "La hora de inicio no puede ser mayor a la hora de fin")};
    QTest::newRow("antes del inicio")
        << QTime(13, 59, 59) << QTime(14, 10)
        << QStringList{QStringLiteral("La hora de inicio no puede ser menor a 14:00:00")};
    QTest::newRow("varios")
        << QTime(13, 0) << QTime(12, 0)
        << QStringList{QStringLiteral("La hora de inicio no puede ser menor a 14:00:00"),
                       QStringLiteral("La hora de inicio no puede ser mayor a la hora de fin")};
  }
  void rechazos() {
    QFETCH(QTime, inicio);
    QFETCH(QTime, fin);
    QFETCH(QStringList, mensajes);
    const LimitesFedato l = CalculaLimites(h1400, 1800.0);
    QCOMPARE(ValidaFedato(l, FechaDeHora(l, inicio), FechaDeHora(l, fin)), mensajes);
    // An end past the recording's end.
    QCOMPARE(ValidaFedato(l, FechaDeHora(l, QTime(14, 10)), FechaDeHora(l, QTime(14, 31))),
             QStringList{QStringLiteral("La hora de fin no puede ser mayor a 14:30:00")});
  }

  void grabacionQueCruzaLaMedianoche() {
    // A recording of 23:00 ends at 00:00 of the next day: the proposed choice (the spot's
    // moment to the recording's end) is accepted and lands on the right days.
    const FechaHora h2300 = FechaHora::de(2024, 3, 15, 23, 0, 0);
    const LimitesFedato l = CalculaLimites(h2300, 3600.0);
    QCOMPARE(TextoLimites(l), QStringLiteral("Entre las 23:00:00 y las 00:00:00."));
    const FechaHora s = FechaDeHora(l, QTime(23, 30));
    const FechaHora e = FechaDeHora(l, QTime(0, 0));
    QCOMPARE(s, FechaHora::de(2024, 3, 15, 23, 30));
    QCOMPARE(e, FechaHora::de(2024, 3, 16, 0, 0));
    QVERIFY(ValidaFedato(l, s, e).isEmpty());
    // A time before 23:00 still is refused as before the recording.
    QCOMPARE(ValidaFedato(l, FechaDeHora(l, QTime(22, 0)), e),
             QStringList{QStringLiteral("La hora de inicio no puede ser menor a 23:00:00")});
  }
};

QTEST_GUILESS_MAIN(TestLimites)
#include "tst_limites.moc"
