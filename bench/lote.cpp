// Benchmark of a batch: 200 clips through `fedatos-cli generar` (booth query, lookups,
// measuring, cutting with the clip tool) against the same 200 stretches cut with the ffmpeg
// command line (stream copy), one process per clip, in the same run.
// Prints one "CIFRA|..." line for bench/run after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include "archivos/EjecutaYEspera.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "texto/Formatos.h"

namespace {

// Has to stay a multiple of kHoras: the loop in main gives kClips / kHoras = 20 clips to each
// hour, and with 205 clips the last index would give hour 204 / 20 = 10, past the end of the ten
// recordings.
constexpr int kClips = 200;
constexpr int kHoras = 10;
constexpr int kSegundosSpot = 20;
// Seconds added on both sides of a spot. The batch gets it through --margen and the ffmpeg
// stretches are widened by it, so both sides cut 5 + 20 + 5 = 30 s per clip.
constexpr int kMargen = 5;

} // namespace

// Recordings, database rows and output folders are prepared outside the timed parts. The CIFRA
// line is printed only after both halves succeed; a failure in either returns 1 without a figure.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);

  ServidorMariaDB servidor;
  if (!servidor.activo()) {
    out << "no se pudo iniciar MariaDB: " << servidor.error() << '\n';
    return 1;
  }
  ProgramaTemporal programa;
  // Goes into the same folder that the batch later receives through --carpeta.
  servidor.EscribeCabinaCnf(programa.carpeta());

  // Ten hours of recordings at the logger's usual rate; one 20 s spot every three minutes.
  const FechaHora dia = FechaHora::de(2024, 3, 15);
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  OpcionesGrabacion hora = GeneradorGrabaciones::HoraEstereo();
  const QStringList archivos = arbol.AgregaHoras(dia.masSegundos(8 * 3600), kHoras, hora);
  programa.AgregaEstacion(QStringLiteral("Estéreo Uno"), servidor.host(), arbol.raiz());

  // The year's database and the day's table come first because the loop below inserts its events
  // there.
  servidor.CreaBaseReporte(2024);
  servidor.CreaTablaReporte(dia);
  // One stretch for ffmpeg, with both ends in seconds from the start of its hourly recording.
  struct Tramo {
    QString archivo;
    qint64 desde, hasta;
  };
  QList<Tramo> tramos;
  for (int i = 0; i < kClips; ++i) {
    const int horaIndice = i / (kClips / kHoras);
    // Starts run from second 60 to 60 + 19 * 180 = 3480. With spot and margins a stretch lies
    // between 55 and 3505, so it never leaves its hour and ffmpeg needs just one input file.
    const qint64 segundoEnHora = 60 + qint64(i % (kClips / kHoras)) * 180;
    // For i = 45 the hour index is 2 and the second is 5 * 180 + 60 = 960, so the spot starts at
    // 10:16:00 and its stretch is 955 to 985 of the third recording.
    const FechaHora inicio = dia.masSegundos(qint64(8 + horaIndice) * 3600 + segundoEnHora);
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(kSegundosSpot);
    e.Duracion = kSegundosSpot;
    e.TipoAudio = 2;
    e.Clave = QStringLiteral("SPOT%1").arg(i);
    e.Titulo = e.Interprete = QStringLiteral("Anunciante %1").arg(i);
    e.Fuente = QStringLiteral("VOXETA");
    servidor.InsertaEvento(e);
    tramos.append({archivos.at(horaIndice), segundoEnHora - kMargen,
                   segundoEnHora + kSegundosSpot + kMargen});
  }

  const QString bin = QStringLiteral(FEDATOS_BIN_DIR);
  const QString salida = QDir(programa.carpeta()).filePath(QStringLiteral("salida"));
  QDir().mkpath(salida);
  // Serves as both --desde and --hasta, since all the events fall on this one day.
  const QString fecha = Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), dia);

  QElapsedTimer t;
  t.start();
  const ResultadoProceso cli = EjecutaProcesoYEspera(
      bin + QStringLiteral("/fedatos-cli"),
      {QStringLiteral("generar"), QStringLiteral("--carpeta"), programa.carpeta(),
       QStringLiteral("--estacion"), QStringLiteral("1"), QStringLiteral("--desde"), fecha,
       QStringLiteral("--hasta"), fecha, QStringLiteral("--comerciales"),
       QStringLiteral("--salida"), salida, QStringLiteral("--margen"), QString::number(kMargen),
       QStringLiteral("MP4BOXEXEPATH=") + bin + QStringLiteral("/mp4box")});
  const double msPrograma = double(t.nsecsElapsed()) / 1e6;
  // Counted after the clock is read, so listing the folder adds nothing to the batch's time. The
  // count also catches a run that exits well but leaves fewer clips.
  const int hechos = int(QDir(salida).entryList({QStringLiteral("*.m4a")}, QDir::Files).size());
  if (!cli.correcto || hechos != kClips) {
    out << "fedatos-cli generar falló (" << cli.codigoSalida << ", " << hechos
        << " clips): " << cli.salidaError << '\n';
    return 1;
  }

  const QString salidaFfmpeg = QDir(programa.carpeta()).filePath(QStringLiteral("ffmpeg"));
  QDir().mkpath(salidaFfmpeg);
  t.restart();
  for (int i = 0; i < tramos.size(); ++i) {
    // -ss and -to stand before -i, so ffmpeg reads both as positions in the recording; `hasta` is
    // therefore an end point, not a length.
    const Tramo &tr = tramos.at(i);
    if (!EjecutaProcesoYEspera(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-ss"), QString::number(tr.desde),
                                QStringLiteral("-to"), QString::number(tr.hasta),
                                QStringLiteral("-i"), tr.archivo, QStringLiteral("-c"),
                                QStringLiteral("copy"),
                                QDir(salidaFfmpeg).filePath(QStringLiteral("clip_%1.m4a").arg(i))})
             .correcto) {
      out << "ffmpeg falló\n";
      return 1;
    }
  }
  // Includes starting ffmpeg 200 times, one after another, while the batch's time holds a single
  // start of fedatos-cli.
  const double msFfmpeg = double(t.nsecsElapsed()) / 1e6;

  out << kClips << " clips con fedatos-cli generar: " << QString::number(msPrograma, 'f', 0)
      << " ms; con ffmpeg -c copy: " << QString::number(msFfmpeg, 'f', 0) << " ms\n";
  // The 200 in these labels is plain text and does not follow kClips. The dash in the last field
  // stands where other benchmarks print their target.
  out << "CIFRA|lote de 200 fedatos (fedatos-cli generar)|" << QString::number(msPrograma, 'f', 0)
      << " ms|200 cortes con ffmpeg -c copy|" << QString::number(msFfmpeg, 'f', 0) << " ms|—\n";
  return 0;
}
