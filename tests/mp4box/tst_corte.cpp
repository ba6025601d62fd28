// Cutting with the real clip tool: the clip starts at S of the source as a listener hears it
// and ends at E. Measured by decoding: marks written at known seconds of the source must appear
// in the clip at (mark - S), within one AAC frame, and the clip must last E - S.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "support/GeneradorGrabaciones.h"

using Segundos = QList<double>;

class TstCorte : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void marcasEnSuSitio_data();
  void marcasEnSuSitio();
  void corteDeUnCorte();
  void nombreDeSalidaLargo();

private:
  QTemporaryDir dir_;
};

void TstCorte::marcasEnSuSitio_data() {
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<bool>("tono");
  QTest::addColumn<double>("segundos");
  QTest::addColumn<Segundos>("marcas");
  QTest::addColumn<QString>("tiempos");
  QTest::addColumn<Segundos>("esperadas");
  QTest::addColumn<double>("duracion");

  const Segundos marcas{10, 20.5, 30, 45, 59.9, 100};
  QTest::newRow("8 kHz mono") << 8000 << 1 << false << 120.0 << marcas << "20:60"
                              << Segundos{0.5, 10, 25, 39.9} << 40.0;
  QTest::newRow("tiempos con decimales") << 8000 << 1 << false << 120.0 << marcas << "20.25:59.95"
                                         << Segundos{0.25, 9.75, 24.75, 39.65} << 39.7;
  QTest::newRow("desde el principio")
      << 8000 << 1 << false << 30.0 << Segundos{0, 10} << "0:12" << Segundos{0, 10} << 12.0;
  QTest::newRow("fin más allá del final")
      << 8000 << 1 << false << 60.0 << Segundos{55} << "50:100" << Segundos{5} << 10.0;
  // However far: an end past what 64 bits of samples hold cuts to the end too.
  QTest::newRow("fin enorme") << 8000 << 1 << false << 60.0 << Segundos{55} << "50:1e300"
                              << Segundos{5} << 10.0;
  QTest::newRow("44.1 kHz estéreo con tono")
      << 44100 << 2 << true << 30.0 << Segundos{3.3, 12.345, 29} << "12:29.5" << Segundos{0.345, 17}
      << 17.5;
  QTest::newRow("una hora 16 kHz")
      << 16000 << 1 << true << 3600.0 << Segundos{1700, 1760.5, 1800, 1869.9, 3599} << "1760:1870"
      << Segundos{0.5, 40, 109.9} << 110.0;
}

void TstCorte::marcasEnSuSitio() {
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(bool, tono);
  QFETCH(double, segundos);
  QFETCH(Segundos, marcas);
  QFETCH(QString, tiempos);
  QFETCH(Segundos, esperadas);
  QFETCH(double, duracion);

  OpcionesGrabacion op;
  op.frecuenciaMuestreo = frecuencia;
  op.canales = canales;
  op.contenido = tono ? ContenidoGrabacion::Tono : ContenidoGrabacion::Silencio;
  op.segundos = segundos;
  op.marcas = marcas;
  const QString origen = dir_.filePath(QStringLiteral("origen.m4a"));
  const QString clip = dir_.filePath(QStringLiteral("clip.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(origen, op);
  QFile::remove(clip);

  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-splitx"), tiempos, origen, QStringLiteral("-out"), clip,
                     QStringLiteral("-tmp"), dir_.path()});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  QVERIFY(QFileInfo::exists(clip));

  const double cuadro = DuracionCuadro(frecuencia);
  const AudioDecodificado info = DecodificaGrabacion(clip);
  QCOMPARE(info.frecuenciaMuestreo, frecuencia);
  QCOMPARE(info.canales, canales);
  QVERIFY2(
      std::abs(info.segundos() - duracion) <= cuadro,
      qPrintable(QStringLiteral("dura %1 s, se esperaban %2").arg(info.segundos()).arg(duracion)));
  double error = 0;
  const QString diferencia = DiferenciaMarcas(BuscaMarcas(clip), esperadas, cuadro, &error);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  qInfo("corte %s: error de marcas %.1f ms, de duración %.1f ms (un cuadro: %.1f ms)",
        qPrintable(tiempos), error * 1000, std::abs(info.segundos() - duracion) * 1000,
        cuadro * 1000);
}

// The source of a cut may itself carry an edit list that does not fall on a frame boundary
// (a clip made before): its timeline is the one honoured.
void TstCorte::corteDeUnCorte() {
  OpcionesGrabacion op;
  op.segundos = 60;
  op.marcas = {20.5, 30, 45};
  const QString origen = dir_.filePath(QStringLiteral("grabacion.m4a"));
  const QString primero = dir_.filePath(QStringLiteral("primero.m4a"));
  const QString segundo = dir_.filePath(QStringLiteral("segundo.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(origen, op);
  QCOMPARE(EjecutaMp4Box({QStringLiteral("-splitx"), QStringLiteral("20.1:50"), origen,
                          QStringLiteral("-out"), primero})
               .codigo,
           0);
  QCOMPARE(EjecutaMp4Box({QStringLiteral("-splitx"), QStringLiteral("0.3:20.3"), primero,
                          QStringLiteral("-out"), segundo})
               .codigo,
           0);
  const double cuadro = DuracionCuadro(op.frecuenciaMuestreo);
  const QString diferencia = DiferenciaMarcas(BuscaMarcas(segundo), {0.1, 9.6}, cuadro);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  QVERIFY(std::abs(DecodificaGrabacion(segundo).segundos() - 20.0) <= cuadro);
}

// An output name at the file system's limit (255 bytes) is written: the temporary name used
// while writing is never longer than the output's own.
void TstCorte::nombreDeSalidaLargo() {
  OpcionesGrabacion op;
  op.segundos = 10;
  const QString origen = dir_.filePath(QStringLiteral("corto.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(origen, op);
  QTemporaryDir salidas;
  const QString largo = QString(251, QLatin1Char('n')) + QStringLiteral(".m4a");
  for (const QString &nombre : {largo, QStringLiteral("nnnnnnnn.m4a"), QStringLiteral("c")}) {
    const QString clip = salidas.filePath(nombre);
    const ResultadoMp4Box r = EjecutaMp4Box(
        {QStringLiteral("-splitx"), QStringLiteral("1:3"), origen, QStringLiteral("-out"), clip});
    QVERIFY2(r.codigo == 0, qPrintable(nombre + QStringLiteral(": ") + r.errores));
    QVERIFY(std::abs(DecodificaGrabacion(clip).segundos() - 2.0) <= DuracionCuadro(8000));
    QCOMPARE(ArchivosEn(salidas.path()), QStringList{QFileInfo(clip).fileName()});
    QFile::remove(clip);
  }
}

QTEST_GUILESS_MAIN(TstCorte)
#include "tst_corte.moc"
