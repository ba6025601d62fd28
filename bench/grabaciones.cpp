// Benchmarks of the recorder side, each against a peer measured in the same run:
//  - the recorder lookup over a full month folder (745 hourly files), per lookup, against a
//    bare listing of the same folder;
//  - opening and measuring a one-hour recording with DuracionArchivo, against ffprobe.
// Prints one "CIFRA|..." line per figure for bench/run, after a readable summary.
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

#include "archivos/VoxetaUtils.h"
#include "clips/FedatosUtils.h"
#include "support/ArbolGrabador.h"

namespace {

// Median of `veces` runs of `f`, in milliseconds.
double MedianaMs(int veces, const std::function<void()> &f) {
  QList<double> ms;
  for (int i = 0; i < veces; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms << double(t.nsecsElapsed()) / 1e6;
  }
  std::sort(ms.begin(), ms.end());
  return ms.at(ms.size() / 2);
}

void Cifra(QTextStream &out, const QString &nombre, double valor, const QString &par,
           double valorPar, const QString &objetivo) {
  out << "CIFRA|" << nombre << '|' << QString::number(valor, 'f', 2) << " ms|" << par << '|'
      << QString::number(valorPar, 'f', 2) << " ms|" << objetivo << '\n';
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTemporaryDir dir;

  // A full month: 31 days x 24 hours + the first hour of the next month's first day, in the
  // month folder, as the logger leaves it.
  ArbolGrabador arbol(dir.filePath(QStringLiteral("grabaciones")));
  OpcionesGrabacion corta;
  corta.segundos = 1.0;
  const FechaHora inicioMes = FechaHora::de(2024, 3, 1);
  arbol.AgregaHoras(inicioMes, 31 * 24, corta);
  arbol.AgregaGrabacion(FechaHora::de(2024, 3, 31, 23, 30), corta, QStringLiteral("reinicio"));
  const QString carpetaMes = arbol.CarpetaMes(inicioMes);

  int lookups = 0;
  const double msBusqueda = MedianaMs(41, [&] {
    FechaHora inicio;
    int cuenta = 0;
    const FechaHora momento = inicioMes.masSegundos(qint64(lookups++ % 744) * 3600 + 1800);
    if (BuscaArchivoGrabalia(arbol.raiz(), momento, inicio, cuenta).isEmpty() || cuenta != 745)
      qFatal("la búsqueda no encontró la grabación");
  });
  const double msListado = MedianaMs(41, [&] {
    int n = 0;
    QDirIterator it(carpetaMes, {QStringLiteral("*.m4a")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++n;
    }
    if (n != 745)
      qFatal("listado incompleto");
  });
  out << "búsqueda en una carpeta de mes (745 archivos): " << msBusqueda
      << " ms por búsqueda; listado simple de la misma carpeta: " << msListado << " ms\n";
  Cifra(out, QStringLiteral("búsqueda de grabación (745 archivos)"), msBusqueda,
        QStringLiteral("listado de la carpeta (QDirIterator)"), msListado, QStringLiteral("—"));

  // One hour at the logger's usual rate.
  OpcionesGrabacion hora = GeneradorGrabaciones::HoraEstereo();
  const QString archivo = dir.filePath(QStringLiteral("20240315_100000.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(archivo, hora);

  const double msDuracion = MedianaMs(21, [&] {
    QString error;
    const double s = DuracionArchivo(archivo, error);
    if (!error.isEmpty() || std::abs(s - 3600.0) > 0.05)
      qFatal("duración incorrecta");
  });
  const double msFfprobe = MedianaMs(21, [&] {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
             archivo});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
      qFatal("ffprobe falló");
  });
  out << "abrir y medir una grabación de una hora: " << msDuracion << " ms; ffprobe: " << msFfprobe
      << " ms\n";
  Cifra(out, QStringLiteral("abrir y medir 1 h (DuracionArchivo)"), msDuracion,
        QStringLiteral("ffprobe format=duration"), msFfprobe, QStringLiteral("—"));
  return 0;
}
