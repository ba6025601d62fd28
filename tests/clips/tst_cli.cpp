// fedatos-cli buscar and fedato end to end, run as a separate process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/GeneradorGrabaciones.h"

namespace {

struct Salida {
  int codigo = -1;
  QString out, err;
};

Salida Ejecuta(const QStringList &argumentos) {
  QProcess p;
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
  Salida s;
  if (!p.waitForFinished(120000))
    return s;
  s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  return s;
}

} // namespace

class TestCli : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString programa_, grabaciones_, primera_;

private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = dir_.filePath(QStringLiteral("programa"));
    grabaciones_ = dir_.filePath(QStringLiteral("grabaciones"));
    QDir().mkpath(programa_);
    QDir().mkpath(grabaciones_ + QStringLiteral("/2024 03/sub"));
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    o.amplitudTono = 0.05;
    o.marcas = {1805.5};
    primera_ = GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("/2024 03/sub"),
                                                      FechaHora::de(2024, 3, 15, 10), o);
    o.marcas = {};
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("/2024 03"),
                                           FechaHora::de(2024, 3, 15, 11), o);
  }

  void buscar() {
    const Salida s =
        Ejecuta({QStringLiteral("buscar"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--momento"), QStringLiteral("2024-03-15 10:30:00"),
                 QStringLiteral("--carpeta"), programa_});
    QCOMPARE(s.codigo, 0);
    QCOMPARE(s.out, QStringLiteral("archivo=") + primera_ +
                        QStringLiteral("\ninicio=2024-03-15 10:00:00\ncuenta=2\n"));
  }

  void buscarSinResultado() {
    const Salida s =
        Ejecuta({QStringLiteral("buscar"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--momento"), QStringLiteral("2024-03-15 09:30:00"),
                 QStringLiteral("--carpeta"), programa_});
    QCOMPARE(s.codigo, 0);
    QCOMPARE(s.out, QStringLiteral("archivo=\ninicio=\ncuenta=2\n"));
    const Salida otroMes =
        Ejecuta({QStringLiteral("buscar"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--momento"), QStringLiteral("2024-04-01 00:00:00"),
                 QStringLiteral("--carpeta"), programa_});
    QCOMPARE(otroMes.out, QStringLiteral("archivo=\ninicio=\ncuenta=\n"));
  }

  void fedato() {
    const QString salida = dir_.filePath(QStringLiteral("clip con espacios"));
    const Salida s = Ejecuta(
        {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
         QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
         QStringLiteral("--duracion"), QStringLiteral("10.2"), QStringLiteral("--margen"),
         QStringLiteral("5"), QStringLiteral("--salida"), salida, QStringLiteral("--carpeta"),
         programa_, QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(s.out, salida + QStringLiteral(".m4a\n"));
    // Cut 1795:1816: the mark written at 1805.5 s lies 10.5 s into the clip.
    const QList<double> marcas = BuscaMarcas(salida + QStringLiteral(".m4a"));
    QCOMPARE(marcas.size(), 1);
    QVERIFY(std::abs(marcas[0] - 10.5) <= 1024.0 / 8000);
  }

  void fedatoConErrores() {
    const Salida s = Ejecuta(
        {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
         QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
         QStringLiteral("--duracion"), QStringLiteral("10"), QStringLiteral("--margen"),
         QStringLiteral("5"), QStringLiteral("--salida"), dir_.filePath(QStringLiteral("x")),
         QStringLiteral("--carpeta"), programa_, QStringLiteral("/MP4BOXEXEPATH=/no/hay/mp4box")});
    QCOMPARE(s.codigo, 1);
    QCOMPARE(s.out, QString());
    QCOMPARE(s.err, QStringLiteral("Ocurrieron los siguientes errores:\n\n- No se encuentra el "
                                   "archivo /no/hay/mp4box.\n"));
  }

  // An output that is a source recording is refused; the recording is left as it was.
  void fedatoSobreUnaGrabacion() {
    QFile f(primera_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    const Salida s =
        Ejecuta({QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
                 QStringLiteral("--inicio"), QStringLiteral("2024-03-15 10:30:00"),
                 QStringLiteral("--duracion"), QStringLiteral("30"), QStringLiteral("--salida"),
                 primera_, QStringLiteral("--carpeta"), programa_,
                 QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(QStringLiteral("El fedato no puede guardarse en la carpeta de las "
                                           "grabaciones:\n  \"") +
                            primera_),
             qPrintable(s.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == antes);
  }

  // Two runs at once that join recordings for clips of the same name, into different folders,
  // with the same temporary folder: each has its own join and both clips are right.
  void dosUnionesALaVez() {
    const QString a = dir_.filePath(QStringLiteral("a")), b = dir_.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    auto arranca = [this](QProcess &p, const QString &carpeta, const QString &inicio) {
      p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
              {QStringLiteral("fedato"), QStringLiteral("--grabaciones"), grabaciones_,
               QStringLiteral("--inicio"), inicio, QStringLiteral("--duracion"),
               QStringLiteral("20"), QStringLiteral("--salida"),
               carpeta + QStringLiteral("/cruce.m4a"), QStringLiteral("--carpeta"), programa_,
               QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    };
    QProcess pa, pb;
    arranca(pa, a, QStringLiteral("2024-03-15 10:59:50"));
    arranca(pb, b, QStringLiteral("2024-03-15 10:59:30"));
    QVERIFY(pa.waitForFinished(120000));
    QVERIFY(pb.waitForFinished(120000));
    QVERIFY2(pa.exitCode() == 0, pa.readAllStandardError().constData());
    QVERIFY2(pb.exitCode() == 0, pb.readAllStandardError().constData());
    const AudioDecodificado da = DecodificaGrabacion(a + QStringLiteral("/cruce.m4a"));
    const AudioDecodificado db = DecodificaGrabacion(b + QStringLiteral("/cruce.m4a"));
    QVERIFY(std::abs(da.segundos() - 20.0) <= 2 * 1024.0 / 8000);
    QVERIFY(std::abs(db.segundos() - 20.0) <= 2 * 1024.0 / 8000);
  }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
