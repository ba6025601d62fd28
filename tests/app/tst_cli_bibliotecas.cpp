// What fedatos-cli loads: --version, buscar and reporte run without FFmpeg, Qt Gui or libarchive
// (the dynamic loader's own account, LD_DEBUG=libs, of the real executable), while a command
// that cuts still gets them, through the full program beside it, with the same output; an
// update of the command line brings both programs at once.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/CarpetaPrograma.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorHttps.h"
#include "support/ServidorMariaDB.h"
#include "texto/FechaHora.h"
#include "updates/kvnActualizaciones.h"

using namespace Qt::StringLiterals;

namespace {

struct Corrida {
  int codigo = -1;
  QString out;
  QString err;               // without the loader's lines
  QSet<QString> bibliotecas; // file names of the shared libraries the loader initialised
};

// Runs a program (a name in the build's bin/ folder, or a path) with the loader reporting.
Corrida Ejecuta(const QString &programa, const QStringList &argumentos) {
  QProcess p;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.insert(u"LD_DEBUG"_s, u"libs"_s);
  p.setProcessEnvironment(entorno);
  p.start(programa.contains(u'/') ? programa : QStringLiteral(FEDATOS_BIN_DIR "/") + programa,
          argumentos);
  p.waitForFinished(120000);
  Corrida c;
  c.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  c.out = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression init(uR"(calling init: (\S+))"_s);
  static const QRegularExpression lineaCargador(uR"(^\s*\d+:\s)"_s);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  for (auto it = init.globalMatch(err); it.hasNext();)
    c.bibliotecas << it.next().captured(1).section(u'/', -1);
  for (const QString &linea : err.split(u'\n', Qt::SkipEmptyParts))
    if (!lineaCargador.match(linea).hasMatch())
      c.err += linea + u'\n';
  return c;
}

bool Carga(const Corrida &c, const QString &prefijo) {
  for (const QString &b : c.bibliotecas)
    if (b.startsWith(prefijo))
      return true;
  return false;
}

const QStringList pesadas{u"libavformat"_s, u"libavcodec"_s, u"libswresample"_s, u"libQt6Gui"_s,
                          u"libGL"_s,       u"libQt6DBus"_s, u"libarchive"_s};

} // namespace

class TestCliBibliotecas : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void ligeras_data();
  void ligeras();
  void pasaAlProgramaCompleto_data();
  void pasaAlProgramaCompleto();
  void sinElProgramaCompleto();
  void actualizacionLlevaAmbos();

private:
  QTemporaryDir dir_;
  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  int estacion_ = 0;
  QString grabaciones_;
};

void TestCliBibliotecas::initTestCase() {
  servidor_ = std::make_unique<ServidorMariaDB>();
  QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  programa_ = std::make_unique<ProgramaTemporal>();
  servidor_->EscribeCabinaCnf(programa_->carpeta());
  estacion_ = programa_->AgregaEstacion(u"Radio Uno"_s, servidor_->host());
  servidor_->CreaTablaReporte(FechaHora::de(2024, 3, 1));
  RegistroCabina e;
  e.Fecha = FechaHora::de(2024, 3, 15, 10, 0, 0);
  e.FechaFin = FechaHora::de(2024, 3, 15, 10, 0, 30);
  e.TipoAudio = 2;
  e.Clave = u"K1"_s;
  servidor_->InsertaEvento(e);

  ArbolGrabador arbol(dir_.filePath(u"grabaciones"_s));
  OpcionesGrabacion opciones;
  opciones.segundos = 60;
  arbol.AgregaGrabacion(FechaHora::de(2024, 3, 15, 10, 0, 0), opciones);
  grabaciones_ = arbol.raiz();
}

void TestCliBibliotecas::ligeras_data() {
  QTest::addColumn<QStringList>("argumentos");
  QTest::addColumn<QString>("salida");
  QTest::newRow("--version") << QStringList{u"--version"_s}
                             << u"fedatos-cli " FEDATOS_VERSION "\n"_s;
  QTest::newRow("buscar") << QStringList{u"buscar"_s, u"--grabaciones"_s, u"@grabaciones"_s,
                                         u"--momento"_s, u"2024-03-15 10:00:10"_s}
                          << u"inicio=2024-03-15 10:00:00\n"_s;
  QTest::newRow("reporte") << QStringList{u"reporte"_s,    u"--estacion"_s,    u"@estacion"_s,
                                          u"--desde"_s,    u"2024-03-15"_s,    u"--hasta"_s,
                                          u"2024-03-15"_s, u"--comerciales"_s, u"--carpeta"_s,
                                          u"@carpeta"_s}
                           << u"1\t2024-03-15 10:00:00\tK1\t"_s;
}

void TestCliBibliotecas::ligeras() {
  QFETCH(QStringList, argumentos);
  QFETCH(QString, salida);
  argumentos.replaceInStrings(u"@grabaciones"_s, grabaciones_);
  argumentos.replaceInStrings(u"@estacion"_s, QString::number(estacion_));
  argumentos.replaceInStrings(u"@carpeta"_s, programa_->carpeta());
  const Corrida c = Ejecuta(u"fedatos-cli"_s, argumentos);
  QCOMPARE(c.codigo, 0);
  QVERIFY2(c.out.contains(salida), qPrintable(c.out));
  // The loader did report: Qt Core is there.
  QVERIFY2(Carga(c, u"libQt6Core"_s), qPrintable(QStringList(c.bibliotecas.values()).join(u' ')));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer build registers every instrumented global from a constructor, so the linker
  // keeps the code that reaches FFmpeg: the program is light only in the normal build, which
  // is the one shipped and the one this checks.
  QSKIP("the light program is measured in the normal build, not under a sanitizer");
#endif
  for (const QString &pesada : pesadas)
    QVERIFY2(!Carga(c, pesada), qPrintable(pesada));
}

// What the light program does not hold is handed to the full one: the output, the error text
// and the exit code are the full program's own, word for word, and FFmpeg is loaded only for
// the commands that need it. The help lists every command, so it comes from there too.
void TestCliBibliotecas::pasaAlProgramaCompleto_data() {
  QTest::addColumn<QStringList>("argumentos");
  QTest::addColumn<int>("codigo");
  QTest::addColumn<QString>("salida");
  QTest::newRow("fedato --help") << QStringList{u"fedato"_s, u"--help"_s} << 0
                                 << u"Corta un fedato de las grabaciones."_s;
  QTest::newRow("generar --help") << QStringList{u"generar"_s, u"--help"_s} << 0 << u"--ids"_s;
  QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << u"  constancias "_s;
  QTest::newRow("sin orden") << QStringList{} << 2 << QString();
  QTest::newRow("orden desconocida") << QStringList{u"no-existe"_s} << 2 << QString();
  QTest::newRow("fedato sin opciones") << QStringList{u"fedato"_s} << 2 << QString();
}

void TestCliBibliotecas::pasaAlProgramaCompleto() {
  QFETCH(QStringList, argumentos);
  QFETCH(int, codigo);
  QFETCH(QString, salida);
  const Corrida ligera = Ejecuta(u"fedatos-cli"_s, argumentos);
  const Corrida completa = Ejecuta(u"fedatos-cli-completo"_s, argumentos);
  QCOMPARE(ligera.codigo, codigo);
  QCOMPARE(completa.codigo, codigo);
  QVERIFY2(ligera.out.contains(salida), qPrintable(ligera.out));
  QCOMPARE(ligera.out, completa.out);
  QCOMPARE(ligera.err, completa.err);
  if (codigo == 2)
    QVERIFY2(ligera.err.startsWith(u"fedatos-cli"_s), qPrintable(ligera.err));
  QVERIFY(Carga(ligera, u"libavformat"_s));
}

// The light program alone (the full one missing beside it) says what it could not run.
void TestCliBibliotecas::sinElProgramaCompleto() {
  QTemporaryDir carpeta;
  const QString solo = carpeta.filePath(u"fedatos-cli"_s);
  QVERIFY(QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), solo));
  const Corrida version = Ejecuta(solo, {u"--version"_s});
  QCOMPARE(version.codigo, 0);
  QCOMPARE(version.out, u"fedatos-cli " FEDATOS_VERSION "\n"_s);
  const Corrida fedato = Ejecuta(solo, {u"fedato"_s, u"--help"_s});
  QCOMPARE(fedato.codigo, 1);
  QVERIFY(fedato.out.isEmpty());
  QVERIFY2(fedato.err.startsWith(u"fedatos-cli: no se pudo ejecutar "_s + carpeta.path() +
                                 u"/fedatos-cli-completo: "_s),
           qPrintable(fedato.err));
}

// An update of the command line is one 7z archive with both programs: the installation puts
// them in place together, and the updated light program hands over to the updated full one.
void TestCliBibliotecas::actualizacionLlevaAmbos() {
  ServidorHttps servidor;
  QVERIFY2(servidor.activo(), qPrintable(servidor.error()));
  QTemporaryDir programa, fuente, instalado, temporal;
  AsignaCarpetaPrograma(programa.path());
  {
    QSettings ini(ArchivoIni(), QSettings::IniFormat);
    ini.setValue(u"ACTUALIZACIONES/URLBase"_s, servidor.url());
    ini.setValue(u"ACTUALIZACIONES/CA"_s, servidor.archivoCA());
  }
  const QStringList programas{u"fedatos-cli"_s, u"fedatos-cli-completo"_s};
  for (const QString &p : programas)
    QVERIFY(QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/") + p, fuente.filePath(p)));
  QProcess siete;
  siete.setWorkingDirectory(fuente.path());
  siete.start(u"7z"_s, QStringList{u"a"_s, u"-bd"_s, u"-mx0"_s, servidor.carpeta() + u"cli.7z"_s} +
                           programas);
  QVERIFY(siete.waitForFinished(-1));
  QCOMPARE(siete.exitCode(), 0);
  // The installed light program is an older one, alone.
  const QString viejo = instalado.filePath(u"fedatos-cli"_s);
  QVERIFY(QFile::copy(u"/bin/true"_s, viejo));

  TArchivoActualizacion a;
  a.Programa = u"FEDATOS"_s;
  a.Archivo = u"fedatos-cli"_s;
  a.VersionArchivo = QStringLiteral(FEDATOS_VERSION);
  a.Ubicacion = servidor.url(u"cli.7z"_s);
  a.Destino = instalado.path();
  QVERIFY2(InstalarArchivo(a, temporal.path()), qPrintable(a.Errores));
  for (const QString &p : programas)
    QVERIFY2(QFileInfo(instalado.filePath(p)).isExecutable(), qPrintable(p));
  const Corrida fedato = Ejecuta(viejo, {u"fedato"_s, u"--help"_s});
  QCOMPARE(fedato.codigo, 0);
  QVERIFY2(fedato.out.contains(u"Corta un fedato de las grabaciones."_s), qPrintable(fedato.err));
  QVERIFY(Carga(fedato, u"libavformat"_s));
}

QTEST_GUILESS_MAIN(TestCliBibliotecas)
#include "tst_cli_bibliotecas.moc"
