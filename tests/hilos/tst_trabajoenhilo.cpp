// The worker behind the window: a result comes back to this thread and is applied only while
// its request is current; an exception travels back with it; Cancela lets the work finish and
// report, Abandona lets go of it at once; the destructor waits for every thread.
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "hilos/Cancelacion.h"
#include "hilos/KvnProgreso.h"
#include "hilos/TrabajoEnHilo.h"
#include "registro/kvnDebugUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ProgresoGrabado.h"
#include "texto/FechaHora.h"

namespace {

// Generous: only reached when something hangs.
constexpr int kEspera = 60000;

QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A gate the work waits at until the test opens it.
class Compuerta {
public:
  void Abre() {
    std::lock_guard l(m_);
    abierta_ = true;
    cv_.notify_all();
  }
  void Espera() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return abierta_; });
  }
  bool EsperaHasta(int ms) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return abierta_; });
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool abierta_ = false;
};

} // namespace

class TestTrabajoEnHilo : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;

private Q_SLOTS:
  void init() { programa_ = std::make_unique<ProgramaTemporal>(); }
  void cleanup() { programa_.reset(); }

  // The work runs on another thread; what it returns runs here, then `terminado` says so.
  void resultadoEnEsteHilo() {
    TrabajoEnHilo t;
    QSignalSpy terminado(&t, &TrabajoEnHilo::terminado);
    std::atomic<QThread *> hiloTrabajo{nullptr};
    QThread *hiloAplicacion = nullptr;
    int aplicado = 0;
    const quint64 id = t.Inicia([&]() -> TrabajoEnHilo::Aplicacion {
      hiloTrabajo = QThread::currentThread();
      const int valor = 42;
      return [&, valor] {
        hiloAplicacion = QThread::currentThread();
        aplicado = valor;
      };
    });
    QCOMPARE(t.Actual(), id);
    QVERIFY(t.Ocupado());
    QTRY_COMPARE_WITH_TIMEOUT(terminado.count(), 1, kEspera);
    QCOMPARE(terminado[0][0].value<quint64>(), id);
    QCOMPARE(terminado[0][1].toBool(), false);
    QCOMPARE(aplicado, 42);
    QVERIFY(hiloTrabajo.load() && hiloTrabajo.load() != QThread::currentThread());
    QCOMPARE(hiloAplicacion, QThread::currentThread());
    QVERIFY(!t.Ocupado());
    QVERIFY(t.EsperaHilos(kEspera));
    QCOMPARE(t.HilosVivos(), 0);
  }

  // A newer request abandons the one still running: the old result, arriving later, is
  // dropped, and only the newer one is applied.
  void resultadoViejoDescartado() {
    TrabajoEnHilo t;
    QSignalSpy terminado(&t, &TrabajoEnHilo::terminado);
    Compuerta compuerta;
    std::atomic<bool> viejoAbandonado{false};
    QStringList aplicados;
    const quint64 viejo = t.Inicia([&]() -> TrabajoEnHilo::Aplicacion {
      compuerta.Espera();
      viejoAbandonado = TrabajoAbandonado();
      return [&] { aplicados << QStringLiteral("viejo"); };
    });
    Compuerta segunda;
    const quint64 nuevo = t.Inicia([&]() -> TrabajoEnHilo::Aplicacion {
      segunda.Espera();
      return [&] { aplicados << QStringLiteral("nuevo"); };
    });
    QVERIFY(nuevo > viejo);
    QCOMPARE(t.Actual(), nuevo);
    // The old one was reported abandoned at once, while its thread still runs.
    QCOMPARE(terminado.count(), 1);
    QCOMPARE(terminado[0][0].value<quint64>(), viejo);
    QCOMPARE(terminado[0][1].toBool(), true);
    QCOMPARE(t.HilosVivos(), 2);
    // The old result comes back first and is dropped.
    compuerta.Abre();
    QTRY_COMPARE_WITH_TIMEOUT(t.HilosVivos(), 1, kEspera);
    QCoreApplication::sendPostedEvents(&t, QEvent::MetaCall);
    QVERIFY(viejoAbandonado);
    QVERIFY(aplicados.isEmpty());
    QVERIFY(t.Ocupado());
    segunda.Abre();
    QTRY_COMPARE_WITH_TIMEOUT(terminado.count(), 2, kEspera);
    QCOMPARE(terminado[1][0].value<quint64>(), nuevo);
    QCOMPARE(terminado[1][1].toBool(), false);
    QCOMPARE(aplicados, QStringList{QStringLiteral("nuevo")});
    QVERIFY(t.EsperaHilos(kEspera));
  }

  // An exception thrown by the work is thrown again here, where the result would be applied:
  // into the protector when there is one, into the log otherwise.
  void excepcionDeVuelta_data() {
    QTest::addColumn<bool>("conProtector");
    QTest::newRow("protector") << true;
    QTest::newRow("log") << false;
  }
  void excepcionDeVuelta() {
    QFETCH(bool, conProtector);
    TrabajoEnHilo t;
    QSignalSpy terminado(&t, &TrabajoEnHilo::terminado);
    QStringList capturadas;
    QThread *hiloProtector = nullptr;
    if (conProtector)
      t.AsignaProtector([&](const std::function<void()> &aplica) {
        hiloProtector = QThread::currentThread();
        try {
          aplica();
        } catch (const std::runtime_error &e) {
          capturadas << QString::fromUtf8(e.what());
        }
      });
    t.Inicia([]() -> TrabajoEnHilo::Aplicacion {
      throw std::runtime_error("No se pudo leer la cabina");
    });
    QTRY_COMPARE_WITH_TIMEOUT(terminado.count(), 1, kEspera);
    QCOMPARE(terminado[0][1].toBool(), false);
    QVERIFY(!t.Ocupado());
    if (conProtector) {
      QCOMPARE(capturadas, QStringList{QStringLiteral("No se pudo leer la cabina")});
      QCOMPARE(hiloProtector, QThread::currentThread());
    } else {
      QVERIFY2(Log().contains(QStringLiteral("TrabajoEnHilo: No se pudo leer la cabina")),
               qPrintable(Log()));
    }
  }

  // Cancela asks the work to stop and still waits for what it made; Abandona lets go at once,
  // drops its result and the progress it draws afterwards.
  void cancelarFrenteAAbandonar_data() {
    QTest::addColumn<bool>("abandona");
    QTest::newRow("cancela") << false;
    QTest::newRow("abandona") << true;
  }
  void cancelarFrenteAAbandonar() {
    QFETCH(bool, abandona);
    ProgresoGrabado progreso;
    const int barra = ProgresoCrea(10, QStringLiteral("Generando ..."));
    TrabajoEnHilo t;
    QSignalSpy terminado(&t, &TrabajoEnHilo::terminado);
    Compuerta empezo, sigue;
    std::atomic<bool> vioDetenerse{false};
    int hechos = -1;
    const quint64 id = t.Inicia([&]() -> TrabajoEnHilo::Aplicacion {
      ProgresoIncrementa(barra); // before the stop: drawn
      empezo.Abre();
      sigue.Espera();
      vioDetenerse = DebeDetenerse();
      ProgresoIncrementa(barra); // after it: drawn only when cancelled
      return [&] { hechos = 2; };
    });
    empezo.Espera();
    // The first step is drawn before the stop (workers' changes reach the window at its next
    // refresh, from the event loop).
    QTRY_COMPARE_WITH_TIMEOUT(progreso.Posiciones(0), (QList<int>{0, 1}), kEspera);
    abandona ? t.Abandona() : t.Cancela();
    // Abandoned: the window is free now; cancelled: it waits for the work's report.
    QCOMPARE(t.Ocupado(), !abandona);
    QCOMPARE(terminado.count(), abandona ? 1 : 0);
    sigue.Abre();
    QVERIFY(t.EsperaHilos(kEspera));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(&t, QEvent::MetaCall);
    QVERIFY(vioDetenerse);
    QCOMPARE(terminado.count(), 1);
    QCOMPARE(terminado[0][0].value<quint64>(), id);
    QCOMPARE(terminado[0][1].toBool(), abandona);
    QCOMPARE(hechos, abandona ? -1 : 2);
    if (abandona) {
      // Give a late change every chance to be drawn: two refresh periods of the event loop.
      QTest::qWait(100);
      QCOMPARE(progreso.Posiciones(0), (QList<int>{0, 1}));
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(progreso.Posiciones(0), (QList<int>{0, 1, 2}), kEspera);
    }
    QVERIFY(!t.Ocupado());
    ProgresoQuita(barra);
  }

  // A message the abandoned work shows afterwards never reaches the user.
  void abandonadoNoMuestraMensajes() {
    DialogosGuionados dialogos;
    TrabajoEnHilo t;
    Compuerta empezo, sigue;
    t.Inicia([&]() -> TrabajoEnHilo::Aplicacion {
      MuestraError(QStringLiteral("Antes"));
      empezo.Abre();
      sigue.Espera();
      MuestraError(QStringLiteral("Después"));
      return {};
    });
    // The first message needs this thread's loop to be shown.
    while (!empezo.EsperaHasta(10))
      QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    t.Abandona();
    sigue.Abre();
    QVERIFY(t.EsperaHilos(kEspera));
    QCOMPARE(dialogos.mensajes(IconoDialogo::Error), QStringList{QStringLiteral("Antes")});
  }

  // The destructor abandons the running work and waits for its thread: the work has ended
  // when the object is gone, and its result is never applied.
  void destructorEsperaElHilo() {
    std::atomic<bool> termino{false};
    bool aplicado = false;
    Compuerta empezo;
    {
      TrabajoEnHilo t;
      t.Inicia([&]() -> TrabajoEnHilo::Aplicacion {
        empezo.Abre();
        while (!DebeDetenerse())
          QThread::msleep(1);
        QThread::msleep(50); // still working a little after the stop was asked
        termino = true;
        return [&] { aplicado = true; };
      });
      empezo.Espera();
    }
    QVERIFY(termino);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!aplicado);
  }
};

QTEST_GUILESS_MAIN(TestTrabajoEnHilo)
#include "tst_trabajoenhilo.moc"
