// The clip tool's settings: switch over ini over default, what is written to the ini file, the
// kept values, and the filling of the two templates.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "support/ProgramaTemporal.h"

class TestMP4BoxParams : public QObject {
  Q_OBJECT

  const QString splitPredeterminado = QStringLiteral(
      "-splitx %TIEMPOS% \"%ARCHIVO_ORIGEN%\" -out \"%ARCHIVO_DESTINO%\" -tmp \"%RUTA_TEMP%\"");
  const QString catPredeterminado =
      QStringLiteral("-cat \"%ARCHIVO_FIN%\" \"%ARCHIVO_INICIO%\" -out \"%ARCHIVO_DESTINO%\"");

private Q_SLOTS:
  void init() {
    OlvidaParametrosMP4Box();
    AsignaParametros({});
  }
  void cleanup() {
    OlvidaParametrosMP4Box();
    AsignaParametros({});
  }

  void sinIni() {
    // The default tool is the mp4box built beside this test's executable, not one in the
    // program folder. (A copy of fedatos-cli alone in a folder, with no tool beside it, is run
    // in tst_archivos_carpetaprograma: there the key is not written.)
    ProgramaTemporal programa;
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/mp4box");
    QVERIFY(QFile::exists(exe));
    QFile ajena(programa.carpeta() + QStringLiteral("mp4box"));
    QVERIFY(ajena.open(QIODevice::WriteOnly));
    QVERIFY(!QFile::exists(programa.archivoIni()));

    QCOMPARE(MP4BoxSplitParams(), splitPredeterminado);
    QCOMPARE(MP4BoxCatParams(), catPredeterminado);
    QCOMPARE(MP4BoxExePath(), exe);

    QSettings ini(programa.archivoIni(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("MP4BOX/SPLITPARAMS")).toString(), splitPredeterminado);
    QCOMPARE(ini.value(QStringLiteral("MP4BOX/CATPARAMS")).toString(), catPredeterminado);
    QCOMPARE(ini.value(QStringLiteral("MP4BOX/EXEPATH")).toString(), exe);
  }

  void interruptorSobreIni_data() {
    QTest::addColumn<QString>("parametro");
    QTest::newRow("con barra") << "/MP4BOXEXEPATH=/opt/con espacios/MP4Box";
    QTest::newRow("con guion y minúsculas") << "-mp4boxexepath=/opt/con espacios/MP4Box";
  }
  void interruptorSobreIni() {
    QFETCH(QString, parametro);
    ProgramaTemporal programa;
    programa.EscribeIni(QStringLiteral("MP4BOX"), QStringLiteral("SPLITPARAMS"),
                        QStringLiteral("-splitx %TIEMPOS% %ARCHIVO_ORIGEN%"));
    AsignaParametros(
        {QStringLiteral("debug"), parametro, QStringLiteral("MP4BOXCATPARAMS=-cat %ARCHIVO_FIN%")});
    QCOMPARE(MP4BoxExePath(), QStringLiteral("/opt/con espacios/MP4Box"));
    QCOMPARE(MP4BoxCatParams(), QStringLiteral("-cat %ARCHIVO_FIN%"));
    QCOMPARE(MP4BoxSplitParams(), QStringLiteral("-splitx %TIEMPOS% %ARCHIVO_ORIGEN%"));
    // Nothing is written for a setting that came from the command line.
    QVERIFY(!programa.LeeIni(QStringLiteral("MP4BOX"), QStringLiteral("EXEPATH")).isValid());
    QVERIFY(!programa.LeeIni(QStringLiteral("MP4BOX"), QStringLiteral("CATPARAMS")).isValid());
  }

  void valorGuardadoYClaveVacia() {
    ProgramaTemporal programa;
    programa.EscribeIni(QStringLiteral("MP4BOX"), QStringLiteral("CATPARAMS"),
                        QStringLiteral("-cat uno"));
    programa.EscribeIni(QStringLiteral("MP4BOX"), QStringLiteral("SPLITPARAMS"), QString());
    QCOMPARE(MP4BoxCatParams(), QStringLiteral("-cat uno"));
    // A present but empty key gives an empty value, which is not kept.
    QCOMPARE(MP4BoxSplitParams(), QString());
    programa.EscribeIni(QStringLiteral("MP4BOX"), QStringLiteral("CATPARAMS"),
                        QStringLiteral("-cat dos"));
    programa.EscribeIni(QStringLiteral("MP4BOX"), QStringLiteral("SPLITPARAMS"),
                        QStringLiteral("-splitx tres"));
    QCOMPARE(MP4BoxCatParams(), QStringLiteral("-cat uno")); // kept for the process
    QCOMPARE(MP4BoxSplitParams(), QStringLiteral("-splitx tres"));
    // An empty switch value is taken as it is, and tried again next time.
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXCATPARAMS")});
    QCOMPARE(MP4BoxCatParams(), QString());
    AsignaParametros({});
    QCOMPARE(MP4BoxCatParams(), QStringLiteral("-cat dos"));
  }

  void plantillas() {
    QCOMPARE(LlenaPlantillaSplit(splitPredeterminado, QStringLiteral("3560:3645"),
                                 QStringLiteral("/g/2024 03/20240315_100000.m4a"),
                                 QStringLiteral("/s/Radio 1 20240315_105950.m4a"),
                                 QStringLiteral("/tmp/FEDATOS1")),
             QStringLiteral("-splitx 3560:3645 \"/g/2024 03/20240315_100000.m4a\" -out "
                            "\"/s/Radio 1 20240315_105950.m4a\" -tmp \"/tmp/FEDATOS1\""));
    QCOMPARE(LlenaPlantillaCat(catPredeterminado, QStringLiteral("/b.m4a"),
                               QStringLiteral("/a.m4a"), QStringLiteral("/t/x_tmp.m4a")),
             QStringLiteral("-cat \"/b.m4a\" \"/a.m4a\" -out \"/t/x_tmp.m4a\""));
    // Every occurrence, case-sensitive, and nothing to do for a missing placeholder.
    QCOMPARE(LlenaPlantillaSplit(QStringLiteral("%TIEMPOS% %tiempos% %TIEMPOS%"),
                                 QStringLiteral("1:2"), {}, {}, QStringLiteral("/t")),
             QStringLiteral("1:2 %tiempos% 1:2"));
    // A value holding a placeholder (a station named "%RUTA_TEMP%") is not filled again.
    QCOMPARE(LlenaPlantillaSplit(splitPredeterminado, QStringLiteral("1:2"),
                                 QStringLiteral("/g/%ARCHIVO_DESTINO%.m4a"),
                                 QStringLiteral("/s/%RUTA_TEMP%_20240315.m4a"),
                                 QStringLiteral("/t")),
             QStringLiteral("-splitx 1:2 \"/g/%ARCHIVO_DESTINO%.m4a\" -out "
                            "\"/s/%RUTA_TEMP%_20240315.m4a\" -tmp \"/t\""));
    QCOMPARE(ArgumentosPlantillaCat(catPredeterminado, QStringLiteral("/%ARCHIVO_INICIO%"),
                                    QStringLiteral("/a"), QStringLiteral("/%ARCHIVO_FIN%")),
             (QStringList{QStringLiteral("-cat"), QStringLiteral("/%ARCHIVO_INICIO%"),
                          QStringLiteral("/a"), QStringLiteral("-out"),
                          QStringLiteral("/%ARCHIVO_FIN%")}));
  }

  void argumentosConEspaciosYComillas() {
    const QStringList a = ArgumentosPlantillaSplit(
        splitPredeterminado, QStringLiteral("20:95"),
        QStringLiteral("/g/con espacios/20240315_100000.m4a"),
        QStringLiteral("/s/raro\" -out \"/etc/x.m4a"), QStringLiteral("/tmp/FEDATOS1"));
    QCOMPARE(a, (QStringList{QStringLiteral("-splitx"), QStringLiteral("20:95"),
                             QStringLiteral("/g/con espacios/20240315_100000.m4a"),
                             QStringLiteral("-out"), QStringLiteral("/s/raro\" -out \"/etc/x.m4a"),
                             QStringLiteral("-tmp"), QStringLiteral("/tmp/FEDATOS1")}));
    const QStringList c =
        ArgumentosPlantillaCat(catPredeterminado, QStringLiteral("/b b.m4a"),
                               QStringLiteral("/a a.m4a"), QStringLiteral("/t.m4a"));
    QCOMPARE(c, (QStringList{QStringLiteral("-cat"), QStringLiteral("/b b.m4a"),
                             QStringLiteral("/a a.m4a"), QStringLiteral("-out"),
                             QStringLiteral("/t.m4a")}));
  }
};

QTEST_GUILESS_MAIN(TestMP4BoxParams)
#include "tst_mp4boxparams.moc"
