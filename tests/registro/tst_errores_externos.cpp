// The C library's and FFmpeg's English error texts reach the user in Spanish; their own words
// stay in the activity log for a developer.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "clips/RegistroFFmpeg.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "support/ProgramaTemporal.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// FFmpeg's own text of a code, as the clip tool puts it in its messages.
QString TextoDeFFmpeg(int codigo) {
  char texto[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codigo, texto, sizeof texto);
  return QString::fromLocal8Bit(texto);
}

} // namespace

class TestErroresExternos : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;

private Q_SLOTS:
  void init() { programa_ = std::make_unique<ProgramaTemporal>(); }
  void cleanup() { programa_.reset(); }

  void sistema_data() {
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("disco lleno") << ENOSPC
                                 << u"el disco está lleno; libere espacio e inténtelo de nuevo"_s
                                 << u"ENOSPC"_s;
    QTest::newRow("sin permiso") << EACCES
                                 << u"no hay permiso de acceso; revise los permisos del archivo "
                                    "o de la carpeta"_s
                                 << u"EACCES"_s;
    QTest::newRow("no existe") << ENOENT << u"no existe el archivo o la carpeta"_s << u"ENOENT"_s;
    QTest::newRow("solo lectura") << EROFS << u"el disco es de solo lectura"_s << u"EROFS"_s;
    QTest::newRow("desconocido") << 4000 << u"error del sistema 4000"_s << u"4000"_s;
  }
  void sistema() {
    QFETCH(int, codigo);
    QFETCH(QString, esperado);
    QFETCH(QString, nombre);
    QCOMPARE(TextoErrorSistema(codigo), esperado);
    // The message holds none of the C library's English; the log holds its name and text.
    const QString ingles =
        QString::fromUtf8(strerrordesc_np(codigo) ? strerrordesc_np(codigo) : "");
    if (!ingles.isEmpty()) {
      QVERIFY(!esperado.contains(ingles, Qt::CaseInsensitive));
      QVERIFY2(Log().contains(u"Error del sistema %1 ("_s.arg(codigo) + nombre + u"): "_s + ingles),
               qPrintable(Log()));
    }
  }

  // Qt's file errors carry the C library's description ("Permission denied"): summarised in
  // the message, the original in the log.
  void textoDeQt_data() {
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("espanol");
    QTest::newRow("sin permiso")
        << EACCES << u"no hay permiso de acceso; revise los permisos del archivo o de la carpeta"_s;
    QTest::newRow("no existe") << ENOENT << u"no existe el archivo o la carpeta"_s;
    QTest::newRow("disco lleno") << ENOSPC
                                 << u"el disco está lleno; libere espacio e inténtelo de nuevo"_s;
  }
  void textoDeQt() {
    QFETCH(int, codigo);
    QFETCH(QString, espanol);
    const QString mensaje = u"No se pudo leer el archivo /srv/cabina.cnf: "_s +
                            QString::fromUtf8(strerrordesc_np(codigo));
    QCOMPARE(ResumenTextoSistema(mensaje),
             u"No se pudo leer el archivo /srv/cabina.cnf: "_s + espanol);
    QVERIFY2(Log().contains(u"Error del sistema: "_s + mensaje), qPrintable(Log()));
  }

  // A real file error as Qt gives it: opening a file under a missing folder.
  void archivoDeQt() {
    QFile f(programa_->carpeta() + u"no-existe/archivo.txt"_s);
    QVERIFY(!f.open(QIODevice::ReadOnly));
    const QString resumen = ResumenTextoSistema(f.errorString());
    QCOMPARE(resumen, u"no existe el archivo o la carpeta"_s);
  }

  // The clip tool's message with FFmpeg's English in parentheses, as the batch's error list
  // would show it.
  void ffmpeg_data() {
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("espanol");
    QTest::newRow("disco lleno") << AVERROR(ENOSPC)
                                 << u"el disco está lleno; libere espacio e inténtelo de nuevo"_s;
    QTest::newRow("datos dañados")
        << AVERROR_INVALIDDATA << u"el archivo está dañado o no es del formato esperado"_s;
    QTest::newRow("fin del archivo") << AVERROR_EOF << u"el archivo termina antes de lo esperado"_s;
    QTest::newRow("sin permiso")
        << AVERROR(EACCES)
        << u"no hay permiso de acceso; revise los permisos del archivo o de la carpeta"_s;
  }
  void ffmpeg() {
    QFETCH(int, codigo);
    QFETCH(QString, espanol);
    const QString ingles = TextoDeFFmpeg(codigo);
    QVERIFY(!ingles.isEmpty());
    const QString mensaje = u"mp4box: No se pudo escribir el archivo de salida ("_s + ingles + u')';
    QCOMPARE(ResumenFFmpeg(mensaje),
             u"mp4box: No se pudo escribir el archivo de salida ("_s + espanol + u')');
    QVERIFY2(Log().contains(u"FFmpeg: "_s + mensaje), qPrintable(Log()));
  }

  // A text without FFmpeg's words is left as it is, and nothing is logged for it.
  void ffmpegSinIngles() {
    const QString mensaje = u"No se pudo leer la grabación."_s;
    QCOMPARE(ResumenFFmpeg(mensaje), mensaje);
    QVERIFY(!Log().contains(u"FFmpeg: "_s + mensaje));
  }
};

QTEST_GUILESS_MAIN(TestErroresExternos)
#include "tst_errores_externos.moc"
