// What the clip tool refuses: it says why, exits with a non-zero code and leaves no file behind
// (no output, no temporary), and a file already at the destination is left as it was.
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "Mp4BoxPrueba.h"
#include "support/FechasMp4.h"
#include "support/GeneradorGrabaciones.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

// Runs the clip tool on bad inputs or bad arguments and checks its exit code, its message and the
// folders it could have written to. The input files are made once, before the other slots, and are
// only read afterwards, so a change in that folder's listing is the tool's doing. Each table row
// is a command line in shorthand, which the test slot turns into real paths with a fresh output
// folder per run. The last slot covers the case where the destination already holds a file.
class TstRechazos : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void rechaza_data();
  void rechaza();
  void destinoPrevioIntactoAlFallar();

private:
  // Only builds the path; the rows about a missing input rely on it accepting a name that was
  // never created.
  QString Entrada(const QString &nombre) const { return entradas_.filePath(nombre); }
  QTemporaryDir entradas_;
};

// A check that fails here makes Qt Test skip the remaining slots, so no row runs against a missing
// input.
void TstRechazos::initTestCase() {
  QVERIFY(entradas_.isValid());
  // Everything but the rate, the channels and the defect is the same in each file, so a refused
  // join has a single difference to report. Rows that cut beyond the end rely on the 30 s length.
  auto escribe = [&](const QString &nombre, int frecuencia, int canales, DefectoGrabacion d) {
    OpcionesGrabacion op;
    op.segundos = 30;
    op.frecuenciaMuestreo = frecuencia;
    op.canales = canales;
    op.marcas = {5, 25};
    op.defecto = d;
    GeneradorGrabaciones::EscribeGrabacion(Entrada(nombre), op);
  };
  escribe(QStringLiteral("a.m4a"), 8000, 1, DefectoGrabacion::Ninguno);
  escribe(QStringLiteral("16k.m4a"), 16000, 1, DefectoGrabacion::Ninguno);
  escribe(QStringLiteral("estereo.m4a"), 8000, 2, DefectoGrabacion::Ninguno);
  escribe(QStringLiteral("sinmoov.m4a"), 8000, 1, DefectoGrabacion::SinMoov);
  escribe(QStringLiteral("truncado.m4a"), 8000, 1, DefectoGrabacion::Truncado);
  escribe(QStringLiteral("vacio.m4a"), 8000, 1, DefectoGrabacion::Vacio);
  // A track clock that no real recording has, as a damaged or forged header states it: FFmpeg
  // reads 0, 2^31 and 2^32-1 as one tick a second; 1000 makes each 0.128 s frame last 1.024 s.
  for (const quint32 escala : {0xffffffffu, 0u, 1u, 0x80000000u, 1000u}) {
    // The name carries the value in decimal, 4294967295 for 0xffffffff, and the rows build the
    // same name from the same numbers.
    const QString nombre = QStringLiteral("escala%1.m4a").arg(escala);
    escribe(nombre, 8000, 1, DefectoGrabacion::Ninguno);
    // The file is written sound and then changed in place, so its audio stays good and only the
    // stated clock is wrong.
    QVERIFY(PoneEscalaMedios(Entrada(nombre), escala));
  }
  // Rate and channels keep their defaults, which need to equal those of a.m4a for the profile to
  // be the only difference.
  OpcionesGrabacion principal;
  principal.segundos = 30;
  principal.perfilAac = FF_PROFILE_AAC_MAIN;
  GeneradorGrabaciones::EscribeGrabacion(Entrada(QStringLiteral("main.m4a")), principal);
  QFile texto(Entrada(QStringLiteral("texto.m4a")));
  QVERIFY(texto.open(QIODevice::WriteOnly));
  texto.write("esto no es audio\n");
  // Closing writes out the buffered text, so the tool finds the content and not an empty file,
  // which is a different row.
  texto.close();
  // Opened, it would hold the tool until someone wrote to it.
  QCOMPARE(::mkfifo(QFile::encodeName(Entrada(QStringLiteral("tuberia.m4a"))).constData(), 0600),
           0);
}

// Arguments with A (a good file) and X (the file named in the row) in place; OUT is the output.
void TstRechazos::rechaza_data() {
  // The text is split at each space, so no single argument in a row may contain one.
  QTest::addColumn<QString>("argumentos");
  QTest::addColumn<QString>("motivo"); // a piece of the message

  QTest::newRow("inicio igual al fin") << "-splitx 5:5 A -out OUT"
                                       << "menor que su fin";
  QTest::newRow("inicio mayor que el fin") << "-splitx 6:5 A -out OUT"
                                           << "menor que su fin";
  // The good file lasts 30 s, so a start at 31 s has no audio to give.
  QTest::newRow("inicio más allá del final") << "-splitx 31:40 A -out OUT"
                                             << "más allá del final";
  QTest::newRow("entrada inexistente") << "-splitx 1:2 X:nada.m4a -out OUT"
                                       << "No se encuentra";
  QTest::newRow("entrada que es una tubería") << "-splitx 1:2 X:tuberia.m4a -out OUT"
                                              << "No es un archivo común (es una tubería";
  // The dot resolves to the input folder itself.
  QTest::newRow("entrada que es una carpeta") << "-splitx 1:2 X:. -out OUT"
                                              << "No es un archivo común";
  QTest::newRow("entrada vacía") << "-splitx 1:2 X:vacio.m4a -out OUT"
                                 << "vacío";
  QTest::newRow("grabación sin terminar") << "-splitx 1:2 X:sinmoov.m4a -out OUT"
                                          << "incompleto";
  QTest::newRow("grabación truncada") << "-splitx 1:2 X:truncado.m4a -out OUT"
                                      << "incompleto";
  QTest::newRow("no es audio") << "-splitx 1:2 X:texto.m4a -out OUT"
                               << "incompleto o dañado";
  // A join is refused by what differs in the AAC settings, in the base's order.
  QTest::newRow("unir distinta frecuencia") << "-cat X:16k.m4a A -out OUT"
                                            << "distinta frecuencia de muestreo: 8000 y 16000 Hz";
  // The base is the file outside -cat, here A, and its value comes first in the message: 1
  // channel, then the 2 of the file being joined.
  QTest::newRow("unir distintos canales") << "-cat X:estereo.m4a A -out OUT"
                                          << "distinto número de canales: 1 y 2";
  QTest::newRow("unir distinto perfil AAC") << "-cat X:main.m4a A -out OUT"
                                            << "distinto tipo de AAC: AAC-LC y AAC Main";
  QTest::newRow("unir con truncada") << "-cat X:truncado.m4a A -out OUT"
                                     << "incompleto";
  QTest::newRow("unir con inexistente") << "-cat X:nada.m4a A -out OUT"
                                        << "No se encuentra";
  // The roles are swapped here: the sound file is the one added and the spoilt one is the base.
  QTest::newRow("unir sin terminar como base") << "-cat A X:sinmoov.m4a -out OUT"
                                               << "incompleto";
  for (const quint32 escala : {0xffffffffu, 0u, 1u, 0x80000000u})
    QTest::addRow("escala de tiempo %u", escala)
        << QStringLiteral("-splitx 10:20 X:escala%1.m4a -out OUT").arg(escala)
        << "escala de tiempo imposible para su audio de 8000 Hz";
  // Kept out of the loop because the refusal has another reason: the frames start eight times as
  // far apart as they last, 1.024 s against 0.128 s.
  QTest::newRow("escala de tiempo 1000")
      << "-splitx 3:6 X:escala1000.m4a -out OUT"
      << "Los tiempos de los cuadros de audio no pueden ser reales (un cuadro de 1024 muestras, "
         "0.128 s, empieza 1.024 s después del anterior)";
  QTest::newRow("unir con escala de tiempo imposible") << "-cat X:escala0.m4a A -out OUT"
                                                       << "escala de tiempo imposible";
  QTest::newRow("tiempos mal escritos") << "-splitx 1-2 A -out OUT"
                                        << "Tiempos inválidos";
  // The value starts with a dash but must still be read as the times of -splitx, not as another
  // option.
  QTest::newRow("tiempo negativo") << "-splitx -1:2 A -out OUT"
                                   << "Tiempos inválidos";
  // The rest of the command is valid, so the extra option alone must cause the refusal.
  QTest::newRow("opción desconocida") << "-splitx 1:2 A -out OUT -rapido"
                                      << "Opción desconocida";
  QTest::newRow("sin salida") << "-splitx 1:2 A"
                              << "-out";
  QTest::newRow("sin entrada") << "-splitx 1:2 -out OUT"
                               << "Falta el archivo de entrada";
  // Both inputs are present, one for -cat and one as the base, so that only the mix of orders is
  // at fault.
  QTest::newRow("cortar y unir a la vez") << "-splitx 1:2 -cat A A -out OUT"
                                          << "misma orden";
  // The slash makes the test place this path under the output folder, where no/hay does not exist.
  QTest::newRow("carpeta de destino inexistente") << "-splitx 1:2 A -out X:no/hay/clip.m4a"
                                                  << "carpeta";
  QTest::newRow("sin orden") << "A -out OUT"
                             << "Uso";
}

void TstRechazos::rechaza() {
  QFETCH(QString, argumentos);
  QFETCH(QString, motivo);
  QTemporaryDir salidas;
  const QString out = salidas.filePath(QStringLiteral("clip.m4a"));
  QStringList args;
  for (const QString &a : argumentos.split(QLatin1Char(' '))) {
    // The order of the cases matters: X: with a slash is tested before plain X:, or the missing
    // destination folder would be looked for among the inputs. Words that match no case, such as
    // -splitx or 5:5, pass through unchanged.
    if (a == QLatin1String("A"))
      args.append(Entrada(QStringLiteral("a.m4a")));
    else if (a == QLatin1String("OUT"))
      args.append(out);
    else if (a.startsWith(QLatin1String("X:")) && a.contains(QLatin1String("/")))
      args.append(salidas.filePath(a.mid(2)));
    else if (a.startsWith(QLatin1String("X:")))
      args.append(Entrada(a.mid(2)));
    else
      args.append(a);
  }
  // Taken before the run so that a temporary file left beside the inputs shows up too.
  const QStringList antes = ArchivosEn(entradas_.path());

  const ResultadoMp4Box r = EjecutaMp4Box(args);
  // Checked first, so that a tool that could not be started is not taken for one that refused.
  QVERIFY(r.arranco);
  QVERIFY(r.codigo != 0);
  // Only a piece of the message has to match; the whole message is printed when it does not.
  QVERIFY2(r.errores.contains(motivo), qPrintable(r.errores));
  QVERIFY2(ArchivosEn(salidas.path()).isEmpty(), qPrintable(ArchivosEn(salidas.path()).join(u',')));
  QCOMPARE(ArchivosEn(entradas_.path()), antes);
}

void TstRechazos::destinoPrevioIntactoAlFallar() {
  QTemporaryDir salidas;
  const QString out = salidas.filePath(QStringLiteral("clip.m4a"));
  QFile previo(out);
  QVERIFY(previo.open(QIODevice::WriteOnly));
  previo.write("clip anterior");
  // Puts the text on disk before the tool runs and lets the same object be opened again for
  // reading below.
  previo.close();
  // The recording ends at 30 s, so a cut from 40 to 50 s is bound to be refused.
  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-splitx"), QStringLiteral("40:50"),
                     Entrada(QStringLiteral("a.m4a")), QStringLiteral("-out"), out});
  QVERIFY(r.codigo != 0);
  // Exactly one name: the earlier clip is still there and no temporary was left next to it.
  QCOMPARE(ArchivosEn(salidas.path()), QStringList{QStringLiteral("clip.m4a")});
  // The listing proves only that the name survived; reading it back shows that the content was
  // neither emptied nor replaced.
  QVERIFY(previo.open(QIODevice::ReadOnly));
  QCOMPARE(previo.readAll(), QByteArray("clip anterior"));
}

QTEST_GUILESS_MAIN(TstRechazos)
#include "tst_rechazos.moc"
