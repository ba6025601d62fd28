// Playback through a real sound server: a private PulseAudio with a null sink. What the sink
// plays is recorded from its monitor; the player's Position must be what the monitor heard,
// measured on the recorded samples, also across a seek.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "audio/KvnDXPlayer.h"
#include "audio/ui/SalidaQt.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ServidorPulse.h"

namespace {

// Only reached when something hangs.
constexpr int kEspera = 30000;
// Half a second of the monitor's samples.
constexpr qsizetype kSilencioBytes = ServidorPulse::Frecuencia;

// A stretch of the recording where the tone was heard, between silences.
struct Tramo {
  QByteArray muestras;
  double segundos() const { return double(muestras.size() / 2) / ServidorPulse::Frecuencia; }
};

// The stretches of sound in a recording of the monitor, in 5 ms blocks: a block is sound when
// its peak passes a quarter of the tone's (a paused or stopped sink gives exact silence); a
// silence shorter than 0.2 s (a late buffer) does not end a stretch, and is not counted in it.
QList<Tramo> TramosOidos(const QByteArray &grabacion) {
  constexpr int bloque = ServidorPulse::Frecuencia / 200;
  constexpr int umbral = int(0.05 / 4 * 32767);
  constexpr int silencioQueCorta = 40; // blocks: 0.2 s
  const auto *m = reinterpret_cast<const int16_t *>(grabacion.constData());
  const qsizetype n = grabacion.size() / 2;
  QList<Tramo> tramos;
  bool dentro = false;
  int callados = 0;
  for (qsizetype i = 0; i + bloque <= n; i += bloque) {
    int pico = 0;
    for (qsizetype k = i; k < i + bloque; ++k)
      pico = std::max(pico, std::abs(int(m[k])));
    const QByteArray datos(reinterpret_cast<const char *>(m + i), bloque * 2);
    if (pico >= umbral) {
      if (!dentro) {
        tramos.append(Tramo{});
        dentro = true;
      }
      tramos.last().muestras += datos;
      callados = 0;
    } else if (dentro && ++callados >= silencioQueCorta) {
      dentro = false;
    }
  }
  return tramos;
}

} // namespace

class TestGuiSalida : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ServidorPulse> pulse_;
  QString archivo_;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    pulse_ = std::make_unique<ServidorPulse>();
    QVERIFY2(pulse_->activo(), qPrintable(pulse_->error()));
    qputenv("PULSE_SERVER", pulse_->Servidor().toUtf8());
    RegistraDispositivosQt();
    QVERIFY(MotorAudio::CantidadDispositivos() >= 1);
    OpcionesGrabacion o;
    o.segundos = 8.0;
    o.frecuenciaMuestreo = ServidorPulse::Frecuencia;
    o.canales = 1;
    o.contenido = ContenidoGrabacion::Tono;
    o.amplitudTono = 0.05;
    o.marcas = {1.0, 2.0, 5.0, 6.0};
    archivo_ = dir_.filePath(QStringLiteral("marcas.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(archivo_, o);
  }

  void cleanupTestCase() { QuitaDispositivosQt(); }

  // Played from the start and paused, then moved on while paused and played again and paused:
  // each stretch the monitor heard (the tone between two silences) is as long as Position
  // moved in it, and its loud marks sit where the file has them. Everything is read from the
  // recorded samples, so a busy machine changes the pace, not the outcome.
  void laPosicionEsLoOido() {
    ServidorPulse::Grabacion monitor(*pulse_);
    QVERIFY(monitor.EsperaInicio(kEspera));
    QObject dueno;
    TKvnDXPlayer p(&dueno);
    p.setAutoCue(false);
    p.setFileName(archivo_);
    QVERIFY2(p.Error().isEmpty(), qPrintable(p.Error()));
    QVERIFY(p.AudioDeviceIndex() >= 1); // -1 became the system default: the null sink

    // Lets the monitor take in some silence after a pause, so the stretches stay apart.
    const auto silencio = [&] {
      const qsizetype antes = monitor.Muestras().size();
      QTRY_VERIFY_WITH_TIMEOUT(monitor.Muestras().size() >= antes + kSilencioBytes, kEspera);
    };
    p.Play();
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 2.3, kEspera);
    p.Pause();
    const double fin1 = p.Position();
    silencio();
    p.setPosition(4.5);
    QCOMPARE(p.Position(), 4.5);
    p.Pause(); // plays on from there
    QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 5.3, kEspera);
    p.Pause();
    const double fin2 = p.Position();
    silencio();
    p.Stop();
    monitor.Termina();

    const QList<Tramo> tramos = TramosOidos(monitor.Muestras());
    QCOMPARE(tramos.size(), 2);
    const QList<QPair<double, double>> esperados{{0.0, fin1}, {4.5, fin2}};
    const QList<double> marcas{1.0, 2.0, 5.0, 6.0};
    for (int i = 0; i < tramos.size(); ++i) {
      const double desde = esperados[i].first, hasta = esperados[i].second;
      const double oido = tramos[i].segundos();
      qInfo("tramo %d: Position %.3f s, monitor %.3f s, diferencia %.1f ms", i + 1, hasta - desde,
            oido, (hasta - desde - oido) * 1000.0);
      QVERIFY2(std::abs(hasta - desde - oido) <= 0.05,
               qPrintable(QStringLiteral("tramo %1: Position %2 s, oído %3 s")
                              .arg(i + 1)
                              .arg(hasta - desde)
                              .arg(oido)));
      // The marks of the file's stretch, at their places from the stretch's start (those
      // near its end left out on both sides).
      const double limite = std::min(hasta - desde, oido) - 0.1;
      QList<double> enElArchivo, oidas;
      for (double m : marcas)
        if (m >= desde && m - desde < limite)
          enElArchivo << m - desde;
      for (double m : MarcasEnMuestras(tramos[i].muestras, ServidorPulse::Frecuencia, 0.5, 0.3))
        if (m < limite)
          oidas << m;
      QCOMPARE(oidas.size(), enElArchivo.size());
      for (int k = 0; k < oidas.size(); ++k)
        QVERIFY2(std::abs(oidas[k] - enElArchivo[k]) <= 0.015,
                 qPrintable(QStringLiteral("marca %1: %2 s").arg(enElArchivo[k]).arg(oidas[k])));
    }
  }
};

QTEST_MAIN(TestGuiSalida)
#include "tst_gui_salida.moc"
