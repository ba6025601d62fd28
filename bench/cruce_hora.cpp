// Benchmark of one clip across the hour: a 30 s event at 10:59:50 (no margin) from 44.1 kHz
// stereo hours, made by the extractor with our own tool (in-process, straight from the two
// recordings) against the same clip inside one hour (10:30:00), medians of three runs,
// alternated, each from hours no cut read before; and the same clip across the hour through the
// templates with a tool named by the user (a copy of ours run as a process: join, then cut), as
// clips across the hour were made before. While each runs, the output folder and the temporary
// folder are watched, and the largest file seen other than the clip is reported. Target: across /
// inside <= 1.3, no temporary file larger than the clip. Prints "CIFRA|..." lines for bench/run
// after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <thread>

#include "archivos/Carpetas.h"
#include "clips/CacheGrabaciones.h"
#include "clips/FedatosUtils.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"

namespace {

// Watches folders on a thread of its own and keeps the largest file size seen, the clip's own
// name left out.
class Vigia {
public:
  Vigia(QStringList carpetas, QString clip) : carpetas_(std::move(carpetas)), clip_(clip) {
    hilo_ = std::thread([this] {
      while (!fin_) {
        for (const QString &c : carpetas_) {
          QDirIterator it(c, QDir::Files | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
          while (it.hasNext()) {
            const QFileInfo f(it.next());
            if (f.fileName() != clip_)
              maximo_ = std::max<qint64>(maximo_, f.size());
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~Vigia() { Para(); }
  qint64 Para() {
    fin_ = true;
    if (hilo_.joinable())
      hilo_.join();
    return maximo_;
  }

private:
  QStringList carpetas_;
  QString clip_;
  std::atomic<bool> fin_{false};
  std::atomic<qint64> maximo_{0};
  std::thread hilo_;
};

struct Medida {
  double ms = 0;
  qint64 temporalMaximo = 0;
  qint64 clip = 0;
};

double Mediana(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.at(v.size() / 2);
}

QString Ms(double ms) {
  return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

QString Mb(qint64 bytes) {
  return QString::number(double(bytes) / 1e6, 'f', 2) + QStringLiteral(" MB");
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  ProgramaTemporal programa;
  const QString propia = QStringLiteral(FEDATOS_BIN_DIR "/mp4box");
  // A tool the user names: our executable under another path, run through the templates.
  const QString ajena = QDir(programa.carpeta()).filePath(QStringLiteral("otra/mp4box"));
  QDir().mkpath(QFileInfo(ajena).path());
  QFile::copy(propia, ajena);

  const FechaHora dia = FechaHora::de(2024, 3, 15);
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  // Each run cuts from hours of its own day, so that every one reads its recordings' indexes
  // (the tool keeps the sources it read for the cuts that follow in the process).
  for (int d = 0; d < 9; ++d)
    arbol.AgregaHoras(dia.masDias(d).masSegundos(10 * 3600), 2,
                      GeneradorGrabaciones::HoraEstereo());
  const QString salida = QDir(programa.carpeta()).filePath(QStringLiteral("fedatos"));
  QDir().mkpath(salida);

  int n = 0;
  const auto corta = [&](const QString &herramienta, FechaHora inicio, Medida &m) {
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + herramienta});
    const QString nombre = QStringLiteral("clip_%1.m4a").arg(n++);
    QString archivo = salida + u'/' + nombre;
    QStringList errores;
    Vigia vigia({salida, CarpetaTemporal()}, nombre);
    QElapsedTimer t;
    t.start();
    const bool hecho = ObtenerFedatoGrabalia(arbol.raiz(), archivo, 0, errores, 30000, inicio);
    m.ms = double(t.nsecsElapsed()) / 1e6;
    m.temporalMaximo = std::max(m.temporalMaximo, vigia.Para());
    m.clip = QFileInfo(archivo).size();
    if (!hecho)
      out << "el extractor falló: " << errores.join(u'\n') << '\n';
    return hecho;
  };

  const FechaHora cruce = dia.masSegundos(10 * 3600 + 59 * 60 + 50);
  const FechaHora dentro = dia.masSegundos(10 * 3600 + 30 * 60);
  QList<double> msCruce, msDentro, msPlantillas;
  Medida cruceM, dentroM, plantillasM;
  for (int i = 0; i < 3; ++i) {
    Medida a, b, c;
    if (!corta(propia, cruce.masDias(i), a) || !corta(propia, dentro.masDias(3 + i), b) ||
        !corta(ajena, cruce.masDias(6 + i), c))
      return 1;
    msCruce << a.ms;
    msDentro << b.ms;
    msPlantillas << c.ms;
    cruceM.temporalMaximo = std::max(cruceM.temporalMaximo, a.temporalMaximo);
    dentroM.temporalMaximo = std::max(dentroM.temporalMaximo, b.temporalMaximo);
    plantillasM.temporalMaximo = std::max(plantillasM.temporalMaximo, c.temporalMaximo);
    cruceM.clip = a.clip;
    dentroM.clip = b.clip;
    plantillasM.clip = c.clip;
  }
  const double cruceMs = Mediana(msCruce), dentroMs = Mediana(msDentro),
               plantillasMs = Mediana(msPlantillas);

  out << "fedato de 30 s (44.1 kHz estéreo), medianas de 3: cruzando la hora " << Ms(cruceMs)
      << ", dentro de una hora " << Ms(dentroMs) << ", razón "
      << QString::number(cruceMs / dentroMs, 'f', 2) << " (meta <= 1.3); por plantillas (unir y "
      << "cortar) " << Ms(plantillasMs) << ", razón "
      << QString::number(plantillasMs / dentroMs, 'f', 2) << '\n';
  out << "archivo temporal más grande: cruzando " << Mb(cruceM.temporalMaximo) << " (clip "
      << Mb(cruceM.clip) << "), dentro " << Mb(dentroM.temporalMaximo) << " (clip "
      << Mb(dentroM.clip) << "), por plantillas " << Mb(plantillasM.temporalMaximo) << '\n';
  out << "CIFRA|fedato de 30 s cruzando la hora (en proceso)|" << Ms(cruceMs)
      << "|el mismo dentro de una hora|" << Ms(dentroMs) << "|razón <= 1.3\n";
  out << "CIFRA|fedato de 30 s cruzando la hora por plantillas (unir y cortar)|" << Ms(plantillasMs)
      << "|el mismo dentro de una hora|" << Ms(dentroMs) << "|—\n";
  out << "CIFRA|archivo temporal más grande, fedato cruzando la hora|" << Mb(cruceM.temporalMaximo)
      << "|tamaño del fedato|" << Mb(cruceM.clip) << "|no mayor que el fedato\n";
  out << "CIFRA|archivo temporal más grande, por plantillas|" << Mb(plantillasM.temporalMaximo)
      << "|tamaño del fedato|" << Mb(plantillasM.clip) << "|—\n";
  return 0;
}
