// Benchmark of the proof package: the same batch of 200 clips of 110 s (30 s spots, 40 s
// margins, from ten 44.1 kHz stereo hours) cut in this process with the built-in clip tool,
// once without the package and once with it (tags in every clip, the recordings and clips
// hashed, the manifest's JSON and CSV written, the seven advertisers' affidavits), in the same
// run: five rounds, each the two batches back to back, and the round with the median ratio is
// reported (the machine may be busy with other work, and the disk with writing back the clips of
// the round before; a round's two halves meet it alike). Target: the package adds at most 10 %.
// Then the station's signature and a local time-stamping authority (`openssl ts -reply` behind
// an HTTPS server on 127.0.0.1): one more batch signed and stamped, and, on copies of its
// manifest, the median of 21 runs of signing alone, and 21 pairs of the authority's bare answer
// to the same query (an HTTPS POST of a query made by `openssl ts -query`) followed by signing
// and stamping. Target: signing and stamping add at most 50 ms per batch besides that answer
// (the median of the pairs' differences).
// Prints "CIFRA|..." lines for bench/run after a readable summary.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "clips/GeneracionLote.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "constancias/Constancias.h"
#include "firma/FirmaPaquete.h"
#include "firma/IdentidadFirma.h"
#include "updates/ClienteHttps.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorHttps.h"

namespace {

constexpr int kClips = 200;
constexpr int kHoras = 10;
constexpr int kSegundosEvento = 30;
constexpr int kMargen = 40;

QString Ms(double ms) {
  return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

QString Ms1(double ms) {
  return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

// The median of `veces` runs of `f`, in ms; negative when a run failed.
template <typename F> double Mediana(int veces, F f) {
  std::vector<double> ms;
  for (int i = 0; i < veces; ++i) {
    QElapsedTimer t;
    t.start();
    if (!f(i))
      return -1;
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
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

  // The station's identity and the local time-stamping authority.
  ServidorHttps tsa;
  if (!tsa.activo() || !tsa.ActivaTsa()) {
    out << "la autoridad de sellado local no arrancó: " << tsa.error() << '\n';
    return 1;
  }
  QString error;
  if (CreaIdentidadEstacion(1, p.nombreEstacion, error).isEmpty()) {
    out << error << '\n';
    return 1;
  }
  programa.EscribeIni(QStringLiteral("FIRMA"), QStringLiteral("TSA"),
                      tsa.url(QStringLiteral("tsa")));
  programa.EscribeIni(QStringLiteral("FIRMA"), QStringLiteral("TSA_CA"), tsa.archivoCA());
  const double firmado = lote(true);
  const QString salida = QDir(programa.carpeta()).filePath(QStringLiteral("salida%1").arg(corrida));
  const QString manifiesto =
      QDir(salida).filePath(QDir(salida).entryList({QStringLiteral("manifiesto_*.json")}).value(0));
  if (firmado < 0 || !QFile::exists(manifiesto + QStringLiteral(".p7s")) ||
      !QFile::exists(manifiesto + QStringLiteral(".tsr"))) {
    out << "el lote no quedó firmado y sellado\n";
    return 1;
  }
  // Copies of the batch's manifest, each in a folder of its own (made before the clock runs),
  // signed (and stamped) as a batch signs its own.
  int copia = 0;
  auto copias = [&](int n) {
    QStringList rutas;
    for (int i = 0; i < n; ++i) {
      const QString carpeta =
          QDir(programa.carpeta()).filePath(QStringLiteral("copia%1").arg(++copia));
      QDir().mkpath(carpeta);
      rutas << QDir(carpeta).filePath(QFileInfo(manifiesto).fileName());
      if (!QFile::copy(manifiesto, rutas.last()))
        return QStringList();
    }
    return rutas;
  };
  const QStringList paraFirmar = copias(21), paraSellar = copias(21);
  programa.EscribeIni(QStringLiteral("FIRMA"), QStringLiteral("TSA"), QString());
  const double soloFirma = Mediana(21, [&](int i) {
    const FirmaLote f = FirmaManifiestoLote(paraFirmar.value(i));
    return f.firmado && !f.sellado;
  });
  // The authority's bare answer: the same kind of query, made by openssl, POSTed as is.
  const QString consulta = QDir(programa.carpeta()).filePath(QStringLiteral("consulta.tsq"));
  QProcess q;
  q.start(QStringLiteral("openssl"),
          {QStringLiteral("ts"), QStringLiteral("-query"), QStringLiteral("-data"), manifiesto,
           QStringLiteral("-sha256"), QStringLiteral("-cert"), QStringLiteral("-out"), consulta});
  QFile fq(consulta);
  if (!q.waitForFinished(60000) || q.exitCode() != 0 || !fq.open(QIODevice::ReadOnly)) {
    out << "openssl ts -query falló\n";
    return 1;
  }
  OpcionesHttps opciones;
  opciones.cuerpo = fq.readAll();
  opciones.tipoCuerpo = "application/timestamp-query";
  opciones.archivoCA = tsa.archivoCA();
  programa.EscribeIni(QStringLiteral("FIRMA"), QStringLiteral("TSA"),
                      tsa.url(QStringLiteral("tsa")));
  // Each signing and stamping right after a bare answer, so that both meet the machine alike;
  // what is ours is their difference.
  std::vector<double> respuestas, firmasYSellos, diferencias;
  for (int i = 0; i < 21; ++i) {
    QElapsedTimer t;
    QByteArray r;
    QBuffer b(&r);
    b.open(QIODevice::WriteOnly);
    t.start();
    const bool respondio =
        GetHttps(tsa.url(QStringLiteral("tsa")), b, opciones).isEmpty() && !r.isEmpty();
    respuestas.push_back(double(t.nsecsElapsed()) / 1e6);
    t.restart();
    const FirmaLote f = FirmaManifiestoLote(paraSellar.value(i));
    firmasYSellos.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!respondio || !f.firmado || !f.sellado) {
      out << "la firma o el sello fallaron\n";
      return 1;
    }
    diferencias.push_back(firmasYSellos.back() - respuestas.back());
  }
  const auto mediana = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double respuesta = mediana(respuestas), firmaYSello = mediana(firmasYSellos);
  const double agregado = mediana(diferencias);
  if (soloFirma < 0) {
    out << "la firma falló\n";
    return 1;
  }
  out << "firma y sello de un lote de " << kClips << " fedatos: el lote firmado y sellado "
      << Ms(firmado) << "; medianas de 21: firma sola " << Ms1(soloFirma) << ", firma y sello "
      << Ms1(firmaYSello) << ", respuesta de la autoridad local " << Ms1(respuesta)
      << "; firma y sello agregan " << Ms1(agregado)
      << " además de esa respuesta (mediana de las 21 diferencias; meta <= 50 ms)\n";
  out << "CIFRA|firma y sello del manifiesto (TSA local), sin la respuesta de la TSA|"
      << Ms1(agregado) << "|respuesta de la TSA local|" << Ms1(respuesta) << "|<= 50 ms\n";
  out << "CIFRA|firma del manifiesto sola|" << Ms1(soloFirma) << "|lote con paquete|" << Ms(con)
      << "|<= 50 ms\n";
  return 0;
}
