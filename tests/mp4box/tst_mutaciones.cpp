// A bounded mutation fuzzer of the clip tool's library, run in this process (under
// AddressSanitizer and UBSan by `scripts/test --sanitize`): real recordings, a plain and a
// fragmented one, are damaged in a fixed way per seed (bits flipped and hostile 32-bit values
// written in their index boxes, bytes of audio overwritten, the file cut short) and cut, alone or
// followed by a good recording. Nothing may crash; a refusal leaves no file; every success must
// decode, every frame of it, to the stretch asked for as far as the damaged recording still
// holds audio, within a frame at each end. A failing seed is named, so that it can be replayed.
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "Mp4BoxPrueba.h"
#include "mp4box/OrdenMp4Box.h"
#include "support/GeneradorGrabaciones.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

constexpr int kFrecuencia = 8000;
constexpr double kCuadro = 1024.0 / kFrecuencia;
constexpr double kSegundos = 20;

quint64 Entero(const QByteArray &d, qsizetype i, int bytes) {
  quint64 v = 0;
  for (int k = 0; k < bytes; ++k)
    v = (v << 8) | quint8(d[i + k]);
  return v;
}

// Where a box's content lies in the file.
struct Caja {
  QByteArray tipo;
  qsizetype contenido, fin;
};

// The boxes of the index and the audio data, nested ones included.
void Cajas(const QByteArray &d, qsizetype inicio, qsizetype fin, QList<Caja> &cajas) {
  static const QList<QByteArray> contenedores = {"moov", "trak", "mdia", "minf", "stbl",
                                                 "edts", "moof", "traf", "mvex"};
  while (inicio + 8 <= fin) {
    qint64 largo = qint64(Entero(d, inicio, 4));
    qsizetype cabecera = 8;
    if (largo == 1 && inicio + 16 <= fin) {
      largo = qint64(Entero(d, inicio + 8, 8));
      cabecera = 16;
    } else if (largo == 0) {
      largo = fin - inicio;
    }
    if (largo < cabecera || largo > fin - inicio)
      return;
    const Caja c{d.mid(inicio + 4, 4), inicio + cabecera, inicio + qsizetype(largo)};
    cajas.append(c);
    if (contenedores.contains(c.tipo))
      Cajas(d, c.contenido, c.fin, cajas);
    inicio += qsizetype(largo);
  }
}

void PoneEntero(QByteArray &d, qsizetype en, quint32 v) {
  for (int k = 0; k < 4 && en + k < d.size(); ++k)
    d[en + k] = char((v >> (24 - 8 * k)) & 0xff);
}

// One damage, chosen by the generator: what it did, for the report.
QString Dana(QByteArray &d, QRandomGenerator &azar) {
  QList<Caja> cajas;
  Cajas(d, 0, d.size(), cajas);
  QList<Caja> indice, datos;
  for (const Caja &c : cajas)
    (c.tipo == "mdat" ? datos : indice).append(c);
  static const quint32 hostiles[] = {0u, 1u, 2u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 1000u};
  const auto valor = [&azar] {
    return azar.bounded(3) == 0 ? azar.generate()
                                : hostiles[azar.bounded(int(std::size(hostiles)))];
  };
  if (cajas.isEmpty() || indice.isEmpty())
    return QStringLiteral("nada"); // an earlier damage left no box to damage
  switch (azar.bounded(5)) {
  case 0: { // a 32-bit field of an index box
    const Caja &c = indice[azar.bounded(int(indice.size()))];
    if (c.fin - c.contenido < 4)
      return QStringLiteral("nada");
    const qsizetype en = c.contenido + azar.bounded(int(c.fin - c.contenido - 3));
    const quint32 v = valor();
    PoneEntero(d, en, v);
    return QStringLiteral("%1+%2=0x%3")
        .arg(QString::fromLatin1(c.tipo))
        .arg(en - c.contenido)
        .arg(v, 0, 16);
  }
  case 1: { // bits of the index
    const Caja &c = indice[azar.bounded(int(indice.size()))];
    if (c.fin <= c.contenido)
      return QStringLiteral("nada");
    QStringList hechos;
    for (int i = 0, n = 1 + azar.bounded(4); i < n; ++i) {
      const qsizetype en = c.contenido + azar.bounded(int(c.fin - c.contenido));
      const int bit = azar.bounded(8);
      d[en] = char(quint8(d[en]) ^ (1u << bit));
      hechos << QStringLiteral("%1+%2^%3")
                    .arg(QString::fromLatin1(c.tipo))
                    .arg(en - c.contenido)
                    .arg(bit);
    }
    return hechos.join(u',');
  }
  case 2: { // bytes of the audio
    if (datos.isEmpty())
      return QStringLiteral("nada");
    const Caja &c = datos[azar.bounded(int(datos.size()))];
    const qsizetype en =
        c.contenido + azar.bounded(int(std::max<qsizetype>(1, c.fin - c.contenido)));
    const int n = 1 + azar.bounded(16);
    for (int i = 0; i < n && en + i < d.size(); ++i)
      d[en + i] = char(azar.bounded(256));
    return QStringLiteral("mdat@%1x%2").arg(en).arg(n);
  }
  case 3: { // cut short
    const qsizetype largo = azar.bounded(int(d.size()));
    d.truncate(largo);
    return QStringLiteral("truncado@%1").arg(largo);
  }
  default: { // a box's size
    const Caja &c = cajas[azar.bounded(int(cajas.size()))];
    const qsizetype cabecera = c.contenido - 8;
    const quint32 v = valor();
    PoneEntero(d, cabecera, v);
    return QStringLiteral("largo de %1=0x%2").arg(QString::fromLatin1(c.tipo)).arg(v, 0, 16);
  }
  }
}

// The audio a damaged recording still holds, whatever its header states: its packets decoded,
// a packet the decoder refuses taken as a heard frame. What a cut of it can yield at most.
double AudioQueQueda(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return 0;
  const auto cierra = qScopeGuard([&fc] { avformat_close_input(&fc); });
  const AVCodec *dec = nullptr;
  const int indice = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
  if (indice < 0 || !dec)
    return 0;
  AVCodecContext *cc = avcodec_alloc_context3(dec);
  AVPacket *p = av_packet_alloc();
  AVFrame *cuadro = av_frame_alloc();
  const auto libera = qScopeGuard([&] {
    av_frame_free(&cuadro);
    av_packet_free(&p);
    avcodec_free_context(&cc);
  });
  if (!cc || !p || !cuadro ||
      avcodec_parameters_to_context(cc, fc->streams[indice]->codecpar) < 0 ||
      avcodec_open2(cc, dec, nullptr) < 0)
    return 0;
  double segundos = 0;
  const auto recibe = [&] {
    while (avcodec_receive_frame(cc, cuadro) == 0) {
      if (cuadro->sample_rate > 0)
        segundos += double(cuadro->nb_samples) / cuadro->sample_rate;
      av_frame_unref(cuadro);
    }
  };
  while (av_read_frame(fc, p) >= 0) {
    if (p->stream_index == indice) {
      if (avcodec_send_packet(cc, p) < 0)
        segundos += kCuadro;
      recibe();
    }
    av_packet_unref(p);
  }
  avcodec_send_packet(cc, nullptr);
  recibe();
  return segundos;
}

} // namespace

class TstMutaciones : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void mutaciones_data();
  void mutaciones();

private:
  QTemporaryDir dir_;
  QByteArray simple_, fragmentado_;
  QString bueno_;
};

void TstMutaciones::initTestCase() {
  QVERIFY(dir_.isValid());
  OpcionesGrabacion op;
  op.segundos = kSegundos;
  op.frecuenciaMuestreo = kFrecuencia;
  op.contenido = ContenidoGrabacion::Tono;
  op.marcas = {3, 9.5, 16};
  const auto lee = [](const QString &ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  GeneradorGrabaciones::EscribeGrabacion(dir_.filePath(QStringLiteral("simple.m4a")), op);
  simple_ = lee(dir_.filePath(QStringLiteral("simple.m4a")));
  op.segundosFragmento = 4;
  GeneradorGrabaciones::EscribeGrabacion(dir_.filePath(QStringLiteral("fragmentado.m4a")), op);
  fragmentado_ = lee(dir_.filePath(QStringLiteral("fragmentado.m4a")));
  op.segundosFragmento = 0;
  bueno_ = dir_.filePath(QStringLiteral("bueno.m4a"));
  GeneradorGrabaciones::EscribeGrabacion(bueno_, op);
  QVERIFY(!simple_.isEmpty() && !fragmentado_.isEmpty());
  av_log_set_level(AV_LOG_QUIET); // FFmpeg's complaints about each damaged file
}

// 300 runs, each with its own seed: the first 200 on the plain recording, the rest on the
// fragmented one; every third one joins the good recording after the damaged one.
void TstMutaciones::mutaciones_data() {
  QTest::addColumn<quint32>("semilla");
  for (quint32 s = 1; s <= 300; ++s)
    QTest::addRow("semilla %u", s) << s;
}

void TstMutaciones::mutaciones() {
  QFETCH(quint32, semilla);
  QRandomGenerator azar(semilla);
  QByteArray datos = semilla <= 200 ? simple_ : fragmentado_;
  QString danos = Dana(datos, azar);
  if (azar.bounded(4) == 0)
    danos += u';' + Dana(datos, azar);
  const bool une = semilla % 3 == 0;
  const double inicio = une ? 14 + azar.bounded(5000) / 1000.0 : azar.bounded(12000) / 1000.0;
  const double fin = inicio + 0.5 + azar.bounded(5500) / 1000.0;

  QTemporaryDir salidas(dir_.filePath(QStringLiteral("s%1-XXXXXX").arg(semilla)));
  const QString fuente = salidas.filePath(QStringLiteral("danada.m4a"));
  {
    QFile f(fuente);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size());
  }
  const QString clip = salidas.filePath(QStringLiteral("clip.m4a"));
  CorteMp4Box corte;
  corte.fuentes = {QFile::encodeName(fuente).toStdString()};
  if (une)
    corte.fuentes.push_back(QFile::encodeName(bueno_).toStdString());
  corte.inicio = inicio;
  corte.fin = fin;
  corte.salida = QFile::encodeName(clip).toStdString();
  const QString caso = QStringLiteral("semilla %1 (%2), corte %3:%4%5")
                           .arg(semilla)
                           .arg(danos)
                           .arg(inicio, 0, 'f', 3)
                           .arg(fin, 0, 'f', 3)
                           .arg(une ? QStringLiteral(" seguido de una buena") : QString());
  const ResultadoOrdenMp4Box r = CortaMp4Box(corte);

  QStringList quedan = ArchivosEn(salidas.path());
  quedan.removeOne(QStringLiteral("danada.m4a"));
  if (r.codigo != 0) {
    QVERIFY2(!r.error.empty(), qPrintable(caso));
    QVERIFY2(quedan.isEmpty(), qPrintable(caso + u": quedó " + quedan.join(u',')));
    return;
  }
  QVERIFY2(quedan == QStringList{QStringLiteral("clip.m4a")},
           qPrintable(caso + u": quedó " + quedan.join(u',')));
  // Every frame decodes (the test's own decoder throws on one that does not).
  AudioDecodificado oido;
  try {
    oido = DecodificaGrabacion(clip);
  } catch (const std::exception &e) {
    QFAIL(qPrintable(caso + u": el corte no se decodifica: " + QString::fromUtf8(e.what())));
  }
  // What the recordings still hold from the start of the stretch on bounds the clip.
  const double disponible = AudioQueQueda(fuente) + (une ? AudioQueQueda(bueno_) : 0.0) - inicio;
  const double esperado = std::max(0.0, std::min(fin - inicio, disponible));
  const auto cerca = [](double a, double b) { return std::abs(a - b) <= 2 * kCuadro + 1e-6; };
  if (!une && !cerca(oido.segundos(), esperado) && cerca(oido.segundos(), fin - inicio)) {
    // The plain read above counts what a damaged fragment leaves, not where the audio lies (a
    // lost first fragment): a clip of the whole stretch is then right if the recording's marks
    // are where they were, within a frame (the marks are found to the millisecond).
    QList<double> marcas;
    for (const double m : {3.0, 9.5, 16.0})
      if (m > inicio + 0.1 && m < fin - 0.1)
        marcas.append(m - inicio);
    const QString diferencia = DiferenciaMarcas(BuscaMarcas(clip), marcas, kCuadro + 0.001);
    QVERIFY2(diferencia.isEmpty(), qPrintable(caso + u": " + diferencia));
    return;
  }
  QVERIFY2(cerca(oido.segundos(), esperado),
           qPrintable(caso + QStringLiteral(": el corte dura %1 s en lugar de %2 s")
                                 .arg(oido.segundos(), 0, 'f', 3)
                                 .arg(esperado, 0, 'f', 3)));
}

QTEST_GUILESS_MAIN(TstMutaciones)
#include "tst_mutaciones.moc"
