// fedatos-cli as a command line: help and version for the program and each command, usage
// errors with exit code 2 (unknown or misspelt options, a margin outside 0..3600, --desde after
// --hasta), the program's own switches still accepted, reporte's header row, the debug switch
// starting the activity log, and Ctrl+C in the middle of a join leaving nothing behind.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "common/Versiones.h"
#include "support/ArchivoArrendado.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "texto/FechaHora.h"

using namespace Qt::StringLiterals;

namespace {

struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

Salida Ejecuta(const QStringList &argumentos) {
  QProcess p;
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Every file under `carpeta`, folders left out.
QStringList Archivos(const QString &carpeta) {
  QStringList archivos;
  QDirIterator it(carpeta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    archivos << it.next();
  return archivos;
}

const QStringList rango{u"--estacion"_s, u"1"_s,          u"--desde"_s,      u"2024-03-15"_s,
                        u"--hasta"_s,    u"2024-03-15"_s, u"--comerciales"_s};

} // namespace

class TestCli : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void usos_data();
  void usos();
  void ayudaYVersionDeCadaOrden_data();
  void ayudaYVersionDeCadaOrden();
  void interruptoresDelPrograma();
  void encabezadoYDebug();
  void interrupcionDuranteElCorte();
};

void TestCli::usos_data() {
  QTest::addColumn<QStringList>("argumentos");
  QTest::addColumn<int>("codigo");
  QTest::addColumn<QString>("salida"); // expected in standard output
  QTest::addColumn<QString>("error");  // expected in standard error

  QTest::newRow("sin orden") << QStringList{} << 2 << u""_s << u"falta la orden"_s;
  QTest::newRow("ayuda") << QStringList{u"--help"_s} << 0 << u"Códigos de salida"_s << u""_s;
  // A script that reads the codes from the help knows generar's 3 for an unverified commercial.
  QTest::newRow("ayuda: código 3")
      << QStringList{u"--help"_s} << 0
      << u"3 generar hizo todos\nlos fedatos, pero algún comercial no se verificó por audio"_s
      << u""_s;
  QTest::newRow("versión") << QStringList{u"--version"_s} << 0 << u"fedatos-cli 1."_s << u""_s;
  QTest::newRow("orden desconocida")
      << QStringList{u"generarr"_s} << 2 << u""_s << u"orden desconocida: generarr"_s;
  QTest::newRow("ayuda de generar")
      << QStringList{u"generar"_s, u"--help"_s} << 0 << u"--margen N"_s << u""_s;
  QTest::newRow("ayuda de reporte")
      << QStringList{u"reporte"_s, u"-h"_s} << 0 << u"--encabezado"_s << u""_s;
  QTest::newRow("ayuda de fedato")
      << QStringList{u"fedato"_s, u"--help"_s} << 0 << u"--duracion SEG"_s << u""_s;
  QTest::newRow("ayuda de buscar")
      << QStringList{u"buscar"_s, u"--help"_s} << 0 << u"--momento"_s << u""_s;
  QTest::newRow("versión de reporte")
      << QStringList{u"reporte"_s, u"--version"_s} << 0 << u"fedatos-cli 1."_s << u""_s;
  QTest::newRow("opción mal escrita")
      << (QStringList{u"generar"_s} + rango +
          QStringList{u"--margin"_s, u"9"_s, u"--salida"_s, u"/tmp/x"_s})
      << 2 << u""_s << u"opción desconocida: --margin"_s;
  QTest::newRow("opción incompleta")
      << (QStringList{u"reporte"_s} + rango + QStringList{u"--comercial"_s}) << 2 << u""_s
      << u"opción desconocida: --comercial"_s;
  QTest::newRow("margen negativo")
      << (QStringList{u"generar"_s} + rango +
          QStringList{u"--margen"_s, u"-5"_s, u"--salida"_s, u"/tmp/x"_s})
      << 2 << u""_s << u"--margen debe ser un número entero de 0 a 3600"_s;
  QTest::newRow("margen enorme") << (QStringList{u"generar"_s} + rango +
                                     QStringList{u"--margen=-2147483648"_s, u"--salida"_s,
                                                 u"/tmp/x"_s})
                                 << 2 << u""_s << u"de 0 a 3600"_s;
  QTest::newRow("margen de más") << (QStringList{u"generar"_s} + rango +
                                     QStringList{u"--margen"_s, u"3601"_s, u"--salida"_s,
                                                 u"/tmp/x"_s})
                                 << 2 << u""_s << u"de 0 a 3600"_s;
  QTest::newRow("margen del fedato") << QStringList{u"fedato"_s,
                                                    u"--grabaciones"_s,
                                                    u"/tmp"_s,
                                                    u"--inicio"_s,
                                                    u"2024-03-15 10:00:00"_s,
                                                    u"--duracion"_s,
                                                    u"10"_s,
                                                    u"--margen"_s,
                                                    u"4000"_s,
                                                    u"--salida"_s,
                                                    u"/tmp/x.m4a"_s}
                                     << 2 << u""_s << u"de 0 a 3600"_s;
  QTest::newRow("desde después de hasta")
      << QStringList{u"reporte"_s,    u"--estacion"_s, u"1"_s,         u"--desde"_s,
                     u"2024-03-16"_s, u"--hasta"_s,    u"2024-03-15"_s}
      << 2 << u""_s << u"--desde (2024-03-16) es posterior a --hasta (2024-03-15)"_s;
  QTest::newRow("fecha ilegible") << QStringList{u"reporte"_s,   u"--estacion"_s, u"1"_s,
                                                 u"--desde"_s,   u"15/03/2024"_s, u"--hasta"_s,
                                                 u"2024-03-15"_s}
                                  << 2 << u""_s << u"AAAA-MM-DD"_s;
  // A value given but wrong is named as such, not as missing.
  QTest::newRow("mes 13") << QStringList{u"reporte"_s,    u"--estacion"_s,   u"1"_s,
                                         u"--desde"_s,    u"2027-13-04"_s,   u"--hasta"_s,
                                         u"2027-12-04"_s, u"--comerciales"_s}
                          << 2 << u""_s << u"--desde 2027-13-04 no es una fecha"_s;
  QTest::newRow("falta hasta") << QStringList{u"reporte"_s, u"--estacion"_s, u"1"_s,
                                              u"--desde"_s, u"2027-12-04"_s, u"--comerciales"_s}
                               << 2 << u""_s << u"falta --hasta"_s;
  QTest::newRow("estación no numérica")
      << QStringList{u"reporte"_s,    u"--estacion"_s, u"abc"_s,        u"--desde"_s,
                     u"2027-12-04"_s, u"--hasta"_s,    u"2027-12-04"_s, u"--comerciales"_s}
      << 2 << u""_s << u"--estacion abc no es un ID de estación"_s;
  QTest::newRow("sin estación") << QStringList{u"reporte"_s, u"--desde"_s,    u"2027-12-04"_s,
                                               u"--hasta"_s, u"2027-12-04"_s, u"--comerciales"_s}
                                << 2 << u""_s << u"falta --estacion ID"_s;
  QTest::newRow("palabra suelta") << (QStringList{u"reporte"_s} + rango +
                                      QStringList{u"comerciales"_s})
                                  << 2 << u""_s << u"argumento inesperado: comerciales"_s;
  QTest::newRow("sin salida") << (QStringList{u"generar"_s} + rango) << 2 << u""_s
                              << u"falta --salida DIR"_s;
  QTest::newRow("buscar sin carpeta")
      << QStringList{u"buscar"_s} << 2 << u""_s << u"falta --grabaciones CARPETA"_s;
  // Without a class nothing would be listed: the options that choose one are named.
  const QStringList sinClase{u"--estacion"_s, u"1"_s,       u"--desde"_s,
                             u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s};
  QTest::newRow("reporte sin clase")
      << (QStringList{u"reporte"_s} + sinClase) << 2 << u""_s
      << u"No se ha seleccionado el tipo de audio a desplegar: dé --comerciales, --otros o "
         "--locuciones"_s;
  QTest::newRow("generar sin clase")
      << (QStringList{u"generar"_s} + sinClase + QStringList{u"--salida"_s, u"/tmp/x"_s}) << 2
      << u""_s << u"dé --comerciales, --otros o --locuciones"_s;
}

// Every command takes --help and --version before anything else, whatever else is given.
void TestCli::ayudaYVersionDeCadaOrden_data() {
  QTest::addColumn<QStringList>("argumentos");
  QTest::addColumn<QString>("salida");
  for (const QString &orden :
       {u"buscar"_s, u"fedato"_s, u"reporte"_s, u"generar"_s, u"verificar"_s, u"constancias"_s}) {
    const QString uso = u"Uso: fedatos-cli "_s + orden;
    QTest::newRow(qPrintable(orden + u" --help"_s)) << QStringList{orden, u"--help"_s} << uso;
    QTest::newRow(qPrintable(orden + u" -h"_s)) << QStringList{orden, u"-h"_s} << uso;
    QTest::newRow(qPrintable(orden + u" --help con opciones"_s))
        << QStringList{orden, u"CARPETA=/no/hay"_s, u"debug"_s, u"--help"_s} << uso;
    QTest::newRow(qPrintable(orden + u" --version"_s))
        << QStringList{orden, u"--version"_s} << u"fedatos-cli "_s + VersionPrograma() + u'\n';
  }
}

void TestCli::ayudaYVersionDeCadaOrden() {
  QFETCH(QStringList, argumentos);
  QFETCH(QString, salida);
  const Salida s = Ejecuta(argumentos);
  QCOMPARE(s.err, QString());
  QCOMPARE(s.codigo, 0);
  QVERIFY2(s.out.startsWith(salida), qPrintable(s.out));
  // The help lists the command's own options and the two common ones.
  if (salida.startsWith(u"Uso: "_s)) {
    QVERIFY(s.out.contains(u"-h, --help"_s));
    QVERIFY(s.out.contains(u"--version"_s));
  } else {
    QCOMPARE(s.out, salida);
  }
}

void TestCli::usos() {
  QFETCH(QStringList, argumentos);
  QFETCH(int, codigo);
  QFETCH(QString, salida);
  QFETCH(QString, error);
  const Salida s = Ejecuta(argumentos);
  QVERIFY2(s.out.contains(salida), qPrintable(s.out));
  QVERIFY2(s.err.contains(error), qPrintable(s.err));
  QCOMPARE(s.codigo, codigo);
  // A usage error names the way to the command's help.
  if (codigo == 2 && !argumentos.isEmpty() && !argumentos[0].startsWith(u'-') &&
      s.err.contains(u"fedatos-cli "_s + argumentos[0] + u": "_s))
    QVERIFY(s.err.contains(u"fedatos-cli "_s + argumentos[0] + u" --help"_s));
}

// MP4BOX...= and CARPETA= go on as the program's switches, not as options: the run reaches the
// configuration of the folder named (which has no Config.db here) and fails there, with 1.
void TestCli::interruptoresDelPrograma() {
  QTemporaryDir vacia;
  const Salida s =
      Ejecuta(QStringList{u"reporte"_s} + rango +
              QStringList{u"MP4BOXEXEPATH=/no/hay"_s, u"CARPETA="_s + vacia.path(), u"-debug"_s});
  QCOMPARE(s.codigo, 1);
  QVERIFY2(s.err.contains(vacia.path() + u"/Config.db"_s), qPrintable(s.err));
}

void TestCli::encabezadoYDebug() {
  ServidorMariaDB servidor;
  QVERIFY2(servidor.activo(), qPrintable(servidor.error()));
  ProgramaTemporal programa;
  servidor.EscribeCabinaCnf(programa.carpeta());
  const int estacion = programa.AgregaEstacion(u"Radio Uno"_s, servidor.host());
  servidor.CreaTablaReporte(FechaHora::de(2024, 3, 1));
  RegistroCabina e;
  e.Fecha = FechaHora::de(2024, 3, 15, 10, 0, 0);
  e.FechaFin = FechaHora::de(2024, 3, 15, 10, 0, 30);
  e.TipoAudio = 2;
  e.Clave = u"K1"_s;
  servidor.InsertaEvento(e);

  const Salida s = Ejecuta({u"reporte"_s, u"--estacion"_s, QString::number(estacion), u"--desde"_s,
                            u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s,
                            u"--encabezado"_s, u"--carpeta"_s, programa.carpeta(), u"debug"_s});
  QVERIFY2(s.codigo == 0, qPrintable(s.err));
  const QStringList lineas = s.out.split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lineas.size(), 2);
  QCOMPARE(lineas[0], u"Seleccionado\tFecha\tClave\tTitulo\tTipo\tID\tTipoAudio\tfechafin\t"
                      "Fuente\tDescripcion\tDurAire"_s);
  QVERIFY(lineas[1].startsWith(u"1\t2024-03-15 10:00:00\tK1\t"_s));

  // The debug switch started the activity log in the program folder, as the desktop does.
  const QStringList logs = Archivos(programa.carpeta() + u"/LOGS"_s);
  QCOMPARE(logs.size(), 1);
  QFile log(logs.first());
  QVERIFY(log.open(QIODevice::ReadOnly));
  const QString texto = QString::fromUtf8(log.readAll());
  QVERIFY2(texto.contains(u"Comienza el programa"_s), qPrintable(texto));
  QVERIFY(texto.contains(u"Termina el programa"_s));
}

// Ctrl+C while the clip tool joins two hourly recordings: the tool is stopped, the join and the
// clip are removed, and the command exits with 128 + SIGINT.
// SIGINT while a clip across the hour is being made: the run ends with 128 + SIGINT and leaves
// no clip and no temporary file. The second hour's recording is held by a lease, so the signal
// comes while the program is inside the clip.
void TestCli::interrupcionDuranteElCorte() {
  QTemporaryDir dir;
  const QString grabaciones = dir.filePath(u"grabalia"_s);
  const QString mes = grabaciones + u"/2024 03"_s;
  QVERIFY(QDir().mkpath(mes));
  OpcionesGrabacion o;
  o.segundos = 3600;
  o.contenido = ContenidoGrabacion::Tono;
  GeneradorGrabaciones::EscribeGrabacion(mes, FechaHora::de(2024, 3, 15, 10, 0, 0), o);
  GeneradorGrabaciones::EscribeGrabacion(mes, FechaHora::de(2024, 3, 15, 11, 0, 0), o);
  const QString temporal = dir.filePath(u"tmp"_s);
  const QString salida = dir.filePath(u"salida"_s);
  QVERIFY(QDir().mkpath(temporal));
  QVERIFY(QDir().mkpath(salida));
  ArchivoArrendado arrendado(
      mes + u'/' + GeneradorGrabaciones::NombreGrabacion(FechaHora::de(2024, 3, 15, 11, 0, 0)));
  QVERIFY2(arrendado.activo(), qPrintable(arrendado.error()));

  QProcess p;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.insert(u"TMPDIR"_s, temporal);
  p.setProcessEnvironment(entorno);
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
          {u"fedato"_s, u"--grabaciones"_s, grabaciones, u"--inicio"_s, u"2024-03-15 10:59:00"_s,
           u"--duracion"_s, u"120"_s, u"--margen"_s, u"0"_s, u"--salida"_s, salida + u"/clip.m4a"_s,
           u"--carpeta"_s, dir.path(), u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
  QVERIFY(p.waitForStarted());
  QVERIFY(QTest::qWaitFor([&] { return arrendado.Esperado() || p.state() != QProcess::Running; },
                          120000));
  QVERIFY2(arrendado.Esperado(), "the clip never reached the second hour");
  ::kill(pid_t(p.processId()), SIGINT);
  arrendado.Libera();
  QVERIFY(p.waitForFinished(60000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QCOMPARE(p.exitCode(), 128 + SIGINT);
  QCOMPARE(Archivos(temporal), QStringList());
  QCOMPARE(Archivos(salida), QStringList());
  // No clip tool left running on its own.
  QProcess ps;
  ps.start(u"pgrep"_s, {u"-f"_s, temporal});
  ps.waitForFinished();
  QCOMPARE(QString::fromUtf8(ps.readAllStandardOutput()).trimmed(), QString());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
