// Finding the recording that holds a moment, from folder and file names alone.
#include <QDir>
#include <QFile>
#include <QTest>

#include "archivos/VoxetaUtils.h"
#include "clips/CacheGrabaciones.h"
#include "registro/kvnDebugUtils.h"
#include "support/ProgramaTemporal.h"

namespace {

// Builds small trees of empty files in a temporary folder and checks which recording the lookup
// picks for a moment, when it starts and how many recordings the month's folder holds. Momento
// turns the date and time texts of the tables into the values passed to the lookup and expected
// from it. The rows of busqueda run through both BuscaArchivoGrabalia and CacheGrabaciones, which
// must agree, while siguiente exercises the cache alone. The tests share raiz_: each one sets it,
// final slash included, before its first call to Archivo, which creates files below it.
FechaHora Momento(const QString &texto) {
  // Index 10 is the separator and is skipped: "2024-03-15 10:30:00" splits into "2024-03-15" and
  // "10:30:00".
  return FechaHora::de(QDate::fromString(texto.left(10), Qt::ISODate),
                       QTime::fromString(texto.mid(11), Qt::ISODate));
}

} // namespace

class TestBusqueda : public QObject {
  Q_OBJECT

  QString raiz_;

  // Creates an (empty) recording file; the lookup reads names only.
  void Archivo(const QString &relativo) {
    // Plain concatenation, so raiz_ must already end in a slash.
    const QString ruta = raiz_ + relativo;
    // Opening a file for writing does not create its folders. mkpath also succeeds when they
    // exist, so several files can share a month folder.
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

private Q_SLOTS:
  // An empty "esperado" with an empty "inicio" means that nothing is found. "cuenta" is the number
  // of .m4a files in the moment's month folder and its subfolders, whether or not they match.
  void busqueda_data() {
    QTest::addColumn<QStringList>("archivos");
    QTest::addColumn<QString>("momento");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("inicio");
    QTest::addColumn<int>("cuenta");

    const QStringList horas = {QStringLiteral("2024 03/20240315_090000.m4a"),
                               QStringLiteral("2024 03/20240315_100000.m4a"),
                               QStringLiteral("2024 03/20240315_110000.m4a")};
    // 10:30 falls between the starts at 10:00 and 11:00, so the 10:00 file is picked; the count
    // still takes in all three.
    QTest::newRow("la hora del momento") << horas << "2024-03-15 10:30:00"
                                         << "2024 03/20240315_100000.m4a"
                                         << "2024-03-15 10:00:00" << 3;
    // The lower bound is inclusive: a recording that starts exactly at the moment holds it.
    QTest::newRow("inicio igual al momento") << horas << "2024-03-15 10:00:00"
                                             << "2024 03/20240315_100000.m4a"
                                             << "2024-03-15 10:00:00" << 3;
    // 09:00 belongs to another hour and 10:00:05 starts four seconds after the moment, so neither
    // serves, yet both are counted.
    QTest::newRow("otra hora o después")
        << QStringList{QStringLiteral("2024 03/20240315_090000.m4a"),
                       QStringLiteral("2024 03/20240315_100005.m4a")}
        << "2024-03-15 10:00:01"
        << ""
        << "" << 2;
    // Two starts in the same hour, 10:00 and 10:20, are both before 10:25. The later one wins,
    // even from a subfolder.
    QTest::newRow("reinicio del grabador")
        << QStringList{QStringLiteral("2024 03/20240315_100000.m4a"),
                       QStringLiteral("2024 03/sub/20240315_102000.m4a")}
        << "2024-03-15 10:25:00"
        << "2024 03/sub/20240315_102000.m4a"
        << "2024-03-15 10:20:00" << 2;
    // Only names ending in .m4a, in either case, are counted, so the .bak and .txt files leave 1.
    // The moment is the last second of the hour that starts at 10:00.
    QTest::newRow("subcarpetas y extensión en mayúsculas")
        << QStringList{QStringLiteral("2024 03/a/b/20240315_100000.M4A"),
                       QStringLiteral("2024 03/20240315_100000.m4a.bak"),
                       QStringLiteral("2024 03/notas.txt")}
        << "2024-03-15 10:59:59"
        << "2024 03/a/b/20240315_100000.M4A"
        << "2024-03-15 10:00:00" << 1;
    QTest::newRow("prefijo en el nombre")
        << QStringList{QStringLiteral("2024 03/Estacion 1 20240315_100000.m4a")}
        << "2024-03-15 10:10:00"
        << "2024 03/Estacion 1 20240315_100000.m4a"
        << "2024-03-15 10:00:00" << 1;
    // The hour matches but the day does not, so the file is counted and not picked.
    QTest::newRow("otro día a la misma hora")
        << QStringList{QStringLiteral("2024 03/20240314_100000.m4a")} << "2024-03-15 10:10:00"
        << ""
        << "" << 1;
    // The moment's own month names the folder: half a minute into April only "2024 04" is read,
    // and March's file stays out of the count.
    QTest::newRow("carpeta del mes") << QStringList{QStringLiteral("2024 03/20240331_230000.m4a"),
                                                    QStringLiteral("2024 04/20240401_000000.m4a")}
                                     << "2024-04-01 00:00:30"
                                     << "2024 04/20240401_000000.m4a"
                                     << "2024-04-01 00:00:00" << 1;
    // The month folder exists without recordings, so the outputs are reset to an empty start and
    // 0. With no month folder they are left alone, as sinCarpetaDelMesNoTocaNada checks.
    QTest::newRow("carpeta del mes sin grabaciones")
        << QStringList{QStringLiteral("2024 03/vacia/.keep")} << "2024-03-15 10:00:00"
        << ""
        << "" << 0;
  }
  void busqueda() {
    QFETCH(QStringList, archivos);
    QFETCH(QString, momento);
    QFETCH(QString, esperado);
    QFETCH(QString, inicio);
    QFETCH(int, cuenta);
    ProgramaTemporal programa;
    QTemporaryDir dir;
    raiz_ = dir.path() + QStringLiteral("/");
    for (const QString &a : archivos)
      Archivo(a);

    // Starting values that no row expects, so the comparisons below also prove that the lookup
    // wrote both outputs when it found nothing.
    FechaHora encontrado = FechaHora::de(2000, 1, 1);
    int n = -7;
    // The path may come without its final separator.
    const QString archivo = BuscaArchivoGrabalia(dir.path(), Momento(momento), encontrado, n);
    // Without this choice a row that expects nothing would be compared with raiz_ itself instead
    // of an empty path.
    QCOMPARE(archivo, esperado.isEmpty() ? QString() : raiz_ + esperado);
    QCOMPARE(encontrado, inicio.isEmpty() ? FechaHora() : Momento(inicio));
    QCOMPARE(n, cuenta);

    // A batch's cache answers the same, the second time without walking the folder again.
    CacheGrabaciones cache;
    // Both rounds are compared with the direct lookup's answer, and the outputs start from fresh
    // marker values each time, so a cached answer has to fill them in as well.
    for (int vez = 0; vez < 2; ++vez) {
      FechaHora desdeCache = FechaHora::de(2000, 1, 1);
      int cuentaCache = -7;
      QCOMPARE(cache.Busca(dir.path(), Momento(momento), desdeCache, cuentaCache), archivo);
      QCOMPARE(desdeCache, encontrado);
      QCOMPARE(cuentaCache, n);
    }
    // Two searches, one folder read. This holds for the rows that find nothing too, so an empty
    // result is also remembered.
    QCOMPARE(cache.CarpetasLeidas(), 1);
  }

  // The recording that starts first after a moment and not after a limit, across month
  // folders.
  void siguiente_data() {
    QTest::addColumn<QString>("despues");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("inicio");
    // Starts at 23:00, 23:20 and 00:00 all lie after 22:00 and within the limit; the earliest is
    // returned.
    QTest::newRow("la siguiente hora") << "2024-03-31 22:00:00"
                                       << "2024-04-01 00:00:00"
                                       << "2024 03/20240331_230000.m4a"
                                       << "2024-03-31 23:00:00";
    // The 23:00 recording starts at the moment itself and is left out, so the one at 23:20 in the
    // subfolder comes next.
    QTest::newRow("reinicio entre dos horas") << "2024-03-31 23:00:00"
                                              << "2024-04-01 00:00:00"
                                              << "2024 03/sub/20240331_232000.m4a"
                                              << "2024-03-31 23:20:00";
    // Nothing later is left in March, so the search has to go on into "2024 04", where a start
    // equal to the limit is accepted.
    QTest::newRow("al otro mes, el límite cuenta") << "2024-03-31 23:20:00"
                                                   << "2024-04-01 00:00:00"
                                                   << "2024 04/20240401_000000.m4a"
                                                   << "2024-04-01 00:00:00";
    // With the limit one second earlier, the same 00:00:00 recording is out of reach.
    QTest::newRow("nada antes del límite") << "2024-03-31 23:20:00"
                                           << "2024-03-31 23:59:59"
                                           << ""
                                           << "";
  }
  void siguiente() {
    QFETCH(QString, despues);
    QFETCH(QString, hasta);
    QFETCH(QString, esperado);
    QFETCH(QString, inicio);
    ProgramaTemporal programa;
    QTemporaryDir dir;
    raiz_ = dir.path() + QStringLiteral("/");
    // nombre.m4a carries no date and must not stop the search or be returned. The 01:00 file lies
    // beyond the limit of every row.
    for (const char *a : {"2024 03/20240331_220000.m4a", "2024 03/20240331_230000.m4a",
                          "2024 03/sub/20240331_232000.m4a", "2024 03/nombre.m4a",
                          "2024 04/20240401_000000.m4a", "2024 04/20240401_010000.m4a"})
      Archivo(QString::fromUtf8(a));

    CacheGrabaciones cache;
    // A marker value again: when nothing is found, the start must come back as a default
    // FechaHora.
    FechaHora encontrado = FechaHora::de(2000, 1, 1);
    const QString archivo = cache.Siguiente(raiz_, Momento(despues), Momento(hasta), encontrado);
    QCOMPARE(archivo, esperado.isEmpty() ? QString() : raiz_ + esperado);
    QCOMPARE(encontrado, inicio.isEmpty() ? FechaHora() : Momento(inicio));
  }

  // The only folder is March's and the moment is in April, so the lookup returns an empty path and
  // the caller's start and count keep the values they came with.
  void sinCarpetaDelMesNoTocaNada() {
    ProgramaTemporal programa;
    QTemporaryDir dir;
    raiz_ = dir.path() + QStringLiteral("/");
    Archivo(QStringLiteral("2024 03/20240315_100000.m4a"));
    FechaHora inicio = FechaHora::de(2000, 1, 1);
    int cuenta = 5;
    QCOMPARE(
        BuscaArchivoGrabalia(raiz_, Momento(QStringLiteral("2024-04-01 00:10:00")), inicio, cuenta),
        QString());
    QCOMPARE(inicio, FechaHora::de(2000, 1, 1));
    QCOMPARE(cuenta, 5);
  }

  // A name whose date can't be read is logged and still counted, and the search goes on to the
  // files that can be read.
  void nombresIlegiblesSeRegistranYCuentan() {
    ProgramaTemporal programa;
    QTemporaryDir dir;
    raiz_ = dir.path() + QStringLiteral("/");
    Archivo(QStringLiteral("2024 03/20240315_1000.m4a"));   // too short
    Archivo(QStringLiteral("2024 03/20240231_100000.m4a")); // 31 February
    Archivo(QStringLiteral("2024 03/20240315_100000.m4a"));
    FechaHora inicio;
    int cuenta = 0;
    const QString archivo =
        BuscaArchivoGrabalia(raiz_, Momento(QStringLiteral("2024-03-15 10:30:00")), inicio, cuenta);
    QCOMPARE(archivo, raiz_ + QStringLiteral("2024 03/20240315_100000.m4a"));
    // One usable recording plus the two unreadable names.
    QCOMPARE(cuenta, 3);

    QFile log(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString texto = QString::fromUtf8(log.readAll());
    // One entry for each unreadable name and none for the good one.
    QCOMPARE(texto.count(QStringLiteral("Silent except: VoxetaUtils.DoOnFile -> EConvertError: ")),
             2);
    // The date is read from the last 19 characters of the path. "20240315_1000.m4a" has only 17,
    // so the "3/" before it slips in and the four characters of the year become "3/20".
    QVERIFY(texto.contains(QStringLiteral("'3/20' no es un número entero válido")));
    // This name has the full 19 characters and its numbers can be read, but they make no real
    // date, so the message quotes the whole name.
    QVERIFY(texto.contains(QStringLiteral("'20240231_100000.m4a' no es una fecha y hora válida")));
  }
};

QTEST_GUILESS_MAIN(TestBusqueda)
#include "tst_busqueda.moc"
