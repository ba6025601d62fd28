// fedatos-cli buscar and fedato end to end, run as a separate process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "common/Versiones.h"

#include "support/GeneradorGrabaciones.h"

namespace {

// Runs fedatos-cli as a child process and checks its exit code, its two output streams and the
// clips it writes. initTestCase creates two one-hour recordings once, starting at 10:00 and 11:00
// of the same day; the tests share them, so none may change them. Ejecuta starts the program,
// waits for it and returns what it gave in a Salida, while dosUnionesALaVez handles its processes
// itself to have two running together. A loud mark at a known second of the first recording lets
// fedato judge from the sound alone whether the cut is in the right place.
struct Salida {
  // Stays at -1 when the program did not finish normally, which can't be confused with the 0 and 1
  // the tests expect.
  int codigo = -1;
  QString out, err;
};

// With an empty tmpdir the child inherits the test's environment unchanged.
Salida Ejecuta(const QStringList &argumentos, const QString &tmpdir = {}) {
  QProcess p;
  if (!tmpdir.isEmpty()) {
    // The environment given to a QProcess replaces the inherited one whole, so it starts as a copy
    // in which only TMPDIR differs.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("TMPDIR"), tmpdir);
    p.setProcessEnvironment(entorno);
  }
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
  Salida s;
  // Also false when the program could not be started. The caller then gets -1 and empty texts, and
  // the destructor of QProcess ends a child that is still running.
  if (!p.waitForFinished(120000))
    return s;
  // After a crash exitCode() means nothing, so it is read only after a normal exit.
  s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  return s;
}

} // namespace

class TestCli : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // programa_ is passed as --carpeta and grabaciones_ as --grabaciones, the root that holds the
  // month folders. primera_ is the full path of the 10:00 recording.
  QString programa_, grabaciones_, primera_;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = dir_.filePath(QStringLiteral("programa"));
    grabaciones_ = dir_.filePath(QStringLiteral("grabaciones"));
    QDir().mkpath(programa_);
    // Creates the month folder and its subfolder in one call.
    QDir().mkpath(grabaciones_ + QStringLiteral("/2024 03/sub"));
    OpcionesGrabacion o;
    // A full hour, so the first recording ends just where the second begins and a clip can run
    // across 11:00.
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    o.amplitudTono = 0.05;
    // 1805.5 s after 10:00:00 is 10:30:05.5, inside the clip that fedato cuts.
    o.marcas = {1805.5};
    // It goes in the subfolder so that each search for it has to look below the month folder.
    primera_ = GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("/2024 03/sub"),
                                                      FechaHora::de(2024, 3, 15, 10), o);
    // The options are reused, so the mark has to be cleared or the second recording would carry it
    // too.
    o.marcas = {};
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("/2024 03"),
                                           FechaHora::de(2024, 3, 15, 11), o);
  }

  void buscar() {
    const Salida s =
        Ejecuta({QStringLiteral("buscar"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--momento"), QStringLiteral("2024-03-15 10:30:00"),
                 QStringLiteral("--carpeta"), programa_});
    QCOMPARE(s.codigo, 0);
    // The count of 2 takes in one recording in the month folder and one in its subfolder.
    QCOMPARE(s.out, QStringLiteral("archivo=") + primera_ +
                        QStringLiteral("\ninicio=2024-03-15 10:00:00\narchivos_m4a_del_mes=2\n"));
  }

  // No recording holds the moment: the window's message, what the month folder held, exit 1.
  void buscarSinResultado_data() {
    // The %1 in each "detalle" is filled with the recordings folder by buscarSinResultado.
    QTest::addColumn<QString>("momento");
    QTest::addColumn<QString>("detalle");
    // The range in the message runs from the start of the moment's hour to the moment: 09:30:00
    // gives 09:00:00 to 09:30:00.
    QTest::newRow("hora sin grabación")
        << QStringLiteral("2024-03-15 09:30:00")
        << QStringLiteral("La carpeta del mes \"%1/2024 03\" tiene 2 archivos .m4a; ninguno "
                          "comienza entre las 09:00:00 y las 09:30:00 de ese día.\n");
    // A missing month folder has a message of its own, with no count.
    QTest::newRow("mes sin carpeta")
        << QStringLiteral("2024-04-01 00:00:00")
        << QStringLiteral("No existe la carpeta del mes \"%1/2024 04\".\n");
  }
  void buscarSinResultado() {
    QFETCH(QString, momento);
    QFETCH(QString, detalle);
    const Salida s =
        Ejecuta({QStringLiteral("buscar"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--momento"), momento, QStringLiteral("--carpeta"), programa_});
    QCOMPARE(s.codigo, 1);
    // Standard output stays empty on failure; the messages go to standard error only.
    QCOMPARE(s.out, QString());
    QCOMPARE(s.err,
             QStringLiteral("No se encontraron archivos para la fecha y hora seleccionadas.\n") +
                 detalle.arg(grabaciones_));
  }

  void fedato() {
    // Given without an extension: the program adds .m4a and prints the final path. The spaces
    // check that the path reaches the end in one piece.
    const QString salida = dir_.filePath(QStringLiteral("clip con espacios"));
    // 10:30:00 is second 1800 of the recording. Less the margin of 5 the cut starts at 1795; 1800
    // + 10.2 + 5 = 1815.2 goes up to the whole second 1816.
    const Salida s = Ejecuta(
        {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
         QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
         QStringLiteral("--duracion"), QStringLiteral("10.2"), QStringLiteral("--margen"),
         QStringLiteral("5"), QStringLiteral("--salida"), salida, QStringLiteral("--carpeta"),
         programa_, QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(s.out, salida + QStringLiteral(".m4a\n"));
    // Cut 1795:1816: the mark written at 1805.5 s lies 10.5 s into the clip.
    const QList<double> marcas = BuscaMarcas(salida + QStringLiteral(".m4a"));
    QCOMPARE(marcas.size(), 1);
    // The tolerance is 0.128 s, so a mark found between 10.372 and 10.628 s passes.
    QVERIFY(std::abs(marcas[0] - 10.5) <= 1024.0 / 8000);
  }

  // The option is written here with a leading slash, unlike in the other tests. The message quotes
  // its path, which shows that this form is read too.
  void fedatoConErrores() {
    const Salida s = Ejecuta(
        {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
         QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
         QStringLiteral("--duracion"), QStringLiteral("10"), QStringLiteral("--margen"),
         QStringLiteral("5"), QStringLiteral("--salida"), dir_.filePath(QStringLiteral("x")),
         QStringLiteral("--carpeta"), programa_, QStringLiteral("/MP4BOXEXEPATH=/no/hay/mp4box")});
    QCOMPARE(s.codigo, 1);
    QCOMPARE(s.out, QString());
    QCOMPARE(s.err, QStringLiteral("Ocurrieron los siguientes errores:\n\n- No se encuentra el "
                                   "archivo /no/hay/mp4box.\n"));
  }

  // The usual temporary folder's name taken by something that is not the user's private folder:
  // the clip is cut all the same, in a private folder of its own, and nothing goes into what
  // was there. With no usable temporary folder at all, the message names the path tried.
  void fedatoConCarpetaTemporalAjena_data() {
    // "caso" selects what the test puts in the way before it runs the program.
    QTest::addColumn<QString>("caso");
    QTest::newRow("enlace a una carpeta ajena") << QStringLiteral("enlace");
    QTest::newRow("carpeta abierta a todos") << QStringLiteral("0777");
    QTest::newRow("carpeta de otro usuario") << QStringLiteral("ajena");
    QTest::newRow("carpeta temporal que no existe") << QStringLiteral("no existe");
  }
  void fedatoConCarpetaTemporalAjena() {
    QFETCH(QString, caso);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Has to be built just as the program builds its own folder name, effective user id included;
    // otherwise the obstacle would stand where the program never looks.
    const QString usual = tmp.path() + QStringLiteral("/") + NombreProducto() + VersionMayor() +
                          QStringLiteral("-") + QString::number(::geteuid());
    const QString otra = tmp.filePath(QStringLiteral("de-otro"));
    QString tmpdir = tmp.path();
    if (caso == QStringLiteral("enlace")) {
      QVERIFY(QDir().mkdir(otra));
      // The link takes the usual name and points to the other folder.
      QVERIFY(QFile::link(otra, usual));
    } else if (caso == QStringLiteral("0777")) {
      QVERIFY(QDir().mkdir(usual));
      // The mode is set in a separate step because the umask would take bits away from one given
      // at creation, and chmod ignores it.
      QVERIFY(::chmod(QFile::encodeName(usual).constData(), 0777) == 0);
    } else if (caso == QStringLiteral("ajena")) {
      // Changing the owner needs root, so other users skip this row.
      if (::geteuid() != 0)
        QSKIP("Only root can give a folder to another user.");
      QVERIFY(QDir().mkdir(usual));
      // Nobody else can write with this mode, which leaves the owner as the only thing out of
      // place.
      QVERIFY(::chmod(QFile::encodeName(usual).constData(), 0755) == 0);
      QVERIFY(::chown(QFile::encodeName(usual).constData(), 65534, 65534) == 0);
    } else {
      // Points TMPDIR at a folder that is not created, so there is nowhere to put a private
      // folder.
      tmpdir = tmp.filePath(QStringLiteral("no-existe"));
    }
    // Placed in tmp and not in tmpdir, so the output folder exists in every row and only the
    // temporary folder can make the run fail.
    const QString salida = tmp.filePath(QStringLiteral("clip.m4a"));
    // From 10:59:50, 20 s reach 11:00:10: ten seconds from each recording, which forces a join.
    const Salida s =
        Ejecuta({QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:59:50"),
                 QStringLiteral("--duracion"), QStringLiteral("20"), QStringLiteral("--salida"),
                 salida, QStringLiteral("--carpeta"), programa_,
                 QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")},
                tmpdir);
    if (caso == QStringLiteral("no existe")) {
      QCOMPARE(s.codigo, 1);
      const QString esperado = QStringLiteral("No fue posible crear la carpeta temporal:\n  \"") +
                               tmpdir + QStringLiteral("/") + NombreProducto() + VersionMayor() +
                               QStringLiteral("-") + QString::number(::geteuid()) +
                               QStringLiteral("\" (no existe).");
      QVERIFY2(s.err.contains(esperado), qPrintable(s.err));
      // A run that fails for lack of a temporary folder must leave no output file behind.
      QVERIFY(!QFile::exists(salida));
      return;
    }
    // The stretch crosses the hour: the two recordings were joined in the temporary folder.
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    // Allows 0.256 s either way around the 20 s asked for.
    QVERIFY(std::abs(DecodificaGrabacion(salida).segundos() - 20.0) <= 2 * 1024.0 / 8000);
    // Anything written through the link would land in its target, so that is the folder to
    // inspect.
    const QString puesto = caso == QStringLiteral("enlace") ? otra : usual;
    // Hidden entries are listed as well, so a file whose name starts with a dot would also fail
    // the check.
    QCOMPARE(QDir(puesto).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // The folder that served instead is removed when the run ends.
    QVERIFY(QDir(tmp.path())
                .entryList({NombreProducto() + VersionMayor() + QStringLiteral("-*-*")},
                           QDir::AllEntries | QDir::Hidden)
                .isEmpty());
  }

  // An output that is a source recording is refused; the recording is left as it was.
  void fedatoSobreUnaGrabacion() {
    // The bytes are kept for the comparison at the end. The file is closed before the program runs
    // and opened again afterwards, so the second read starts from the beginning.
    QFile f(primera_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    // The 30 s from 10:30:00 lie inside primera_, so the same file is both source and requested
    // output.
    const Salida s =
        Ejecuta({QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
                 QStringLiteral("--duracion"), QStringLiteral("30"), QStringLiteral("--salida"),
                 primera_, QStringLiteral("--carpeta"), programa_,
                 QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(QStringLiteral("El fedato no puede guardarse en la carpeta de las "
                                           "grabaciones:\n  \"") +
                            primera_),
             qPrintable(s.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == antes);
  }

  // Two runs at once that join recordings for clips of the same name, into different folders,
  // with the same temporary folder: each has its own join and both clips are right.
  void dosUnionesALaVez() {
    const QString a = dir_.filePath(QStringLiteral("a")), b = dir_.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    // Only starts the process and returns at once. Ejecuta would wait for the first run to end
    // before the second could begin.
    auto arranca = [this](QProcess &p, const QString &carpeta, const QString &inicio) {
      p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
              {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
               QStringLiteral("--inicio"), inicio, QStringLiteral("--duracion"),
               QStringLiteral("20"), QStringLiteral("--salida"),
               carpeta + QStringLiteral("/cruce.m4a"), QStringLiteral("--carpeta"), programa_,
               QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    };
    QProcess pa, pb;
    arranca(pa, a, QStringLiteral("2024-03-15 10:59:50"));
    arranca(pb, b, QStringLiteral("2024-03-15 10:59:30"));
    // Waiting for one does not hold up the other: pb keeps running meanwhile.
    QVERIFY(pa.waitForFinished(120000));
    QVERIFY(pb.waitForFinished(120000));
    QVERIFY2(pa.exitCode() == 0, pa.readAllStandardError().constData());
    QVERIFY2(pb.exitCode() == 0, pb.readAllStandardError().constData());
    // Both clips are called cruce.m4a, so only their folders tell them apart.
    const AudioDecodificado da = DecodificaGrabacion(a + QStringLiteral("/cruce.m4a"));
    const AudioDecodificado db = DecodificaGrabacion(b + QStringLiteral("/cruce.m4a"));
    QVERIFY(std::abs(da.segundos() - 20.0) <= 2 * 1024.0 / 8000);
    QVERIFY(std::abs(db.segundos() - 20.0) <= 2 * 1024.0 / 8000);
  }
};

// A QCoreApplication without a display is enough: the tests only start processes and read files.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
