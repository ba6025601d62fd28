// Benchmark of the clip extractor: 50 clips of 110 s (30 s events with 40 s of margin) from
// hourly 64 kb/s recordings through ObtenerFedatoGrabalia (two lookups, two measurements and
// one run of the clip tool per clip), against the same 50 stretches cut with the ffmpeg command
// line (-ss S -to E -i IN -c copy OUT), in the same run. Target: ratio <= 1.25.
// Prints one "CIFRA|..." line for bench/run after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include "archivos/EjecutaYEspera.h"
#include "clips/FedatosUtils.h"
#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"

namespace {

constexpr int kClips = 50;
constexpr int kHoras = 5;
constexpr int kSegundosEvento = 30;
constexpr int kMargen = 40;

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  ProgramaTemporal programa;
  AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});

  const FechaHora dia = FechaHora::de(2024, 3, 15);
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  OpcionesGrabacion hora = GeneradorGrabaciones::HoraEstereo();
  hora.bitsPorSegundo = 64000;
  const QStringList archivos = arbol.AgregaHoras(dia.masSegundos(10 * 3600), kHoras, hora);

  struct Evento {
    FechaHora inicio;
    QString archivo;
    qint64 desde, hasta; // seconds into the hourly recording
  };
  QList<Evento> eventos;
  for (int i = 0; i < kClips; ++i) {
    const int h = i / (kClips / kHoras);
    const qint64 segundo = 120 + qint64(i % (kClips / kHoras)) * 340;
    eventos.append({dia.masSegundos(qint64(10 + h) * 3600 + segundo), archivos.at(h),
                    segundo - kMargen, segundo + kSegundosEvento + kMargen});
  }

  const QDir salida(QDir(programa.carpeta()).filePath(QStringLiteral("fedatos")));
  QDir().mkpath(salida.path());
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < eventos.size(); ++i) {
    QString archivo = salida.filePath(QStringLiteral("clip_%1.m4a").arg(i));
    QStringList errores;
    if (!ObtenerFedatoGrabalia(arbol.raiz(), archivo, kMargen, errores,
                               qint64(kSegundosEvento) * 1000, eventos.at(i).inicio)) {
      out << "el extractor falló: " << errores.join(QLatin1Char('\n')) << '\n';
      return 1;
    }
  }
  const double msExtractor = double(t.nsecsElapsed()) / 1e6;

  const QDir salidaFfmpeg(QDir(programa.carpeta()).filePath(QStringLiteral("ffmpeg")));
  QDir().mkpath(salidaFfmpeg.path());
  t.restart();
  for (int i = 0; i < eventos.size(); ++i) {
    const Evento &e = eventos.at(i);
    const ResultadoProceso r = EjecutaProcesoYEspera(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
         QString::number(e.desde), QStringLiteral("-to"), QString::number(e.hasta),
         QStringLiteral("-i"), e.archivo, QStringLiteral("-c"), QStringLiteral("copy"),
         salidaFfmpeg.filePath(QStringLiteral("clip_%1.m4a").arg(i))});
    if (!r.correcto) {
      out << "ffmpeg falló\n";
      return 1;
    }
  }
  const double msFfmpeg = double(t.nsecsElapsed()) / 1e6;

  out << kClips << " clips de 110 s: extractor " << QString::number(msExtractor, 'f', 0)
      << " ms, ffmpeg " << QString::number(msFfmpeg, 'f', 0) << " ms, razón "
      << QString::number(msExtractor / msFfmpeg, 'f', 2) << " (meta <= 1.25)\n";
  out << "CIFRA|50 fedatos de 110 s (ObtenerFedatoGrabalia)|"
      << QString::number(msExtractor, 'f', 0) << " ms|ffmpeg -ss -to -c copy|"
      << QString::number(msFfmpeg, 'f', 0) << " ms|razón <= 1.25\n";
  return 0;
}
