// Benchmark of a batch with the built-in clip tool: 200 clips of 110 s (30 s events, 40 s
// margins) from 44.1 kHz stereo hours through `fedatos-cli generar`, against the same 200
// stretches cut in a loop with the ffmpeg command line (-ss S -to E -c copy) and with our mp4box
// executable (-splitx S:E), one process per clip, in the same run. Targets: the batch takes at
// most 0.3 times the ffmpeg loop, and its peak memory stays under 200 MB. Then a second day's
// batch where every clip runs across an hour, against the ffmpeg loop over the same stretches of
// the two hours read as one (its concat demuxer: -f concat -ss S -to E -c copy). Target: at most
// 0.05 times the loop.
// Prints "CIFRA|..." lines for bench/run after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

extern char **environ;

#include "archivos/EjecutaYEspera.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "texto/Formatos.h"

namespace {

constexpr int kClips = 200;
constexpr int kHoras = 10;
constexpr int kSegundosEvento = 30;
constexpr int kMargen = 40;

struct Tramo {
  QString archivo;
  qint64 desde, hasta; // seconds into the hourly recording
};

// Cuts every stretch with one run of `programa` each; the time in ms, or -1 on a failure.
template <typename Argumentos>
double Bucle(const QString &programa, const QList<Tramo> &tramos, const QDir &salida,
             Argumentos argumentos) {
  QDir().mkpath(salida.path());
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < tramos.size(); ++i)
    if (!EjecutaProcesoYEspera(
             programa,
             argumentos(tramos.at(i), salida.filePath(QStringLiteral("clip_%1.m4a").arg(i))))
             .correcto)
      return -1;
  return double(t.nsecsElapsed()) / 1e6;
}

struct Lote {
  int codigo = -1;
  double memoriaMaximaMb = 0;
};

Lote EjecutaLote(const QString &programa, const QStringList &argumentos) {
  std::vector<QByteArray> textos{QFile::encodeName(programa)};
  for (const QString &a : argumentos)
    textos.push_back(QFile::encodeName(a));
  std::vector<char *> argv;
  for (QByteArray &t : textos)
    argv.push_back(t.data());
  argv.push_back(nullptr);
  Lote r;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return r;
  int estado = 0;
  rusage uso{};
  if (wait4(pid, &estado, 0, &uso) == pid && WIFEXITED(estado))
    r.codigo = WEXITSTATUS(estado);
  r.memoriaMaximaMb = double(uso.ru_maxrss) / 1024.0;
  return r;
}

QString Ms(double ms) {
  return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);

  ServidorMariaDB servidor;
  if (!servidor.activo()) {
    out << "no se pudo iniciar MariaDB: " << servidor.error() << '\n';
    return 1;
  }
  ProgramaTemporal programa;
  servidor.EscribeCabinaCnf(programa.carpeta());

  const FechaHora dia = FechaHora::de(2024, 3, 15);
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  OpcionesGrabacion hora = GeneradorGrabaciones::HoraEstereo();
  const QStringList archivos = arbol.AgregaHoras(dia.masSegundos(8 * 3600), kHoras, hora);
  programa.AgregaEstacion(QStringLiteral("Estéreo Uno"), servidor.host(), arbol.raiz());

  // One 30 s spot every three minutes, each well inside its hour.
  servidor.CreaBaseReporte(2024);
  servidor.CreaTablaReporte(dia);
  QList<Tramo> tramos;
  for (int i = 0; i < kClips; ++i) {
    const int h = i / (kClips / kHoras);
    const qint64 segundo = 60 + qint64(i % (kClips / kHoras)) * 175;
    const FechaHora inicio = dia.masSegundos(qint64(8 + h) * 3600 + segundo);
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(kSegundosEvento);
    e.Duracion = kSegundosEvento;
    e.TipoAudio = 2;
    e.Clave = QStringLiteral("SPOT%1").arg(i);
    e.Titulo = e.Interprete = QStringLiteral("Anunciante %1").arg(i);
    e.Fuente = QStringLiteral("VOXETA");
    servidor.InsertaEvento(e);
    tramos.append({archivos.at(h), segundo - kMargen, segundo + kSegundosEvento + kMargen});
  }

  const QString bin = QStringLiteral(FEDATOS_BIN_DIR);
  const QDir carpeta(programa.carpeta());
  const QString salida = carpeta.filePath(QStringLiteral("salida"));
  QDir().mkpath(salida);
  const QString fecha = Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), dia);

  // The batch is started by hand and waited for with wait4, which gives its own peak memory
  // (getrusage gives only the largest of all children, the database set-up run among them).
  const QStringList argumentos{QStringLiteral("generar"),
                               QStringLiteral("--carpeta"),
                               programa.carpeta(),
                               QStringLiteral("--estacion"),
                               QStringLiteral("1"),
                               QStringLiteral("--desde"),
                               fecha,
                               QStringLiteral("--hasta"),
                               fecha,
                               QStringLiteral("--comerciales"),
                               QStringLiteral("--salida"),
                               salida,
                               QStringLiteral("--margen"),
                               QString::number(kMargen),
                               QStringLiteral("MP4BOXEXEPATH=") + bin + QStringLiteral("/mp4box")};
  QElapsedTimer t;
  t.start();
  const Lote lote = EjecutaLote(bin + QStringLiteral("/fedatos-cli"), argumentos);
  const double msLote = double(t.nsecsElapsed()) / 1e6;
  const int hechos = int(QDir(salida).entryList({QStringLiteral("*.m4a")}, QDir::Files).size());
  if (lote.codigo != 0 || hechos != kClips) {
    out << "fedatos-cli generar falló (" << lote.codigo << ", " << hechos << " clips)\n";
    return 1;
  }
  const double mbLote = lote.memoriaMaximaMb;

  const double msFfmpeg =
      Bucle(QStringLiteral("ffmpeg"), tramos, QDir(carpeta.filePath(QStringLiteral("ffmpeg"))),
            [](const Tramo &tr, const QString &clip) {
              return QStringList{
                  QStringLiteral("-v"),      QStringLiteral("error"),   QStringLiteral("-y"),
                  QStringLiteral("-ss"),     QString::number(tr.desde), QStringLiteral("-to"),
                  QString::number(tr.hasta), QStringLiteral("-i"),      tr.archivo,
                  QStringLiteral("-c"),      QStringLiteral("copy"),    clip};
            });
  const double msMp4box = Bucle(
      bin + QStringLiteral("/mp4box"), tramos, QDir(carpeta.filePath(QStringLiteral("mp4box"))),
      [](const Tramo &tr, const QString &clip) {
        return QStringList{QStringLiteral("-splitx"),
                           QStringLiteral("%1:%2").arg(tr.desde).arg(tr.hasta), tr.archivo,
                           QStringLiteral("-out"), clip};
      });
  if (msFfmpeg < 0 || msMp4box < 0) {
    out << "un corte del bucle falló\n";
    return 1;
  }

  // The second day: 23 events around each of the nine hour boundaries, every clip across one.
  const FechaHora dia2 = dia.masDias(1);
  const QStringList archivos2 = arbol.AgregaHoras(dia2.masSegundos(8 * 3600), kHoras, hora);
  // Same month: its table is there already.
  QList<Tramo> cruces; // seconds into the first of the two hours
  QList<int> primeraHora;
  for (int i = 0; i < kClips; ++i) {
    const int limite = 1 + i % (kHoras - 1); // the boundary after hour `limite - 1`
    const qint64 segundo = qint64(limite) * 3600 - 68 + qint64(i / (kHoras - 1)) * 4;
    const FechaHora inicio = dia2.masSegundos(8 * 3600 + segundo);
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(kSegundosEvento);
    e.Duracion = kSegundosEvento;
    e.TipoAudio = 2;
    e.Clave = QStringLiteral("CRUCE%1").arg(i);
    e.Titulo = e.Interprete = QStringLiteral("Anunciante %1").arg(i);
    e.Fuente = QStringLiteral("VOXETA");
    servidor.InsertaEvento(e);
    const qint64 enHora = segundo - qint64(limite - 1) * 3600;
    cruces.append({{}, enHora - kMargen, enHora + kSegundosEvento + kMargen});
    primeraHora.append(limite - 1);
  }
  // ffmpeg's concat lists: each pair of hours as one input.
  for (int i = 0; i < cruces.size(); ++i) {
    const QString lista = carpeta.filePath(QStringLiteral("par_%1.txt").arg(primeraHora[i]));
    if (!QFileInfo::exists(lista)) {
      QFile f(lista);
      f.open(QIODevice::WriteOnly);
      f.write("file '" + QFile::encodeName(archivos2.at(primeraHora[i])) + "'\nfile '" +
              QFile::encodeName(archivos2.at(primeraHora[i] + 1)) + "'\n");
    }
    cruces[i].archivo = lista;
  }
  const QString salida2 = carpeta.filePath(QStringLiteral("salida cruces"));
  QDir().mkpath(salida2);
  const QString fecha2 = Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), dia2);
  QStringList argumentos2 = argumentos;
  argumentos2[6] = argumentos2[8] = fecha2;
  argumentos2[11] = salida2;
  t.restart();
  const Lote lote2 = EjecutaLote(bin + QStringLiteral("/fedatos-cli"), argumentos2);
  const double msCruces = double(t.nsecsElapsed()) / 1e6;
  const int hechos2 = int(QDir(salida2).entryList({QStringLiteral("*.m4a")}, QDir::Files).size());
  if (lote2.codigo != 0 || hechos2 != kClips) {
    out << "fedatos-cli generar (cruces) falló (" << lote2.codigo << ", " << hechos2 << " clips)\n";
    return 1;
  }
  const double msFfmpegCruces = Bucle(QStringLiteral("ffmpeg"), cruces,
                                      QDir(carpeta.filePath(QStringLiteral("ffmpeg cruces"))),
                                      [](const Tramo &tr, const QString &clip) {
                                        return QStringList{QStringLiteral("-v"),
                                                           QStringLiteral("error"),
                                                           QStringLiteral("-y"),
                                                           QStringLiteral("-f"),
                                                           QStringLiteral("concat"),
                                                           QStringLiteral("-safe"),
                                                           QStringLiteral("0"),
                                                           QStringLiteral("-ss"),
                                                           QString::number(tr.desde),
                                                           QStringLiteral("-to"),
                                                           QString::number(tr.hasta),
                                                           QStringLiteral("-i"),
                                                           tr.archivo,
                                                           QStringLiteral("-c"),
                                                           QStringLiteral("copy"),
                                                           clip};
                                      });
  if (msFfmpegCruces < 0) {
    out << "un corte del bucle de ffmpeg (cruces) falló\n";
    return 1;
  }

  out << kClips << " clips de 110 s: lote " << Ms(msLote) << " (" << QString::number(mbLote, 'f', 1)
      << " MB como máximo), ffmpeg " << Ms(msFfmpeg) << ", mp4box " << Ms(msMp4box)
      << "; razón lote/ffmpeg " << QString::number(msLote / msFfmpeg, 'f', 2) << " (meta <= 0.3)\n";
  out << "CIFRA|lote de 200 fedatos de 110 s (fedatos-cli generar)|" << Ms(msLote)
      << "|200 cortes con ffmpeg -ss -to -c copy|" << Ms(msFfmpeg) << "|razón <= 0.3\n";
  out << "CIFRA|200 cortes con el ejecutable mp4box|" << Ms(msMp4box)
      << "|200 cortes con ffmpeg -ss -to -c copy|" << Ms(msFfmpeg) << "|—\n";
  out << kClips << " clips de 110 s que cruzan la hora: lote " << Ms(msCruces) << " ("
      << QString::number(lote2.memoriaMaximaMb, 'f', 1) << " MB como máximo), ffmpeg concat "
      << Ms(msFfmpegCruces) << "; razón " << QString::number(msCruces / msFfmpegCruces, 'f', 3)
      << " (meta <= 0.05)\n";
  out << "CIFRA|lote de 200 fedatos que cruzan la hora (fedatos-cli generar)|" << Ms(msCruces)
      << "|200 cortes con ffmpeg -f concat -ss -to -c copy|" << Ms(msFfmpegCruces)
      << "|razón <= 0.05\n";
  out << "CIFRA|memoria máxima del lote de 200 fedatos|" << QString::number(mbLote, 'f', 1)
      << " MB|límite|200 MB|< 200 MB\n";
  return 0;
}
