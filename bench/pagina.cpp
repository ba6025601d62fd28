// Benchmark of the package's page: a batch of 200 clips of 110 s (30 s spots, 40 s margins, from
// ten 44.1 kHz stereo hours) cut in this process with the built-in clip tool, with its package
// (tags, hashes, manifest, page; no affidavits), three times; then the page of that batch's
// manifest written alone, 21 times, and its median. Target: writing the page adds at most 2 %
// to the batch. Then Debian's headless Chromium (tests/pagina/navegador.py) opens the page of
// the 200 clips and checks all 201 files (the clips and the manifest) with WebCrypto, three
// times; the median from the page asked for to every mark set. Target: at most 3 s.
// Prints "CIFRA|..." lines for bench/run after a readable summary.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "clips/GeneracionLote.h"
#include "common/Parametros.h"
#include "pagina/PaginaPaquete.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"

namespace {

constexpr int kClips = 200;
constexpr int kHoras = 10;
constexpr int kSegundosEvento = 30;
constexpr int kMargen = 40;

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

QString Ms(double ms) {
  return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

int main() {
  QTextStream out(stdout);
  ProgramaTemporal programa;
  AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});

  const FechaHora dia = FechaHora::de(2024, 3, 15);
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  arbol.AgregaHoras(dia.masSegundos(8 * 3600), kHoras, GeneradorGrabaciones::HoraEstereo());

  PeticionLote p;
  for (int i = 0; i < kClips; ++i) {
    const int h = i / (kClips / kHoras);
    FilaLote f;
    f.seleccionado = true;
    f.evento.fecha =
        dia.masSegundos(qint64(8 + h) * 3600 + 60 + qint64(i % (kClips / kHoras)) * 175);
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
  p.paquete = true;

  std::vector<double> lotes;
  QString salida, manifiesto;
  for (int i = 0; i < 3; ++i) {
    salida = QDir(programa.carpeta()).filePath(QStringLiteral("salida%1").arg(i));
    QDir().mkpath(salida);
    p.pideCarpeta = [salida](const QString &, const QString &) -> std::optional<QString> {
      return salida;
    };
    QElapsedTimer t;
    t.start();
    const ResultadoLote r = GeneraFedatos(p);
    lotes.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!r.Completo() || r.manifiesto.isEmpty() ||
        !QFile::exists(QDir(salida).filePath(QStringLiteral("index.html")))) {
      out << "el lote falló\n";
      return 1;
    }
    manifiesto = r.manifiesto;
  }
  const double lote = Mediana(lotes);

  // The page alone, written again beside the batch's (each into a new name, then removed).
  std::vector<double> paginas;
  for (int i = 0; i < 21; ++i) {
    QElapsedTimer t;
    t.start();
    const QString error = EscribePaginaPaquete(manifiesto);
    paginas.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!error.isEmpty()) {
      out << error << '\n';
      return 1;
    }
    QFile::remove(QDir(salida).filePath(QStringLiteral("index (2).html")));
  }
  const double pagina = Mediana(paginas);
  const double agrega = pagina / (lote - pagina) * 100;
  out << kClips << " fedatos: lote con paquete " << Ms(lote) << " (mediana de 3), su página "
      << Ms(pagina) << " (mediana de 21, "
      << QFileInfo(QDir(salida).filePath(QStringLiteral("index.html"))).size() / 1024
      << " KiB): la página agrega " << QString::number(agrega, 'f', 2) << " % (meta <= 2 %)\n";
  out << "CIFRA|escribir la página de 200 fedatos|" << Ms(pagina) << "|el lote sin la página|"
      << Ms(lote - pagina) << "|razón <= 0.02\n";

  // The browser: the page opened and every file checked.
  std::vector<double> navegador;
  for (int i = 0; i < 3; ++i) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(FEDATOS_FUENTES_DIR "/tests/pagina/navegador.py"),
              QDir(salida).filePath(QStringLiteral("index.html")), QStringLiteral("--elegir"),
              salida, QStringLiteral("--medir")});
    py.waitForFinished(600000);
    const QJsonObject r = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    const QJsonObject c = r.value(QStringLiteral("comprobaciones")).toArray().at(0).toObject();
    const QJsonObject filas = c.value(QStringLiteral("filas")).toObject();
    if (py.exitCode() != 0 || filas.size() != kClips ||
        std::any_of(
            filas.begin(), filas.end(),
            [](const QJsonValue &v) { return v.toString() != QStringLiteral("intacto"); }) ||
        c.value(QStringLiteral("manifiesto")).toString() != QStringLiteral("intacto")) {
      out << "el navegador no comprobó los " << kClips
          << " fedatos: " << QString::fromUtf8(py.readAllStandardError()) << '\n';
      return 1;
    }
    navegador.push_back((r.value(QStringLiteral("abrir_segundos")).toDouble() +
                         c.value(QStringLiteral("segundos")).toDouble()) *
                        1000);
    out << "  navegador: abrir " << Ms(r.value(QStringLiteral("abrir_segundos")).toDouble() * 1000)
        << ", comprobar " << Ms(c.value(QStringLiteral("segundos")).toDouble() * 1000) << '\n';
  }
  const double abrirYComprobar = Mediana(navegador);
  out << "Chromium sin ventana abre la página de " << kClips << " fedatos y comprueba sus "
      << kClips + 1 << " archivos en " << Ms(abrirYComprobar) << " (mediana de 3; meta <= 3 s)\n";
  out << "CIFRA|abrir la página de 200 fedatos y comprobar sus archivos en Chromium|"
      << Ms(abrirYComprobar) << "|la meta|3000 ms|razón <= 1\n";
  return 0;
}
