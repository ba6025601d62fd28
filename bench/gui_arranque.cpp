// Benchmark of the program's start: from launching `fedatos` on a program folder to its
// working window being shown on an X display, against an empty Qt window started the same way
// (this executable with --ventana-vacia). Uses the session's display, or starts Xvfb.
// Prints one "CIFRA|..." line for bench/run after a readable summary.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>

#include "support/ProgramaTemporal.h"

namespace {

// Starts Xvfb on a free display number; stopped when the object goes away.
class PantallaVirtual {
public:
  // Tries displays :90 to :109 in turn and returns true with the server running and pantalla_
  // naming its display; false means none of the twenty came up.
  bool Inicia() {
    for (int n = 90; n < 110; ++n) {
      // Either trace, the socket or the lock file, marks the number as taken, so a running X
      // server is left alone.
      if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
          QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
        continue;
      pantalla_ = QStringLiteral(":%1").arg(n);
      xvfb_.start(QStringLiteral("Xvfb"), {pantalla_, QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      xvfb_.waitForStarted();
      // The server accepts clients only once its socket exists, so a started process is not
      // enough. 500 waits of 10 ms give each number about 5 s.
      for (int i = 0; i < 500 && xvfb_.state() == QProcess::Running; ++i) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
          return true;
        QThread::msleep(10);
      }
      // The same QProcess serves the next number, and it refuses to start while its previous
      // process still runs.
      xvfb_.kill();
      xvfb_.waitForFinished();
    }
    return false;
  }
  ~PantallaVirtual() {
    if (xvfb_.state() != QProcess::NotRunning) {
      // Asked to end rather than killed, Xvfb can remove its own socket and lock, which would
      // otherwise make this number look taken in a later run.
      xvfb_.terminate();
      xvfb_.waitForFinished(5000);
    }
  }
  QString pantalla() const { return pantalla_; }

private:
  QProcess xvfb_;
  QString pantalla_;
};

// Runs one xdotool search and blocks until it ends; xdotool takes `titulo` as a pattern, matched
// anywhere in a window's name.
bool VentanaVisible(const QString &pantalla, const QString &titulo) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), pantalla);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), titulo});
  p.waitForFinished(-1);
  // Requires a printed window id as well as exit code 0, so a search that printed nothing counts
  // as not visible.
  return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

// Milliseconds from starting the program until a visible window titled `titulo` exists.
double MsHastaVentana(const QString &pantalla, const QString &programa, const QStringList &args,
                      const QString &titulo) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), pantalla);
  // Forces the X11 platform, since a window opened through another one would not be found on
  // `pantalla`.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  p.setProcessEnvironment(env);
  QElapsedTimer t;
  // Started before the launch, so that creating the process counts too.
  t.start();
  p.start(programa, args);
  double ms = -1;
  // There is no sleep here: each xdotool run paces the loop and sets the resolution of the result,
  // equally for both programs measured.
  while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
    if (VentanaVisible(pantalla, titulo)) {
      ms = double(t.nsecsElapsed()) / 1e6;
      break;
    }
  }
  // The program must be gone before returning, or its window could answer the next run's search at
  // once.
  p.kill();
  p.waitForFinished();
  return ms;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; with 7 values it
// returns index 3, the fourth smallest.
double Mediana(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
  // Decided before any application object exists, because a process may have only one and this
  // branch needs the kind that can show windows.
  if (argc > 1 && QByteArray(argv[1]) == "--ventana-vacia") {
    QApplication app(argc, argv);
    QMainWindow ventana;
    ventana.setWindowTitle(QStringLiteral("Ventana vacía"));
    ventana.resize(900, 600);
    ventana.show();
    // Keeps the window open until MsHastaVentana kills this process.
    return app.exec();
  }
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);

  // Stays null when the session has a display; otherwise it lives to the end of main, so the
  // server outlasts every measurement.
  std::unique_ptr<PantallaVirtual> xvfb;
  QString pantalla = qEnvironmentVariable("DISPLAY");
  if (pantalla.isEmpty()) {
    xvfb = std::make_unique<PantallaVirtual>();
    if (!xvfb->Inicia()) {
      out << "no se pudo iniciar Xvfb\n";
      return 1;
    }
    pantalla = xvfb->pantalla();
  }

  ProgramaTemporal programa;
  programa.AgregaEstacion(QStringLiteral("Estéreo Uno"), QStringLiteral("127.0.0.1"),
                          programa.carpeta());
  programa.AgregaEstacion(QStringLiteral("Radio 98.5"), QStringLiteral("127.0.0.1"),
                          programa.carpeta());

  const QString bin = QStringLiteral(FEDATOS_BIN_DIR);
  QList<double> fedatos, vacia;
  // The two programs alternate, so a change in the machine's load falls on both series.
  for (int i = 0; i < 7; ++i) {
    fedatos << MsHastaVentana(pantalla, bin + QStringLiteral("/fedatos"),
                              {QStringLiteral("CARPETA=") + programa.carpeta()},
                              QStringLiteral("Fedatos de transmisión"));
    vacia << MsHastaVentana(pantalla, QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--ventana-vacia")}, QStringLiteral("Ventana vacía"));
  }
  // A failed run is -1, which would sort first and pull the median down unnoticed, so a single one
  // ends the benchmark.
  if (std::any_of(fedatos.begin(), fedatos.end(), [](double v) { return v < 0; }) ||
      std::any_of(vacia.begin(), vacia.end(), [](double v) { return v < 0; })) {
    out << "una de las ventanas no apareció\n";
    return 1;
  }
  const double msFedatos = Mediana(fedatos), msVacia = Mediana(vacia);
  out << "arranque hasta la ventana de trabajo: " << QString::number(msFedatos, 'f', 0)
      << " ms; ventana Qt vacía: " << QString::number(msVacia, 'f', 0) << " ms (medianas de 7)\n";
  out << "CIFRA|arranque hasta la ventana mostrada|" << QString::number(msFedatos, 'f', 0)
      << " ms|ventana Qt vacía|" << QString::number(msVacia, 'f', 0) << " ms|—\n";
  return 0;
}
