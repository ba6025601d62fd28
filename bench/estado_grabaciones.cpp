// Benchmark of the archive's health over a month of real-sized hourly recordings (744 files of
// one hour, 44.1 kHz stereo AAC at 96 kbit/s, about 43 MB each, made with ffmpeg), each figure
// against a peer in the same run:
//  - the month's structure from the containers (744 indexes, empty cache), against ffprobe over
//    the same files;
//  - the silence scan on two threads, against `ffmpeg -af silencedetect` over the same files two
//    at a time, and against decoding alone on two threads (the limit);
//  - the second look at the month (everything from the cache), against the first one;
//  - a batch of 40 clips over 41 cached recordings, against the same 40 cuts with ffmpeg, with
//    the bytes it read (rchar) against the bytes of its clips.
// The month is one recording under 744 names (hard links: 32 GB of copies would not fit most
// disks); every reader meets the same bytes, from the page cache after the first read. The scan
// decodes the first HORAS hours (argument, whole days; default 24, 744 for the whole month); the
// month's other rows are the first hour's, kept under their own keys (the same bytes).
// Prints "CIFRA|..." lines for bench/run after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QThreadPool>

#include <atomic>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "clips/GeneracionLote.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "estadograbaciones/CacheEstado.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "texto/Formatos.h"

namespace {

constexpr int kHorasMes = 744;
constexpr int kClips = 40;

// Bytes this process has asked the kernel to read (cache hits included).
qint64 BytesLeidos() {
  QFile f(QStringLiteral("/proc/self/io"));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &l : f.readAll().split('\n'))
    if (l.startsWith("rchar:"))
      return l.mid(6).trimmed().toLongLong();
  return -1;
}

// The size of a file's index (its top-level moov box).
qint64 TamanoIndice(const QString &archivo) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  qint64 pos = 0;
  while (pos + 8 <= f.size()) {
    f.seek(pos);
    const QByteArray cab = f.read(16);
    qint64 largo = (qint64(uchar(cab[0])) << 24) | (qint64(uchar(cab[1])) << 16) |
                   (qint64(uchar(cab[2])) << 8) | qint64(uchar(cab[3]));
    if (largo == 1 && cab.size() == 16) {
      largo = 0;
      for (int i = 8; i < 16; ++i)
        largo = (largo << 8) | qint64(uchar(cab[i]));
    }
    if (cab.mid(4, 4) == "moov")
      return largo;
    if (largo < 8)
      return -1;
    pos += largo;
  }
  return -1;
}

// Decodes a file and nothing else: the cost no silence scan can go under.
bool SoloDecodifica(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return false;
  const int s = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec *codec = avcodec_find_decoder(fc->streams[s]->codecpar->codec_id);
  AVCodecContext *c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, fc->streams[s]->codecpar);
  avcodec_open2(c, codec, nullptr);
  AVPacket *p = av_packet_alloc();
  AVFrame *f = av_frame_alloc();
  while (av_read_frame(fc, p) >= 0) {
    if (p->stream_index == s && avcodec_send_packet(c, p) >= 0)
      while (avcodec_receive_frame(c, f) >= 0)
        av_frame_unref(f);
    av_packet_unref(p);
  }
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&c);
  avformat_close_input(&fc);
  return true;
}

// Runs `programa` over every file, `paralelos` processes at a time; ms, or -1 when one failed.
double Procesos(const QString &programa, const std::function<QStringList(const QString &)> &args,
                const QStringList &archivos, int paralelos) {
  QElapsedTimer t;
  t.start();
  QList<QProcess *> corriendo;
  qsizetype siguiente = 0;
  bool bien = true;
  while (siguiente < archivos.size() || !corriendo.isEmpty()) {
    while (corriendo.size() < paralelos && siguiente < archivos.size()) {
      auto *p = new QProcess;
      p->setProcessChannelMode(QProcess::MergedChannels);
      p->start(programa, args(archivos.at(siguiente++)));
      corriendo << p;
    }
    QProcess *p = corriendo.takeFirst();
    bien = p->waitForFinished(-1) && p->exitCode() == 0 && bien;
    delete p;
  }
  return bien ? double(t.nsecsElapsed()) / 1e6 : -1;
}

void Cifra(QTextStream &out, const QString &nombre, double valor, const QString &par,
           double valorPar, const QString &meta) {
  out << "CIFRA|" << nombre << '|' << QString::number(valor, 'f', 0) << " ms|" << par << '|'
      << QString::number(valorPar, 'f', 0) << " ms|" << meta << '\n';
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  // Whole days of the month: the scan looks at those days' hours.
  const int dias = argc > 1 ? qBound(1, QString::fromLocal8Bit(argv[1]).toInt() / 24, 31) : 1;
  const int horas = dias * 24;

  ProgramaTemporal programa;
  ArbolGrabador arbol(QDir(programa.carpeta()).filePath(QStringLiteral("grabaciones")));
  const FechaHora inicioMes = FechaHora::de(2024, 3, 1);
  // An hour that fills its bit rate as air audio does (a steady tone would take a fifth of it):
  // pink noise under a tone, encoded by ffmpeg's AAC encoder at 96 kbit/s.
  const QString primera =
      arbol.CarpetaMes(inicioMes) + GeneradorGrabaciones::NombreGrabacion(inicioMes);
  {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("anoisesrc=c=pink:r=44100:a=0.2:d=3600"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=f=440:r=44100:d=3600"), QStringLiteral("-filter_complex"),
                  QStringLiteral("[0][1]amix=inputs=2,aformat=channel_layouts=stereo"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                  QStringLiteral("96k"), primera});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
      out << "ffmpeg no escribió la hora: " << QString::fromLocal8Bit(ffmpeg.readAllStandardError())
          << '\n';
      return 1;
    }
  }
  QStringList archivos{primera};
  for (int h = 1; h < kHorasMes; ++h) {
    const FechaHora inicio = inicioMes.masSegundos(qint64(h) * 3600);
    const QString ruta = arbol.CarpetaMes(inicio) + GeneradorGrabaciones::NombreGrabacion(inicio);
    if (::link(QFile::encodeName(primera).constData(), QFile::encodeName(ruta).constData()) != 0) {
      out << "no se pudo enlazar " << ruta << '\n';
      return 1;
    }
    archivos << ruta;
  }
  const QDate desde(2024, 3, 1), hasta(2024, 3, 31);
  const FechaHora ahora = FechaHora::de(2024, 5, 1);
  // Every byte once into the page cache, for all the readers alike.
  SoloDecodifica(primera);

  // 1. The month's structure, nothing cached.
  QElapsedTimer t;
  double msEstructura = 0;
  {
    CacheEstado cache;
    RevisionGrabaciones r(arbol.raiz(), desde, hasta, {}, ahora, &cache);
    t.start();
    if (!r.LeeEstructura() || r.ContenedoresLeidos() != kHorasMes) {
      out << "la estructura no leyó los 744 contenedores\n";
      return 1;
    }
    const EstadoArchivo e = r.Estado();
    msEstructura = double(t.nsecsElapsed()) / 1e6;
    if (e.HayFallas()) {
      out << "el mes debería estar completo\n";
      return 1;
    }
  }
  const double msFfprobe = Procesos(
      QStringLiteral("ffprobe"),
      [](const QString &a) {
        return QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-show_entries"), QStringLiteral("format=duration"), a};
      },
      archivos, 1);

  // 2. The silence scan of the first `horas` hours, on two threads.
  const QStringList escaneadas = archivos.mid(0, horas);
  double msEscaneo = 0;
  {
    CacheEstado cache;
    const QDate ultimo = desde.addDays(dias - 1);
    RevisionGrabaciones r(arbol.raiz(), desde, ultimo, {}, ahora, &cache);
    r.LeeEstructura();
    t.restart();
    const long long antes = GrabacionesDecodificadas();
    r.EscaneaSilencios(2);
    msEscaneo = double(t.nsecsElapsed()) / 1e6;
    const int decodificadas = int(GrabacionesDecodificadas() - antes);
    if (decodificadas != horas) {
      out << "el escaneo decodificó " << decodificadas << " de " << horas << '\n';
      return 1;
    }
  }
  const double msSilencedetect = Procesos(
      QStringLiteral("ffmpeg"),
      [](const QString &a) {
        return QStringList{QStringLiteral("-v"),
                           QStringLiteral("info"),
                           QStringLiteral("-nostats"),
                           QStringLiteral("-i"),
                           a,
                           QStringLiteral("-af"),
                           QStringLiteral("silencedetect=noise=-50dB:d=60"),
                           QStringLiteral("-f"),
                           QStringLiteral("null"),
                           QStringLiteral("-")};
      },
      escaneadas, 2);
  double msDecodificar = 0;
  {
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    t.restart();
    for (const QString &a : escaneadas)
      pool.start([a] { SoloDecodifica(a); });
    pool.waitForDone();
    msDecodificar = double(t.nsecsElapsed()) / 1e6;
  }

  // The month's other rows: the same bytes as the first hour, each under its own key.
  {
    CacheEstado cache;
    const std::optional<SaberGrabacion> sabido = cache.Busca(*ClaveGrabacion::De(primera));
    if (!sabido || !sabido->umbralDb) {
      out << "la primera hora no quedó en la caché\n";
      return 1;
    }
    for (const QString &a : archivos)
      if (const std::optional<ClaveGrabacion> c = ClaveGrabacion::De(a);
          c && !cache.Busca(*c)->umbralDb)
        cache.Guarda(*c, *sabido);
  }

  // 3. The second look at the month.
  double msSegunda = 0;
  {
    t.restart();
    CacheEstado cache;
    RevisionGrabaciones r(arbol.raiz(), desde, hasta, {}, ahora, &cache);
    const long long antes = GrabacionesDecodificadas();
    r.LeeEstructura();
    r.EscaneaSilencios(2);
    const EstadoArchivo e = r.Estado();
    msSegunda = double(t.nsecsElapsed()) / 1e6;
    if (r.ContenedoresLeidos() != 0 || GrabacionesDecodificadas() != antes || e.HayFallas()) {
      out << "la segunda mirada leyó audio\n";
      return 1;
    }
  }

  // 4. A batch of 40 clips over 41 cached recordings: each 20 s spot at hh:59:50 crosses into
  // the next hour.
  AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
  PeticionLote p;
  for (int i = 0; i < kClips; ++i) {
    FilaLote f{true, {}};
    f.evento.id = i + 1;
    f.evento.fecha = inicioMes.masSegundos(qint64(i) * 3600 + 3590);
    f.evento.duracionMs = 20000;
    f.evento.tipoAudio = 2;
    f.evento.clave = QStringLiteral("SPOT%1").arg(i);
    p.filas << f;
  }
  p.filasDataSet = kClips;
  p.rutaGrabalia = arbol.raiz();
  p.nombreEstacion = QStringLiteral("Estéreo Uno");
  p.margen = [] { return 5; };
  const QString salida = QDir(programa.carpeta()).filePath(QStringLiteral("salida"));
  p.pideCarpeta = [&salida](const QString &, const QString &) { return salida; };
  p.creaCarpeta = true;
  p.huellaGrabacion = HuellaGrabacionEnCache;
  const qint64 bytesAntes = BytesLeidos();
  t.restart();
  const ResultadoLote lote = GeneraFedatos(p);
  const double msLote = double(t.nsecsElapsed()) / 1e6;
  const qint64 bytesLote = BytesLeidos() - bytesAntes;
  if (!lote.Completo()) {
    out << "el lote falló: " << lote.Resumen() << '\n';
    return 1;
  }
  qint64 bytesClips = 0;
  for (const QString &c : lote.archivos)
    bytesClips += QFileInfo(c).size();
  // The same batch as before the cache: every recording hashed in full for the manifest.
  p.huellaGrabacion = {};
  const QString salidaSinCache = QDir(programa.carpeta()).filePath(QStringLiteral("sin_cache"));
  p.pideCarpeta = [&salidaSinCache](const QString &, const QString &) { return salidaSinCache; };
  const qint64 bytesAntesSinCache = BytesLeidos();
  t.restart();
  const ResultadoLote sinCache = GeneraFedatos(p);
  const double msSinCache = double(t.nsecsElapsed()) / 1e6;
  const qint64 bytesSinCache = BytesLeidos() - bytesAntesSinCache;
  if (!sinCache.Completo()) {
    out << "el lote sin caché falló: " << sinCache.Resumen() << '\n';
    return 1;
  }
  const qint64 bytesIndices = 41 * TamanoIndice(primera);
  const QString salidaFfmpeg = QDir(programa.carpeta()).filePath(QStringLiteral("ffmpeg"));
  QDir().mkpath(salidaFfmpeg);
  QStringList cortes;
  for (int i = 0; i < kClips; ++i)
    cortes << QString::number(i);
  const double msFfmpegLote = Procesos(
      QStringLiteral("ffmpeg"),
      [&](const QString &n) {
        const int i = n.toInt();
        return QStringList{QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-y"),
                           QStringLiteral("-ss"),
                           QStringLiteral("3585"),
                           QStringLiteral("-i"),
                           archivos.at(i),
                           QStringLiteral("-t"),
                           QStringLiteral("30"),
                           QStringLiteral("-c"),
                           QStringLiteral("copy"),
                           QDir(salidaFfmpeg).filePath(QStringLiteral("clip_%1.m4a").arg(i))};
      },
      cortes, 1);

  out << "Estructura del mes (744 contenedores): " << QString::number(msEstructura, 'f', 0)
      << " ms; ffprobe: " << QString::number(msFfprobe, 'f', 0) << " ms\n";
  out << "Silencios de " << horas << " horas en dos hilos: " << QString::number(msEscaneo, 'f', 0)
      << " ms; silencedetect de ffmpeg (dos a la vez): " << QString::number(msSilencedetect, 'f', 0)
      << " ms; sólo decodificar (dos hilos): " << QString::number(msDecodificar, 'f', 0) << " ms\n";
  out << "Segunda mirada al mes: " << QString::number(msSegunda, 'f', 0) << " ms\n";
  out << "Lote de 40 fedatos sobre 41 grabaciones en caché: " << QString::number(msLote, 'f', 0)
      << " ms, " << bytesLote << " bytes leídos (los fedatos: " << bytesClips << " bytes; "
      << lote.indicesLeidos << " índices de " << bytesIndices / 41
      << " bytes); ffmpeg: " << QString::number(msFfmpegLote, 'f', 0)
      << " ms; el mismo lote leyendo cada grabación para su huella: "
      << QString::number(msSinCache, 'f', 0) << " ms, " << bytesSinCache << " bytes\n";
  Cifra(out, QStringLiteral("estructura del mes (744 horas)"), msEstructura,
        QStringLiteral("ffprobe de las 744"), msFfprobe, QStringLiteral("≤ 2000 ms"));
  Cifra(out, QStringLiteral("silencios de %1 horas, dos hilos").arg(horas), msEscaneo,
        QStringLiteral("ffmpeg silencedetect, dos a la vez"), msSilencedetect,
        QStringLiteral("≤ 0.3 × ffmpeg"));
  Cifra(out, QStringLiteral("silencios de %1 horas, dos hilos").arg(horas), msEscaneo,
        QStringLiteral("sólo decodificar, dos hilos"), msDecodificar, QStringLiteral("el límite"));
  Cifra(out, QStringLiteral("segunda mirada al mes"), msSegunda,
        QStringLiteral("primera (estructura)"), msEstructura, QStringLiteral("< 1000 ms"));
  Cifra(out, QStringLiteral("lote de 40 fedatos, 41 grabaciones en caché"), msLote,
        QStringLiteral("40 cortes con ffmpeg -c copy"), msFfmpegLote,
        QStringLiteral("≤ 0.1 × ffmpeg"));
  Cifra(out, QStringLiteral("lote de 40 fedatos, huellas leyendo las 41 grabaciones"), msSinCache,
        QStringLiteral("40 cortes con ffmpeg -c copy"), msFfmpegLote,
        QStringLiteral("antes: 0.46"));
  out << "CIFRA|bytes leídos por el lote|" << bytesLote << " B|sus fedatos y los 41 índices|"
      << bytesClips + bytesIndices << " B|≤ 1\n";
  out << "CIFRA|bytes leídos por el lote sin la caché|" << bytesSinCache
      << " B|sus fedatos y los 41 índices|" << bytesClips + bytesIndices << " B|—\n";
  AsignaParametros({});
  return 0;
}
