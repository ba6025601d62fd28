// `fedatos-cli generar` as a subprocess: the booth log from a private MariaDB server, the
// station from Config.db, generated recordings and the real clip tool.
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "archivos/Carpetas.h"
#include "archivos/CarpetasDeTrabajo.h"
#include "support/ArchivoArrendado.h"
#include "support/FechasMp4.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "texto/Formatos.h"

using namespace Qt::StringLiterals;

namespace {

// Fixes year and month, so a test gives only day and time: F(15, 10, 10, 0) is 15 March 2024,
// 10:10:00.
FechaHora F(int d, int h, int n, int s) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

struct Salida {
  // Stays -1 when Ejecuta gives up on a run, so it matches none of the exit codes (0, 1, 2) the
  // tests expect.
  int codigo = -1;
  QString out;
  QString err;
};

} // namespace

class TestGeneracionCli : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  // Replaced by init before each test, so a station's stored output folder or a changed recordings
  // path does not reach the next one.
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  // Ends in a slash, because the tests append the month folder and file names to it directly.
  QString grabaciones_;
  int estacion_ = 0;
  // The server's ID for C1, kept because the tests that pass --ids need the real number.
  qint64 idC1_ = 0;

  // Puts the subcommand first and appends the program folder and the clip tool's path, so callers
  // pass only the options under test. It blocks until the process ends; the test that must send a
  // signal midway starts its own QProcess instead.
  Salida Ejecuta(QStringList argumentos) {
    argumentos.prepend(QStringLiteral("generar"));
    argumentos << QStringLiteral("--carpeta") << programa_->carpeta()
               << QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box");
    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
    // False after five minutes or when the program could not start; both give the default Salida
    // with code -1. If the process is still running, QProcess's destructor kills it.
    if (!p.waitForFinished(300000))
      return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // Inserts one log row whose end is derived from its start (10:10:00 plus 10 s ends at 10:10:10)
  // and returns the row's ID. Every row has the same Interprete, which is why the commercials of a
  // batch share one affidavit.
  qint64 Evento(FechaHora inicio, int segundos, int tipoAudio, const QString &clave) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = tipoAudio;
    e.Clave = clave;
    e.Titulo = QStringLiteral("Título ") + clave;
    e.Interprete = QStringLiteral("Intérprete");
    e.Fuente = QStringLiteral("PAUTA");
    return servidor_->InsertaEvento(e);
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(1, 0, 0, 0));
    // Two commercials and a song; a silence of 20 s between 10:10:10 and 10:10:30.
    idC1_ = Evento(F(15, 10, 10, 0), 10, 2, QStringLiteral("C1"));
    Evento(F(15, 10, 10, 30), 15, 2, QStringLiteral("C2"));
    Evento(F(15, 10, 20, 0), 30, 1, QStringLiteral("M1"));
    grabaciones_ = dir_.path() + QStringLiteral("/grabalia/");
    QDir().mkpath(grabaciones_ + QStringLiteral("2024 03"));
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("2024 03"),
                                           F(15, 10, 0, 0), o);
    // On the 16th, an hour still being recorded (no index yet: FFmpeg complains while it is
    // measured) and a copy of the next that stopped half-way (the clip tool refuses it).
    Evento(F(16, 10, 50, 0), 10, 2, QStringLiteral("C3"));
    Evento(F(16, 11, 20, 0), 10, 2, QStringLiteral("C4"));
    o.defecto = DefectoGrabacion::SinMoov;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("2024 03"),
                                           F(16, 10, 0, 0), o);
    o.defecto = DefectoGrabacion::Truncado;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("2024 03"),
                                           F(16, 11, 0, 0), o);
    // On the 17th, two commercials in an hour that each test writes as it needs it.
    Evento(F(17, 10, 30, 0), 30, 2, QStringLiteral("E1"));
    Evento(F(17, 10, 40, 0), 20, 2, QStringLiteral("E2"));
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ =
        programa_->AgregaEstacion(QStringLiteral("Radio 98.5"), servidor_->host(), grabaciones_);
  }
  void cleanupTestCase() { servidor_.reset(); }

  void generaTodas() {
    // A folder that does not exist yet is made.
    const QString salida = dir_.path() + QStringLiteral("/todas/nueva");
    const Salida s = Ejecuta({u"--estacion"_s, QString::number(estacion_), u"--desde"_s,
                              u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s,
                              u"--salida"_s, salida, u"--margen"_s, u"1"_s});
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    const QStringList manifiestos = QDir(salida).entryList({u"manifiesto_*.json"_s});
    QCOMPARE(manifiestos.size(), 1);
    // Both commercials are of one advertiser: one affidavit, named after the manifest.
    QCOMPARE(s.out, QStringLiteral("2 de 2 fedatos generados en la carpeta:\n") + salida +
                        QStringLiteral("/\n\nManifiesto: ") + manifiestos[0] +
                        QStringLiteral("\nConstancias de transmisión: 1 (un anunciante)\nEl "
                                       "paquete no está firmado: la estación no tiene identidad "
                                       "de firma (créela en la página «Firma» del editor de la "
                                       "estación o con fedatos-cli firma crear --estacion %1)."
                                       "\nVerificación por audio: no se hizo; no se ha indicado "
                                       "la carpeta de audios de la cabina.\n")
                            .arg(estacion_));
    QCOMPARE(
        QDir(salida).entryList({u"constancia_*.pdf"_s}),
        QStringList{u"constancia_"_s + manifiestos[0].mid(11).chopped(5) + u"_Intérprete.pdf"_s});
    QCOMPARE(
        QDir(salida).entryList({u"*.m4a"_s}, QDir::Files),
        QStringList({u"Radio 98.5_20240315_101000.m4a"_s, u"Radio 98.5_20240315_101030.m4a"_s}));
    // The folder is stored for the station.
    ProgramaTemporal *p = programa_.get();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ver"));
    db.setDatabaseName(p->archivoConfigDb());
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT RutaGuardar FROM Estaciones WHERE ID = ") +
                   QString::number(estacion_)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), salida + QStringLiteral("/"));
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("ver"));
  }

  void soloLosIdsDados() {
    const QString salida = dir_.path() + QStringLiteral("/huecos");
    QDir().mkpath(salida);
    const Salida s =
        Ejecuta({u"--estacion"_s, QString::number(estacion_), u"--desde"_s, u"2024-03-15"_s,
                 u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s, u"--otros"_s, u"--locuciones"_s,
                 u"--ids"_s, u"-1"_s, u"--salida"_s, salida, u"--margen"_s, u"0"_s});
    // Gap rows only: midnight to the first event (no recording holds it: an error that does
    // not stop the batch), 10:10:10-10:10:30 and 10:10:45-10:20:00.
    // Any row without its clip: exit code 1, with the counts.
    QCOMPARE(s.codigo, 1);
    // The row without its recording is listed before anything is cut; the others are cut.
    QVERIFY2(s.err.startsWith(QStringLiteral("Faltan grabaciones para 1 de 3 eventos:\n\n- "
                                             "15/03/2024 00:00:00: No se encuentra el archivo "
                                             ".m4a de grabalia en que comienza el evento del: "
                                             "15/03/2024 00:00:00 (15/03/2024 00:00:00).\n\nSe "
                                             "generan los demás.\n") +
                              QStringLiteral("2 de 3 fedatos generados en la carpeta:\n") + salida +
                              QStringLiteral("/\n\nManifiesto: ") +
                              QDir(salida).entryList({u"manifiesto_*.json"_s}).value(0) +
                              QStringLiteral("\nEl paquete no está firmado: la estación no "
                                             "tiene identidad de firma (créela en la página "
                                             "«Firma» del editor de la estación o con "
                                             "fedatos-cli firma crear --estacion %1)."
                                             "\nVerificación por audio: no se hizo; no se ha "
                                             "indicado la carpeta de audios de la cabina.")
                                  .arg(estacion_) +
                              QStringLiteral("\n\nOcurrieron los siguientes errores:\n\n- No "
                                             "se encuentra el archivo .m4a de grabalia en que "
                                             "comienza el evento del:")),
             qPrintable(s.err));
    QCOMPARE(s.out, QString());
    QCOMPARE(
        QDir(salida).entryList({u"*.m4a"_s}, QDir::Files),
        QStringList({u"Radio 98.5_20240315_101010.m4a"_s, u"Radio 98.5_20240315_101045.m4a"_s}));
  }

  // The hour's recording does not answer (open() waits in the kernel, as on a dead share): a
  // Ctrl+C or one SIGTERM ends the run, which lists the event as cancelled, not as an error,
  // records it so in the manifest, says that the signal left work undone and leaves nothing
  // half-written (no clip, no hidden folder or temporary file).
  void interrumpidaEnUnArchivoQueNoContesta_data() {
    QTest::addColumn<int>("senal");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("SIGINT") << int(SIGINT) << u"SIGINT"_s;
    QTest::newRow("SIGTERM") << int(SIGTERM) << u"SIGTERM"_s;
  }
  void interrumpidaEnUnArchivoQueNoContesta() {
    QFETCH(int, senal);
    QFETCH(QString, nombre);
    const QString grabacion =
        grabaciones_ + u"2024 03/"_s + GeneradorGrabaciones::NombreGrabacion(F(15, 10, 0, 0));
    CopiaArrendada arrendado(grabacion);
    QVERIFY2(arrendado.activo(), qPrintable(arrendado.error()));

    const QString salida = dir_.path() + QStringLiteral("/interrumpida") + nombre;
    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
            {u"generar"_s, u"--estacion"_s, QString::number(estacion_), u"--desde"_s,
             u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s, u"--ids"_s,
             QString::number(idC1_), u"--salida"_s, salida, u"--carpeta"_s, programa_->carpeta(),
             u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(arrendado.Esperado() || p.state() == QProcess::NotRunning, 120000);
    QVERIFY2(arrendado.Esperado(), qPrintable(QString::fromUtf8(p.readAllStandardError())));
    QCOMPARE(::kill(pid_t(p.processId()), senal), 0);
    const bool termino = p.waitForFinished(120000);
    arrendado.Libera();
    QVERIFY(termino);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + senal);
    QVERIFY2(err.startsWith(u"Se canceló la generación de fedatos.\n\n0 de 1 fedato generado "
                            "en la carpeta:\n"_s +
                            salida + u"/\n\nManifiesto: manifiesto_"_s),
             qPrintable(err));
    QVERIFY2(!err.contains(u"error"_s, Qt::CaseInsensitive), qPrintable(err));
    QVERIFY2(err.endsWith(u"La generación se interrumpió por la señal "_s + nombre +
                          u": lo que falta no se hizo.\n"_s),
             qPrintable(err));
    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files), QStringList());
    QCOMPARE(
        QDir(salida).entryList({u".*"_s}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    const QStringList manifiestos = QDir(salida).entryList({u"manifiesto_*.json"_s});
    QCOMPARE(manifiestos.size(), 1);
    QFile m(salida + u'/' + manifiestos[0]);
    QVERIFY(m.open(QIODevice::ReadOnly));
    const QJsonArray fallidos =
        QJsonDocument::fromJson(m.readAll()).object().value(u"fallidos"_s).toArray();
    QCOMPARE(fallidos.size(), 1);
    QCOMPARE(fallidos[0].toObject().value(u"mensaje"_s).toString(),
             u"Cancelado: la generación se detuvo mientras se hacía este fedato."_s);
    // The package of a cancelled batch is incomplete: verificar says so and fails, counting the
    // manifest's own rows.
    QProcess v;
    v.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
            {u"verificar"_s, salida, u"--carpeta"_s, programa_->carpeta()});
    QVERIFY(v.waitForFinished(120000));
    const QString out = QString::fromUtf8(v.readAllStandardOutput());
    QCOMPARE(v.exitCode(), 1);
    QVERIFY2(
        out.contains(u"\ncancelado "_s + manifiestos[0] +
                     u": el lote se canceló antes de terminar; el paquete está incompleto\n"_s),
        qPrintable(out));
    QVERIFY2(out.contains(u"Resumen: 0 fedatos en 1 manifiesto: 0 ok, 0 alterados, 0 faltan; 1 "
                          "evento sin fedato."_s),
             qPrintable(out));
  }

  // A run killed with kill -9 while it cuts (its clip tool, a stand-in that waits for good)
  // leaves its working folders: a hidden one among the clips and one in the private temporary
  // folder. The next run removes them, and only them: a live run's folders, another machine's, and
  // what the user keeps there stay.
  void restosDeUnaCorridaMatada() {
    const QString pidHerramienta = dir_.path() + u"/herramienta.pid"_s;
    const QString herramienta = dir_.path() + u"/espera.sh"_s;
    {
      QFile f(herramienta);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(
          QStringLiteral("#!/bin/sh\necho $$ > \"%1.tmp\"; mv \"%1.tmp\" \"%1\"; exec sleep 600\n")
              .arg(pidHerramienta)
              .toUtf8());
      f.close();
      f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QString salida = dir_.path() + u"/restos"_s;
    const QString temporal = CarpetaTemporal();
    QVERIFY(!temporal.isEmpty());
    const auto trabajo = [](const QString &carpeta, const QString &prefijo) {
      return QDir(carpeta).entryList({prefijo + u'*'},
                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList temporalesAntes = trabajo(temporal, u"fedato-"_s);
    QStringList argumentos{
        u"generar"_s,           u"--estacion"_s,      QString::number(estacion_),
        u"--desde"_s,           u"2024-03-15"_s,      u"--hasta"_s,
        u"2024-03-15"_s,        u"--comerciales"_s,   u"--ids"_s,
        QString::number(idC1_), u"--salida"_s,        salida,
        u"--carpeta"_s,         programa_->carpeta(), u"MP4BOXEXEPATH="_s + herramienta};
    QStringList dejados, dejadosTemporal;
    {
      QProcess p;
      p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
      QVERIFY(p.waitForStarted());
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidHerramienta) || p.state() == QProcess::NotRunning,
                               120000);
      QVERIFY2(QFile::exists(pidHerramienta),
               qPrintable(QString::fromUtf8(p.readAllStandardError())));
      QCOMPARE(::kill(pid_t(p.processId()), SIGKILL), 0);
      QVERIFY(p.waitForFinished(120000));
      QCOMPARE(p.exitStatus(), QProcess::CrashExit);
      QFile f(pidHerramienta);
      QVERIFY(f.open(QIODevice::ReadOnly));
      ::kill(pid_t(f.readAll().trimmed().toLongLong()), SIGKILL);
      dejados = trabajo(salida, u".fedato-"_s);
      dejadosTemporal = trabajo(temporal, u"fedato-"_s);
      for (const QString &t : temporalesAntes)
        dejadosTemporal.removeOne(t);
    }
    QCOMPARE(dejados.size(), 1);
    QCOMPARE(dejadosTemporal.size(), 1);

    // A live run's folders (this process's), another machine's, and the user's own.
    QTemporaryDir vivaSalida(PlantillaCarpetaDeTrabajo(salida, u".fedato-"_s));
    QTemporaryDir vivaTemporal(PlantillaCarpetaDeTrabajo(temporal, u"fedato-"_s));
    QVERIFY(vivaSalida.isValid() && vivaTemporal.isValid());
    const QStringList delUsuario{u".fedato-notas"_s, u".fedato-otra.maquina-999999999-abcdef"_s};
    for (const QString &d : delUsuario)
      QVERIFY(QDir(salida).mkdir(d));
    QFile guardado(salida + u"/.fedato-guardado-1-abcdef"_s);
    QVERIFY(guardado.open(QIODevice::WriteOnly) && guardado.write("mío") == 4);
    guardado.close();

    argumentos.last() = u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s;
    QProcess q;
    q.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
    QVERIFY(q.waitForFinished(300000));
    QVERIFY2(q.exitCode() == 0, qPrintable(QString::fromUtf8(q.readAllStandardError())));
    QStringList esperados = delUsuario;
    esperados << QFileInfo(vivaSalida.path()).fileName() << u".fedato-guardado-1-abcdef"_s;
    esperados.sort();
    QCOMPARE(QDir(salida).entryList({u".fedato-*"_s},
                                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             esperados);
    QStringList temporales = trabajo(temporal, u"fedato-"_s);
    for (const QString &t : temporalesAntes)
      temporales.removeOne(t);
    QCOMPARE(temporales, QStringList{QFileInfo(vivaTemporal.path()).fileName()});
    QVERIFY(guardado.open(QIODevice::ReadOnly));
    QCOMPARE(guardado.readAll(), QByteArray("mío"));
  }

  void erroresDanCodigoUno() {
    // Changes only this test's Config.db; init makes a new one for the next test.
    programa_->EjecutaSQL(
        QStringLiteral("UPDATE Estaciones SET RutaGrabalia = '/no/hay' WHERE ID = ") +
        QString::number(estacion_));
    const Salida s =
        Ejecuta({u"--estacion"_s, QString::number(estacion_), u"--desde"_s, u"2024-03-15"_s,
                 u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s, u"--salida"_s, dir_.path()});
    QCOMPARE(s.codigo, 1);
    // Compared in full: with no recordings path there is no count and no manifest line, only the
    // error.
    QCOMPARE(s.err, QStringLiteral("Ocurrieron los siguientes errores:\n\n"
                                   "- No se encuentra la ruta de los archivos de grabalia.\n"));
  }

  // IDs that name no listed row (999; -1 without --locuciones) are a mistake in the request:
  // they are named, exit code 1, and no clip is cut, not even those of the listed IDs.
  void idsNoListados_data() {
    // Qt Test calls this function before init has made the row's station, so the expected text
    // keeps %1 and the test fills it in. "C1" likewise stands for the real ID.
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("error");
    QTest::newRow("ninguno listado")
        << u"999"_s
        << u"El ID 999 no está entre los eventos del registro de la estación %1 del 2024-03-15 "
           "con los filtros dados; no se generó ningún fedato.\n"_s;
    // The unlisted IDs come back in ascending order, not as given: "C1,999,-1" is answered with
    // "-1, 999", and in the plural.
    QTest::newRow("uno listado y dos no")
        << u"C1,999,-1"_s
        << u"Los ID -1, 999 no están entre los eventos del registro de la estación %1 del "
           "2024-03-15 con los filtros dados; no se generó ningún fedato.\n"_s;
  }
  void idsNoListados() {
    QFETCH(QString, ids);
    QFETCH(QString, error);
    const QString salida = dir_.path() + QStringLiteral("/ninguna");
    const Salida s =
        Ejecuta({u"--estacion"_s, QString::number(estacion_), u"--desde"_s, u"2024-03-15"_s,
                 u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s, u"--ids"_s,
                 ids.replace(u"C1"_s, QString::number(idC1_)), u"--salida"_s, salida});
    QCOMPARE(s.codigo, 1);
    QCOMPARE(s.err, error.arg(estacion_));
    QCOMPARE(s.out, QString());
    // Also empty when the folder was never made.
    QCOMPARE(QDir(salida).entryList(QDir::Files), QStringList());
  }

  // The batch's error output is its closing message alone: what FFmpeg says about a damaged
  // recording goes to the activity log in debug mode and nowhere otherwise, while the message
  // keeps the clip tool's own first error line.
  void sinMensajesDeFFmpeg_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal") << false;
    QTest::newRow("debug") << true;
  }
  void sinMensajesDeFFmpeg() {
    QFETCH(bool, debug);
    const QString salida = dir_.path() + QStringLiteral("/danadas");
    QStringList argumentos{
        u"--estacion"_s, QString::number(estacion_), u"--desde"_s,  u"2024-03-16"_s, u"--hasta"_s,
        u"2024-03-16"_s, u"--comerciales"_s,         u"--salida"_s, salida,          u"--margen"_s,
        u"1"_s};
    if (debug)
      argumentos << u"debug"_s;
    const Salida s = Ejecuta(argumentos);
    QCOMPARE(s.codigo, 1);
    // The hour without an index is listed before the cuts (the cut-off one plans, and fails when
    // cut); then the closing message.
    QVERIFY2(s.err.startsWith(u"Faltan grabaciones para 1 de 2 eventos:\n\n- 16/03/2024 10:50:00 "
                              "C3: Ocurrió el siguiente error al obtener la duración del archivo "
                              "de grabalia: "_s),
             qPrintable(s.err));
    QVERIFY2(
        s.err.contains(u"\n\nSe generan los demás.\n0 de 2 fedatos generados en la carpeta:\n"_s),
        qPrintable(s.err));
    QVERIFY2(!s.err.contains(u"moov atom not found"_s), qPrintable(s.err));
    QVERIFY2(s.err.contains(u"\n  mp4box: El archivo está incompleto (truncado): "_s +
                            grabaciones_ + u"2024 03/20240316_110000.m4a"_s),
             qPrintable(s.err));

    QString log;
    QDirIterator it(programa_->carpeta() + u"/LOGS"_s, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly))
        log += QString::fromUtf8(f.readAll());
    }
    QCOMPARE(log.contains(u"FFmpeg: [mov,mp4,m4a,3gp,3g2,mj2 @ "_s) &&
                 log.contains(u"] moov atom not found"_s),
             debug);
  }

  // A recording whose track clock cannot be real (a damaged or forged mdhd timescale) once
  // gave a clip of a frame or two under a header stating the whole stretch, counted as made,
  // its manifest stating the stretch's length. Each row is a failure with the clip tool's
  // reason; nothing is reported as generated and no clip is left.
  void escalaDeTiempoImposible_data() {
    QTest::addColumn<quint32>("escala");
    QTest::addColumn<QString>("motivo");
    const QString imposible = u"escala de tiempo imposible para su audio de 8000 Hz"_s;
    QTest::newRow("0xffffffff") << 0xffffffffu << imposible;
    QTest::newRow("0") << 0u << imposible;
    QTest::newRow("1") << 1u << imposible;
    QTest::newRow("0x80000000") << 0x80000000u << imposible;
    QTest::newRow("1000") << 1000u << u"Los tiempos de los cuadros de audio no pueden ser reales"_s;
  }
  void escalaDeTiempoImposible() {
    QFETCH(quint32, escala);
    QFETCH(QString, motivo);
    const QString mes = grabaciones_ + u"2024 03"_s;
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    const QString hora = GeneradorGrabaciones::EscribeGrabacion(mes, F(17, 10, 0, 0), o);
    QVERIFY(PoneEscalaMedios(hora, escala));
    const QString salida = dir_.path() + u"/escala%1"_s.arg(escala);
    const Salida s = Ejecuta({u"--estacion"_s, QString::number(estacion_), u"--desde"_s,
                              u"2024-03-17"_s, u"--hasta"_s, u"2024-03-17"_s, u"--comerciales"_s,
                              u"--salida"_s, salida, u"--margen"_s, u"0"_s});
    QFile::remove(hora);
    QCOMPARE(s.codigo, 1);
    QCOMPARE(s.out, QString());
    QVERIFY2(s.err.startsWith(u"0 de 2 fedatos generados en la carpeta:\n"_s), qPrintable(s.err));
    QCOMPARE(s.err.count(motivo), 2);
    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files | QDir::Hidden), QStringList());
    const QStringList manifiestos = QDir(salida).entryList({u"manifiesto_*.json"_s});
    QCOMPARE(manifiestos.size(), 1);
    QFile m(salida + u'/' + manifiestos[0]);
    QVERIFY(m.open(QIODevice::ReadOnly));
    const QJsonObject manifiesto = QJsonDocument::fromJson(m.readAll()).object();
    QCOMPARE(manifiesto.value(u"fedatos"_s).toArray().size(), 0);
    const QJsonArray fallidos = manifiesto.value(u"fallidos"_s).toArray();
    QCOMPARE(fallidos.size(), 2);
    for (const QJsonValue &f : fallidos)
      QVERIFY2(f.toObject().value(u"mensaje"_s).toString().contains(motivo),
               qPrintable(f.toObject().value(u"mensaje"_s).toString()));
  }

  void usoIncorrecto() {
    const Salida s = Ejecuta({u"--estacion"_s, u"x"_s});
    // Code 2 marks a malformed command line, as opposed to 1 for a request that was understood but
    // failed.
    QCOMPARE(s.codigo, 2);
    QVERIFY(s.err.contains(QStringLiteral("Uso: fedatos-cli generar")));
  }
};

QTEST_GUILESS_MAIN(TestGeneracionCli)
#include "tst_generacion_cli.moc"
