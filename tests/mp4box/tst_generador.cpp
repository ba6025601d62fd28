// The recording generator and its mark finder, which the clip tool's tests measure with: marks
// written at known seconds are found there, lengths and formats are what was asked.
#include <QTemporaryDir>
#include <QtTest>

#include "common/Errores.h"
#include "support/ArbolGrabador.h"
#include "support/GeneradorGrabaciones.h"

// Writes recordings with the generator and reads them back by decoding them, by searching for
// their marks or by looking at their raw bytes, then compares what comes out with the options that
// went in. Qt Test feeds the rows of each slot ending in _data to the slot of the same name
// without it. The slots share one temporary folder but not each other's files, so each writes what
// it needs, and file names have to stay distinct between slots and rows.
class TstGenerador : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void marcasEncontradas_data();
  void marcasEncontradas();
  void nombreDeGrabacion();
  void archivosDefectuosos_data();
  void archivosDefectuosos();
  void arbolDelGrabador();
  void fragmentadaYConfiguracionCorta();

private:
  QTemporaryDir dir_;
};

using Segundos = QList<double>;

void TstGenerador::marcasEncontradas_data() {
  QTest::addColumn<double>("segundos");
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<bool>("tono");
  QTest::addColumn<Segundos>("marcas");

  // The edges of the file: a mark on the very first sample and one 0.1 s before the end.
  QTest::newRow("silencio 8 kHz mono")
      << 20.0 << 8000 << 1 << false << Segundos{0.0, 1.5, 7.25, 19.9};
  QTest::newRow("tono 16 kHz estéreo") << 12.0 << 16000 << 2 << true << Segundos{0.3, 6.0, 11.0};
  QTest::newRow("tono 44.1 kHz estéreo") << 5.0 << 44100 << 2 << true << Segundos{1.234, 4.5};
  // Shows slow drift: a timing error of one part in a million would move the last marks by 3.6 ms,
  // more than the 2 ms allowed.
  QTest::newRow("una hora 8 kHz") << 3600.0 << 8000 << 1 << false
                                  << Segundos{1.0, 1799.5, 3599.0, 3599.8};
  // With no marks written, the finder must not take the tone itself for one.
  QTest::newRow("sin marcas") << 3.0 << 22050 << 1 << true << Segundos{};
}

void TstGenerador::marcasEncontradas() {
  QFETCH(double, segundos);
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(bool, tono);
  QFETCH(Segundos, marcas);

  OpcionesGrabacion op;
  op.segundos = segundos;
  op.frecuenciaMuestreo = frecuencia;
  op.canales = canales;
  op.contenido = tono ? ContenidoGrabacion::Tono : ContenidoGrabacion::Silencio;
  op.marcas = marcas;
  // The tag becomes the file name, so a new row's tag must be unique and hold no slash.
  const QString ruta =
      dir_.filePath(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".m4a"));
  GeneradorGrabaciones::EscribeGrabacion(ruta, op);

  const AudioDecodificado info = DecodificaGrabacion(ruta);
  QCOMPARE(info.frecuenciaMuestreo, frecuencia);
  QCOMPARE(info.canales, canales);
  // The count is exact: 5 s at 44100 Hz must give 220500 samples, which is not a whole number of
  // 1024-sample frames, so encoder padding must not be counted.
  QCOMPARE(info.muestras, qint64(std::llround(segundos * frecuencia)));

  const QList<double> halladas = BuscaMarcas(ruta);
  // A different count ends the test here, before the loop uses the positions of one list to index
  // the other.
  QCOMPARE(halladas.size(), marcas.size());
  for (qsizetype i = 0; i < marcas.size(); ++i)
    QVERIFY2(std::abs(halladas[i] - marcas[i]) <= 0.002,
             qPrintable(QStringLiteral("marca %1 hallada en %2").arg(marcas[i]).arg(halladas[i])));
}

void TstGenerador::nombreDeGrabacion() {
  QCOMPARE(GeneradorGrabaciones::NombreGrabacion(FechaHora::de(2024, 3, 15, 9, 5, 7)),
           QStringLiteral("20240315_090507.m4a"));
  // A date given without a time is named as midnight, and the extension keeps the case it was
  // given.
  QCOMPARE(
      GeneradorGrabaciones::NombreGrabacion(FechaHora::de(2024, 12, 1), QStringLiteral(".M4A")),
      QStringLiteral("20241201_000000.M4A"));
}

void TstGenerador::archivosDefectuosos_data() {
  QTest::addColumn<int>("defecto");
  QTest::newRow("sin moov") << int(DefectoGrabacion::SinMoov);
  QTest::newRow("truncado") << int(DefectoGrabacion::Truncado);
  QTest::newRow("vacío") << int(DefectoGrabacion::Vacio);
  QTest::newRow("fragmento incompleto") << int(DefectoGrabacion::FragmentoIncompleto);
}

// Each spoilt file is really spoilt: smaller than the sound one and not fully decodable.
void TstGenerador::archivosDefectuosos() {
  QFETCH(int, defecto);
  OpcionesGrabacion op;
  op.segundos = 30;
  op.marcas = {10.0, 25.0};
  // The sound file is fragmented as well in this row, so that the two differ only by the defect
  // when their sizes are compared.
  if (DefectoGrabacion(defecto) == DefectoGrabacion::FragmentoIncompleto)
    op.segundosFragmento = 2;
  const QString sano = dir_.filePath(QStringLiteral("sano.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(sano, op);
  // Set only after the sound file is written, since both are made from the same options.
  op.defecto = DefectoGrabacion(defecto);
  const QString roto = dir_.filePath(QStringLiteral("roto%1.m4a").arg(defecto));
  GeneradorGrabaciones::EscribeGrabacion(roto, op);

  QVERIFY(QFileInfo(roto).size() < QFileInfo(sano).size());
  bool completo = true;
  try {
    // Either outcome proves the damage: marks or sample counts that differ, or an EKvnError while
    // reading. Other exceptions are not caught here.
    completo = BuscaMarcas(roto) == BuscaMarcas(sano) &&
               DecodificaGrabacion(roto).muestras == DecodificaGrabacion(sano).muestras;
  } catch (const EKvnError &) {
    completo = false;
  }
  QVERIFY(!completo);
}

// The recorder tree: month folders "YYYY MM", hourly names, sub-folders, prefixes, upper case.
void TstGenerador::arbolDelGrabador() {
  ArbolGrabador arbol(dir_.filePath(QStringLiteral("Grabalia FM")));
  OpcionesGrabacion op;
  op.segundos = 2;
  // Two hours from 23:00 on 31 March: the second starts at midnight on 1 April, so it must go in
  // the next month's folder.
  const QStringList horas = arbol.AgregaHoras(FechaHora::de(2024, 3, 31, 23), 2, op);
  QCOMPARE(horas, (QStringList{arbol.raiz() + QStringLiteral("2024 03/20240331_230000.m4a"),
                               arbol.raiz() + QStringLiteral("2024 04/20240401_000000.m4a")}));
  const QString rara =
      arbol.AgregaGrabacion(FechaHora::de(2024, 4, 1, 10, 20), op, QStringLiteral("sub/más abajo"),
                            QStringLiteral("copia "), true);
  QCOMPARE(rara, arbol.raiz() + QStringLiteral("2024 04/sub/más abajo/copia 20240401_102000.M4A"));
  const QString otro = arbol.AgregaArchivo(QStringLiteral("2024 04/20240401_1000.m4a"));
  for (const QString &r : horas + QStringList{rara, otro})
    QVERIFY2(QFileInfo(r).isFile() && QFileInfo(r).size() > 0, qPrintable(r));
  QCOMPARE(DecodificaGrabacion(rara).segundos(), 2.0);
}

namespace {

// Gives an empty array when the file cannot be opened, so callers need a check that fails on empty
// data.
QByteArray Lee(const QString &ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A fragmented recording: an empty index, then a fragment every 2 s, and the same sound as the
// plain one, its encoder delay played instead of trimmed (no edit list), as FFmpeg writes it.
// The short set-up form holds only object type, rate and channels.
void TstGenerador::fragmentadaYConfiguracionCorta() {
  OpcionesGrabacion op;
  op.segundos = 20;
  op.frecuenciaMuestreo = 44100;
  op.marcas = {3, 11.5};
  const QString plana = dir_.filePath(QStringLiteral("plana.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(plana, op);
  op.segundosFragmento = 2;
  const QString fragmentada = dir_.filePath(QStringLiteral("fragmentada.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(fragmentada, op);
  const QByteArray datos = Lee(fragmentada);
  // 20 s in fragments of 2 s make about ten. This also guards the next check, which an empty array
  // would pass.
  QVERIFY(datos.count("moof") >= 9);
  QVERIFY(!datos.contains("elst"));
  // About 23 ms at 44100 Hz, so the mark at 3 s is expected near 3.023 s, well outside the 2 ms
  // tolerance if the delay were ignored.
  const double priming = 1024.0 / op.frecuenciaMuestreo;
  const QList<double> marcas = BuscaMarcas(fragmentada);
  QCOMPARE(marcas.size(), 2);
  for (int i = 0; i < 2; ++i)
    QVERIFY2(std::abs(marcas[i] - op.marcas[i] - priming) <= 0.002,
             qPrintable(QString::number(marcas[i])));

  // Zero goes back to an unfragmented file; rate and marks stay as in the plain one, which the
  // last comparison relies on.
  op.segundosFragmento = 0;
  op.canales = 2;
  op.configuracionCorta = true;
  const QString corta = dir_.filePath(QStringLiteral("corta.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(corta, op);
  // The bytes depend on the rate and channels set above; changing either means changing them too.
  QVERIFY(Lee(corta).contains(QByteArray::fromHex("05808080021210"))); // descriptor 5, 2 bytes
  QCOMPARE(BuscaMarcas(corta), BuscaMarcas(plana));
}

QTEST_GUILESS_MAIN(TstGenerador)
#include "tst_generador.moc"
