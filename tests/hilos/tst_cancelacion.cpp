// The command line's interruptions: the first SIGTERM reaches every live cancellation, polled
// on any thread, through the signal's pipe; a second signal, of another kind, ends the process
// at once. The second case runs first, in a child process of its own, before this process
// installs anything.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hilos/Cancelacion.h"
#include "support/ArchivoArrendado.h"

class TestCancelacion : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Work that does not stop (it waits for signals and nothing else): the first SIGTERM is only
  // noted, the SIGINT after it ends the process by its default action.
  void segundaSenalTerminaAlInstante() {
    int tubo[2];
    QCOMPARE(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    QVERIFY(hijo >= 0);
    if (hijo == 0) {
      ::close(tubo[0]);
      InstalaManejoInterrupciones();
      const char listo = 'l';
      [[maybe_unused]] ssize_t n = ::write(tubo[1], &listo, 1);
      while (SenalRecibida() == 0)
        ::usleep(1000); // not pause(): a signal just before it would be waited for in vain
      const char primera = 'p';
      n = ::write(tubo[1], &primera, 1);
      for (;;)
        ::pause();
    }
    ::close(tubo[1]);
    char c = 0;
    QCOMPARE(::read(tubo[0], &c, 1), ssize_t(1));
    QCOMPARE(c, 'l');
    QCOMPARE(::kill(hijo, SIGTERM), 0);
    QCOMPARE(::read(tubo[0], &c, 1), ssize_t(1));
    QCOMPARE(c, 'p');
    QCOMPARE(::kill(hijo, SIGINT), 0);
    // Waited for only so that a child that did not end does not hang the test.
    int estado = 0;
    pid_t r = 0;
    for (int i = 0; i < 6000 && (r = ::waitpid(hijo, &estado, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (r == 0) {
      ::kill(hijo, SIGKILL);
      ::waitpid(hijo, &estado, 0);
      QFAIL("la segunda señal no terminó el proceso");
    }
    ::close(tubo[0]);
    QVERIFY(WIFSIGNALED(estado));
    QCOMPARE(WTERMSIG(estado), SIGINT);
  }

  // A worker that polls only its own cancellation stops on the first SIGTERM, and a thread
  // waiting in the kernel to open a file that does not answer (held by a lease, as on a share
  // that went away) is woken while the file still does not answer; a cancellation made
  // afterwards is born cancelled; the process goes on.
  void primeraSenalCancelaLasVivas() {
    InstalaManejoInterrupciones();
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("no_contesta"));
    QFile archivo(ruta);
    QVERIFY(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    ArchivoArrendado arrendado(ruta);
    QVERIFY2(arrendado.activo(), qPrintable(arrendado.error()));
    int errorApertura = 0;
    std::thread abre([&] {
      const HiloInterrumpible interrumpible;
      const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
      errorApertura = fd < 0 ? errno : 0;
      if (fd >= 0)
        ::close(fd);
    });
    // Waited for only so that an open that never comes does not hang the test.
    for (int i = 0; i < 60000 && !arrendado.Esperado(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(arrendado.Esperado());
    const auto cancelacion = std::make_shared<Cancelacion>();
    std::atomic<bool> vio{false};
    std::thread trabajo([&] {
      // Waited for only so that a cancellation that never comes does not hang the test.
      for (int i = 0; i < 60000 && !cancelacion->Cancelada(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      vio = cancelacion->Cancelada();
    });
    QCOMPARE(std::raise(SIGTERM), 0);
    trabajo.join();
    abre.join();
    QVERIFY(vio);
    QCOMPARE(errorApertura, EINTR);
    QVERIFY(arrendado.Esperado()); // the file still does not answer
    QCOMPARE(SenalRecibida(), SIGTERM);
    QVERIFY(DebeDetenerse());
    QVERIFY(Cancelacion().Cancelada());
    QVERIFY(!cancelacion->Abandonada());
  }
};

QTEST_GUILESS_MAIN(TestCancelacion)
#include "tst_cancelacion.moc"
