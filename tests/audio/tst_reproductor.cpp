// The player component without a display: opening and its error texts, names taken from the
// file name, property rules and cue detection delivered on the user-interface thread.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "audio/KvnDXPlayer.h"
#include "common/Errores.h"
#include "support/GeneradorGrabaciones.h"

namespace {

// A mono recording: a quiet tone (below the cue level) and loud bursts.
QString Grabacion(const QString &ruta, double segundos, QList<double> marcas,
                  int frecuencia = 44100) {
  OpcionesGrabacion o;
  o.segundos = segundos;
  o.frecuenciaMuestreo = frecuencia;
  o.canales = 1;
  o.contenido = ContenidoGrabacion::Tono;
  o.amplitudTono = 0.05;
  o.marcas = marcas;
  o.duracionMarca = 0.05;
  GeneradorGrabaciones::EscribeGrabacion(ruta, o);
  return ruta;
}

} // namespace

class TestReproductor : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QObject dueno_;
  QString cola_;     // burst ending 0.25 s before the end of 3 s
  QString sinPicos_; // nothing reaches the cue level

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    cola_ = Grabacion(dir_.filePath(QStringLiteral("123 - Intérprete - Título.m4a")), 3.0, {2.70});
    sinPicos_ = Grabacion(dir_.filePath(QStringLiteral("quieto.m4a")), 2.5, {});
  }

  void valoresIniciales() {
    TKvnDXPlayer p(&dueno_);
    QCOMPARE(p.AudioDeviceIndex(), -1);
    QCOMPARE(p.AutoCue(), true);
    QCOMPARE(p.CueLevel(), 4000);
    QCOMPARE(p.DecodeFileName(), true);
    QCOMPARE(p.Volume(), 100);
    QCOMPARE(p.FadeTimeMS(), 3000);
    QCOMPARE(p.PlayerNumber(), -1);
    QCOMPARE(p.Channel(), MotorAudio::Manejador(0));
    QCOMPARE(p.Duration(), 0.0);
    QCOMPARE(p.Position(), 0.0);
    QVERIFY(p.ClearProgressItem(TClearProgressItem::cpCode));
    p.setVolume(150);
    QCOMPARE(p.Volume(), 100);
    p.setVolume(-5);
    QCOMPARE(p.Volume(), 0);
    p.setFadeTimeMS(-1);
    QCOMPARE(p.FadeTimeMS(), 0);
    p.setCueInSecs(-2);
    QCOMPARE(p.CueInSecs(), 0.0);
  }

  void sinDuenoEsUnError() {
    TKvnDXPlayer p(nullptr);
    try {
      p.setFileName(cola_);
      QFAIL("sin excepción");
    } catch (const EKvnError &e) {
      QCOMPARE(e.Mensaje(), QStringLiteral("El reproductor necesita una ventana dueña"));
    }
  }

  void errores() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setFileName(cola_);
    QCOMPARE(p.Error(), QString());
    QCOMPARE(p.AudioName(), QStringLiteral("Título"));

    p.setFileName(QString());
    QCOMPARE(p.Error(), QStringLiteral("Se paso un nombre de archivo vacio al reproductor"));
    QCOMPARE(p.FileName(), QString());
    QCOMPARE(p.AudioName(), QString());
    QCOMPARE(p.PerformerName(), QString());
    QCOMPARE(p.Channel(), MotorAudio::Manejador(0));

    const QString falta = dir_.filePath(QStringLiteral("no existe.m4a"));
    p.setFileName(falta);
    QCOMPARE(p.Error(), QStringLiteral("El archivo ") + falta + QStringLiteral(" no existe"));
    QCOMPARE(p.Duration(), 0.0);

    OpcionesGrabacion o;
    o.defecto = DefectoGrabacion::Vacio;
    const QString vacio = dir_.filePath(QStringLiteral("vacio.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(vacio, o);
    p.setFileName(vacio);
    QCOMPARE(p.Error(), QStringLiteral("Ocurrió un error al abrir el archivo \"") + vacio +
                            QStringLiteral("\" (BASS_ERROR_FILEFORM)"));
    QCOMPARE(p.Channel(), MotorAudio::Manejador(0));
  }

  void duracionYPosicion() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setAutoCue(false);
    p.setFileName(cola_);
    QCOMPARE(p.Duration(), 3.0);
    p.setPosition(1.5);
    QCOMPARE(p.Position(), 1.5);
    p.setPosition(p.Duration() + 1);
    QCOMPARE(p.Position(), 1.5);
    p.setPosition(-1);
    QCOMPARE(p.Position(), 1.5);
    p.setCueInSecs(2.0);
    p.setCueInEnabled(true);
    QCOMPARE(p.Position(), 2.0);
  }

  void nombres_data() {
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("interprete");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("código, intérprete y título") << "/x/A12 - Maná - Rayando el sol.mp3"
                                                 << "A12"
                                                 << "Maná"
                                                 << "Rayando el sol";
    QTest::newRow("intérprete y título") << "/x/Maná - Oye mi amor.m4a"
                                         << "Maná"
                                         << "Maná"
                                         << "Oye mi amor";
    QTest::newRow("sin guiones") << "/x/20240315_100000.m4a"
                                 << "20240315_100000"
                                 << "20240315_100000"
                                 << "20240315_100000";
    QTest::newRow("más guiones") << "/x/1-2-3-4.m4a"
                                 << "1"
                                 << "2"
                                 << "3-4";
  }
  void nombres() {
    QFETCH(QString, archivo);
    const TKvnDXPlayer::NombresDeArchivo n = TKvnDXPlayer::DecodificaNombre(archivo);
    QTEST(n.codigo, "codigo");
    QTEST(n.interprete, "interprete");
    QTEST(n.titulo, "titulo");
  }

  void deteccionDelCue_data() {
    QTest::addColumn<int>("frecuencia");
    QTest::addColumn<double>("segundos");
    QTest::addColumn<double>("marca");
    QTest::newRow("44100 Hz, en el ultimo segundo") << 44100 << 3.0 << 2.70;
    // Other rates: the blocks are one second of the recording's own rate, and a burst deep in
    // an earlier block is still placed at its time.
    QTest::newRow("8000 Hz, en el ultimo segundo") << 8000 << 3.0 << 2.70;
    QTest::newRow("16000 Hz, dos bloques antes") << 16000 << 6.0 << 3.40;
  }
  void deteccionDelCue() {
    QFETCH(int, frecuencia);
    QFETCH(double, segundos);
    QFETCH(double, marca);
    const QString archivo =
        Grabacion(dir_.filePath(QStringLiteral("cue_%1_%2.m4a").arg(frecuencia).arg(segundos)),
                  segundos, {marca}, frecuencia);
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    QSignalSpy encontrado(&p, &TKvnDXPlayer::OnCueFound);
    p.setFileName(archivo);
    QVERIFY(encontrado.wait(20000));
    // The burst lasts 50 ms from the mark: the cue is where it ends, counted from the end.
    const double esperado = segundos - (marca + 0.05);
    QVERIFY2(std::abs(p.CueSecs() - esperado) < 0.01, qPrintable(QString::number(p.CueSecs())));
    QVERIFY(p.PosicionCueBytes() > 0);
  }

  void cueSinPicos() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    QSignalSpy encontrado(&p, &TKvnDXPlayer::OnCueFound);

    // Nothing reaches the level: the scan stops at the start and the cue point lies within the
    // first two blocks.
    p.setFileName(sinPicos_);
    QVERIFY(encontrado.wait(20000));
    const double puntoCue = p.Duration() - p.CueSecs();
    QVERIFY2(puntoCue >= 0 && puntoCue < 2.0, qPrintable(QString::number(puntoCue)));
  }

  void resultadoTardioSeDescarta() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    QSignalSpy encontrado(&p, &TKvnDXPlayer::OnCueFound);
    p.setFileName(cola_);
    // Let the worker finish and post its result without handling events, then open another
    // file: the queued result belongs to the first file and must not be applied.
    QThread::msleep(1500);
    p.setAutoCue(false);
    p.setFileName(sinPicos_);
    QCoreApplication::processEvents();
    QTest::qWait(200);
    QCOMPARE(encontrado.count(), 0);
    QCOMPARE(p.CueSecs(), 0.0);
  }
};

QTEST_GUILESS_MAIN(TestReproductor)
#include "tst_reproductor.moc"
