// Playback through a real sound server: a private PulseAudio with a null sink. What the sink
// plays is recorded from its monitor; the loud marks of the recording must reach it in order,
// at the moments the player's Position said they were heard, also across a seek.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "audio/KvnDXPlayer.h"
#include "audio/ui/SalidaQt.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ServidorPulse.h"

class TestGuiSalida : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ServidorPulse> pulse_;
  QString archivo_;

private slots:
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

  void lasMarcasLleganCuandoPositionDice() {
    ServidorPulse::Grabacion monitor(*pulse_);
    QVERIFY(monitor.EsperaInicio());
    QObject dueno;
    TKvnDXPlayer p(&dueno);
    p.setAutoCue(false);
    p.setFileName(archivo_);
    QVERIFY2(p.Error().isEmpty(), qPrintable(p.Error()));
    QVERIFY(p.AudioDeviceIndex() >= 1); // -1 became the system default: the null sink

    // (clock ms, Position) while it plays: from 0 to 2.5 s, then from 4.5 s to 6.5 s.
    QList<QPair<double, double>> vistas;
    const QElapsedTimer &reloj = monitor.reloj();
    auto mira = [&] {
      vistas.append({reloj.nsecsElapsed() / 1e6, p.Position()});
      monitor.Anota();
    };
    p.Play();
    while (p.Position() < 2.5) {
      mira();
      QTest::qWait(2);
    }
    p.setPosition(4.5);
    mira();
    while (p.Position() < 6.5) {
      mira();
      QTest::qWait(2);
    }
    p.Stop();
    QTest::qWait(300);
    monitor.Termina();

    const QList<double> oidas =
        MarcasEnMuestras(monitor.Muestras(), ServidorPulse::Frecuencia, 0.5, 0.3);
    QCOMPARE(oidas.size(), 4);
    const double inicio = monitor.InicioMs();
    const QList<double> marcas{1.0, 2.0, 5.0, 6.0};
    for (int i = 0; i < marcas.size(); ++i) {
      // When Position first reached the mark, on the test's clock.
      double cuando = -1;
      for (int k = 1; k < vistas.size(); ++k)
        if (vistas[k - 1].second < marcas[i] && vistas[k].second >= marcas[i] &&
            vistas[k].second - vistas[k - 1].second < 0.5) {
          const double f =
              (marcas[i] - vistas[k - 1].second) / (vistas[k].second - vistas[k - 1].second);
          cuando = vistas[k - 1].first + f * (vistas[k].first - vistas[k - 1].first);
          break;
        }
      QVERIFY(cuando >= 0);
      const double oido = inicio + oidas[i] * 1000.0;
      qInfo("marca %.1f s: Position %.1f ms, monitor %.1f ms, diferencia %.1f ms", marcas[i],
            cuando, oido, cuando - oido);
      QVERIFY2(std::abs(cuando - oido) <= 50.0,
               qPrintable(QStringLiteral("marca %1: %2 ms").arg(marcas[i]).arg(cuando - oido)));
    }
  }
};

QTEST_MAIN(TestGuiSalida)
#include "tst_gui_salida.moc"
