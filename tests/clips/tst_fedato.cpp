// Cutting one clip from generated hourly recordings with the real clip tool: cut times, joins
// across the hour and the month, the error messages word for word, accuracy of the cut, and
// nothing left behind when something fails.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "archivos/kvnUtils.h"
#include "clips/FedatosUtils.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "registro/kvnDebugUtils.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "texto/Formatos.h"
#include "texto/KvnStrings.h"

namespace {

// Sample rate of every recording these tests generate. At 8000 Hz an AAC frame of 1024 samples
// lasts 0.128 s, which is the tolerance given to marks and clip lengths; raising the rate tightens
// all those checks.
constexpr int frecuencia = 8000;
constexpr double cuadroAAC = 1024.0 / frecuencia; // one AAC frame, in seconds

// Used both as the MP4BOXEXEPATH value and inside the expected log lines, so the two cannot drift
// apart.
QString Herramienta() {
  return QStringLiteral(FEDATOS_BIN_DIR "/mp4box");
}

// Reads the whole log of the current day again on each call, so text logged by an earlier run can
// be in it too. A log that cannot be opened gives an empty string, which makes the positive
// contains() checks fail.
QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll());
}

QString Errores(const QStringList &errores) {
  return errores.join(QStringLiteral("\n"));
}

} // namespace

// Each test runs the real planning and cutting code on recordings it generates itself. init()
// builds a fresh program environment, recorder folder, output folder and temporary folder; the
// test writes its recordings with Grabacion(), asks for a clip, then looks at the returned path,
// the error list, the log, the marks heard in the clip and what is left on disk.
class TestFedato : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;
  // Held by pointer so that init() can make a new folder for each test and cleanup() can delete it
  // with everything in it.
  std::unique_ptr<QTemporaryDir> dir_;
  QString grabaciones_; // recorder path, with final separator
  QString salida_;      // output folder, with final separator

  // An hourly recording of `segundos`, quiet tone with loud marks at the given seconds.
  QString Grabacion(FechaHora inicio, double segundos, QList<double> marcas = {},
                    DefectoGrabacion defecto = DefectoGrabacion::Ninguno) {
    // Recordings live in one folder per month, "2024 03" for March 2024. The message tests spell
    // that folder name out, so the format here and their texts must agree.
    const QString carpeta =
        grabaciones_ + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), inicio);
    QDir().mkpath(carpeta);
    OpcionesGrabacion o;
    o.segundos = segundos;
    o.frecuenciaMuestreo = frecuencia;
    o.contenido = ContenidoGrabacion::Tono;
    // The tone is kept low so that the marks stand out when BuscaMarcas() looks for them in the
    // finished clip.
    o.amplitudTono = 0.05;
    o.marcas = marcas;
    o.defecto = defecto;
    // The path is returned because several tests expect it word for word in a command line, a plan
    // or a message.
    return GeneradorGrabaciones::EscribeGrabacion(carpeta, inicio, o);
  }

  // Takes day, hour, minute, second and then an optional month, all in 2024: F(15, 10, 30, 0) is
  // 15 March 10:30:00 and F(1, 0, 0, 10, 4) is 1 April 00:00:10.
  static FechaHora F(int d, int h, int n, int s, int mes = 3) {
    return FechaHora::de(2024, mes, d, h, n, s);
  }

  // Finds the loud marks in the clip and compares them, in order, with the expected seconds from
  // its start. A failed check returns from this helper only: the test is marked as failed, but the
  // caller goes on to its next statement.
  void CompruebaMarcas(const QString &archivo, const QList<double> &esperadas) {
    const QList<double> marcas = BuscaMarcas(archivo);
    // Must come before the loop, which indexes both lists with the same i.
    QCOMPARE(marcas.size(), esperadas.size());
    for (int i = 0; i < marcas.size(); ++i)
      QVERIFY2(std::abs(marcas[i] - esperadas[i]) <= cuadroAAC,
               qPrintable(QStringLiteral("marca %1 en %2, se esperaba %3")
                              .arg(i)
                              .arg(marcas[i])
                              .arg(esperadas[i])));
  }

  // Whatever the runs left in the program's temporary folder (this test's own TMPDIR).
  QStringList Temporales() {
    QStringList restos;
    // Hidden entries and subfolders are included, so a run's own folder counts as a leftover even
    // when it is empty.
    QDirIterator it(CarpetaTemporal(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      restos << it.next();
    return restos;
  }

  // The private temporary folder that the last run in debug mode kept, from its log line.
  QString CarpetaConservada() {
    const QString marca = QStringLiteral("Carpeta temporal: ");
    const QString log = Log();
    // The last match is taken because the day's log can hold lines from earlier runs. The test
    // must therefore call this after its own run and with debug mode on.
    const qsizetype i = log.lastIndexOf(marca);
    if (i < 0)
      return {};
    const qsizetype inicio = i + marca.size();
    return ConSeparadorFinal(log.mid(inicio, log.indexOf(u'\n', inicio) - inicio).trimmed());
  }

private Q_SLOTS:
  // The order matters: dir_ must exist before the paths built from it, and TMPDIR must point to an
  // existing folder before a test starts a cut.
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    dir_ = std::make_unique<QTemporaryDir>();
    // The spaces in the name make every test depend on the paths being quoted properly in the
    // tool's command line.
    grabaciones_ = dir_->path() + QStringLiteral("/grabaciones con espacios/");
    salida_ = dir_->path() + QStringLiteral("/salida/");
    QDir().mkpath(grabaciones_);
    QDir().mkpath(salida_);
    QDir().mkpath(dir_->path() + QStringLiteral("/tmp"));
    // Moves temporary files inside dir_, so that Temporales() sees what this test left and nothing
    // from other programs.
    qputenv("TMPDIR", QFile::encodeName(dir_->path() + QStringLiteral("/tmp")));
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + Herramienta()});
    AsignaModoDebug(false);
  }
  // QtTest calls this after a failed test as well, so debug mode, parameters and TMPDIR do not
  // leak into the next test when a check returns early.
  void cleanup() {
    AsignaModoDebug(false);
    AsignaParametros({});
    OlvidaParametrosMP4Box();
    programa_.reset();
    dir_.reset();
    qunsetenv("TMPDIR");
  }

  // The margin of 40 s applies on both sides: 10:30:00 less 40 s is second 1760 of the recording,
  // and 30 s of audio plus 40 s more ends at 1870. The marks at 1765 and 1850 therefore fall at 5
  // and 90 s of a clip of 110 s.
  void corteSimple() {
    Grabacion(F(15, 10, 0, 0), 3600, {1765, 1850});
    // Has to be on before the run, since the command line is then looked up in the log.
    AsignaModoDebug(true);
    QString archivo = salida_ + QStringLiteral("Radio Uno 20240315_103000.wav");
    QStringList errores;
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000, F(15, 10, 30, 0)),
             qPrintable(Errores(errores)));
    // The name is passed by reference and comes back with the extension of the clip really
    // written, whatever extension was asked for.
    QCOMPARE(archivo, salida_ + QStringLiteral("Radio Uno 20240315_103000.m4a"));
    QVERIFY(QFile::exists(archivo));
    QVERIFY(Log().contains(QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Separar archivos: ") +
                           Herramienta() + QStringLiteral(" -splitx 1760:1870 \"")));
    CompruebaMarcas(archivo, {5.0, 90.0});
    QString error;
    QVERIFY(std::abs(DuracionArchivo(archivo, error) - 110.0) <= cuadroAAC);
    QCOMPARE(error, QString());
  }

  // Our own tool cuts across the hour straight from the two recordings: the debug log names
  // both, and the run's temporary folder (kept in debug mode) holds no join.
  void cruzaLaHoraSinUnir() {
    // The clip runs from 10:59:10 to 11:01:00, seconds 3550 to 3660 counted from 10:00:00. The
    // second mark, 30 s into the next recording, is at 3630 on that scale and so at 80 s of the
    // clip.
    const QString diez = Grabacion(F(15, 10, 0, 0), 3600, {3555});
    const QString once = Grabacion(F(15, 11, 0, 0), 3600, {30});
    QString archivo = salida_ + QStringLiteral("cruce");
    QStringList errores;
    AsignaModoDebug(true);
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000, F(15, 10, 59, 50)),
             qPrintable(Errores(errores)));
    QCOMPARE(archivo, salida_ + QStringLiteral("cruce.m4a"));
    const QString temporal = CarpetaConservada();
    QVERIFY(temporal.startsWith(CarpetaTemporal(true) + QStringLiteral("fedato-")));
    // An empty folder shows that no intermediate file was written, since debug mode would have
    // kept it.
    QCOMPARE(QDir(temporal).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    const QString log = Log();
    QVERIFY(log.contains(QStringLiteral("Separar archivos: ") + Herramienta() +
                         QStringLiteral(" -splitx 3550:3660 \"") + diez + QStringLiteral("\" \"") +
                         once + QStringLiteral("\" -out \"")));
    QVERIFY(!log.contains(QStringLiteral("Combinar archivos: ")));
    CompruebaMarcas(archivo, {5.0, 80.0});
    // Debug mode leaves the folder in place, so the test removes it itself.
    QDir(temporal).removeRecursively();
  }

  // A tool the user names (here a copy of ours elsewhere: any path but the default) runs
  // through the templates: the recordings joined into the run's temporary folder, then the cut.
  void uneAlCambiarDeHora() {
    const QString diez = Grabacion(F(15, 10, 0, 0), 3600, {3555});
    const QString once = Grabacion(F(15, 11, 0, 0), 3600, {30});
    const QString herramienta = dir_->path() + QStringLiteral("/otra/mp4box");
    QVERIFY(QDir().mkpath(dir_->path() + QStringLiteral("/otra")));
    // QFile::copy() does not create the destination folder, hence the mkpath() before it. It does
    // carry the permissions over, so the copy can be run.
    QVERIFY(QFile::copy(Herramienta(), herramienta));
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + herramienta});
    QString archivo = salida_ + QStringLiteral("cruce");
    QStringList errores;
    AsignaModoDebug(true);
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000, F(15, 10, 59, 50)),
             qPrintable(Errores(errores)));
    QCOMPARE(archivo, salida_ + QStringLiteral("cruce.m4a"));
    // The joined file goes to a private folder of the run, which debug mode keeps.
    const QString temporal = CarpetaConservada();
    QVERIFY(temporal.startsWith(CarpetaTemporal(true) + QStringLiteral("fedato-")));
    const QString log = Log();
    // The later recording follows -cat and the earlier one comes last: the tool appends the first
    // to the second. The joined file thus starts at 10:00:00, and 3550:3660 holds on it unchanged.
    QVERIFY(log.contains(QStringLiteral("Combinar archivos: ") + herramienta +
                         QStringLiteral(" -cat \"") + once + QStringLiteral("\" \"") + diez +
                         QStringLiteral("\" -out \"") + temporal +
                         QStringLiteral("cruce_tmp.m4a\"")));
    QVERIFY(log.contains(QStringLiteral(" -splitx 3550:3660 \"") + temporal +
                         QStringLiteral("cruce_tmp.m4a\"")));
    CompruebaMarcas(archivo, {5.0, 80.0});
    QVERIFY(QFile::exists(temporal + QStringLiteral("cruce_tmp.m4a")));
    QDir(temporal).removeRecursively();
  }

  // Outside debug mode the run's temporary folder goes, joined file and all.
  void sinRestosTemporales() {
    Grabacion(F(15, 10, 0, 0), 3600);
    Grabacion(F(15, 11, 0, 0), 3600);
    QString archivo = salida_ + QStringLiteral("cruce.m4a");
    QStringList errores;
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000, F(15, 10, 59, 50)),
             qPrintable(Errores(errores)));
    QVERIFY(QFile::exists(archivo));
    QCOMPARE(Temporales(), QStringList());
  }

  // The plan of a clip over three recordings: each with the stretch it gives, the cut on the
  // three joined.
  void planDeTresGrabaciones() {
    // With no margin, 3630 s from 10:59:50 end at 12:00:20. The stretches are 10 s, 3600 s and 20
    // s, which add up to 3630, and the cut on the joined audio goes from 3590 to 3590 + 3630 =
    // 7220.
    const QString diez = Grabacion(F(15, 10, 0, 0), 3600);
    const QString once = Grabacion(F(15, 11, 0, 0), 3600);
    const QString doce = Grabacion(F(15, 12, 0, 0), 3600);
    // Starts after the clip ends, so it must not appear in the plan.
    Grabacion(F(15, 13, 0, 0), 3600);
    QStringList errores;
    const auto plan = PlanificaFedato(grabaciones_, salida_ + QStringLiteral("tres.mp4"), 0,
                                      errores, 3630000, F(15, 10, 59, 50));
    QVERIFY2(plan, qPrintable(Errores(errores)));
    QCOMPARE(plan->tramos, (QList<TramoFedato>{{diez, F(15, 10, 0, 0), 3590, 3600},
                                               {once, F(15, 11, 0, 0), 0, 3600},
                                               {doce, F(15, 12, 0, 0), 0, 20}}));
    QCOMPARE(plan->Tiempos(), QStringLiteral("3590:7220"));
    QCOMPARE(plan->archivoFedato, salida_ + QStringLiteral("tres.m4a"));
    QCOMPARE(errores, QStringList());
    // Planning writes nothing.
    QCOMPARE(QDir(salida_).entryList(QDir::Files), QStringList());
  }

  // From 10:59:50 for 3630 s: the three hours joined in order, each mark at its time.
  void clipDeTresHoras() {
    // The clip starts at second 3590 of the first recording, so its mark at 3595 falls at 5 s. The
    // second recording begins 10 s into the clip and the third 3610 s into it, which puts their
    // marks at 1810 and 3620 s.
    Grabacion(F(15, 10, 0, 0), 3600, {3595});
    Grabacion(F(15, 11, 0, 0), 3600, {1800});
    Grabacion(F(15, 12, 0, 0), 3600, {10});
    QString archivo = salida_ + QStringLiteral("tres.m4a");
    QStringList errores;
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 0, errores, 3630000, F(15, 10, 59, 50)),
             qPrintable(Errores(errores)));
    CompruebaMarcas(archivo, {5.0, 1810.0, 3620.0});
    QString error;
    // The length may be off by two frames here, 0.256 s, instead of the single frame allowed for a
    // clip from one recording.
    QVERIFY(std::abs(DuracionArchivo(archivo, error) - 3630.0) <= 2 * cuadroAAC);
    QCOMPARE(Temporales(), QStringList());
  }

  // A missing hour in between, or a recording that stops before the next starts: the message
  // names the missing stretch and no clip is made.
  void faltaUnTramo_data() {
    QTest::addColumn<bool>("faltaLaHora");
    QTest::addColumn<QString>("mensaje");
    // Both rows ask for the same clip, 10:59:50 to 12:00:20, so only the missing stretch differs
    // between the messages.
    QTest::newRow("falta la hora de en medio")
        << true
        << "Falta la grabación del 15/03/2024 11:00:00 al 15/03/2024 12:00:00 para el evento "
           "del:\n  15/03/2024 10:59:50 (15/03/2024 10:59:50 a 15/03/2024 12:00:20)";
    QTest::newRow("la grabación termina antes")
        << false
        << "Falta la grabación del 15/03/2024 11:58:20 al 15/03/2024 12:00:00 para el evento "
           "del:\n  15/03/2024 10:59:50 (15/03/2024 10:59:50 a 15/03/2024 12:00:20)";
  }
  void faltaUnTramo() {
    QFETCH(bool, faltaLaHora);
    QFETCH(QString, mensaje);
    Grabacion(F(15, 10, 0, 0), 3600);
    // 3500 s from 11:00:00 end at 11:58:20, which leaves 100 s uncovered before the recording of
    // 12:00:00.
    if (!faltaLaHora)
      Grabacion(F(15, 11, 0, 0), 3500);
    Grabacion(F(15, 12, 0, 0), 3600);
    QString archivo = salida_ + QStringLiteral("tres.m4a");
    QStringList errores;
    QVERIFY(!ObtenerFedatoGrabalia(grabaciones_, archivo, 0, errores, 3630000, F(15, 10, 59, 50)));
    QCOMPARE(errores, QStringList{FormateaOracion(mensaje)});
    QCOMPARE(QDir(salida_).entryList(QDir::Files), QStringList());
    QCOMPARE(Temporales(), QStringList());
  }

  // A clip is never written among the recordings: not over a source recording, not anywhere
  // under the recorder folder. The recording stays as it was.
  void salidaEntreLasGrabaciones_data() {
    QTest::addColumn<QString>("salida"); // relative to the recorder folder
    // The rows reach the recorder folder in different ways: the exact file, the same name with
    // another extension, a new file at its top, and a path that needs ".." resolved before it can
    // be compared.
    QTest::newRow("la grabación misma") << "2024 03/20240315_100000.m4a";
    QTest::newRow("otra extensión") << "2024 03/20240315_100000.mp4";
    QTest::newRow("la carpeta de grabaciones") << "fedato.m4a";
    QTest::newRow("con ..") << "2024 03/../2024 03/20240315_100000.m4a";
  }
  void salidaEntreLasGrabaciones() {
    QFETCH(QString, salida);
    const QString grabacion = Grabacion(F(15, 10, 0, 0), 3600);
    QFile f(grabacion);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    QString archivo = grabaciones_ + salida;
    QStringList errores;
    QVERIFY(!ObtenerFedatoGrabalia(grabaciones_, archivo, 0, errores, 30000, F(15, 10, 30, 0)));
    // The expected path is built from salida and not from archivo, which the call may change. The
    // message must show the path as it was asked for, with its .mp4 or its "..".
    QCOMPARE(errores, QStringList{FormateaOracion(
                          QStringLiteral("El fedato no puede guardarse en la carpeta de las "
                                         "grabaciones:\n  \"") +
                          grabaciones_ + salida + QStringLiteral("\"."))});
    // Compares the full contents, because a recording that was overwritten or cut in place would
    // still exist under the same name.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == antes);
    QCOMPARE(QDir(grabaciones_).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(grabaciones_ + QStringLiteral("2024 03")).entryList(QDir::Files),
             QStringList{QStringLiteral("20240315_100000.m4a")});
  }

  void margenHastaElMesAnterior() {
    // 1 April 00:00:10 less 40 s is 31 March 23:59:30, second 3570 of a recording kept in another
    // month's folder. The mark at 3580 falls at 10 s; April begins 30 s into the clip, so its mark
    // at 20 falls at 50 s.
    Grabacion(F(31, 23, 0, 0), 3600, {3580});
    Grabacion(F(1, 0, 0, 0, 4), 3600, {20});
    QString archivo = salida_ + QStringLiteral("abril.m4a");
    QStringList errores;
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 20000, F(1, 0, 0, 10, 4)),
             qPrintable(Errores(errores)));
    CompruebaMarcas(archivo, {10.0, 50.0});
    // Outside debug mode the joined file is gone.
    QVERIFY(!QFile::exists(CarpetaTemporal(true) + QStringLiteral("abril_tmp.m4a")));
  }

  // The cut is given in whole seconds and the end is rounded up, so that no requested audio is
  // lost: 30.2 s from second 1800 end at 1831, not 1830.
  void segundosRedondeadosHaciaArriba_data() {
    QTest::addColumn<qint64>("duracionMs");
    QTest::addColumn<QString>("tiempos");
    QTest::newRow("30 s") << qint64(30000) << "1800:1830";
    QTest::newRow("30.2 s") << qint64(30200) << "1800:1831";
  }
  void segundosRedondeadosHaciaArriba() {
    QFETCH(qint64, duracionMs);
    QFETCH(QString, tiempos);
    Grabacion(F(15, 10, 0, 0), 3600);
    AsignaModoDebug(true);
    QString archivo = salida_ + QStringLiteral("manual.m4a");
    QStringList errores;
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 0, errores, duracionMs, F(15, 10, 30, 0)),
             qPrintable(Errores(errores)));
    QVERIFY(Log().contains(QStringLiteral(" -splitx ") + tiempos + QStringLiteral(" \"")));
  }

  void mensajes_data() {
    // The key picks the setup branch in mensajes(), so a new row needs a branch there too. In the
    // texts, {S} stands for the output folder.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("mensaje"); // before FormateaOracion; {G} = recorder path
    QTest::newRow("duración inválida") << "duracion"
                                       << "La duración del audio es inválida";
    QTest::newRow("sin herramienta") << "herramienta"
                                     << "No se encuentra el archivo {G}mp4box.";
    QTest::newRow("ruta vacía") << "rutaVacia"
                                << "No se ha especificado la ruta de los archivos de grabalia.";
    QTest::newRow("ruta inexistente")
        << "rutaFalta"
        << "No se encuentra la ruta de los archivos de grabalia ({G}no).";
    QTest::newRow("sin carpeta del mes")
        << "mesFalta"
        << "No se encuentra la ruta de los archivos de grabalia ({G}2024 03).";
    QTest::newRow("sin grabaciones")
        << "sinGrabaciones"
        << "No se encontró ningún archivo .m4a en la ruta:\n  \"{G}2024 03\".";
    // The clip needs audio from 10:29:20, second 1760 of the recording, which stops at 1700.
    QTest::newRow("INICIO corto")
        << "inicio"
        << "El archivo de grabalia:\n  {G}2024 03/20240315_100000.m4a\n  No tiene la duración "
           "necesaria para el INICIO del fedato (dura 1700 y debe durar más de 1760 segundos)";
    // The clip from 10:59:50 ends at 11:01:00 with its margin, so it needs 60 s of the second
    // recording, which has 50.
    QTest::newRow("FIN corto")
        << "fin"
        << "El archivo de grabalia:\n  {G}2024 03/20240315_110000.m4a\n  No tiene la duración "
           "necesaria para el FIN del fedato (dura 50 y debe durar más de 60 segundos)";
    QTest::newRow("grabación vacía")
        << "vacia"
        << "Ocurrió el siguiente error al obtener la duración del archivo de grabalia:\n  "
           "{G}2024 03/20240315_100000.m4a\n  Ocurrió un error al abrir el archivo "
           "\"{G}2024 03/20240315_100000.m4a\" (BASS_ERROR_FILEFORM)";
    QTest::newRow("texto con nombre de grabación")
        << "texto"
        << "Ocurrió el siguiente error al obtener la duración del archivo de grabalia:\n  "
           "{G}2024 03/20240315_100000.m4a\n  Ocurrió un error al abrir el archivo "
           "\"{G}2024 03/20240315_100000.m4a\" (BASS_ERROR_FILEFORM)";
    // A folder that cannot be written, even by root: its path runs through a plain file.
    QTest::newRow("carpeta de salida no escribible")
        << "salidaNoEscribible"
        << "Ocurrió un error al generar el archivo: \"{S}no-es-carpeta/fedato.m4a\".\n"
           "  No existe la carpeta de destino: {S}no-es-carpeta";
    // Unlike the empty and text files, a truncated recording gets as far as the cut, and the
    // reason shown is the line the tool itself printed.
    QTest::newRow("grabación truncada")
        << "truncada"
        << "Ocurrió un error al generar el archivo: \"{S}fedato.m4a\".\n"
           "  mp4box: El archivo está incompleto (truncado): {G}2024 03/20240315_100000.m4a";
  }
  void mensajes() {
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    // These defaults describe a valid request for 30 s from 10:30:00. Each branch below spoils one
    // thing or sets up the recordings its message needs.
    QString ruta = grabaciones_;
    QString destino = salida_ + QStringLiteral("fedato.m4a");
    qint64 duracionMs = 30000;
    FechaHora inicio = F(15, 10, 30, 0);
    if (caso == QStringLiteral("duracion")) {
      duracionMs = 0;
    } else if (caso == QStringLiteral("herramienta")) {
      AsignaParametros(
          {QStringLiteral("MP4BOXEXEPATH=") + grabaciones_ + QStringLiteral("mp4box")});
    } else if (caso == QStringLiteral("rutaVacia")) {
      ruta.clear();
    } else if (caso == QStringLiteral("rutaFalta")) {
      ruta = grabaciones_ + QStringLiteral("no");
    } else if (caso == QStringLiteral("sinGrabaciones")) {
      // Creates the month folder with nothing but a subfolder inside, so that the folder is found
      // and the search for .m4a files comes back empty.
      QDir().mkpath(grabaciones_ + QStringLiteral("2024 03/vacia"));
    } else if (caso == QStringLiteral("inicio")) {
      Grabacion(F(15, 10, 0, 0), 1700);
    } else if (caso == QStringLiteral("fin")) {
      Grabacion(F(15, 10, 0, 0), 3600);
      Grabacion(F(15, 11, 0, 0), 50);
      inicio = F(15, 10, 59, 50);
    } else if (caso == QStringLiteral("vacia")) {
      Grabacion(F(15, 10, 0, 0), 3600, {}, DefectoGrabacion::Vacio);
    } else if (caso == QStringLiteral("texto")) {
      const QString carpeta = grabaciones_ + QStringLiteral("2024 03");
      QDir().mkpath(carpeta);
      QFile texto(carpeta + QStringLiteral("/20240315_100000.m4a"));
      QVERIFY(texto.open(QIODevice::WriteOnly));
      texto.write("Esto no es audio, es una nota guardada con otro nombre.\n");
    } else if (caso == QStringLiteral("salidaNoEscribible")) {
      Grabacion(F(15, 10, 0, 0), 3600);
      // Opening for writing creates a plain file, which then stands where the destination needs a
      // folder. The QFile is closed at the end of the branch, before the run.
      QFile archivo(salida_ + QStringLiteral("no-es-carpeta"));
      QVERIFY(archivo.open(QIODevice::WriteOnly));
      destino = salida_ + QStringLiteral("no-es-carpeta/fedato.m4a");
    } else if (caso == QStringLiteral("truncada")) {
      Grabacion(F(15, 10, 0, 0), 3600, {}, DefectoGrabacion::Truncado);
      // A clip of the same name from an earlier run must not pass for this run's result, and
      // stays.
      QFile viejo(salida_ + QStringLiteral("fedato.m4a"));
      QVERIFY(viejo.open(QIODevice::WriteOnly));
      viejo.write("clip anterior");
    } else if (caso != QStringLiteral("mesFalta")) {
      // mesFalta needs no setup, because init() leaves the recorder folder without any month
      // folder. Any other key is a mistyped row and fails at once.
      QFAIL("caso desconocido");
    }
    // Done here and not in the data function because both folders are new for each row and unknown
    // when the table is built.
    mensaje.replace(QStringLiteral("{G}"), grabaciones_).replace(QStringLiteral("{S}"), salida_);

    QString archivo = destino;
    QStringList errores;
    QVERIFY(!ObtenerFedatoGrabalia(ruta, archivo, 40, errores, duracionMs, inicio));
    // The whole list is compared, so a second message after the expected one would also fail the
    // test.
    QCOMPARE(errores, QStringList{FormateaOracion(mensaje)});
    // The clip of an earlier run stays as it was; this run left no clip.
    const bool anterior = caso == QStringLiteral("truncada");
    QCOMPARE(QFile::exists(salida_ + QStringLiteral("fedato.m4a")), anterior);
    if (anterior) {
      QFile viejo(salida_ + QStringLiteral("fedato.m4a"));
      QVERIFY(viejo.open(QIODevice::ReadOnly));
      QCOMPARE(viejo.readAll(), QByteArray("clip anterior"));
    }
    // Nothing half-written beside the clip either (the tool writes under a temporary name).
    QStringList quedan;
    if (caso == QStringLiteral("salidaNoEscribible"))
      quedan << QStringLiteral("no-es-carpeta");
    if (anterior)
      quedan << QStringLiteral("fedato.m4a");
    QCOMPARE(QDir(salida_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             quedan);
    QCOMPARE(Temporales(), QStringList());
  }

  void faltanInicioYFin() {
    // Covers 9:00 to 10:00 only. The month folder and an .m4a file are there, so the run gets as
    // far as looking for the recordings of 10:29:20 and 10:31:10 and reports both as missing, the
    // start first.
    Grabacion(F(15, 9, 0, 0), 3600);
    QString archivo = salida_ + QStringLiteral("x.m4a");
    QStringList errores;
    QVERIFY(!ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000, F(15, 10, 30, 0)));
    QCOMPARE(errores,
             (QStringList{FormateaOracion(QStringLiteral("No se encuentra el archivo .m4a de "
                                                         "grabalia en que comienza el evento del:\n"
                                                         "  15/03/2024 10:30:00 (15/03/2024 "
                                                         "10:29:20)")),
                          FormateaOracion(QStringLiteral("No se encuentra el archivo .m4a de "
                                                         "grabalia en que termina el evento del:\n"
                                                         "  15/03/2024 10:30:00 (15/03/2024 "
                                                         "10:31:10)"))}));
  }

  // A tool that could not be started: for a join there is nothing to cut, so only the
  // "could not start" message is given.
  void herramientaQueNoArranca_data() {
    QTest::addColumn<bool>("une");
    QTest::newRow("al unir") << true;
    QTest::newRow("al cortar") << false;
  }
  void herramientaQueNoArranca() {
    QFETCH(bool, une);
    Grabacion(F(15, 10, 0, 0), 3600);
    Grabacion(F(15, 11, 0, 0), 3600);
    // An empty file without execute permission: it exists, so it is not reported as missing, and
    // the failure comes when the system is asked to run it.
    const QString noEjecutable = dir_->path() + QStringLiteral("/mp4box");
    QFile f(noEjecutable);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + noEjecutable});
    QString archivo = salida_ + QStringLiteral("x.m4a");
    QStringList errores;
    // With 40 s of margin the clip from 10:59:50 reaches into the next hour and needs a join
    // first, while the one from 10:30:00 fits in a single recording.
    QVERIFY(!ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000,
                                   une ? F(15, 10, 59, 50) : F(15, 10, 30, 0)));
    QCOMPARE(errores, QStringList{FormateaOracion(QStringLiteral(
                          "Ocurrió un error al generar los archivos.\n  Revise que tenga "
                          "acceso a los archivos de \n  Korvan Grabalia y que tenga permisos "
                          "de escritura en la carpeta destino."))});
    // The error is the same in both rows; the log line is what shows which step was tried.
    QVERIFY(Log().contains(une ? QStringLiteral("Combinar archivos: ") + noEjecutable
                               : QStringLiteral("Separar archivos: ") + noEjecutable));
  }

  // A tool that fails (exit code not 0) but leaves a file behind: not a success, and the file
  // does not stay.
  void herramientaQueFallaDejandoArchivo() {
    Grabacion(F(15, 10, 0, 0), 3600);
    const QString guion = dir_->path() + QStringLiteral("/falla.sh");
    QFile f(guion);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script looks for the argument after -out, writes a few bytes there, prints one line on
    // its error output and exits with 3.
    f.write("#!/bin/sh\n"
            "while [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then echo a medias > \"$2\"; fi; shift; "
            "done\n"
            "echo 'sin espacio' >&2\nexit 3\n");
    f.close();
    // A file created by QFile has no execute permission, and without it this would turn into the
    // case of a tool that cannot start.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + guion});
    QString archivo = salida_ + QStringLiteral("x.m4a");
    QStringList errores;
    QVERIFY(!ObtenerFedatoGrabalia(grabaciones_, archivo, 40, errores, 30000, F(15, 10, 30, 0)));
    // The tool's own first error line is in the message; the log has its whole output.
    QCOMPARE(errores, QStringList{FormateaOracion(
                          QStringLiteral("Ocurrió un error al generar el archivo: \"") + archivo +
                          QStringLiteral("\".\n  sin espacio"))});
    QVERIFY(!QFile::exists(archivo));
    QVERIFY(Log().contains(QStringLiteral("(código de salida 3: sin espacio)")));
  }

  // A message that differs from a stored one only in letter case counts as repeated. The first one
  // stays, and the order of arrival is kept.
  void agregaErrorSinRepetir() {
    QStringList errores;
    AgregaError(QStringLiteral("el archivo no existe"), errores);
    AgregaError(QStringLiteral("EL ARCHIVO NO EXISTE"), errores);
    AgregaError(QStringLiteral("otro"), errores);
    QCOMPARE(errores, (QStringList{FormateaOracion(QStringLiteral("el archivo no existe")),
                                   FormateaOracion(QStringLiteral("otro"))}));
  }

  void duracionDeArchivo() {
    // 12.5 s at 8000 Hz are 100000 samples, about 97.66 frames. As that is not a whole number of
    // frames, the exact comparison below shows that the length is not rounded to them.
    const QString g = Grabacion(F(15, 10, 0, 0), 12.5);
    // Starts with text in it so that the check after the call proves a successful read clears the
    // old error.
    QString error = QStringLiteral("x");
    QCOMPARE(DuracionArchivo(g, error), 12.5);
    QCOMPARE(error, QString());
    // An empty name gives a length of 0 along with a message, so callers have to look at error to
    // tell a failure from a length.
    QCOMPARE(DuracionArchivo(QString(), error), 0.0);
    QCOMPARE(error, QStringLiteral("Se paso un nombre de archivo vacio al reproductor"));
  }
};

QTEST_GUILESS_MAIN(TestFedato)
#include "tst_fedato.moc"
