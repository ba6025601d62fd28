/*
 * Runs a private pulseaudio process with its files in a temporary folder, records what its null
 * sink plays and finds the loud marks in the recording. The server constructor ends with activo_
 * true or with a reason in error_, so activo() is checked before a Grabacion is built. While parec
 * writes to a file, Anota pairs the clock with the file's size, and InicioMs turns those pairs
 * into the time of sample 0 in milliseconds. MarcasEnMuestras gives seconds from that same sample,
 * so the two together place a mark on the reloj() clock.
 */
#include "support/ServidorPulse.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

#include <algorithm>
#include <cmath>

namespace {

// The module's socket argument, the readiness check and the client address all take the path from
// here, so they cannot disagree.
QString Socket(const QTemporaryDir &dir) {
  return dir.filePath(QStringLiteral("native"));
}

} // namespace

ServidorPulse::ServidorPulse() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString programa = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (programa.isEmpty()) {
    error_ = QStringLiteral("pulseaudio is not installed (scripts/install-deps)");
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Everything the server keeps lives in the temporary folder.
  env.insert(QStringLiteral("HOME"), dir_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
  // Inherited addresses would tie the process to the user's own sound server or session bus.
  env.remove(QStringLiteral("PULSE_SERVER"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  servidor_.setProcessEnvironment(env);
  // The log goes to stderr; merging the channels puts it in the file that is read back on failure.
  servidor_.setProcessChannelMode(QProcess::MergedChannels);
  servidor_.setStandardOutputFile(dir_.filePath(QStringLiteral("pulseaudio.log")));
  // Runs in the child before exec: the kernel kills the server if the test dies without reaching
  // the destructor.
  servidor_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // With -n no default script is loaded, so the two -L modules are the whole setup. The idle time
  // of -1 keeps the server up while no client is connected.
  servidor_.start(
      programa,
      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
       QStringLiteral("--disallow-module-loading=no"), QStringLiteral("--log-target=stderr"),
       QStringLiteral("-L"),
       QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + Socket(dir_),
       QStringLiteral("-L"),
       QStringLiteral("module-null-sink sink_name=nulo rate=%1 channels=1").arg(Frecuencia)});
  if (!servidor_.waitForStarted(5000)) {
    error_ = QStringLiteral("pulseaudio did not start: ") + servidor_.errorString();
    return;
  }
  // Ready when a client gets an answer.
  for (int i = 0; i < 100; ++i) {
    // A server that has exited will never answer; leave the loop and report its log.
    if (servidor_.state() != QProcess::Running)
      break;
    // The socket file alone does not prove that the server answers, so pactl has to complete a
    // request too.
    if (QFileInfo::exists(Socket(dir_))) {
      QProcess info;
      info.start(QStringLiteral("pactl"),
                 {QStringLiteral("-s"), Servidor(), QStringLiteral("info")});
      if (info.waitForFinished(5000) && info.exitCode() == 0) {
        activo_ = true;
        return;
      }
    }
    QThread::msleep(50);
  }
  QFile log(dir_.filePath(QStringLiteral("pulseaudio.log")));
  log.open(QIODevice::ReadOnly);
  error_ = QStringLiteral("pulseaudio did not answer: ") + QString::fromUtf8(log.readAll());
}

// The body runs before dir_ is destroyed, so the process has been stopped before its folder is
// removed.
ServidorPulse::~ServidorPulse() {
  if (servidor_.state() != QProcess::NotRunning) {
    servidor_.terminate();
    if (!servidor_.waitForFinished(5000)) {
      servidor_.kill();
      servidor_.waitForFinished(5000);
    }
  }
}

QString ServidorPulse::Servidor() const {
  return QStringLiteral("unix:") + Socket(dir_);
}

// The file name is fixed, so recordings on one server share it and a new one discards the last:
// read Muestras before starting another.
ServidorPulse::Grabacion::Grabacion(const ServidorPulse &servidor)
    : archivo_(servidor.dir_.filePath(QStringLiteral("monitor.raw"))) {
  QFile::remove(archivo_);
  parec_.setStandardOutputFile(archivo_);
  parec_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  reloj_.start();
  parec_.start(QStringLiteral("parec"),
               {QStringLiteral("-s"), servidor.Servidor(), QStringLiteral("-d"),
                QStringLiteral("nulo.monitor"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=%1").arg(Frecuencia), QStringLiteral("--channels=1"),
                QStringLiteral("--raw"), QStringLiteral("--latency-msec=5")});
  parec_.waitForStarted(5000);
}

ServidorPulse::Grabacion::~Grabacion() {
  Termina();
}

// Each poll also adds a note, so the first write is timed to within a few milliseconds even if the
// test never calls Anota itself.
bool ServidorPulse::Grabacion::EsperaInicio(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    Anota();
    if (!notas_.isEmpty() && notas_.last().second > 0)
      return true;
    QThread::msleep(2);
  }
  return false;
}

void ServidorPulse::Grabacion::Anota() {
  notas_.append({reloj_.nsecsElapsed(), QFileInfo(archivo_).size()});
}

// Does nothing once parec has stopped, so a test may end the capture early and the destructor can
// still call it.
void ServidorPulse::Grabacion::Termina() {
  if (parec_.state() == QProcess::NotRunning)
    return;
  parec_.terminate();
  if (!parec_.waitForFinished(5000)) {
    parec_.kill();
    parec_.waitForFinished(5000);
  }
}

QByteArray ServidorPulse::Grabacion::Muestras() const {
  QFile f(archivo_);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll();
}

// Returns 1e18 when no note has any bytes, so EsperaInicio should have succeeded first.
double ServidorPulse::Grabacion::InicioMs() const {
  // Each note says: by this time, this much had been captured, so sample 0 was heard at or
  // before (time - captured length). The earliest such bound is the tightest.
  double mejor = 1e18;
  for (const auto &n : notas_) {
    if (n.second <= 0)
      continue;
    // Two bytes make a sample: 8820 bytes noted at 350 ms are 4410 samples or 100 ms of sound, so
    // sample 0 was heard by 250 ms.
    mejor = std::min(mejor, n.first / 1e6 - (n.second / 2) * 1000.0 / Frecuencia);
  }
  return mejor;
}

QList<double> MarcasEnMuestras(const QByteArray &muestras, int frecuencia, double umbral,
                               double silencioMinimo) {
  QList<double> r;
  const auto *s = reinterpret_cast<const int16_t *>(muestras.constData());
  const qsizetype n = muestras.size() / 2;
  const int limite = int(umbral * 32767);
  const qsizetype silencio = qsizetype(silencioMinimo * frecuencia);
  // Far enough back for a loud sample at index 0 to count as a mark: with 8820 samples of silence,
  // 0 - (-8821) is above 8820.
  qsizetype ultimoFuerte = -silencio - 1;
  for (qsizetype i = 0; i < n; ++i) {
    if (std::abs(int(s[i])) >= limite) {
      if (i - ultimoFuerte > silencio)
        r.append(std::round(double(i) * 1000.0 / frecuencia) / 1000.0);
      // Moves on with every loud sample, so a long tone stays one mark although its wave keeps
      // crossing zero.
      ultimoFuerte = i;
    }
  }
  return r;
}
