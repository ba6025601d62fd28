// Benchmarks of listening, each printed as "CIFRA|..." for bench/run:
//  - the wave peaks of a one-hour recording (one decoding pass), against ffmpeg decoding the
//    same file to nothing (ffmpeg -i F -f null -);
//  - the time from "Reproducir audio" (ReproduceGrabacion) to the first audible sample on a
//    private PulseAudio server, read from the null sink's monitor.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "archivos/EjecutaYEspera.h"
#include "audio/MuestrasOnda.h"
#include "audio/ui/FedatosPlayer.h"
#include "audio/ui/SalidaQt.h"
#include "support/ArbolGrabador.h"
#include "support/ServidorPulse.h"

namespace {

double Mediana(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.at(v.size() / 2);
}

double MedianaMs(int veces, const std::function<void()> &f) {
  QList<double> ms;
  for (int i = 0; i < veces; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms << double(t.nsecsElapsed()) / 1e6;
  }
  return Mediana(ms);
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  // The sound server first, so that Qt Multimedia meets it when it starts.
  ServidorPulse pulse;
  if (!pulse.activo())
    qFatal("%s", qPrintable(pulse.error()));
  qputenv("PULSE_SERVER", pulse.Servidor().toUtf8());
  QApplication app(argc, argv);
  QTextStream out(stdout);

  // One hour at the logger's usual rate.
  ArbolGrabador arbol(dir.filePath(QStringLiteral("grabalia")));
  OpcionesGrabacion hora = GeneradorGrabaciones::HoraEstereo();
  hora.amplitudTono = 0.05;
  hora.marcas = {1800.0};
  hora.duracionMarca = 2.0;
  const FechaHora inicio = FechaHora::de(2024, 3, 15, 10, 0, 0);
  const QString archivo = arbol.AgregaGrabacion(inicio, hora);

  const double msPicos = MedianaMs(5, [&] {
    TIntegerList lista;
    std::atomic<bool> no{false};
    if (!ObtenerMuestras(archivo, lista, no) || lista.Count() < 2000)
      qFatal("picos incompletos");
  });
  const double msFfmpeg = MedianaMs(5, [&] {
    if (!EjecutaProcesoYEspera(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                archivo, QStringLiteral("-f"), QStringLiteral("null"),
                                QStringLiteral("-")})
             .correcto)
      qFatal("ffmpeg falló");
  });
  out << "picos de onda de 1 h: " << msPicos << " ms; ffmpeg -f null: " << msFfmpeg << " ms\n";
  out << "CIFRA|picos de onda de 1 h (ObtenerMuestras)|" << QString::number(msPicos, 'f', 1)
      << " ms|ffmpeg -i F -f null -|" << QString::number(msFfmpeg, 'f', 1) << " ms|razón ≤ 1.0\n";

  // From "Reproducir audio" at the loud mark (30 min into the recording) to its first sample
  // on the sound server's output.
  RegistraDispositivosQt();
  QList<double> primeras;
  for (int i = 0; i < 5; ++i) {
    ServidorPulse::Grabacion monitor(pulse);
    if (!monitor.EsperaInicio())
      qFatal("parec no graba");
    double t0 = 0;
    QTimer::singleShot(0, &app, [&] {
      auto *f = QApplication::activeModalWidget();
      QElapsedTimer espera;
      espera.start();
      while (espera.elapsed() < 3000) {
        monitor.Anota();
        QThread::msleep(2);
        QCoreApplication::processEvents();
      }
      if (f)
        f->close();
    });
    t0 = monitor.reloj().nsecsElapsed() / 1e6;
    ReproduceGrabacion(
        arbol.raiz(), -1, [] { return new TFrmFedatosPlayer; }, inicio.masSegundos(1800));
    monitor.Termina();
    const QList<double> marcas =
        MarcasEnMuestras(monitor.Muestras(), ServidorPulse::Frecuencia, 0.5, 0.0);
    if (marcas.isEmpty())
      qFatal("no se oyó nada");
    primeras << monitor.InicioMs() + marcas.first() * 1000.0 - t0;
  }
  const double msPrimera = Mediana(primeras);
  out << "de Reproducir audio a la primera muestra audible: " << msPrimera << " ms\n";
  out << "CIFRA|Reproducir audio → primera muestra audible (PulseAudio)|"
      << QString::number(msPrimera, 'f', 1) << " ms|—|—|≤ 300 ms\n";
  QuitaDispositivosQt();
  return 0;
}
