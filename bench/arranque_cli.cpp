// How long fedatos-cli takes to start and end: `fedatos-cli --version` against `qtpaths6
// --version` (a Qt Core program of the system that does as little), `buscar` on one recording
// folder and `reporte --help` (the report command up to its options, no server), each the
// median of many runs; and, for comparison, the full program that the light one hands the
// commands that cut or draw to (its --version, and `fedato --help` through the light one).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include "support/ArbolGrabador.h"

namespace {

constexpr int repeticiones = 25;

// Median milliseconds of running the program to its end; -1 when it fails.
double Mediana(const QString &programa, const QStringList &argumentos) {
  QList<qint64> tiempos;
  for (int r = 0; r <= repeticiones; ++r) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(programa, argumentos);
    p.waitForFinished(60000);
    const qint64 ns = t.nsecsElapsed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return -1;
    if (r > 0) // the first run warms the page cache
      tiempos << ns;
  }
  std::sort(tiempos.begin(), tiempos.end());
  return tiempos[tiempos.size() / 2] / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const QString cli = QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli");
  const QString completo = QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli-completo");
  QTemporaryDir dir;
  ArbolGrabador arbol(dir.filePath(QStringLiteral("grabaciones")));
  OpcionesGrabacion opciones;
  arbol.AgregaGrabacion(FechaHora::de(2024, 3, 15, 10, 0, 0), opciones);

  const double version = Mediana(cli, {QStringLiteral("--version")});
  const double qtpaths = Mediana(QStringLiteral("qtpaths6"), {QStringLiteral("--version")});
  const double buscar =
      Mediana(cli, {QStringLiteral("buscar"), QStringLiteral("--grabaciones"), arbol.raiz(),
                    QStringLiteral("--momento"), QStringLiteral("2024-03-15 10:00:05")});
  const double reporte = Mediana(cli, {QStringLiteral("reporte"), QStringLiteral("--help")});
  const double versionCompleto = Mediana(completo, {QStringLiteral("--version")});
  const double fedato = Mediana(cli, {QStringLiteral("fedato"), QStringLiteral("--help")});
  if (version < 0 || qtpaths < 0 || buscar < 0 || reporte < 0 || versionCompleto < 0 ||
      fedato < 0) {
    out << "una de las órdenes falló\n";
    return 1;
  }
  out << "fedatos-cli --version " << QString::number(version, 'f', 1) << " ms, qtpaths6 --version "
      << QString::number(qtpaths, 'f', 1) << " ms, fedatos-cli buscar "
      << QString::number(buscar, 'f', 1) << " ms, fedatos-cli reporte --help "
      << QString::number(reporte, 'f', 1) << " ms; fedatos-cli-completo --version "
      << QString::number(versionCompleto, 'f', 1) << " ms, fedatos-cli fedato --help "
      << QString::number(fedato, 'f', 1) << " ms (medianas de " << repeticiones << ")\n";
  out << "CIFRA|fedatos-cli --version|" << QString::number(version, 'f', 1)
      << " ms|qtpaths6 --version|" << QString::number(qtpaths, 'f', 1) << " ms|< 40 ms\n";
  out << "CIFRA|fedatos-cli buscar|" << QString::number(buscar, 'f', 1) << " ms|qtpaths6 --version|"
      << QString::number(qtpaths, 'f', 1) << " ms|< 40 ms\n";
  out << "CIFRA|fedatos-cli reporte --help|" << QString::number(reporte, 'f', 1)
      << " ms|qtpaths6 --version|" << QString::number(qtpaths, 'f', 1) << " ms|< 40 ms\n";
  out << "CIFRA|fedatos-cli fedato --help (pasa al completo)|" << QString::number(fedato, 'f', 1)
      << " ms|fedatos-cli-completo --version|" << QString::number(versionCompleto, 'f', 1)
      << " ms|—\n";
  return 0;
}
