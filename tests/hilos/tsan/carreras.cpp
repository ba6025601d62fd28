// A check of the ThreadSanitizer run itself, built and run only by `scripts/test --tsan`:
// `traspaso` hands data between threads the way our code does (through Qt's event queue,
// a thread's end and the thread pool, marked with hilos/Traspaso.h), `candados` takes turns
// on Qt's mutexes, `esperado` reads a thread's result after waiting for it and `procesos` hands
// work to a pool before and after starting programs; they must run without a report; every other
// case is a real race in our own code, met in a place where Qt called us (a queued functor, a
// thread's finished signal, a pooled task, a plain thread), and must be reported. A suppression
// that hid races of our own code would make one of these pass.
#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QRecursiveMutex>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hilos/Traspaso.h"

namespace {

int compartido = 0;
// Relaxed on purpose: it orders the two threads in time without telling the sanitizer.
std::atomic<int> senal{0};

void EsperaSenal() {
  while (senal.load(std::memory_order_relaxed) == 0)
    QThread::yieldCurrentThread();
}

void DaSenal() {
  senal.store(1, std::memory_order_relaxed);
}

int Traspaso(QCoreApplication &app) {
  int resultado = 0;
  // A result built in a worker and applied on the main thread, as TrabajoEnHilo does; the
  // thread then deleted by the main thread.
  QThread *hilo = CreaHilo([&app, &resultado] {
    // A call the worker waits for, as the dialogs seam makes, its answer read back here.
    std::string respuesta;
    QMetaObject::invokeMethod(&app, Traspasa([&respuesta] { respuesta = "sí"; }),
                              Qt::BlockingQueuedConnection);
    auto datos = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 100; ++i)
      datos->push_back(respuesta + std::to_string(i));
    QMetaObject::invokeMethod(&app, Traspasa([datos] {
      compartido = static_cast<int>(datos->size());
      datos->clear();
      QCoreApplication::exit(0);
    }),
                              Qt::QueuedConnection);
    resultado = 1;
  });
  hilo->start();
  const int r = app.exec();
  hilo->wait();
  delete hilo;
  if (r != 0 || compartido != 100 || resultado != 1)
    return 1;

  // Work on the thread pool, its results read after the pool is done.
  std::vector<int> resultados(8, 0);
  {
    QThreadPool pool;
    for (int i = 0; i < 8; ++i)
      IniciaEnPool(pool, [&resultados, i] { resultados[size_t(i)] = i * i; });
    EsperaPool(pool);
  }
  int suma = 0;
  for (int v : resultados)
    suma += v;
  return suma == 140 ? 0 : 1;
}

// Two threads take turns on a QMutex and on a QRecursiveMutex, contended, as the audio engine's
// threads and the log's writers do: no report (with the preloaded candados_tsan).
int Candados() {
  QMutex candado;
  QRecursiveMutex recursivo;
  int contador = 0;
  int otro = 0;
  const auto trabaja = [&] {
    for (int i = 0; i < 20000; ++i) {
      {
        QMutexLocker l(&candado);
        ++contador;
      }
      QMutexLocker r1(&recursivo);
      QMutexLocker r2(&recursivo);
      ++otro;
    }
  };
  QThread *hilo = CreaHilo(trabaja);
  hilo->start();
  trabaja();
  hilo->wait();
  delete hilo;
  return contador == 40000 && otro == 40000 ? 0 : 1;
}

// A plain QThread's result read once wait() or isFinished() said that it ended, as the tests
// do: no report (with the preloaded marcasqt_tsan).
int Esperado() {
  std::string texto;
  QThread *hilo = QThread::create([&texto] { texto = "hecho"; });
  hilo->start();
  if (!hilo->wait())
    return 1;
  const bool primero = texto == "hecho";
  delete hilo;
  int numero = 0;
  hilo = QThread::create([&numero] { numero = 7; });
  hilo->start();
  while (!hilo->isFinished())
    QThread::yieldCurrentThread();
  const bool segundo = numero == 7;
  hilo->wait();
  delete hilo;
  return primero && segundo ? 0 : 1;
}

// Work shared with the shared pool's idle threads (they outlive the call), as the affidavit
// drawers do, reading the caller's stack.
__attribute__((noinline)) long ConPool() {
  std::optional<QList<QString>> lista = QList<QString>();
  for (int i = 0; i < 8; ++i)
    lista->append(QString::number(i));
  const qsizetype n = lista->size();
  std::vector<long> valores(size_t(n), 0);
  std::atomic<qsizetype> siguiente{0};
  const auto trabaja = [&] {
    for (qsizetype i; (i = siguiente++) < n;)
      valores[size_t(i)] = (*lista)[i].toLong() * 2;
  };
  std::vector<std::future<void>> ayudantes;
  for (int k = 0; k < 2; ++k) {
    auto tarea = std::make_shared<std::packaged_task<void()>>(trabaja);
    if (!IntentaEnPool(*QThreadPool::globalInstance(), [tarea] { (*tarea)(); }))
      break;
    ayudantes.push_back(tarea->get_future());
  }
  trabaja();
  for (std::future<void> &a : ayudantes)
    a.get();
  long suma = 0;
  for (long v : valores)
    suma += v;
  return suma;
}

// Programs started in between, as the tests start the clip tool, servers and mount.
__attribute__((noinline)) bool Procesos() {
  bool bien = true;
  for (int i = 0; i < 5; ++i) {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    bien = bien && p.waitForFinished() && p.exitCode() == 0;
  }
  QProcess mal;
  mal.start(QStringLiteral("/nonexistent/fedatos-no-existe"), {});
  return bien && !mal.waitForStarted() && mal.error() == QProcess::FailedToStart;
}

// The same hand-off before and after starting programs: no report (QProcess's vfork-like
// start must not undo what the sanitizer knew), and a failed start is still reported.
int ConProcesos() {
  long suma = ConPool();
  if (!Procesos())
    return 1;
  suma += ConPool();
  return suma == 112 ? 0 : 1;
}

// Both threads write, nothing orders them.
int EnHilo() {
  QThread *hilo = QThread::create([] {
    compartido = 1;
    DaSenal();
  });
  hilo->start();
  EsperaSenal();
  compartido = 2;
  hilo->wait();
  delete hilo;
  return 0;
}

// The worker writes after queuing the functor that reads.
int EnFuncionEncolada(QCoreApplication &app) {
  QThread *hilo = QThread::create([&app] {
    QMetaObject::invokeMethod(&app, Traspasa([] {
      EsperaSenal();
      std::printf("%d\n", compartido);
      QCoreApplication::exit(0);
    }),
                              Qt::QueuedConnection);
    compartido = 1;
    DaSenal();
  });
  hilo->start();
  app.exec();
  hilo->wait();
  delete hilo;
  return 0;
}

// A slot run by the thread's end races with the main thread.
int AlTerminar() {
  QThread *hilo = QThread::create([] {});
  QObject::connect(
      hilo, &QThread::finished, hilo,
      [] {
        compartido = 1;
        DaSenal();
      },
      Qt::DirectConnection);
  hilo->start();
  EsperaSenal();
  compartido = 2;
  hilo->wait();
  delete hilo;
  return 0;
}

// A pooled task races with the main thread.
int EnPool() {
  QThreadPool pool;
  IniciaEnPool(pool, [] {
    compartido = 1;
    DaSenal();
  });
  EsperaSenal();
  compartido = 2;
  EsperaPool(pool);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const char *caso = argc > 1 ? argv[1] : "";
  if (std::strcmp(caso, "traspaso") == 0)
    return Traspaso(app);
  if (std::strcmp(caso, "candados") == 0)
    return Candados();
  if (std::strcmp(caso, "esperado") == 0)
    return Esperado();
  if (std::strcmp(caso, "procesos") == 0)
    return ConProcesos();
  if (std::strcmp(caso, "hilo") == 0)
    return EnHilo();
  if (std::strcmp(caso, "encolada") == 0)
    return EnFuncionEncolada(app);
  if (std::strcmp(caso, "alterminar") == 0)
    return AlTerminar();
  if (std::strcmp(caso, "pool") == 0)
    return EnPool();
  std::fprintf(stderr,
               "Uso: carreras traspaso|candados|esperado|procesos|hilo|encolada|alterminar|pool\n");
  return 2;
}
