// Joining with the real clip tool: the base recording followed by the appended one on one
// continuous timeline, so a mark at t seconds of the second recording lands at (length of the
// first + t) in the join and in any cut taken from it; measured by decoding, within one frame.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "support/GeneradorGrabaciones.h"

using Segundos = QList<double>;

class TstUnion : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void continuaLaLinea_data();
  void continuaLaLinea();

private:
  QTemporaryDir dir_;
};

void TstUnion::continuaLaLinea_data() {
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<double>("segundosA");
  QTest::addColumn<Segundos>("marcasA");
  QTest::addColumn<double>("segundosB");
  QTest::addColumn<Segundos>("marcasB");
  QTest::addColumn<double>("inicio"); // the cut taken from the join
  QTest::addColumn<double>("fin");
  // Which recording has its AAC set-up bytes in the short form other encoders write ("12 10"
  // instead of libavcodec's "12 10 56 e5 00"): 0 none, 1 the first, 2 the second.
  QTest::addColumn<int>("configuracionCorta");

  // Two hourly recordings and the clip across the hour boundary (3550:3660).
  QTest::newRow("horas 8 kHz") << 8000 << 1 << 3600.0 << Segundos{1800, 3599.5} << 3600.0
                               << Segundos{0.3, 30, 3000} << 3550.0 << 3660.0 << 0;
  // Lengths that end part-way through a frame, so that the first recording's padding and the
  // second one's priming both have to be dealt with.
  QTest::newRow("44.1 kHz estéreo")
      << 44100 << 2 << 60.37 << Segundos{59} << 20.0 << Segundos{0.25, 10} << 55.0 << 65.0 << 0;
  QTest::newRow("16 kHz") << 16000 << 1 << 100.01 << Segundos{50, 99.9} << 50.0 << Segundos{0.4, 49}
                          << 99.0 << 149.5 << 0;
  // Two encoders, the same AAC-LC settings.
  QTest::newRow("dos codificadores 44.1 kHz estéreo")
      << 44100 << 2 << 60.37 << Segundos{59} << 20.0 << Segundos{0.25, 10} << 55.0 << 65.0 << 2;
  QTest::newRow("dos codificadores, corta primero")
      << 8000 << 1 << 30.0 << Segundos{29.5} << 10.0 << Segundos{0.5} << 25.0 << 35.0 << 1;
}

void TstUnion::continuaLaLinea() {
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(double, segundosA);
  QFETCH(Segundos, marcasA);
  QFETCH(double, segundosB);
  QFETCH(Segundos, marcasB);
  QFETCH(double, inicio);
  QFETCH(double, fin);
  QFETCH(int, configuracionCorta);

  OpcionesGrabacion op;
  op.frecuenciaMuestreo = frecuencia;
  op.canales = canales;
  op.contenido = ContenidoGrabacion::Tono;
  op.segundos = segundosA;
  op.marcas = marcasA;
  op.configuracionCorta = configuracionCorta == 1;
  const QString a = dir_.filePath(QStringLiteral("20240315_100000.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(a, op);
  op.segundos = segundosB;
  op.marcas = marcasB;
  op.configuracionCorta = configuracionCorta == 2;
  const QString b = dir_.filePath(QStringLiteral("20240315_110000.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(b, op);
  const QString unido = dir_.filePath(QStringLiteral("unido.m4a"));
  const QString clip = dir_.filePath(QStringLiteral("clip.m4a"));

  // As the extractor calls it: the end recording after -cat, the start recording as base.
  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-cat"), b, a, QStringLiteral("-out"), unido});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));

  const double cuadro = DuracionCuadro(frecuencia);
  Segundos esperadas = marcasA;
  for (double t : marcasB)
    esperadas.append(segundosA + t);
  const AudioDecodificado info = DecodificaGrabacion(unido);
  const double errorDuracion = std::abs(info.segundos() - (segundosA + segundosB));
  QVERIFY2(errorDuracion <= cuadro, qPrintable(QString::number(info.segundos())));
  double errorUnion = 0;
  QString diferencia = DiferenciaMarcas(BuscaMarcas(unido), esperadas, cuadro, &errorUnion);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));

  const QString tiempos = QStringLiteral("%1:%2").arg(inicio).arg(fin);
  const ResultadoMp4Box c =
      EjecutaMp4Box({QStringLiteral("-splitx"), tiempos, unido, QStringLiteral("-out"), clip});
  QVERIFY2(c.codigo == 0, qPrintable(c.errores));
  Segundos enClip;
  for (double t : esperadas)
    if (t >= inicio && t < fin)
      enClip.append(t - inicio);
  double errorCorte = 0;
  diferencia = DiferenciaMarcas(BuscaMarcas(clip), enClip, cuadro, &errorCorte);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  QVERIFY(std::abs(DecodificaGrabacion(clip).segundos() - (fin - inicio)) <= cuadro);
  qInfo("unión: error de marcas %.1f ms, de duración %.1f ms; corte %s de la unión: error de "
        "marcas %.1f ms (un cuadro: %.1f ms)",
        errorUnion * 1000, errorDuracion * 1000, qPrintable(tiempos), errorCorte * 1000,
        cuadro * 1000);
}

QTEST_GUILESS_MAIN(TstUnion)
#include "tst_union.moc"
