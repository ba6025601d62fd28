// Playback through the player on the silent device 0: the position runs with the clock, pause,
// stop, the end and cue notifications handed to this thread, levels and the wave peaks.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "audio/KvnDXPlayer.h"
#include "audio/MuestrasOnda.h"
#include "support/GeneradorGrabaciones.h"

namespace {

// Only reached when something hangs: a busy machine makes everything here slower.
constexpr int kEspera = 30000;

QString Grabacion(const QString &ruta, double segundos, QList<double> marcas, int frecuencia = 8000,
                  double duracionMarca = 0.05) {
  OpcionesGrabacion o;
  o.segundos = segundos;
  o.frecuenciaMuestreo = frecuencia;
  o.canales = 1;
  o.contenido = ContenidoGrabacion::Tono;
  o.amplitudTono = 0.05;
  o.marcas = marcas;
  o.duracionMarca = duracionMarca;
  GeneradorGrabaciones::EscribeGrabacion(ruta, o);
  return ruta;
}

} // namespace

class TestReproduccion : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QObject dueno_;
  QString corta_; // 2 s, a loud mark at 1.0 s for 0.5 s
  QString larga_; // 120 s

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    corta_ = Grabacion(dir_.filePath(QStringLiteral("corta.m4a")), 2.0, {1.0}, 8000, 0.5);
    larga_ = Grabacion(dir_.filePath(QStringLiteral("larga.m4a")), 120.0, {60.0});
  }

  void laPosicionSigueAlReloj() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setAutoCue(false);
    p.setFileName(larga_);
    QSignalSpy alReproducir(&p, &TKvnDXPlayer::OnPlay);
    QSignalSpy progreso(&p, &TKvnDXPlayer::OnProgress);
    p.setPosition(30.0);
    QElapsedTimer reloj;
    reloj.start();
    p.Play();
    QVERIFY(p.IsPlaying());
    QCOMPARE(alReproducir.count(), 1);
    // The position is what has been heard: it moves on from the start, and never runs ahead
    // of the time gone by since Play.
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 30.3, kEspera);
    const double oida = p.Position();
    const double transcurrido = reloj.nsecsElapsed() / 1e9;
    QVERIFY2(oida <= 30.0 + transcurrido,
             qPrintable(QStringLiteral("%1 tras %2 s").arg(oida).arg(transcurrido)));
    // The display timer ticks while it plays.
    QVERIFY(progreso.count() >= 1);

    // Pause holds the position; a second Pause resumes without OnPlay.
    p.Pause();
    const double primerTramo = reloj.nsecsElapsed() / 1e9; // time it may have played so far
    QVERIFY(p.IsPaused());
    const double enPausa = p.Position();
    QTest::qWait(200);
    QCOMPARE(p.Position(), enPausa);
    reloj.start();
    p.Pause();
    QVERIFY(p.IsPlaying());
    QCOMPARE(alReproducir.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() > enPausa + 0.05, kEspera);
    // Played time counts both runs: a stream paused while its data came late catches up.
    QVERIFY(p.Position() <= 30.0 + primerTramo + reloj.nsecsElapsed() / 1e9);

    // A seek while playing goes on from there.
    reloj.start();
    p.setPosition(90.0);
    QVERIFY(p.Position() >= 90.0);
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 90.05, kEspera);
    QVERIFY(p.Position() <= 90.0 + reloj.nsecsElapsed() / 1e9);

    QSignalSpy alDetener(&p, &TKvnDXPlayer::OnStop);
    p.Stop();
    QCOMPARE(alDetener.count(), 1);
    QVERIFY(!p.IsPlaying());
    QCOMPARE(p.Position(), 0.0);
  }

  void pausaSobreDetenidoArranca() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setFileName(larga_);
    QSignalSpy alReproducir(&p, &TKvnDXPlayer::OnPlay);
    p.Pause();
    QVERIFY(p.IsPlaying());
    QCOMPARE(alReproducir.count(), 0);
  }

  void finDelArchivo() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setFileName(corta_);
    QSignalSpy cue(&p, &TKvnDXPlayer::OnCueFound);
    QTRY_COMPARE_WITH_TIMEOUT(cue.count(), 1, kEspera);
    QVERIFY(p.CueSecs() > 0.4 && p.CueSecs() < 0.6);
    QStringList sucesos;
    connect(&p, &TKvnDXPlayer::OnCueReached, this, [&] { sucesos << QStringLiteral("cue"); });
    connect(&p, &TKvnDXPlayer::OnStop, this, [&] { sucesos << QStringLiteral("fin"); });
    QElapsedTimer reloj;
    reloj.start();
    p.Play();
    QTRY_VERIFY_WITH_TIMEOUT(sucesos.contains(QStringLiteral("fin")), kEspera);
    // The cue point fired before the end; the end does not fire it again.
    QCOMPARE(sucesos, (QStringList{QStringLiteral("cue"), QStringLiteral("fin")}));
    // The end comes once the whole 2 s have been heard, not before.
    QVERIFY2(reloj.elapsed() >= 1950, qPrintable(QString::number(reloj.elapsed())));
    QCOMPARE(p.Position(), 0.0);
    QVERIFY(!p.IsPlaying());
  }

  void bucle() {
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setAutoCue(false);
    p.setFileName(corta_);
    p.setLoop(true);
    QSignalSpy alDetener(&p, &TKvnDXPlayer::OnStop);
    p.Play();
    // Past the end it goes on from the start: the position comes back, and it still plays.
    double antes = 0;
    bool atras = false;
    const auto volvio = [&] {
      if (!atras) {
        const double ahora = p.Position();
        atras = ahora < antes;
        antes = ahora;
      }
      return atras;
    };
    QTRY_VERIFY_WITH_TIMEOUT(volvio(), kEspera);
    QVERIFY(p.IsPlaying());
    QCOMPARE(alDetener.count(), 0);
    p.Stop();
  }

  void niveles() {
    // Quiet for 10 s, then loud for 20 s: each reading is taken well inside one stretch, once
    // a little of it has been heard.
    const QString archivo =
        Grabacion(dir_.filePath(QStringLiteral("niveles.m4a")), 40.0, {10.0}, 8000, 20.0);
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setAutoCue(false);
    p.setFileName(archivo);
    p.setPosition(11.0);
    QCOMPARE(MotorAudio::Nivel(p.Channel()), 0u); // not playing
    p.Play();
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 11.05, kEspera);
    const uint32_t fuerte = MotorAudio::Nivel(p.Channel());
    QVERIFY2(TKvnDXPlayer::LevelToDb(int(fuerte & 0xffff)) >= 85,
             qPrintable(QString::number(fuerte)));
    QCOMPARE(fuerte & 0xffff, fuerte >> 16); // mono: both sides alike
    p.setVolume(10);
    p.setPosition(11.0);
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 11.05, kEspera);
    const uint32_t bajo = MotorAudio::Nivel(p.Channel());
    QVERIFY2(TKvnDXPlayer::LevelToDb(int(bajo & 0xffff)) <= 72, qPrintable(QString::number(bajo)));
    p.setPosition(0.2);
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 0.25, kEspera);
    QVERIFY(TKvnDXPlayer::LevelToDb(int(MotorAudio::Nivel(p.Channel()) & 0xffff)) < 60);
    p.Stop();
  }

  void picosDeOnda() {
    // The worker's peaks reach the player on this thread, for the file still open.
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setAutoCue(false);
    p.setAutoGetWave(true);
    int entregas = 0, cuenta = 0;
    connect(&p, &TKvnDXPlayer::OnSamplesFound, this, [&](TKvnDXPlayer *, const TIntegerList &l) {
      QCOMPARE(QThread::currentThread(), thread());
      ++entregas;
      cuenta = l.Count();
    });
    p.setFileName(larga_);
    QTRY_COMPARE_WITH_TIMEOUT(entregas, 1, kEspera);
    QVERIFY(cuenta >= 2000);
    // Opening another file drops a result still on its way: the next one to arrive is the
    // short file's, and nothing comes after it.
    TIntegerList lista;
    connect(&p, &TKvnDXPlayer::OnSamplesFound, this,
            [&](TKvnDXPlayer *, const TIntegerList &l) { lista = l; });
    p.setFileName(larga_);
    p.setFileName(corta_);
    QTRY_COMPARE_WITH_TIMEOUT(entregas, 2, kEspera);
    std::atomic<bool> no{false};
    TIntegerList corta;
    QVERIFY(ObtenerMuestras(corta_, corta, no));
    QCOMPARE(lista.Lista(), corta.Lista());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(entregas, 2);
  }

  void picosDeCualquierArchivo_data() {
    QTest::addColumn<double>("segundos");
    QTest::addColumn<int>("capacidad");
    QTest::newRow("normal") << 120.0 << 350000;
    QTest::newRow("bloque mayor que el buffer") << 120.0 << 100;
    QTest::newRow("menos de 2000 pares") << 0.3 << 350000;
  }
  void picosDeCualquierArchivo() {
    QFETCH(double, segundos);
    QFETCH(int, capacidad);
    const QString f = segundos > 100
                          ? larga_
                          : Grabacion(dir_.filePath(QStringLiteral("breve.m4a")), segundos, {0.1});
    std::atomic<bool> no{false};
    TIntegerList referencia, lista;
    QVERIFY(ObtenerMuestras(f, referencia, no));
    QVERIFY(ObtenerMuestras(f, lista, no, capacidad));
    QCOMPARE(lista.Lista(), referencia.Lista());
    if (segundos > 100) {
      QVERIFY(lista.Count() >= 2000 && lista.Count() <= 2001);
      // The mark at 60 s of 120 s: the loudest peak sits in the middle.
      const int i = int(lista.Lista().indexOf(lista.Max()));
      QVERIFY2(std::abs(i - 1000) <= 2, qPrintable(QString::number(i)));
      QVERIFY(lista.Max() > 30000);
    } else {
      QCOMPARE(lista.Count(), (2400 + 1) / 2); // 0.3 s at 8 kHz: one peak per sample pair
    }
  }
};

QTEST_GUILESS_MAIN(TestReproduccion)
#include "tst_reproduccion.moc"
