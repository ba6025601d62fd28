// Where an installed program keeps its files: copies of fedatos-cli in folders this user cannot
// write (as root, the copies run as the user nobody) keep Config.db, the ini file and the booth
// account in the user's data folder; CARPETA=DIR still names the folder; mp4box is taken from
// beside the executable.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "common/CarpetaPrograma.h"
#include "support/GeneradorGrabaciones.h"

namespace {

// Serves as uid and gid alike: chown and setpriv both take it for the two.
constexpr uid_t kNobody = 65534;

// codigo stays -1 when the run did not start, did not end in time or crashed, so no expected exit
// code matches it by accident.
struct Salida {
  int codigo = -1;
  QString out, err;
};

// Gives a folder to the user the copies run as.
bool DaAlUsuario(const QString &carpeta) {
  // Without root the copies run as the user of the test, who already owns the folder; there is
  // nothing to change and that counts as success.
  return geteuid() != 0 || ::chown(QFile::encodeName(carpeta).constData(), kNobody, kNobody) == 0;
}

} // namespace

// The tests share the two program folders and the recordings that initTestCase makes, and each run
// that needs a first start takes its home from NuevaCasa, so no test sees the data of another.
class TestCarpetaPrograma : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // The two program folders are kept with a closing slash, so a file name is appended directly;
  // grabaciones_ has none.
  QString instalado_, sinHerramienta_, grabaciones_;
  int casas_ = 0;

  // A read-only program folder with copies of the named executables of the build.
  QString CarpetaInstalada(const QString &nombre, const QStringList &ejecutables) {
    const QString carpeta = dir_.filePath(nombre) + u'/';
    if (!QDir().mkpath(carpeta))
      return {};
    // The files go in while the folder can still be written. A single failure gives an empty path,
    // which initTestCase checks.
    for (const QString &e : ejecutables)
      if (!QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/") + e, carpeta + e) ||
          !QFile::setPermissions(carpeta + e, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::ReadGroup |
                                                  QFile::ExeGroup))
        return {};
    // This comes last, since an ordinary user could add no further copy after it. As root the
    // folder belongs to root, so nobody gets only the read and search bits.
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return carpeta;
  }

  // A fresh home folder: each run that needs a first start gets its own.
  QString NuevaCasa() {
    const QString casa = dir_.filePath(QStringLiteral("casa%1").arg(++casas_));
    // One mkpath makes the home and its tmp, but a chown does not reach into sub-folders, so each
    // is handed over separately below.
    QDir().mkpath(casa + QStringLiteral("/tmp"));
    if (!DaAlUsuario(casa) || !DaAlUsuario(casa + QStringLiteral("/tmp")))
      return {};
    return casa;
  }

  // Where user data goes when XDG_DATA_HOME is not set, which Ejecuta ensures; it ends in a slash
  // so that file names can follow.
  static QString DatosDe(const QString &casa) {
    return casa + QStringLiteral("/.local/share/KORVAN/Fedatos/");
  }

  // Runs the fedatos-cli of the given folder with casa as its home and waits for it. The
  // environment is the test's own except for the three variables that decide where user files go.
  Salida Ejecuta(const QString &carpeta, const QString &casa, const QStringList &argumentos) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), casa);
    // If it were inherited it would win over HOME, and the program would use the data folder of
    // whoever runs the test.
    entorno.remove(QStringLiteral("XDG_DATA_HOME"));
    entorno.insert(QStringLiteral("TMPDIR"), casa + QStringLiteral("/tmp"));
    QProcess p;
    p.setProcessEnvironment(entorno);
    const QString programa = carpeta + QStringLiteral("fedatos-cli");
    // setpriv changes the user and then becomes the program, so the exit code is the program's
    // own. It asks for a choice about the supplementary groups when the gid changes; clearing them
    // leaves the copy no group of root.
    if (geteuid() == 0)
      p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                                                     QStringLiteral("--regid=%1").arg(kNobody),
                                                     QStringLiteral("--clear-groups"), programa} +
                                             argumentos);
    else
      p.start(programa, argumentos);
    Salida s;
    // Two minutes at most. A program that could not be started ends here too, with codigo still
    // -1.
    if (!p.waitForFinished(120000))
      return s;
    // exitCode() means nothing after a crash, so a crash is reported as -1.
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
  }

  // A report for station 1 from the complete installation; mas goes at the end of the command
  // line, which is how a test names another folder.
  Salida Reporte(const QString &casa, const QStringList &mas = {}) {
    return Ejecuta(instalado_, casa,
                   QStringList{QStringLiteral("reporte"), QStringLiteral("--estacion"),
                               QStringLiteral("1"), QStringLiteral("--desde"),
                               QStringLiteral("2024-03-15"), QStringLiteral("--hasta"),
                               QStringLiteral("2024-03-15"), QStringLiteral("--comerciales")} +
                       mas);
  }

  // 10:30:00 lies 1800 seconds into the hour recorded by initTestCase, far from both ends, so the
  // clip and its margin come from one file. The output is given without extension.
  Salida Fedato(const QString &carpeta, const QString &casa) {
    return Ejecuta(carpeta, casa,
                   {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
                    QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
                    QStringLiteral("--duracion"), QStringLiteral("10"), QStringLiteral("--margen"),
                    QStringLiteral("5"), QStringLiteral("--salida"),
                    casa + QStringLiteral("/clip")});
  }

  // The rows of Estaciones; -1 when the file or the table is missing.
  static int CuentaEstaciones(const QString &archivoDb) {
    int cuenta = -1;
    // Opening a missing file with SQLite would create it, and the count would leave behind the
    // very file being looked for.
    if (!QFile::exists(archivoDb))
      return cuenta;
    {
      // The inner block destroys the query and the connection before removeDatabase, which
      // requires that neither is in use.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("c"));
      db.setDatabaseName(archivoDb);
      if (db.open()) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM Estaciones")) && q.next())
          cuenta = q.value(0).toInt();
      }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("c"));
    return cuenta;
  }

private Q_SLOTS:
  void initTestCase() {
    // A skip here skips the whole class, as the copies could not run as another user.
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
      QSKIP("Como root, las copias del programa corren como nobody con setpriv, que no está.");
    QVERIFY(dir_.isValid());
    // The user nobody must reach the copies and the recordings.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                           QFile::ExeGroup);
    // fedatos-cli hands most commands to fedatos-cli-completo beside it: both are installed.
    instalado_ =
        CarpetaInstalada(QStringLiteral("instalado"),
                         {QStringLiteral("fedatos-cli"), QStringLiteral("fedatos-cli-completo"),
                          QStringLiteral("mp4box")});
    // The same program without mp4box, for the case where the tool is missing.
    sinHerramienta_ =
        CarpetaInstalada(QStringLiteral("solo"),
                         {QStringLiteral("fedatos-cli"), QStringLiteral("fedatos-cli-completo")});
    QVERIFY(!instalado_.isEmpty() && !sinHerramienta_.isEmpty());
    // Permission bits do not stop root, so the check only makes sense for an ordinary user.
    if (geteuid() != 0)
      QVERIFY2(!QFileInfo(instalado_).isWritable(), "la carpeta del programa debe ser de lectura");

    grabaciones_ = dir_.filePath(QStringLiteral("grabaciones"));
    QVERIFY(QDir().mkpath(grabaciones_ + QStringLiteral("/2024 03")));
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("/2024 03"),
                                           FechaHora::de(2024, 3, 15, 10), o);
  }

  // An empty path means that folder was never completed, so there is nothing to restore.
  void cleanupTestCase() {
    // Writable again, so that the temporary folder can be removed.
    for (const QString &c : {instalado_, sinHerramienta_})
      if (!c.isEmpty())
        QFile::setPermissions(c, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void datosDelUsuarioSonLosDelProgramaDeEscritorio() {
    // writableLocation builds the path from these global names, so they are set only while the
    // expected value is taken. CarpetaDatosUsuario is called after they are restored and must give
    // the same path without them.
    const QString organizacion = QCoreApplication::organizationName();
    const QString aplicacion = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("KORVAN"));
    QCoreApplication::setApplicationName(QStringLiteral("Fedatos"));
    const QString esperada =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/';
    QCoreApplication::setOrganizationName(organizacion);
    QCoreApplication::setApplicationName(aplicacion);
    QCOMPARE(CarpetaDatosUsuario(), esperada);
  }

  void primerInicioCreaLaConfiguracionVacia() {
    const QString casa = NuevaCasa();
    QVERIFY(!casa.isEmpty());
    const Salida primera = Reporte(casa);
    // Config.db opens, with no station: station 1 is not there.
    QCOMPARE(primera.codigo, 1);
    QCOMPARE(primera.err, QStringLiteral("No existe la estación 1 en ") + DatosDe(casa) +
                              QStringLiteral("Config.db.\n"));
    // 0 and not -1: the file exists and has its table, only without rows.
    QCOMPARE(CuentaEstaciones(DatosDe(casa) + QStringLiteral("Config.db")), 0);
    // The program folder holds just the copies, so nothing was written beside them.
    QCOMPARE(QDir(instalado_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("fedatos-cli"), QStringLiteral("fedatos-cli-completo"),
                          QStringLiteral("mp4box")}));

    // The next start keeps the file: the station added is read, and the booth account is
    // looked for beside it.
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e"));
      db.setDatabaseName(DatosDe(casa) + QStringLiteral("Config.db"));
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral(
          "INSERT INTO Estaciones (ID, Nombre, CabinaIP) VALUES (1, 'Radio', '127.0.0.1')")));
    }
    // The connection is closed before the second run, which opens the same file from another
    // process.
    QSqlDatabase::removeDatabase(QStringLiteral("e"));
    const Salida segunda = Reporte(casa);
    // The exit code is again 1, but for a later reason: station 1 is now found, and what is
    // missing is the account file.
    QCOMPARE(segunda.codigo, 1);
    QVERIFY2(segunda.err.contains(QStringLiteral("No existe el archivo de la cuenta del servidor "
                                                 "de cabina (") +
                                  DatosDe(casa) + QStringLiteral("cabina.cnf).")),
             qPrintable(segunda.err));
    QCOMPARE(CuentaEstaciones(DatosDe(casa) + QStringLiteral("Config.db")), 1);
  }

  void carpetaIndicadaManda_data() {
    QTest::addColumn<bool>("interruptor");
    QTest::newRow("CARPETA=DIR") << true;
    QTest::newRow("--carpeta DIR") << false;
  }
  void carpetaIndicadaManda() {
    // Both spellings of the option must lead to the same result: one word with CARPETA=, or
    // --carpeta followed by the folder.
    QFETCH(bool, interruptor);
    const QString casa = NuevaCasa();
    QVERIFY(!casa.isEmpty());
    const QString carpeta = casa + QStringLiteral("/estacion");
    QVERIFY(QDir().mkpath(carpeta));
    QVERIFY(DaAlUsuario(carpeta));
    const Salida s = Reporte(casa, interruptor ? QStringList{QStringLiteral("CARPETA=") + carpeta}
                                               : QStringList{QStringLiteral("--carpeta"), carpeta});
    // A named folder is used as it is: Config.db is supplied there, never created.
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(QStringLiteral("No existe la base de datos de configuración ") +
                            carpeta + QStringLiteral("/Config.db")),
             qPrintable(s.err));
    QVERIFY(QDir(carpeta).isEmpty());
    // The user's data folder is not even created when another one is named.
    QVERIFY(!QFile::exists(DatosDe(casa)));
  }

  void herramientaJuntoAlEjecutable() {
    const QString casa = NuevaCasa();
    QVERIFY(!casa.isEmpty());
    const Salida s = Fedato(instalado_, casa);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(s.out, casa + QStringLiteral("/clip.m4a\n"));
    // The ini file is in the user's data folder, yet the tool path it stores points into the
    // program folder.
    QSettings ini(DatosDe(casa) + QStringLiteral("fedatos.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("MP4BOX/EXEPATH")).toString(),
             instalado_ + QStringLiteral("mp4box"));
    QVERIFY(ini.contains(QStringLiteral("MP4BOX/SPLITPARAMS")));
  }

  void sinHerramientaNoSeGuardaLaRuta() {
    const QString casa = NuevaCasa();
    QVERIFY(!casa.isEmpty());
    const Salida s = Fedato(sinHerramienta_, casa);
    QCOMPARE(s.codigo, 1);
    // The error list writes each message in sentence case, the path included.
    const QString esperado =
        QStringLiteral("Ocurrieron los siguientes errores:\n\n- No se encuentra el archivo ") +
        sinHerramienta_ + QStringLiteral("mp4box.\n");
    QVERIFY2(s.err.compare(esperado, Qt::CaseInsensitive) == 0, qPrintable(s.err));
    QSettings ini(DatosDe(casa) + QStringLiteral("fedatos.ini"), QSettings::IniFormat);
    // A path where no tool was found must not stay in the settings.
    QVERIFY(!ini.contains(QStringLiteral("MP4BOX/EXEPATH")));
    QVERIFY(!QFile::exists(casa + QStringLiteral("/clip.m4a")));
  }
};

// Needs no display: it creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestCarpetaPrograma)
#include "tst_carpetaprograma.moc"
