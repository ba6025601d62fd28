// fedatos-cli actualizaciones end to end, run as a separate process against the HTTPS server.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "PruebaActualizaciones.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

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

class TestOrdenActualizaciones : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;

private slots:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
  }
  void cleanup() { programa_.reset(); }

  // One line per pending file: name, offered version, installed version, date.
  void lista() {
    EscribeArchivo(programa_->carpeta() + u"plugins/mod.so"_s, ContenidoConVersion(u"1.2.0.0"_s));
    EscribeArchivo(programa_->carpeta() + u"al-dia"_s, ContenidoConVersion(u"3.0.0.0"_s));
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"plugins/mod.so"_s, u"1.3"_s, {}, u"%EXE_DIR%"_s),
                   Registro(u"al-dia"_s, u"3.0"_s, {}, u"%EXE_DIR%"_s),
                   Registro(u"nuevo.txt"_s, QString(), {}, u"%EXE_DIR%"_s, u"2024-05-31"_s)}));
    const Salida s = Ejecuta({u"actualizaciones"_s, u"--carpeta"_s, programa_->carpeta()});
    QCOMPARE(s.codigo, 0);
    // The same answer serves both programs asked about (this one and "korvan").
    const QString lineas = u"mod.so\t1.3\t1.2.0.0\t2024-05-31\nnuevo.txt\t\t\t2024-05-31\n"_s;
    QCOMPARE(s.out, lineas + lineas);
    QVERIFY(servidor_->peticiones().last().contains(u"programa=korvan&version=0"_s));
  }

  // --instalar installs what it can, prints the errors and ends with 1.
  void instala() {
    const QString destino = programa_->carpeta() + u"inst"_s;
    servidor_->EscribeArchivo(u"uno.txt"_s, "uno");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"uno.txt"_s, u"1.0"_s, servidor_->url(u"uno.txt"_s), destino),
                   Registro(u"dos.txt"_s, u"1.0"_s, servidor_->url(u"estado/404"_s), destino)}));
    const Salida s =
        Ejecuta({u"actualizaciones"_s, u"--instalar"_s, u"--carpeta"_s, programa_->carpeta()});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.out.startsWith(
                 u"uno.txt\t1.0\t\t2024-05-31\tinstalado\ndos.txt\t1.0\t\t2024-05-31\terror\n"_s),
             qPrintable(s.out));
    QVERIFY2(s.err.contains(
                 u"Ocurrieron los siguientes errores:\n\n- No se pudo descargar el archivo"_s),
             qPrintable(s.err));
    QCOMPARE(LeeArchivo(destino + u"/uno.txt"_s), QByteArray("uno"));
  }

  // No base address: nothing asked, exit 0. A server that cannot be asked: exit 1.
  void sinServidor() {
    ApuntaAServidor(QString(), QString());
    const qsizetype antes = servidor_->peticiones().size();
    Salida s = Ejecuta({u"actualizaciones"_s, u"--carpeta"_s, programa_->carpeta()});
    QCOMPARE(s.codigo, 0);
    QVERIFY(s.out.isEmpty());
    QVERIFY(s.err.contains(u"URLBase"_s));
    QCOMPARE(servidor_->peticiones().size(), antes);

    ApuntaAServidor(servidor_->url(), QString()); // its authority is not trusted
    s = Ejecuta({u"actualizaciones"_s, u"--carpeta"_s, programa_->carpeta()});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"ESSLError"_s), qPrintable(s.err));
  }
};

QTEST_GUILESS_MAIN(TestOrdenActualizaciones)
#include "tst_orden.moc"
