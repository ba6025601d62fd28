/*
 * Runs the clip tool and reads back the audio, dates and file names that tests compare with what
 * they expect. Nothing here asserts: failure comes back in the result, as a code of -1, an empty
 * PCM, an invalid date or a text saying what differs, and the caller decides. Audio can be decoded
 * in this process with libavcodec or in a separate one with GStreamer.
 */
#include "Mp4BoxPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

ResultadoMp4Box EjecutaMp4Box(const QStringList &argumentos) {
  ResultadoMp4Box r;
  QProcess p;
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/mp4box"), argumentos);
  r.arranco = p.waitForStarted(30000);
  if (!r.arranco)
    return r;
  p.waitForFinished(300000);
  // A crash gives -1, the same value codigo keeps when the tool cannot start, so a check for 0
  // fails in both cases.
  r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.salida = QString::fromUtf8(p.readAllStandardOutput());
  r.errores = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString DiferenciaMarcas(const QList<double> &halladas, const QList<double> &esperadas,
                         double tolerancia, double *errorMaximo) {
  auto lista = [](const QList<double> &l) {
    QStringList t;
    for (double x : l)
      t.append(QString::number(x, 'f', 3));
    return t.join(QStringLiteral(", "));
  };
  const QString ambas =
      QStringLiteral(" (halladas: %1; esperadas: %2)").arg(lista(halladas), lista(esperadas));
  // Lists of different length return here, before errorMaximo is written, so the caller's value
  // stays as it was.
  if (halladas.size() != esperadas.size())
    return QStringLiteral("número de marcas distinto") + ambas;
  double maximo = 0;
  for (qsizetype i = 0; i < esperadas.size(); ++i)
    maximo = std::max(maximo, std::abs(halladas[i] - esperadas[i]));
  if (errorMaximo)
    *errorMaximo = maximo;
  // A difference equal to the tolerance passes. With 0.128, marks at 1.1 and 1 agree; 1.2 and 1 do
  // not.
  if (maximo > tolerancia)
    return QStringLiteral("una marca se aparta %1 s (tolerancia %2 s)")
               .arg(maximo, 0, 'f', 3)
               .arg(tolerancia, 0, 'f', 3) +
           ambas;
  return {};
}

QStringList ArchivosEn(const QString &carpeta) {
  return QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

PcmDecodificado DecodificaPcm(const QString &archivo) {
  PcmDecodificado pcm;
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return pcm;
  // Guards run in reverse order of creation: packet and frame are freed first, then the decoder,
  // and the input is closed last.
  const auto cierra = qScopeGuard([&] { avformat_close_input(&fc); });
  if (avformat_find_stream_info(fc, nullptr) < 0)
    return pcm;
  const AVCodec *codec = nullptr;
  const int indice = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (indice < 0 || !codec)
    return pcm;
  const AVStream *st = fc->streams[indice];
  AVCodecContext *cc = avcodec_alloc_context3(codec);
  const auto libera = qScopeGuard([&] { avcodec_free_context(&cc); });
  avcodec_parameters_to_context(cc, st->codecpar);
  cc->pkt_timebase = st->time_base;
  if (avcodec_open2(cc, codec, nullptr) < 0)
    return pcm;
  pcm.frecuencia = cc->sample_rate;
  pcm.canales = cc->ch_layout.nb_channels;
  AVPacket *p = av_packet_alloc();
  AVFrame *f = av_frame_alloc();
  const auto liberaTodo = qScopeGuard([&] {
    av_packet_free(&p);
    av_frame_free(&f);
  });
  const auto recibe = [&] {
    // One packet can yield several frames or none, so the decoder is drained until it has no more
    // to give.
    while (avcodec_receive_frame(cc, f) == 0) {
      // Planar float keeps one plane per channel. Otherwise plane 0 holds the channels
      // interleaved, so in stereo sample 3 of the second channel is at 3 * 2 + 1 = 7.
      for (int i = 0; i < f->nb_samples; ++i)
        for (int c = 0; c < pcm.canales; ++c)
          pcm.muestras.append(
              cc->sample_fmt == AV_SAMPLE_FMT_FLTP
                  ? reinterpret_cast<const float *>(f->extended_data[c])[i]
                  : reinterpret_cast<const float *>(f->data[0])[i * pcm.canales + c]);
      av_frame_unref(f);
    }
  };
  while (av_read_frame(fc, p) >= 0) {
    if (p->stream_index == indice && avcodec_send_packet(cc, p) >= 0)
      recibe();
    av_packet_unref(p);
  }
  // A null packet tells the decoder that the input is over, so it releases the frames it still
  // holds.
  avcodec_send_packet(cc, nullptr);
  recibe();
  // The decoder gives whole frames: the end is where the edit list puts it.
  if (st->duration > 0) {
    // Turns the stream's length into samples per channel: 1500 units of 1/1000 s at 8000 Hz give
    // 12000. Longer audio is cut there; shorter audio is not padded.
    const qint64 fin = av_rescale_q(st->duration, st->time_base, AVRational{1, pcm.frecuencia});
    if (pcm.Cuenta() > fin)
      pcm.muestras.resize(fin * pcm.canales);
  }
  return pcm;
}

qint64 MuestrasGStreamer(const QString &archivo, int canales) {
  QTemporaryDir dir;
  const QString crudo = dir.filePath(QStringLiteral("pcm.raw"));
  QProcess p;
  p.start(QStringLiteral("gst-launch-1.0"),
          {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + archivo,
           QStringLiteral("!"), QStringLiteral("qtdemux"), QStringLiteral("!"),
           QStringLiteral("avdec_aac"), QStringLiteral("!"), QStringLiteral("audioconvert"),
           QStringLiteral("!"), QStringLiteral("audio/x-raw,format=S16LE"), QStringLiteral("!"),
           QStringLiteral("filesink"), QStringLiteral("location=") + crudo});
  if (!p.waitForStarted(30000) || !p.waitForFinished(300000) ||
      p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return -1;
  // The raw file has no header and S16LE takes 2 bytes per sample, so 32000 bytes in stereo are
  // 8000 per channel. canales must be the file's real count, since the pipeline does not set it.
  return QFileInfo(crudo).size() / (2 * canales);
}

QDateTime CreacionMp4(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return {};
  // The entry belongs to fc, so its text is parsed before the input is closed.
  const AVDictionaryEntry *e = av_dict_get(fc->metadata, "creation_time", nullptr, 0);
  QDateTime t;
  if (e)
    t = QDateTime::fromString(QString::fromLatin1(e->value), Qt::ISODateWithMs);
  avformat_close_input(&fc);
  return t.toUTC();
}
