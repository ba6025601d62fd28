// `fedatos-cli verificar-audio` as a subprocess: the booth log with its `Archivo` column from a
// private MariaDB server, the station from Config.db, spots put on the air through the sox
// chain into the logger's recordings, and the masters in a library folder.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "forms/ConfiguracionEstaciones.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "verificacionaudio/PartesOidas.h"
#include "verificacionaudio/VerificacionAudio.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the command line program against one shared set of recordings, masters and log events, and
// checks its exit code, its tab-separated lines and its summary on stderr. initTestCase prepares
// the server and the audio once, and init gives each test a new program folder whose station
// points at them. The tests start the program through Ejecuta, read its output through Lineas and
// compare it with what Evento logged. The exit code is 0 when nothing failed, 1 when a commercial
// did not air whole, and 2 for wrong usage.
FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

// codigo stays at -1 when the program could not be run, which matches none of the exit codes the
// tests expect.
struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

// The fields follow the order of the printed columns, since Lineas fills them by position.
struct Linea {
  QString id, fecha, clave, estado, desfase, puntaje, mensaje;
};

// Empty columns are kept when a line is split, so one without offset or score still has seven. A
// single line with another count empties the whole list, and the caller's check of the size then
// fails.
QList<Linea> Lineas(const QString &texto) {
  QList<Linea> lineas;
  for (const QString &l : texto.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList c = l.split(u'\t');
    if (c.size() != 7)
      return {};
    lineas.append({c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
  }
  return lineas;
}

} // namespace

class TestVerificarAudioCli : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  QString grabaciones_, biblioteca_;
  int estacion_ = 0;
  // In the order of the log; verificaElDia compares by index.
  QList<qint64> ids_;
  double segundosSpot0_ = 0;

  // Puts the subcommand first and adds the temporary program folder and the mp4box path after the
  // test's own arguments. The wait has no time limit, so false means the program did not start or
  // the wait itself failed.
  Salida Ejecuta(QStringList argumentos) {
    argumentos.prepend(u"verificar-audio"_s);
    argumentos << u"--carpeta"_s << programa_->carpeta()
               << u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s;
    QProcess p;
    p.start(u"" FEDATOS_BIN_DIR "/fedatos-cli"_s, argumentos);
    if (!p.waitForFinished(-1))
      return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // Inserts the event, then sets its Archivo with a second statement by the returned id. The table
  // name is fixed to March 2024, so events of another month would not get their file.
  qint64 Evento(FechaHora inicio, int segundos, int tipoAudio, const QString &clave,
                const QVariant &archivo) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = tipoAudio;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = u"Anunciante"_s;
    e.Fuente = u"PAUTA"_s;
    const qint64 id = servidor_->InsertaEvento(e);
    servidor_->Ejecuta(u"UPDATE REPORTES_VOXETA_2024.R03 SET Archivo = %1 WHERE ID = %2"_s.arg(
        LiteralMariaDB(archivo), QString::number(id)));
    return id;
  }

  // Both ends are the same day, and the events of that whole day are expected, so the range
  // includes its last day. The spot of the 16th stays out.
  static QStringList Comunes() {
    return {u"--desde"_s, u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s};
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(0, 0, 0));

    const QString fuentes = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"audios cabina"_s);
    QVERIFY(QDir().mkpath(fuentes));
    QVERIFY(QDir().mkpath(biblioteca_ + u"/Comerciales"_s));
    const QStringList spots = AudioAire::CreaSpotsDePrueba(fuentes);
    AudioAire::ExportaMaster(spots[0], biblioteca_ + u"/Comerciales/BM2002.mp3"_s);
    AudioAire::ExportaMaster(spots[1], biblioteca_ + u"/Comerciales/SF0415.mp3"_s);
    AudioAire::ExportaMaster(spots[2], biblioteca_ + u"/Comerciales/AN1187.mp3"_s);
    AudioAire::ExportaMaster(spots[3], biblioteca_ + u"/Comerciales/ESPIGA.mp3"_s);
    const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 30.0, 3);

    // On the air from 10:00:00: the first spot 0.2 s late, the second on time, the third 2.4 s
    // late; the fourth never played (the song instead).
    grabaciones_ = dir_.filePath(u"grabalia/"_s);
    const ArbolGrabador arbol(grabaciones_);
    AudioAire::OpcionesAire o;
    o.relleno = cancion;
    // Positions are seconds from 10:00:00, and the offset is the position less the logged start:
    // 20.2 - 20 = 0.2 s, 60.0 - 60 = 0 and 108.4 - 106 = 2.4 s, the third being logged at
    // 10:01:46.
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {200.0},
                           {{spots[0], 20.2}, {spots[1], 60.0}, {spots[2], 108.4}}, o);
    // Rounded up because the log takes whole seconds, so the logged length never falls short of
    // the spot.
    const auto dur = [&](int i) { return int(std::ceil(AudioAire::Segundos(spots[i]))); };
    // ESPIGA has a master but did not play, BM9999 has a file name without a master, and SINARCH
    // has no file name: three different ways of not being verified.
    ids_ << Evento(F(10, 0, 20), dur(0), 2, u"BM2002"_s, uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s)
         << Evento(F(10, 1, 0), dur(1), 7, u"SF0415"_s, uR"(C:\VOXETA\COMERCIALES\SF0415.MP3)"_s)
         << Evento(F(10, 1, 46), dur(2), 2, u"AN1187"_s, uR"(\\CABINA\Audios\AN1187.mp3)"_s)
         << Evento(F(10, 2, 30), dur(3), 2, u"ESPIGA"_s, uR"(C:\Voxeta\Comerciales\ESPIGA.mp3)"_s)
         << Evento(F(10, 3, 0), 20, 2, u"BM9999"_s, uR"(C:\Voxeta\Comerciales\BM9999.mp3)"_s)
         << Evento(F(10, 3, 20), 20, 2, u"SINARCH"_s, QVariant());
    // A song between them: not a commercial, not listed with --comerciales.
    Evento(F(10, 2, 0), 30, 1, u"M1"_s, uR"(C:\Voxeta\Musica\cancion.mp3)"_s);

    // The next day the furniture spot aired cut after half of it, 0.5 s late.
    const QString mitad = fuentes + u"/spot0-mitad.wav"_s;
    QProcess sox;
    // -R makes sox's dither repeatable, so each run hears the same audio.
    sox.start(u"sox"_s, {u"-R"_s, spots[0], mitad, u"trim"_s, u"0"_s,
                         QString::number(AudioAire::Segundos(spots[0]) / 2)});
    QVERIFY(sox.waitForFinished(-1) && sox.exitCode() == 0);
    const FechaHora dia16 = FechaHora::de(2024, 3, 16, 10, 0, 0);
    AudioAire::EscribeAire(arbol, dia16, {100.0}, {{mitad, 30.5}}, o);
    segundosSpot0_ = AudioAire::Segundos(spots[0]);
    // Logged at its full length although half was aired, 30.5 - 30 = 0.5 s late.
    Evento(dia16.masSegundos(30), dur(0), 2, u"BM2002"_s, uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s);
  }
  // A new Config.db for each test keeps the library folder set by carpetaDeLaEstacion from
  // reaching sinCarpeta, which needs a station without one.
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ = programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_);
  }
  void cleanup() { programa_.reset(); }
  void cleanupTestCase() { servidor_.reset(); }

  // A spot cut short is incompleto with the part heard, counted so, and fails the run.
  void incompletoFalla() {
    const Salida s =
        Ejecuta({u"--estacion"_s, QString::number(estacion_), u"--desde"_s, u"2024-03-16"_s,
                 u"--hasta"_s, u"2024-03-16"_s, u"--comerciales"_s, u"--audios"_s, biblioteca_});
    QCOMPARE(s.codigo, 1);
    const QList<Linea> l = Lineas(s.out);
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].estado, u"incompleto"_s);
    QVERIFY2(std::abs(l[0].desfase.toInt() - 500) <= 20, qPrintable(s.out));
    const int mitad = int(std::lround(segundosSpot0_ / 2));
    const int total = int(std::lround(segundosSpot0_));
    QVERIFY2(l[0].mensaje.startsWith(u"Se oyeron 0–"_s) &&
                 l[0].mensaje.contains(u" s de %1 s ("_s.arg(total)),
             qPrintable(s.out));
    // Takes the number between the dash and the next space: from "Se oyeron 0–7 s de 14 s (" it
    // would be 7.
    const int hasta = l[0].mensaje.section(u'–', 1).section(u' ', 0, 0).toInt();
    QVERIFY2(std::abs(hasta - mitad) <= 1, qPrintable(s.out));
    // The count of incompletos shows up here only because there is one; the summaries of the other
    // tests go without it.
    QVERIFY2(s.err.startsWith(u"Verificados: 0 de 1; incompletos: 1; no coinciden: 0; sin audio: "
                              "0; con error: 0."_s),
             qPrintable(s.err));
  }

  // One line per commercial, in the log's order; a commercial that did not air makes it fail.
  void verificaElDia() {
    const Salida s = Ejecuta(QStringList{u"--estacion"_s, QString::number(estacion_)} + Comunes() +
                             QStringList{u"--audios"_s, biblioteca_});
    QCOMPARE(s.codigo, 1);
    const QList<Linea> l = Lineas(s.out);
    QCOMPARE(l.size(), 6);
    const QStringList claves = {u"BM2002"_s, u"SF0415"_s, u"AN1187"_s,
                                u"ESPIGA"_s, u"BM9999"_s, u"SINARCH"_s};
    const QStringList estados = {u"verificado"_s,  u"verificado"_s, u"verificado"_s,
                                 u"no_coincide"_s, u"sin_audio"_s,  u"sin_audio"_s};
    const QStringList fechas = {u"2024-03-15 10:00:20"_s, u"2024-03-15 10:01:00"_s,
                                u"2024-03-15 10:01:46"_s, u"2024-03-15 10:02:30"_s,
                                u"2024-03-15 10:03:00"_s, u"2024-03-15 10:03:20"_s};
    const int desfases[] = {200, 0, 2400};
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(l[i].id, QString::number(ids_[i]));
      QCOMPARE(l[i].fecha, fechas[i]);
      QCOMPARE(l[i].clave, claves[i]);
      QCOMPARE(l[i].estado, estados[i]);
      // A verified line has offset and score and no message. A mismatch keeps its score, below the
      // threshold, but has no offset, and a line without audio has neither.
      if (i < 3) {
        QVERIFY2(std::abs(l[i].desfase.toInt() - desfases[i]) <= 10, qPrintable(s.out));
        QVERIFY2(l[i].puntaje.toDouble() >= 1.0 - kErrorBitsParte, qPrintable(s.out));
        QCOMPARE(l[i].mensaje, QString());
      } else if (i == 3) {
        QCOMPARE(l[i].desfase, QString());
        QVERIFY2(l[i].puntaje.toDouble() < 1.0 - kErrorBitsParte, qPrintable(s.out));
      } else {
        QCOMPARE(l[i].desfase, QString());
        QCOMPARE(l[i].puntaje, QString());
      }
    }
    QCOMPARE(l[4].mensaje, u"No está «BM9999.mp3» en la carpeta de audios de la cabina."_s);
    QCOMPARE(l[5].mensaje, u"El registro no indica el archivo del evento."_s);
    // The median of 0, 200 and 2400: the first spot's offset.
    const QRegularExpressionMatch m =
        QRegularExpression(u"^Verificados: 3 de 6; no coinciden: 1; sin audio: 2; con error: 0\\. "
                           "Mediana del desfase: (-?\\d+) ms\\.\\n$"_s)
            .match(s.err);
    QVERIFY2(m.hasMatch(), qPrintable(s.err));
    // With three verified offsets the median is one of the printed values, so the texts can be
    // compared exactly even if the measured offset is a few ms away from 200.
    QCOMPARE(m.captured(1), l[0].desfase);
  }

  // The station's own setting, stored in Config.db, names the library; all verified: exit 0.
  void carpetaDeLaEstacion() {
    {
      // Opening the file is enough to add the column, and it has to happen before the UPDATE below
      // names it.
      ConfiguracionEstaciones config(programa_->archivoConfigDb()); // adds the column
    }
    programa_->EjecutaSQL(u"UPDATE Estaciones SET RutaAudiosCabina = '%1' WHERE ID = %2"_s.arg(
        biblioteca_ + u'/', QString::number(estacion_)));
    // No --audios here, so the folder can come only from the station. --clave leaves out the
    // events that would make the run exit with 1.
    const Salida s = Ejecuta(QStringList{u"--estacion"_s, QString::number(estacion_)} + Comunes() +
                             QStringList{u"--clave"_s, u"AN1187"_s});
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    const QList<Linea> l = Lineas(s.out);
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].estado, u"verificado"_s);
    QVERIFY2(std::abs(l[0].desfase.toInt() - 2400) <= 10, qPrintable(s.out));
    // The median of a single offset is that offset.
    QVERIFY2(s.err.endsWith(u"Mediana del desfase: "_s + l[0].desfase + u" ms.\n"_s),
             qPrintable(s.err));
  }

  // No library anywhere: nothing to compare, every commercial sin_audio, and no failure.
  void sinCarpeta() {
    // Neither --audios nor the station's setting is given. Lines without audio don't count as a
    // failure by themselves, hence exit 0.
    const Salida s = Ejecuta(QStringList{u"--estacion"_s, QString::number(estacion_)} + Comunes());
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    const QList<Linea> l = Lineas(s.out);
    QCOMPARE(l.size(), 6);
    for (const Linea &x : l) {
      QCOMPARE(x.estado, u"sin_audio"_s);
      QCOMPARE(x.mensaje, u"No se ha indicado la carpeta de audios de la cabina."_s);
    }
    // With nothing verified there is no offset to take a median of, so the summary ends after the
    // counts.
    QCOMPARE(s.err, u"Verificados: 0 de 6; no coinciden: 0; sin audio: 6; con error: 0.\n"_s);
  }

  // Zero threads is refused as wrong usage, with its own exit code and before any line is printed.
  void usoIncorrecto() {
    const Salida s = Ejecuta(QStringList{u"--estacion"_s, QString::number(estacion_)} + Comunes() +
                             QStringList{u"--hilos"_s, u"0"_s});
    QCOMPARE(s.codigo, 2);
    QCOMPARE(s.out, QString());
  }
};

QTEST_GUILESS_MAIN(TestVerificarAudioCli)
#include "tst_cli.moc"
