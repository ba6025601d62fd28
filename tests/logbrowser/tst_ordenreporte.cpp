// fedatos-cli reporte end to end: a program folder with Config.db and cabina.cnf, a private
// MariaDB with the booth's tables, the command run as a separate process.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

// Runs the command with different arguments through Ejecuta and checks its exit code, standard
// output and standard error against fixed expectations. initTestCase prepares one server, one
// program folder and three stations, and inserts the three events that the tests read; no test
// adds events of its own, so each expected row can be traced back to that setup. The stations lead
// to different outcomes: one reaches the server, one names a host where the connection must fail,
// and one has no booth host.
class TestOrdenReporte : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void tsv();
  void ultimoDiaDelCalendario_data();
  void ultimoDiaDelCalendario();
  void json();
  void mensajes_data();
  void mensajes();

private:
  // Both streams are kept apart and decoded as UTF-8, so a test can require that a failed run
  // writes its message to err and leaves out empty.
  struct Salida {
    int codigo;
    QString out;
    QString err;
  };
  Salida Ejecuta(const QStringList &args);
  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  // Station numbers handed out by AgregaEstacion, 0 until initTestCase has run. Tests turn them
  // into text for --estacion instead of assuming fixed numbers.
  int estacion_ = 0;
  int sinServidor_ = 0;
  int sinCabina_ = 0;
};

void TestOrdenReporte::initTestCase() {
  servidor_ = std::make_unique<ServidorMariaDB>();
  // A failure here stops the whole class: Qt Test runs no test function once initTestCase has
  // failed.
  QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  programa_ = std::make_unique<ProgramaTemporal>();
  // The connection settings go into the same folder that Ejecuta passes with --carpeta, which is
  // how the separate process gets them.
  servidor_->EscribeCabinaCnf(programa_->carpeta());
  estacion_ = programa_->AgregaEstacion(QStringLiteral("Radio Uno"), servidor_->host());
  sinServidor_ =
      programa_->AgregaEstacion(QStringLiteral("Radio Dos"), QStringLiteral("127.0.0.2"));
  // The null host is deliberate: the "sin cabina" case of mensajes expects the request for a
  // computer name from this station.
  sinCabina_ = programa_->AgregaEstacion(QStringLiteral("Radio Tres"), QString());
  // Only March 2024 and December 9999 get a table. The missing-month case of mensajes asks for May
  // 2024 and depends on that.
  servidor_->CreaTablaReporte(FechaHora::de(2024, 3, 1));
  RegistroCabina e;
  e.Fecha = FechaHora::de(2024, 3, 2, 10, 0, 0);
  e.FechaFin = FechaHora::de(2024, 3, 2, 10, 0, 30);
  e.TipoAudio = 2;
  // A real tab inside the key: tsv expects it escaped so that it does not split the column, and
  // json expects it back unchanged.
  e.Clave = QStringLiteral("K\t1");
  e.Titulo = QStringLiteral("Anuncio");
  e.Interprete = QStringLiteral("Tienda");
  e.Fuente = QStringLiteral("PAUTA");
  servidor_->InsertaEvento(e);
  // The last day a booth's DATETIME can hold.
  servidor_->CreaTablaReporte(FechaHora::de(9999, 12, 1));
  // The same record is reused, so TipoAudio, title, performer and source carry over from the March
  // event; only the times and the key change.
  e.Fecha = FechaHora::de(9999, 12, 30, 10, 0, 0);
  e.FechaFin = FechaHora::de(9999, 12, 30, 10, 0, 30);
  e.Clave = QStringLiteral("U30");
  servidor_->InsertaEvento(e);
  // Ends 30 seconds before midnight of the last day, so an upper limit set at the start of 31
  // December would lose it.
  e.Fecha = FechaHora::de(9999, 12, 31, 23, 59, 0);
  e.FechaFin = FechaHora::de(9999, 12, 31, 23, 59, 30);
  e.Clave = QStringLiteral("U31");
  servidor_->InsertaEvento(e);
}

void TestOrdenReporte::cleanupTestCase() {
  programa_.reset();
  servidor_.reset();
}

TestOrdenReporte::Salida TestOrdenReporte::Ejecuta(const QStringList &args) {
  QProcess p;
  // The subcommand goes first and the folder last, so callers give only the options that vary.
  // Arguments travel as a list, without a shell, and need no quoting.
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
          QStringList{QStringLiteral("reporte")} + args +
              QStringList{QStringLiteral("--carpeta"), programa_->carpeta()});
  // Waits up to two minutes. QProcess buffers both streams meanwhile, so reading them after the
  // end cannot block the child on a full pipe.
  p.waitForFinished(120000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

void TestOrdenReporte::tsv() {
  const Salida s = Ejecuta({QStringLiteral("--estacion"), QString::number(estacion_),
                            QStringLiteral("--desde"), QStringLiteral("2024-03-02"),
                            QStringLiteral("--hasta"), QStringLiteral("2024-03-02"),
                            QStringLiteral("--comerciales"), QStringLiteral("--locuciones")});
  QCOMPARE(s.codigo, 0);
  // The text ends in a line break; skipping empty parts keeps that from counting as a third row.
  const QStringList lineas = s.out.split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lineas.size(), 2);
  // A gap of ten hours is listed, not ticked.
  QCOMPARE(lineas[0], QStringLiteral("0\t2024-03-02 00:00:00\t\tLOCUCIÓN\t\t-1\t-1\t"
                                     "2024-03-02 10:00:00\tLOCUCIÓN\tLOCUCIÓN\t10:00:00"));
  // The key must come out as a backslash and a letter t. The start and end of the row are checked
  // separately, leaving what lies between them open.
  QVERIFY2(lineas[1].startsWith(QStringLiteral("1\t2024-03-02 10:00:00\tK\\t1\tAnuncio\t1\t")),
           qPrintable(lineas[1]));
  QVERIFY(lineas[1].endsWith(QStringLiteral("\t2\t2024-03-02 10:00:30\tPAUTA\tTienda\t00:00:30")));
}

void TestOrdenReporte::ultimoDiaDelCalendario_data() {
  QTest::addColumn<QString>("desde");
  QTest::addColumn<QString>("hasta");
  QTest::addColumn<QStringList>("claves");
  // Both limits count as whole days, so the 30th at 10:00 and the 31st at 23:59 are both in range.
  QTest::newRow("hasta el 31") << QStringLiteral("9999-12-30") << QStringLiteral("9999-12-31")
                               << QStringList{QStringLiteral("U30"), QStringLiteral("U31")};
  QTest::newRow("sólo el 31") << QStringLiteral("9999-12-31") << QStringLiteral("9999-12-31")
                              << QStringList{QStringLiteral("U31")};
  // The counterpart of the row above: with the 30th as upper limit, U31 must stay out.
  QTest::newRow("sólo el 30") << QStringLiteral("9999-12-30") << QStringLiteral("9999-12-30")
                              << QStringList{QStringLiteral("U30")};
}

// The range up to 31/12/9999 ends at the calendar's end, not at a day the server cannot read.
void TestOrdenReporte::ultimoDiaDelCalendario() {
  QFETCH(QString, desde);
  QFETCH(QString, hasta);
  QFETCH(QStringList, claves);
  // Without --locuciones no gap rows are expected, so the keys can be compared directly with the
  // list of events.
  const Salida s =
      Ejecuta({QStringLiteral("--estacion"), QString::number(estacion_), QStringLiteral("--desde"),
               desde, QStringLiteral("--hasta"), hasta, QStringLiteral("--comerciales")});
  QVERIFY2(s.codigo == 0, qPrintable(s.err));
  QStringList vistas;
  // Sections count from zero, so 2 is the third column: "1, 9999-12-30 10:00:00, U30, ..." gives
  // U30.
  for (const QString &l : s.out.split(u'\n', Qt::SkipEmptyParts))
    vistas << l.section(u'\t', 2, 2);
  QCOMPARE(vistas, claves);
}

void TestOrdenReporte::json() {
  // The same day as tsv but without --locuciones: the ten-hour gap disappears and one line
  // remains. --otros adds nothing, since the day's only event is the commercial.
  const Salida s = Ejecuta({QStringLiteral("--estacion"), QString::number(estacion_),
                            QStringLiteral("--desde"), QStringLiteral("2024-03-02"),
                            QStringLiteral("--hasta"), QStringLiteral("2024-03-02"),
                            QStringLiteral("--otros"), QStringLiteral("--comerciales"),
                            QStringLiteral("--formato"), QStringLiteral("json")});
  QCOMPARE(s.codigo, 0);
  const QStringList lineas = s.out.split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lineas.size(), 1);
  // Each line is parsed as a document of its own. Unparsable text would give an empty object, and
  // the comparisons below would fail.
  const QJsonObject o = QJsonDocument::fromJson(lineas[0].toUtf8()).object();
  QCOMPARE(o.value(QStringLiteral("Clave")).toString(), QStringLiteral("K\t1"));
  // toInt gives 0 for a JSON string, so this also requires the value to be written as a number.
  QCOMPARE(o.value(QStringLiteral("TipoAudio")).toInt(), 2);
  QCOMPARE(o.value(QStringLiteral("Fecha")).toString(), QStringLiteral("2024-03-02 10:00:00"));
  QCOMPARE(o.value(QStringLiteral("DurAire")).toString(), QStringLiteral("00:00:30"));
}

void TestOrdenReporte::mensajes_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("codigo");
  QTest::addColumn<QString>("mensaje");
  // The station is named by its role: "1" the one with the server, "sin servidor", "sin
  // cabina" (its booth computer unnamed); any other text is used as given.
  const QStringList rango{QStringLiteral("--desde"), QStringLiteral("2024-03-02"),
                          QStringLiteral("--hasta"), QStringLiteral("2024-03-02")};
  // Exit code 2 is expected when no audio type is given; the rows that do give one expect 1.
  QTest::newRow("sin tipo") << (QStringList{QStringLiteral("--estacion"), QStringLiteral("1")} +
                                rango)
                            << 2
                            << QStringLiteral("No se ha seleccionado el tipo de audio a "
                                              "desplegar: dé --comerciales, --otros o "
                                              "--locuciones");
  // Giving a key does not replace choosing an audio type.
  QTest::newRow("sin tipo, sólo la clave")
      << (QStringList{QStringLiteral("--estacion"), QStringLiteral("1"), QStringLiteral("--clave"),
                      QStringLiteral("K")} +
          rango)
      << 2 << QStringLiteral("--comerciales, --otros o --locuciones");
  // The folder path can be used here because Qt Test calls initTestCase before the data functions.
  QTest::newRow("estación que no existe")
      << (QStringList{QStringLiteral("--estacion"), QStringLiteral("999"),
                      QStringLiteral("--otros")} +
          rango)
      << 1 << QStringLiteral("No existe la estación 999 en ") + programa_->carpeta();
  QTest::newRow("estación sin cabina")
      << (QStringList{QStringLiteral("--estacion"), QStringLiteral("sin cabina"),
                      QStringLiteral("--otros")} +
          rango)
      << 1 << QStringLiteral("Escriba el nombre de la computadora que tiene los reportes");
  QTest::newRow("servidor inalcanzable")
      << (QStringList{QStringLiteral("--estacion"), QStringLiteral("sin servidor"),
                      QStringLiteral("--otros")} +
          rango)
      << 1 << QStringLiteral("No fue posible conectarse a 127.0.0.2");
  QTest::newRow("tabla del mes faltante")
      << (QStringList{QStringLiteral("--estacion"), QStringLiteral("1"), QStringLiteral("--otros"),
                      QStringLiteral("--desde"), QStringLiteral("2024-05-02"),
                      QStringLiteral("--hasta"), QStringLiteral("2024-05-02")})
      << 1 << QStringLiteral("No hay registro de transmisiones de mayo de 2024 en la cabina.");
}

void TestOrdenReporte::mensajes() {
  QFETCH(QStringList, args);
  QFETCH(int, codigo);
  QFETCH(QString, mensaje);
  // Relies on each row starting with --estacion, which puts the station at index 1. "999" matches
  // no role and passes through unchanged.
  if (args[1] == QStringLiteral("sin servidor"))
    args[1] = QString::number(sinServidor_);
  else if (args[1] == QStringLiteral("sin cabina"))
    args[1] = QString::number(sinCabina_);
  else if (args[1] == QStringLiteral("1"))
    args[1] = QString::number(estacion_);
  const Salida s = Ejecuta(args);
  QCOMPARE(s.codigo, codigo);
  QVERIFY2(s.err.contains(mensaje), qPrintable(s.err));
  // A station that is there is never reported as a missing booth name, and the reverse.
  QCOMPARE(s.err.contains(QStringLiteral("Escriba el nombre de la computadora")),
           mensaje.startsWith(QStringLiteral("Escriba el nombre de la computadora")));
  QVERIFY(s.out.isEmpty());
  // The server password must not leak into a message, even when the connection fails.
  QVERIFY(!s.err.contains(servidor_->contrasena()));
}

QTEST_GUILESS_MAIN(TestOrdenReporte)
#include "tst_ordenreporte.moc"
