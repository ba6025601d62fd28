// The arithmetic of the progress display and the level meter, without painting.
#include <QTest>

#include "audio/GeometriaAudio.h"
#include "audio/KvnDXPlayer.h"

namespace G = GeometriaAudio;

// Checks the pixel and text arithmetic behind the audio display by calling the GeometriaAudio
// functions and the static TKvnDXPlayer::LevelToDb directly, so no widget or player is created. Qt
// Test runs each slot once per row of its "_data" companion, and QFETCH picks up the columns by
// name, so a column name and its variable must change together. The cases share no state and can
// run in any order. Several use a width of 72, the progress width that remains of 100 once the
// level bars take their strip.
class TestGeometria : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void anchoDelProgreso_data() {
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("niveles");
    QTest::addColumn<int>("pw");
    QTest::newRow("100 con niveles") << 100 << true << 72;
    QTest::newRow("100 sin niveles") << 100 << false << 100;
    // The strip for the levels stays at 28 pixels whatever the width: 403 - 28 = 375, as 100 - 28
    // = 72.
    QTest::newRow("403 con niveles") << 403 << true << 375;
  }
  void anchoDelProgreso() {
    QFETCH(int, ancho);
    QFETCH(bool, niveles);
    QFETCH(int, pw);
    QCOMPARE(G::ProgressWidth(ancho, niveles, 10), pw);
  }

  // The left bar starts at 76, four pixels past the 72 that ProgressWidth gives for the same
  // control, so the bars do not cover the progress.
  void barras() {
    const G::BarrasNivel b = G::LevelBarBounds(100, 10);
    QCOMPARE(b.izquierda, 76);
    QCOMPARE(b.derecha, 88);
  }

  // A margin of 2 pixels at each end leaves 72 - 4 = 68 for the time, so half the duration falls
  // at 34 + 2 = 36. A zero duration gives 0, without the margin.
  void tiempoAX_data() {
    QTest::addColumn<int>("pw");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("d");
    QTest::addColumn<int>("x");
    QTest::newRow("sin duración") << 72 << 5.0 << 0.0 << 0;
    QTest::newRow("inicio") << 72 << 0.0 << 10.0 << 2;
    QTest::newRow("mitad") << 72 << 5.0 << 10.0 << 36;
    QTest::newRow("final") << 72 << 10.0 << 10.0 << 70;
    QTest::newRow("redondeo") << 72 << 1.0 << 3.0 << 25; // 68/3 = 22.67 -> 23 + 2
  }
  void tiempoAX() {
    QFETCH(int, pw);
    QFETCH(double, t);
    QFETCH(double, d);
    QFETCH(int, x);
    QCOMPARE(G::TimeToX(pw, t, d), x);
  }

  void posicionX() {
    QCOMPARE(G::PositionX(72, 0.0, 0.0), 2);   // no duration: nothing filled
    // Plain rounding of 0.01 / 10 * 68 = 0.068 would stay at 2; the expected 3 pins a minimum of
    // one filled pixel.
    QCOMPARE(G::PositionX(72, 0.01, 10.0), 3); // any progress shows
    QCOMPARE(G::PositionX(72, 10.0, 10.0), 70);
  }

  void textoTiempo_data() {
    QTest::addColumn<bool>("transcurrido");
    QTest::addColumn<double>("posicion");
    QTest::addColumn<double>("duracion");
    QTest::addColumn<qint64>("desfaseMs");
    QTest::addColumn<QString>("texto");
    const qint64 h1430 = (14 * 3600 + 30 * 60) * 1000LL;
    QTest::newRow("reloj de la grabación")
        << true << 75.25 << 3600.0 << h1430 << QStringLiteral("14:31:15.2");
    // 3600 - 75.25 = 3524.75 seconds, and the tenths are cut, not rounded: 44.75 shows as 44.7.
    // The clock offset plays no part in the remaining time.
    QTest::newRow("restante") << false << 75.25 << 3600.0 << h1430 << QStringLiteral("00:58:44.7");
    QTest::newRow("nada restante") << false << 10.0 << 10.0 << 0LL << QStringLiteral("");
    // 23:00 plus 3600.5 seconds is 24:00:00.5, and the hour wraps to 00.
    QTest::newRow("pasa la medianoche")
        << true << 3600.5 << 7200.0 << (23 * 3600 * 1000LL) << QStringLiteral("00:00:00.5");
  }
  void textoTiempo() {
    QFETCH(bool, transcurrido);
    QFETCH(double, posicion);
    QFETCH(double, duracion);
    QFETCH(qint64, desfaseMs);
    QFETCH(QString, texto);
    QCOMPARE(G::TextoTiempo(transcurrido, posicion, duracion, desfaseMs), texto);
  }

  void textoCue() {
    QCOMPARE(G::TextoCue(0.25), QStringLiteral("00:00.25"));
    QCOMPARE(G::TextoCue(75.5), QStringLiteral("01:15.50"));
  }

  void clics() {
    // 34 is half of the 68 usable pixels, hence half of the 10 seconds.
    QCOMPARE(G::PosicionDeClic(34, 10.0, 72), 5.0);
    // The right click: half a second before the cue; with no cue, before the end.
    QCOMPARE(G::PosicionAntesDelCue(60.0, 2.0), 57.5);
    // The cue is counted back from the end: 60 - 2 - 0.5 = 57.5 above, and a cue of zero leaves 60
    // - 0.5.
    QCOMPARE(G::PosicionAntesDelCue(60.0, 0.0), 59.5);
  }

  void columnas_data() {
    QTest::addColumn<QList<int>>("muestras");
    QTest::addColumn<int>("columnas");
    QTest::addColumn<QList<int>>("esperado");
    QTest::newRow("vacía") << QList<int>{} << 4 << QList<int>{};
    // The first sample of a column's share is read from index b = trunc((j - 1) * q) + 1.
    QTest::newRow("reduce") << QList<int>{1, 9, 2, 3, 8, 4, 5, 6} << 4 << QList<int>{9, 8, 5, 6};
    // With more columns than samples, values are repeated, not interpolated.
    QTest::newRow("amplía") << QList<int>{7, 3} << 4 << QList<int>{7, 3, 3, 3};
    // A column does not go below zero, even when its samples are all negative.
    QTest::newRow("negativos") << QList<int>{-5, -2} << 2 << QList<int>{0, 0};
  }
  void columnas() {
    QFETCH(QList<int>, muestras);
    QFETCH(int, columnas);
    QFETCH(QList<int>, esperado);
    QCOMPARE(G::ReduceColumnas(muestras, columnas), esperado);
  }

  // The percentages are taken off the top of the scale: 90 * (1 - 0.25) = 67.5 for the high zone
  // and 90 * (1 - 0.25 - 0.20) = 49.5 for the middle one. The rows at 49, 50, 67 and 68 below sit
  // on either side of these limits.
  void umbrales() {
    QCOMPARE(G::UmbralMedio(90, 25, 20), 49.5);
    QCOMPARE(G::UmbralAlto(90, 25), 67.5);
  }

  void zonasDelMedidor_data() {
    QTest::addColumn<int>("lv");
    QTest::addColumn<QList<int>>("zonas"); // G::Zona values in painting order
    using Z = G::Zona;
    // A partly lit zone appears twice, dim first and lit second, because the lit part is painted
    // over the dim one; a fully lit zone drops its dim entry.
    auto l = [](std::initializer_list<Z> z) {
      QList<int> r;
      for (Z x : z)
        r.append(int(x));
      return r;
    };
    QTest::newRow("0") << 0 << l({Z::BajaTenue, Z::MediaTenue, Z::AltaTenue});
    QTest::newRow("49: parte de la baja")
        << 49 << l({Z::BajaTenue, Z::Baja, Z::MediaTenue, Z::AltaTenue});
    QTest::newRow("50: baja entera y parte de la media")
        << 50 << l({Z::Baja, Z::MediaTenue, Z::Media, Z::AltaTenue});
    QTest::newRow("67: media sin completar")
        << 67 << l({Z::Baja, Z::MediaTenue, Z::Media, Z::AltaTenue});
    QTest::newRow("68: media entera") << 68 << l({Z::Baja, Z::Media, Z::AltaTenue, Z::Alta});
    QTest::newRow("90: alta entera") << 90 << l({Z::Baja, Z::Media, Z::Alta});
  }
  void zonasDelMedidor() {
    QFETCH(int, lv);
    QFETCH(QList<int>, zonas);
    QList<int> r;
    for (const auto &z : G::ZonasVerticales(0, 0, 15, 100, 2, lv, 90, 25, 20))
      r.append(int(z.zona));
    QCOMPARE(r, zonas);
  }

  void zonasSinBorde() {
    // Without a border the zones reach the control's edges.
    const auto z = G::ZonasVerticales(0, 0, 15, 100, 0, 90, 90, 25, 20);
    // The first zone is the low one at the bottom and the last the high one at the top.
    // QRect::right() and bottom() are inclusive, so 15 by 100 ends at 14 and 99.
    QCOMPARE(z.first().rect.left(), 0);
    QCOMPARE(z.first().rect.right(), 14);
    QCOMPARE(z.last().rect.top(), 0);
    QCOMPARE(z.first().rect.bottom(), 99);
  }

  void nivelEnDb_data() {
    QTest::addColumn<int>("amplitud");
    QTest::addColumn<int>("db");
    QTest::newRow("silencio") << 0 << 0;
    QTest::newRow("escala completa") << 32768 << 90;
    // Half amplitude is 20 * log10(0.5) = -6.02 dB, and 90 - 6 = 84. Silence has no logarithm, so
    // its row pins the result to 0.
    QTest::newRow("mitad") << 16384 << 84;
    QTest::newRow("uno") << 1 << 0; // -90.3 dB rounds to -90
  }
  void nivelEnDb() {
    QFETCH(int, amplitud);
    QFETCH(int, db);
    QCOMPARE(TKvnDXPlayer::LevelToDb(amplitud), db);
  }
};

// A core application is enough, since the geometry uses value types such as QRect and needs no
// display.
QTEST_GUILESS_MAIN(TestGeometria)
#include "tst_geometria.moc"
