// `fedatos-cli fedato --salida ARCHIVO` as a subprocess over a generated recording and the real
// clip tool: a file already under the name asked for is never replaced; the clip takes the next
// free " (n)" name and the command prints the name it wrote.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/GeneradorGrabaciones.h"

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

struct Salida {
  int codigo = -1;
  QString out, err;
};

QByteArray Contenido(const QString &archivo) {
  QFile f(archivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFedatoSalida : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString programa_, grabaciones_, salidas_;

  Salida Fedato(const QString &salida) {
    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
            {u"fedato"_s, u"--grabaciones"_s, grabaciones_, u"--inicio"_s, u"2024-03-15 10:30:00"_s,
             u"--duracion"_s, u"10"_s, u"--margen"_s, u"2"_s, u"--salida"_s, salida, u"--carpeta"_s,
             programa_, QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    if (!p.waitForFinished(120000))
      return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = dir_.filePath(u"programa"_s);
    grabaciones_ = dir_.filePath(u"grabaciones"_s);
    salidas_ = dir_.filePath(u"salidas"_s) + u'/';
    QDir().mkpath(programa_);
    QDir().mkpath(salidas_);
    QDir().mkpath(grabaciones_ + u"/2024 03"_s);
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + u"/2024 03"_s,
                                           FechaHora::de(2024, 3, 15, 10), o);
  }

  // The name asked for holds a file: it stays, the clip is "clip (2).m4a", then "clip (3).m4a".
  void archivoExistente() {
    const QString pedido = salidas_ + u"clip.m4a"_s;
    QFile f(pedido);
    QVERIFY(f.open(QIODevice::NewOnly));
    f.write("de antes");
    f.close();
    for (const int n : {2, 3}) {
      const Salida s = Fedato(pedido);
      QVERIFY2(s.codigo == 0, qPrintable(s.err));
      const QString escrito = salidas_ + u"clip ("_s + QString::number(n) + u").m4a"_s;
      QCOMPARE(s.out, escrito + u'\n');
      QVERIFY(std::abs(DecodificaGrabacion(escrito).segundos() - 14.0) <= 2 * 1024.0 / 8000);
    }
    QCOMPARE(Contenido(pedido), QByteArray("de antes"));
    QCOMPARE(QDir(salidas_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({u"clip (2).m4a"_s, u"clip (3).m4a"_s, u"clip.m4a"_s}));
  }

  // A name asked for that is not a file (a device, a named pipe, a folder, a link to one) is a
  // mistake in the request: nothing is cut and nothing is written beside it ("/dev/null.m4a").
  void salidaQueNoEsUnArchivo_data() {
    QTest::addColumn<QString>("pedido");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("dispositivo") << u"/dev/null"_s << u"un dispositivo"_s;
    QTest::newRow("enlace a un dispositivo") << u"LINK"_s << u"un dispositivo"_s;
    QTest::newRow("tubería") << u"FIFO"_s << u"una tubería con nombre"_s;
    QTest::newRow("carpeta") << u"DIR"_s << u"una carpeta"_s;
  }
  void salidaQueNoEsUnArchivo() {
    QFETCH(QString, pedido);
    QFETCH(QString, tipo);
    QTemporaryDir carpeta(dir_.filePath(u"noarchivo-XXXXXX"_s));
    if (pedido == u"LINK"_s) {
      pedido = carpeta.filePath(u"nulo"_s);
      QVERIFY(QFile::link(u"/dev/null"_s, pedido));
    } else if (pedido == u"FIFO"_s) {
      pedido = carpeta.filePath(u"tubo"_s);
      QCOMPARE(::mkfifo(QFile::encodeName(pedido).constData(), 0600), 0);
    } else if (pedido == u"DIR"_s) {
      pedido = carpeta.filePath(u"sub"_s);
      QVERIFY(QDir().mkdir(pedido));
    }
    const QStringList antes =
        QDir(carpeta.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const Salida s = Fedato(pedido);
    const bool escritoEnDev = QFile::exists(u"/dev/null.m4a"_s);
    if (escritoEnDev)
      QFile::remove(u"/dev/null.m4a"_s);
    QCOMPARE(s.codigo, 2);
    QCOMPARE(s.out, QString());
    QVERIFY2(s.err.startsWith(u"fedatos-cli fedato: --salida "_s + pedido +
                              u": no es un archivo común (es "_s + tipo +
                              u"). Indique la ruta del archivo del fedato.\n"_s),
             qPrintable(s.err));
    QVERIFY(!escritoEnDev);
    QCOMPARE(QDir(carpeta.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             antes);
  }

  // A link under the name asked for is not written through: what it points to is untouched
  // and the link stays a link.
  void enlaceExistente() {
    const QString apuntado = dir_.filePath(u"ajeno.m4a"_s);
    QFile f(apuntado);
    QVERIFY(f.open(QIODevice::NewOnly));
    f.write("ajeno");
    f.close();
    const QString pedido = salidas_ + u"enlace.m4a"_s;
    QVERIFY(QFile::link(apuntado, pedido));
    const Salida s = Fedato(pedido);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(s.out, salidas_ + u"enlace (2).m4a\n"_s);
    QCOMPARE(Contenido(apuntado), QByteArray("ajeno"));
    QVERIFY(QFileInfo(pedido).isSymLink());
  }
};

QTEST_GUILESS_MAIN(TestFedatoSalida)
#include "tst_fedato_salida.moc"
