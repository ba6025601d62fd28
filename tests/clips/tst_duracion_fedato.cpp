// Every clip's length is checked after the cut: a tool that exits 0 with a clip shorter than the
// stretch asked for (as GPAC's MP4Box did on fragmented recordings) gives an error, and the clip
// is not left behind. A stand-in script runs the real clip tool with a shortened end.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "clips/DuracionFedato.h"
#include "clips/FedatosUtils.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "registro/kvnDebugUtils.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "texto/Formatos.h"
#include "texto/KvnStrings.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Copies the AAC frames of `entrada` to `salida` with their times and lengths multiplied by
// `factor`: an MP4 whose header states `factor` times the audio its frames decode to, as a
// clip cut from a recording with an impossible timescale was. False on any failure.
bool CopiaConTiemposEstirados(const QString &entrada, const QString &salida, int factor) {
  AVFormatContext *in = nullptr;
  if (avformat_open_input(&in, QFile::encodeName(entrada).constData(), nullptr, nullptr) < 0)
    return false;
  AVFormatContext *out = nullptr;
  bool hecho = avformat_alloc_output_context2(&out, nullptr, "mp4",
                                              QFile::encodeName(salida).constData()) >= 0;
  AVStream *flujo = hecho ? avformat_new_stream(out, nullptr) : nullptr;
  AVPacket *p = av_packet_alloc();
  hecho = flujo && p && in->nb_streams == 1 &&
          avcodec_parameters_copy(flujo->codecpar, in->streams[0]->codecpar) >= 0;
  if (hecho) {
    flujo->codecpar->codec_tag = 0;
    flujo->time_base = in->streams[0]->time_base;
    hecho = avio_open(&out->pb, QFile::encodeName(salida).constData(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(out, nullptr) >= 0;
  }
  while (hecho && av_read_frame(in, p) >= 0) {
    p->pts = p->dts = p->dts * factor;
    p->duration *= factor;
    p->pos = -1;
    av_packet_rescale_ts(p, in->streams[0]->time_base, flujo->time_base);
    hecho = av_write_frame(out, p) >= 0;
    av_packet_unref(p);
  }
  hecho = hecho && av_write_trailer(out) >= 0;
  av_packet_free(&p);
  if (out && out->pb)
    avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  return hecho;
}

} // namespace

class TestDuracionFedato : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;

  // A tool that cuts `menos` seconds short of the end asked for and exits 0.
  QString HerramientaQueAcorta(int menos) {
    const QString guion = dir_.filePath(QStringLiteral("acorta%1.sh").arg(menos));
    QFile f(guion);
    if (!f.open(QIODevice::WriteOnly))
      return {};
    f.write(
        QStringLiteral("#!/bin/sh\n"
                       "n=$#; antes=\n"
                       "for a in \"$@\"; do\n"
                       "  if [ \"$antes\" = -splitx ]; then a=\"${a%%:*}:$(( ${a##*:} - %1 ))\"; "
                       "fi\n"
                       "  set -- \"$@\" \"$a\"; antes=\"$a\"\n"
                       "done\n"
                       "shift $n\n"
                       "exec \"%2\" \"$@\"\n")
            .arg(menos)
            .arg(QStringLiteral(FEDATOS_BIN_DIR "/mp4box"))
            .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return guion;
  }

  // A tool that writes `clip` where it is told to and exits 0.
  QString HerramientaQueCopia(const QString &clip) {
    const QString guion = dir_.filePath(QStringLiteral("copia.sh"));
    QFile f(guion);
    if (!f.open(QIODevice::WriteOnly))
      return {};
    f.write(QStringLiteral("#!/bin/sh\n"
                           "while [ $# -gt 0 ]; do\n"
                           "  if [ \"$1\" = -out ]; then exec cp \"%1\" \"$2\"; fi\n"
                           "  shift\n"
                           "done\n"
                           "exit 1\n")
                .arg(clip)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return guion;
  }

private Q_SLOTS:
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    OlvidaParametrosMP4Box();
  }
  void cleanup() {
    AsignaParametros({});
    OlvidaParametrosMP4Box();
    programa_.reset();
  }

  void clipCortoRechazado_data() {
    QTest::addColumn<int>("menos");   // seconds the tool leaves out
    QTest::addColumn<bool>("valido"); // whether the clip stands
    QTest::newRow("completo") << 0 << true;
    QTest::newRow("un segundo menos") << 1 << false;
    QTest::newRow("cinco segundos menos") << 5 << false;
  }
  void clipCortoRechazado() {
    QFETCH(int, menos);
    QFETCH(bool, valido);
    const FechaHora hora = FechaHora::de(2024, 3, 15, 10);
    const QString grabaciones = dir_.filePath(QStringLiteral("grabaciones/"));
    const QString carpeta =
        grabaciones + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), hora);
    QVERIFY(QDir().mkpath(carpeta));
    OpcionesGrabacion op;
    op.segundos = 600;
    op.frecuenciaMuestreo = 44100;
    GeneradorGrabaciones::EscribeGrabacion(carpeta, hora, op);
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + HerramientaQueAcorta(menos)});

    // 20 s from 10:05:00 with no margin: -splitx 300:320.
    QString archivo = dir_.filePath(QStringLiteral("fedato%1.m4a").arg(menos));
    QStringList errores;
    const bool hecho = ObtenerFedatoGrabalia(grabaciones, archivo, 0, errores, 20000,
                                             FechaHora::de(2024, 3, 15, 10, 5));
    QCOMPARE(hecho, valido);
    QCOMPARE(QFile::exists(archivo), valido);
    if (valido)
      return;
    QCOMPARE(errores.size(), 1);
    const QString esperado = FormateaOracion(
        QStringLiteral("El fedato generado dura %1 segundos en lugar de 20.000 y se "
                       "descartó: \"%2\".")
            .arg(double(20 - menos), 0, 'f', 3)
            .arg(archivo));
    QCOMPARE(errores.first(), esperado);
  }

  // A tool that exits 0 with a clip whose header states the 20 s asked for over less than
  // 2.5 s of audio (each frame stated eight times as long as it is): the clip is measured by
  // decoding it, so it is refused and not left behind.
  void clipCuyoEncabezadoMiente() {
    const FechaHora hora = FechaHora::de(2024, 3, 15, 10);
    const QString grabaciones = dir_.filePath(QStringLiteral("grabaciones/"));
    const QString carpeta =
        grabaciones + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), hora);
    QVERIFY(QDir().mkpath(carpeta));
    OpcionesGrabacion op;
    op.segundos = 600;
    op.frecuenciaMuestreo = 8000;
    const QString grabacion = GeneradorGrabaciones::EscribeGrabacion(carpeta, hora, op);
    const QString corto = dir_.filePath(QStringLiteral("corto.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(corto, [] {
      OpcionesGrabacion o;
      o.segundos = 2.5;
      o.frecuenciaMuestreo = 8000;
      return o;
    }());
    const QString mentiroso = dir_.filePath(QStringLiteral("mentiroso.m4a"));
    QVERIFY(CopiaConTiemposEstirados(corto, mentiroso, 8));
    // The fixture's point: its header states the stretch over the 2.5 s file's frames.
    QVERIFY(std::abs(LeeDuracionContenedor(mentiroso).segundos - 20.0) < 0.3);
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + HerramientaQueCopia(mentiroso)});

    QString archivo = dir_.filePath(QStringLiteral("fedato_mentiroso.m4a"));
    QStringList errores;
    QVERIFY(!ObtenerFedatoGrabalia(grabaciones, archivo, 0, errores, 20000,
                                   FechaHora::de(2024, 3, 15, 10, 5)));
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores.first().startsWith(QStringLiteral("- El fedato generado dura ")) &&
                 errores.first().endsWith(QStringLiteral(" segundos en lugar de 20.000 y se "
                                                         "descartó: \"") +
                                          archivo + QStringLiteral("\".")),
             qPrintable(errores.first()));
    QVERIFY(!QFile::exists(archivo));
    QVERIFY(QFile::exists(grabacion));
  }

  // The measure itself: from the container, with the frame and clock it is stated in.
  void duracionDelContenedor() {
    OpcionesGrabacion op;
    op.segundos = 12.5;
    op.frecuenciaMuestreo = 8000;
    const QString archivo = dir_.filePath(QStringLiteral("medida.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(archivo, op);
    const DuracionContenedor d = LeeDuracionContenedor(archivo);
    QVERIFY(d.valida);
    QCOMPARE(d.segundos, 12.5);
    QCOMPARE(d.cuadro, 1024.0 / 8000);
    QVERIFY(!LeeDuracionContenedor(dir_.filePath(QStringLiteral("no existe.m4a"))).valida);
  }
};

QTEST_GUILESS_MAIN(TestDuracionFedato)
#include "tst_duracion_fedato.moc"
