/*
 * These tests check how station settings are read from and written to a database, and how the
 * margin in seconds is kept in an ini file. Each test first builds its own ProgramaTemporal, which
 * supplies the stations and the ini file, and only then calls the code under test, so no rows or
 * settings pass from one test to another. Station tests add rows through it and read them back
 * through ConfiguracionEstaciones; margin tests go through LeeSegundosIni and GuardaSegundosIni.
 * Failures are expected as EKvnError, while a bad margin gives a default and a log line.
 */
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "common/Errores.h"
#include "forms/ConfiguracionEstaciones.h"
#include "registro/kvnDebugUtils.h"
#include "support/ProgramaTemporal.h"

class TestConfiguracion : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void rutaGuardarIdaYVuelta_data() {
    QTest::addColumn<QString>("carpeta");
    QTest::newRow("barras") << "D:\\Salida\\Clips\\";
    QTest::newRow("comilla") << "/home/ana/O'Brien's clips/";
    // Holds a quote pair that is already doubled and a backslash right before a quote, so escaping
    // or unescaping by hand on either side would change the text.
    QTest::newRow("comillas y barras") << "C:\\It''s\\ \"x\" \\'; DROP TABLE Estaciones; --";
    QTest::newRow("acentos") << "/srv/Fedatos/Año 2024/Canción/";
  }

  void rutaGuardarIdaYVuelta() {
    QFETCH(QString, carpeta);
    ProgramaTemporal programa;
    const int id = programa.AgregaEstacion(QStringLiteral("Radio"));
    // A second station with its own folder shows that the save changes one row only.
    const int otra =
        programa.AgregaEstacion(QStringLiteral("Otra"), {}, {}, QStringLiteral("/sin/cambios/"));
    ConfiguracionEstaciones config;
    // Stored twice: nothing doubles or drops a quote or a backslash.
    config.GuardaRutaGuardar(id, carpeta);
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("RutaGuardar")), carpeta);
    // Writes back exactly what was read; an escape applied on only one of the two paths would show
    // up as growth or loss on this second pass.
    config.GuardaRutaGuardar(id, config.ObtenerCampoEstacion(id, QStringLiteral("RutaGuardar")));
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("RutaGuardar")), carpeta);
    QCOMPARE(config.ObtenerCampoEstacion(otra, QStringLiteral("RutaGuardar")),
             QStringLiteral("/sin/cambios/"));
    // Still two rows: saving updates the station and does not insert another.
    QCOMPARE(config.ListaEstaciones().size(), 2);
  }

  void camposDeLaEstacion() {
    ProgramaTemporal programa;
    const int id =
        programa.AgregaEstacion(QStringLiteral("Radio Uno"), QStringLiteral("192.168.1.20"),
                                QStringLiteral("/grabaciones/uno/"), QVariant());
    ConfiguracionEstaciones config;
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP")),
             QStringLiteral("192.168.1.20"));
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("RutaGrabalia")),
             QStringLiteral("/grabaciones/uno/"));
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("Nombre")),
             QStringLiteral("Radio Uno"));
    // A null folder reads as empty text.
    const QString nulo = config.ObtenerCampoEstacion(id, QStringLiteral("RutaGuardar"));
    QVERIFY(nulo.isEmpty());
    // An ID that is not in the table: three empty texts.
    for (const char *columna : {"RutaGrabalia", "CabinaIP", "RutaGuardar"})
      QVERIFY(config.ObtenerCampoEstacion(id + 100, QString::fromLatin1(columna)).isEmpty());
  }

  void columnaNoPermitida_data() {
    QTest::addColumn<QString>("columna");
    QTest::newRow("otra columna") << "Extra";
    // Would be a working query if the column name were pasted into the SQL text.
    QTest::newRow("inyeccion") << "CabinaIP FROM Estaciones; DELETE FROM Estaciones; --";
    QTest::newRow("vacia") << "";
  }

  void columnaNoPermitida() {
    QFETCH(QString, columna);
    ProgramaTemporal programa;
    const int id = programa.AgregaEstacion(QStringLiteral("Radio"), QStringLiteral("10.0.0.1"));
    ConfiguracionEstaciones config;
    // The name is refused with an exception, unlike an unknown ID, which gives empty text.
    QVERIFY_THROWS_EXCEPTION(EKvnError, config.ObtenerCampoEstacion(id, columna));
    // The row is still readable, so the refused name ran no DELETE and the object remains usable
    // after the exception.
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP")),
             QStringLiteral("10.0.0.1"));
  }

  void listaOrdenadaConBorradas() {
    ProgramaTemporal programa;
    // Added in the order Zeta, Alfa, Mexicana so that neither insertion nor ID order can pass for
    // order by name. The station added with a last argument of 1 must be listed as well.
    const int zeta = programa.AgregaEstacion(QStringLiteral("Zeta FM"));
    const int alfa = programa.AgregaEstacion(QStringLiteral("Alfa Stereo"), {}, {}, {}, 1);
    const int medio = programa.AgregaEstacion(QStringLiteral("Mexicana"));
    ConfiguracionEstaciones config;
    const QList<QPair<int, QString>> esperada = {{alfa, QStringLiteral("Alfa Stereo")},
                                                 {medio, QStringLiteral("Mexicana")},
                                                 {zeta, QStringLiteral("Zeta FM")}};
    QCOMPARE(config.ListaEstaciones(), esperada);
    // Nothing is cached: a station added now is listed by the next read.
    programa.AgregaEstacion(QStringLiteral("Beta"));
    QCOMPARE(config.ListaEstaciones().size(), 4);
    // By name, Beta falls between Alfa Stereo and Mexicana, hence index 1.
    QCOMPARE(config.ListaEstaciones().at(1).second, QStringLiteral("Beta"));
  }

  void nombreLargoSeLeeHasta50() {
    ProgramaTemporal programa;
    const QString largo = QString(60, QLatin1Char('x'));
    programa.AgregaEstacion(largo);
    ConfiguracionEstaciones config;
    // Of the 60 letters stored, the list gives the first 50.
    QCOMPARE(config.ListaEstaciones().first().second, largo.left(50));
  }

  void textoWindows1252() {
    ProgramaTemporal programa;
    ProgramaTemporal::Estacion e;
    // Byte F1 followed by a plain letter is not valid UTF-8, so the text has to be read as
    // Windows-1252, where F1 is ñ and 80 is €. The encoding is settled per value: cabinaIP in this
    // same row is UTF-8. When editing these literals, note that a hex escape swallows any
    // following hex digit, so a letter from a to f cannot come straight after one.
    e.nombre = QByteArray("La Se\xf1ora \x80 Radio");                     // Windows-1252
    e.rutaGrabalia = QByteArray("\\\\cabina\\Grabaciones\\Canci\xf3n\\"); // Windows-1252
    e.cabinaIP = QByteArray("cabina-se\xc3\xb1ora");                      // valid UTF-8
    const int id = programa.AgregaEstacion(e);
    ConfiguracionEstaciones config;
    QCOMPARE(config.ListaEstaciones().first().second, QStringLiteral("La Señora € Radio"));
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("RutaGrabalia")),
             QStringLiteral("\\\\cabina\\Grabaciones\\Canción\\"));
    QCOMPARE(config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP")),
             QStringLiteral("cabina-señora"));
  }

  void erroresDeLaBaseLlegan() {
    ProgramaTemporal programa;
    {
      // Opened while the table still exists, so the errors below come from the queries and not
      // from the constructor.
      ConfiguracionEstaciones config;
      programa.EjecutaSQL(QStringLiteral("DROP TABLE Estaciones"));
      try {
        config.ListaEstaciones();
        QFAIL("Sin tabla la lista debe fallar");
      } catch (const EKvnError &e) {
        // The catch takes the base type, so the concrete kind of error is checked through the name
        // it carries.
        QCOMPARE(e.Clase(), QStringLiteral("ESQLiteError"));
        QVERIFY(e.Mensaje().contains(QStringLiteral("Estaciones")));
      }
      QVERIFY_THROWS_EXCEPTION(EKvnError, config.GuardaRutaGuardar(1, QStringLiteral("/x/")));
    }
    // A missing file is an error and is not created.
    const QString faltante = programa.carpeta() + QStringLiteral("NoExiste.db");
    QVERIFY_THROWS_EXCEPTION(EKvnError, ConfiguracionEstaciones{faltante});
    // SQLite creates a missing database when opened with its default flags, which would leave an
    // empty file here.
    QVERIFY(!QFile::exists(faltante));
  }

  void segundosIni() {
    ProgramaTemporal programa;
    QCOMPARE(LeeSegundosIni(), 40);
    programa.EscribeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos"), QStringLiteral("x"));
    // Text that is not a number gives the same 40 as before anything was written.
    QCOMPARE(LeeSegundosIni(), 40);
    programa.EscribeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos"), 15);
    QCOMPARE(LeeSegundosIni(), 15);
    GuardaSegundosIni(25);
    QCOMPARE(LeeSegundosIni(), 25);
    QCOMPARE(programa.LeeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos")).toInt(), 25);
    QFile ini(programa.archivoIni());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The raw bytes are checked too, since a reader and a writer that shared a wrong section or
    // key would still agree with each other.
    const QByteArray contenido = ini.readAll();
    QVERIFY2(contenido.contains("[CONFIG]") && contenido.contains("Segundos=25"),
             contenido.constData());
  }

  // A margin outside 0..3600 in the ini file is replaced by the default, and the activity log
  // says so; the limits themselves are kept.
  void segundosIniFueraDeRango_data() {
    // The value is text so that one column can hold both numbers and non-numbers.
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("esperado");
    QTest::addColumn<bool>("registrado");
    QTest::newRow("cero") << QStringLiteral("0") << 0 << false;
    QTest::newRow("máximo") << QStringLiteral("3600") << 3600 << false;
    QTest::newRow("negativo") << QStringLiteral("-8") << 40 << true;
    QTest::newRow("de más") << QStringLiteral("3601") << 40 << true;
    // The lowest 32-bit int: it parses, but its negation does not fit in an int, so a range check
    // based on the absolute value would fail on it.
    QTest::newRow("desborda") << QStringLiteral("-2147483648") << 40 << true;
    QTest::newRow("texto") << QStringLiteral("x") << 40 << true;
  }
  void segundosIniFueraDeRango() {
    QFETCH(QString, valor);
    QFETCH(int, esperado);
    QFETCH(bool, registrado);
    ProgramaTemporal programa;
    programa.EscribeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos"), valor);
    QCOMPARE(LeeSegundosIni(), esperado);
    QFile log(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
    // A log that cannot be opened counts as no line, which is what the rows with accepted values
    // expect. The arg call applies to the first literal only, so a percent sign in the ini path is
    // left alone.
    const bool hayLinea =
        log.open(QIODevice::ReadOnly) &&
        QString::fromUtf8(log.readAll())
            .contains(QStringLiteral("[CONFIG] Segundos=%1 de ").arg(valor) +
                      programa.archivoIni() + QStringLiteral(" no es un número de 0 a 3600"));
    QCOMPARE(hayLinea, registrado);
  }
};

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestConfiguracion)
#include "tst_configuracion.moc"
