// Benchmark of the proof package: the same batch of 200 clips of 110 s (30 s spots, 40 s
// margins, from ten 44.1 kHz stereo hours) cut in this process with the built-in clip tool,
// once without the package and once with it (tags in every clip, the recordings and clips
// hashed, the manifest's JSON and CSV written, the seven advertisers' affidavits), in the same
// run: five rounds, each the two batches back to back, and the round with the median ratio is
// reported (the machine may be busy with other work, and the disk with writing back the clips of
// the round before; a round's two halves meet it alike). Target: the package adds at most 10 %.
// Prints "CIFRA|..." lines for bench/run after a readable summary.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "clips/GeneracionLote.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "constancias/Constancias.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"

namespace {

constexpr int kClips = 200;
constexpr int kHoras = 10;
constexpr int kSegundosEvento = 30;
constexpr int kMargen = 40;

QString Ms(double ms) {
  return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv) {
  // The affidavits are drawn with Qt Gui's fonts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream out(stdout);
  ProgramaTemporal programa;
  AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});

  const FechaHora dia = FechaHora::de(2024, 3, 15);
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  OpcionesGrabacion hora = GeneradorGrabaciones::HoraEstereo();
  arbol.AgregaHoras(dia.masSegundos(8 * 3600), kHoras, hora);

  // One 30 s spot every three minutes, each well inside its hour, as the grid would hand them.
  PeticionLote p;
  for (int i = 0; i < kClips; ++i) {
    const int h = i / (kClips / kHoras);
    const qint64 segundo = 60 + qint64(i % (kClips / kHoras)) * 175;
    FilaLote f;
    f.seleccionado = true;
    f.evento.fecha = dia.masSegundos(qint64(8 + h) * 3600 + segundo);
    f.evento.duracionMs = kSegundosEvento * 1000;
    f.evento.id = i + 1;
    f.evento.clave = QStringLiteral("SPOT%1").arg(i);
    f.evento.titulo = f.evento.descripcion = QStringLiteral("Anunciante %1").arg(i % 7);
    f.evento.fuente = QStringLiteral("VOXETA");
    f.evento.tipoAudio = 2;
    p.filas.append(f);
  }
  p.filasDataSet = kClips;
  p.rutaGrabalia = arbol.raiz();
  p.nombreEstacion = QStringLiteral("Estéreo Uno");
  p.idEstacion = 1;
  p.margen = [] { return kMargen; };

  // Each run into a folder of its own; the time of the whole batch.
  int corrida = 0;
  auto lote = [&](bool paquete) -> double {
    const QString salida =
        QDir(programa.carpeta()).filePath(QStringLiteral("salida%1").arg(++corrida));
    QDir().mkpath(salida);
    p.paquete = paquete;
    p.constancias = paquete ? GeneraConstancias : nullptr;
    p.pideCarpeta = [salida](const QString &, const QString &) -> std::optional<QString> {
      return salida;
    };
    QElapsedTimer t;
    t.start();
    const ResultadoLote r = GeneraFedatos(p);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!r.Completo() || (paquete && (r.manifiesto.isEmpty() || r.constancias.size() != 7)))
      return -1;
    return ms;
  };
  // Each round is a pair cut back to back, so both halves meet the machine alike; the round
  // whose pair has the median ratio is reported.
  struct Ronda {
    double sin, con;
    double Razon() const { return con / sin; }
  };
  std::vector<Ronda> rondas;
  for (int vuelta = 0; vuelta < 5; ++vuelta) {
    const double a = lote(false), b = lote(true);
    if (a < 0 || b < 0) {
      out << "el lote falló\n";
      return 1;
    }
    rondas.push_back({a, b});
  }
  std::sort(rondas.begin(), rondas.end(),
            [](const Ronda &x, const Ronda &y) { return x.Razon() < y.Razon(); });
  QStringList agregados;
  for (const Ronda &r : rondas)
    agregados << QString::number((r.Razon() - 1) * 100, 'f', 1);
  const double sin = rondas[rondas.size() / 2].sin, con = rondas[rondas.size() / 2].con;

  out << kClips << " clips de 110 s en proceso, ronda mediana: sin paquete " << Ms(sin)
      << ", con paquete " << Ms(con) << "; el paquete agrega "
      << QString::number((con / sin - 1) * 100, 'f', 1)
      << " % (meta <= 10 %; rondas: " << agregados.join(QStringLiteral(", ")) << " %)\n";
  out << "CIFRA|lote de 200 fedatos con paquete de prueba (etiquetas, SHA-256, manifiesto, "
         "constancias)|"
      << Ms(con) << "|el mismo lote sin paquete|" << Ms(sin) << "|razón <= 1.10\n";
  return 0;
}
