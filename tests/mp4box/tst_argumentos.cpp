// MP4Box's command syntax as the templates and users write it: options with their argument,
// the input (the last positional) in any position, paths with spaces passed as one argument.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "support/GeneradorGrabaciones.h"

using Segundos = QList<double>;

// Checks that the position of each argument does not change the result, by running the tool and
// locating audible marks in what it writes. The two recordings made in initTestCase have marks at
// different seconds, so the marks in an output show which recording was used, in what order and
// from which point.
class TstArgumentos : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void formas_data();
  void formas();
  void version();
  void sobrescribeDestino();

private:
  QTemporaryDir dir_;
  QString a_, b_;
};

void TstArgumentos::initTestCase() {
  QVERIFY(dir_.isValid());
  QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("Grabalia 2024/2024 03/con espacios")));
  OpcionesGrabacion op;
  op.segundos = 20;
  // Recording A: 20 seconds, marks at 2 and 12. B reuses the same options with a single mark at 3.
  op.marcas = {2, 12};
  a_ = dir_.filePath(QStringLiteral("Grabalia 2024/2024 03/con espacios/grabación 1.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(a_, op);
  op.marcas = {3};
  b_ = dir_.filePath(QStringLiteral("Grabalia 2024/2024 03/con espacios/grabación 2.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(b_, op);
}

// A and B are the two recordings, OUT the output (in a folder with spaces), TMP a folder.
void TstArgumentos::formas_data() {
  QTest::addColumn<QString>("argumentos");
  QTest::addColumn<Segundos>("esperadas");

  // Cutting from second 1 moves the marks of A from 2 and 12 to 1 and 11.
  QTest::newRow("entrada tras -splitx") << "-splitx 1:13 A -out OUT -tmp TMP" << Segundos{1, 11};
  QTest::newRow("entrada al final") << "-splitx 1:13 -out OUT A" << Segundos{1, 11};
  QTest::newRow("entrada al principio") << "A -out OUT -splitx 1:13" << Segundos{1, 11};
  QTest::newRow("entrada entre opciones") << "-tmp TMP A -splitx 1:13 -out OUT" << Segundos{1, 11};
  // The positional file is the base and the -cat file follows it: A keeps 2 and 12, and the mark
  // of B lands at 20 + 3 = 23.
  QTest::newRow("unir, base al final") << "-cat B A -out OUT" << Segundos{2, 12, 23};
  QTest::newRow("unir, base al principio") << "A -cat B -out OUT" << Segundos{2, 12, 23};
  // Roles swapped: B comes first with 3, then A with 20 + 2 = 22 and 20 + 12 = 32.
  QTest::newRow("unir, salida primero") << "-out OUT -cat A B" << Segundos{3, 22, 32};
}

void TstArgumentos::formas() {
  QFETCH(QString, argumentos);
  QFETCH(Segundos, esperadas);
  const QString out = dir_.filePath(QStringLiteral("salida con espacios/clip final.m4a"));
  QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("salida con espacios")));
  // All rows share this output path; without the removal, a clip left by an earlier row could pass
  // for this one's.
  QFile::remove(out);
  QStringList args;
  // The split comes before the substitution, so a path with spaces stays a single argument.
  for (const QString &a : argumentos.split(QLatin1Char(' ')))
    args.append(a == QLatin1String("A")     ? a_
                : a == QLatin1String("B")   ? b_
                : a == QLatin1String("OUT") ? out
                : a == QLatin1String("TMP") ? dir_.path()
                                            : a);
  const ResultadoMp4Box r = EjecutaMp4Box(args);
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  // The tolerance is one frame at 8000 Hz: 1024 / 8000 = 0.128 seconds.
  const QString diferencia = DiferenciaMarcas(BuscaMarcas(out), esperadas, DuracionCuadro(8000));
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  // The output must be alone in its folder, with no temporary file left beside it.
  QCOMPARE(ArchivosEn(QFileInfo(out).absolutePath()), QStringList{QFileInfo(out).fileName()});
}

void TstArgumentos::version() {
  const ResultadoMp4Box r = EjecutaMp4Box({QStringLiteral("-version")});
  QCOMPARE(r.codigo, 0);
  QVERIFY2(r.salida.contains(QStringLiteral(FEDATOS_VERSION)), qPrintable(r.salida));
}

// A run that succeeds replaces a file already at the destination, as MP4Box does.
void TstArgumentos::sobrescribeDestino() {
  const QString out = dir_.filePath(QStringLiteral("existente.m4a"));
  QFile previo(out);
  QVERIFY(previo.open(QIODevice::WriteOnly));
  previo.write("clip anterior");
  // Closing flushes the old content to disk before the tool runs.
  previo.close();
  const ResultadoMp4Box r = EjecutaMp4Box(
      {QStringLiteral("-splitx"), QStringLiteral("10:15"), a_, QStringLiteral("-out"), out});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  // Only the mark at 12 falls within 10:15, at 12 - 10 = 2.
  QCOMPARE(BuscaMarcas(out), Segundos{2});
}

QTEST_GUILESS_MAIN(TstArgumentos)
#include "tst_argumentos.moc"
