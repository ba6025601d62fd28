// fedatos-cli actualizaciones end to end, run as a separate process against the HTTPS server.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include "PruebaActualizaciones.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

struct Salida {
  int codigo = -1;
  QString out, err;
};

Salida Ejecuta(const QStringList &argumentos,
               const QString &programa = QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli")) {
  QProcess p;
  p.start(programa, argumentos);
  Salida s;
  const bool termino = p.waitForFinished(120000);
  s.codigo = termino && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  // Why there is no exit code, for the failure's message.
  if (s.codigo == -1)
    s.err += u"\n[no terminó normalmente: "_s + p.errorString() + u", estado "_s +
             QString::number(int(p.exitStatus())) + u", código "_s + QString::number(p.exitCode()) +
             u']';
  return s;
}

// A version of the same length as `version` and newer than it (one digit raised), so that a
// copy of a built executable can carry it in place of its own.
QString VersionSiguiente(QString version) {
  for (qsizetype i = version.size() - 1; i >= 0; --i)
    if (version[i].isDigit() && version[i] != u'9') {
      version[i] = QChar(version[i].unicode() + 1);
      return version;
    }
  return {};
}

} // namespace

class TestOrdenActualizaciones : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<QTemporaryDir> instalado_; // a folder with its own copy of fedatos-cli
  QString cli_;

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
    // "%EXE_DIR%" is where the running executable is: a copy of it, in a folder of its own.
    instalado_ = std::make_unique<QTemporaryDir>();
    QVERIFY(instalado_->isValid());
    cli_ = instalado_->filePath(u"fedatos-cli"_s);
    QVERIFY(QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), cli_));
    // The commands that update run in the full program, which the light one starts beside it.
    QVERIFY(QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli-completo"),
                        instalado_->filePath(u"fedatos-cli-completo"_s)));
  }
  void cleanup() {
    instalado_.reset();
    programa_.reset();
  }

  // One line per pending file: name, offered version, installed version, date. The versions
  // are those of the files beside the executable, whatever the program folder is.
  void lista() {
    const QString exe = instalado_->path() + u'/';
    EscribeArchivo(exe + u"plugins/mod.so"_s, ContenidoConVersion(u"1.2.0.0"_s));
    EscribeArchivo(exe + u"al-dia"_s, ContenidoConVersion(u"3.0.0.0"_s));
    // In the program folder, which "%EXE_DIR%" is not.
    EscribeArchivo(programa_->carpeta() + u"nuevo.txt"_s, "no cuenta");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"plugins/mod.so"_s, u"1.3"_s, {}, u"%EXE_DIR%"_s),
                   Registro(u"al-dia"_s, u"3.0"_s, {}, u"%EXE_DIR%"_s),
                   Registro(u"fedatos-cli"_s, u"999.0"_s, {}, u"%EXE_DIR%"_s),
                   Registro(u"nuevo.txt"_s, QString(), {}, u"%EXE_DIR%"_s, u"2024-05-31"_s)}));
    const Salida s = Ejecuta({u"actualizaciones"_s, u"--carpeta"_s, programa_->carpeta()}, cli_);
    QCOMPARE(s.codigo, 0);
    // The same answer serves both programs asked about (this one and "korvan").
    const QString lineas = u"mod.so\t1.3\t1.2.0.0\t2024-05-31\n"_s + u"fedatos-cli\t999.0\t"_s +
                           QStringLiteral(FEDATOS_VERSION) +
                           u"\t2024-05-31\nnuevo.txt\t\t\t2024-05-31\n"_s;
    QCOMPARE(s.out, lineas + lineas);
    QVERIFY(servidor_->peticiones().last().contains(u"programa=korvan&version=0"_s));
  }

  // The example of the README: the program's own executable, offered under a versioned name,
  // replaces the one that runs, which is kept as its backup; it runs, carries the new version,
  // and is not offered again.
  void actualizaSuEjecutable() {
    const QByteArray propia = "@@KVN-VERSION@@" FEDATOS_VERSION "@@";
    const QString nueva = VersionSiguiente(QStringLiteral(FEDATOS_VERSION));
    QVERIFY(!nueva.isEmpty());
    QByteArray binario = LeeArchivo(cli_);
    QVERIFY(binario.contains(propia));
    binario.replace(propia, QByteArray("@@KVN-VERSION@@" + nueva.toLatin1() + "@@"));
    servidor_->EscribeArchivo(u"descargas/fedatos-cli-"_s + nueva, binario);
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"fedatos-cli"_s, nueva,
                            servidor_->url(u"descargas/fedatos-cli-"_s + nueva), u"%EXE_DIR%"_s)}));
    const QByteArray viejo = LeeArchivo(cli_);

    Salida s = Ejecuta(
        {u"actualizaciones"_s, u"--instalar"_s, u"--carpeta"_s, programa_->carpeta()}, cli_);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString respaldo = instalado_->path() + u"/Versiones_Anteriores/fedatos-cli_"_s +
                             QStringLiteral(FEDATOS_VERSION).replace(u'.', u'_') + u".old"_s;
    // Once for this program; the second answer ("korvan") finds it installed.
    QCOMPARE(s.out, u"fedatos-cli\t"_s + nueva + u'\t' + QStringLiteral(FEDATOS_VERSION) +
                        u"\t2024-05-31\tinstalado\t"_s + cli_ + u'\t' + respaldo + u'\n');
    QCOMPARE(LeeArchivo(cli_), binario);
    QCOMPARE(LeeArchivo(respaldo), viejo);
    QVERIFY(QFileInfo(cli_).isExecutable());
    QCOMPARE(Contenido(instalado_->path()),
             (QStringList{u"Versiones_Anteriores"_s,
                          u"Versiones_Anteriores/"_s + QFileInfo(respaldo).fileName(),
                          u"fedatos-cli"_s, u"fedatos-cli-completo"_s}));

    s = Ejecuta({u"--version"_s}, cli_);
    QCOMPARE(s.codigo, 0);
    s = Ejecuta({u"actualizaciones"_s, u"--carpeta"_s, programa_->carpeta()}, cli_);
    QCOMPARE(s.codigo, 0);
    QCOMPARE(s.out, QString());
  }

  // The program's own executable from a server that announces no length, gives no sha256 and
  // drops the connection half-way: refused with the reason, exit 1, and the installed program
  // is the old one and still runs.
  void ejecutableCortadoNoSeInstala() {
    const QByteArray propia = "@@KVN-VERSION@@" FEDATOS_VERSION "@@";
    const QString nueva = VersionSiguiente(QStringLiteral(FEDATOS_VERSION));
    QByteArray binario = LeeArchivo(cli_);
    // The half that arrives must still carry the version mark, as the real one does.
    QVERIFY(binario.indexOf(propia) < binario.size() / 2);
    binario.replace(propia, QByteArray("@@KVN-VERSION@@" + nueva.toLatin1() + "@@"));
    servidor_->EscribeArchivo(u"descargas/fedatos-cli-"_s + nueva, binario);
    servidor_->RespondeActualizaciones(Respuesta(
        {Registro(u"fedatos-cli"_s, nueva,
                  servidor_->url(u"sinlargo/descargas/fedatos-cli-"_s + nueva), u"%EXE_DIR%"_s)}));
    const QByteArray viejo = LeeArchivo(cli_);

    Salida s = Ejecuta(
        {u"actualizaciones"_s, u"--instalar"_s, u"--carpeta"_s, programa_->carpeta()}, cli_);
    QVERIFY2(s.codigo == 1, qPrintable(s.out + s.err));
    QVERIFY2(s.out.startsWith(u"fedatos-cli\t"_s + nueva + u'\t' + QStringLiteral(FEDATOS_VERSION) +
                              u"\t2024-05-31\terror\n"_s),
             qPrintable(s.out));
    QVERIFY2(
        s.err.contains(u"el servidor no anunció el tamaño de la descarga"_s, Qt::CaseInsensitive),
        qPrintable(s.err));
    QCOMPARE(LeeArchivo(cli_), viejo);
    QCOMPARE(Contenido(instalado_->path()),
             (QStringList{u"fedatos-cli"_s, u"fedatos-cli-completo"_s}));
    s = Ejecuta({u"--version"_s}, cli_);
    QCOMPARE(s.codigo, 0);
  }

  // --help and --version as every command takes them; an unknown option is a usage error.
  void ayudaYVersion() {
    Salida s = Ejecuta({u"actualizaciones"_s, u"--help"_s});
    QCOMPARE(s.codigo, 0);
    QVERIFY2(s.out.startsWith(u"Uso: fedatos-cli actualizaciones"_s), qPrintable(s.out));
    QVERIFY(s.out.contains(u"--instalar"_s));
    QVERIFY(s.out.contains(u"--carpeta DIR"_s));
    s = Ejecuta({u"actualizaciones"_s, u"--version"_s});
    QCOMPARE(s.codigo, 0);
    QCOMPARE(s.out, u"fedatos-cli "_s + QStringLiteral(FEDATOS_VERSION) + u'\n');
    s = Ejecuta({u"actualizaciones"_s, u"--instala"_s});
    QCOMPARE(s.codigo, 2);
    QVERIFY2(s.err.contains(u"opción desconocida: --instala"_s), qPrintable(s.err));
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
    QVERIFY2(s.out.startsWith(u"uno.txt\t1.0\t\t2024-05-31\tinstalado\t"_s + destino +
                              u"/uno.txt\t\ndos.txt\t1.0\t\t2024-05-31\terror\n"_s),
             qPrintable(s.out));
    QVERIFY2(s.err.contains(
                 u"Ocurrieron los siguientes errores:\n\n- No se pudo descargar el archivo"_s),
             qPrintable(s.err));
    QCOMPARE(LeeArchivo(destino + u"/uno.txt"_s), QByteArray("uno"));
  }

  // SIGINT or SIGTERM while a download crawls: the command stops the transfer, installs
  // nothing and ends with 128 + the signal, without waiting for the server.
  void interrumpida_data() {
    QTest::addColumn<int>("senal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
  }
  void interrumpida() {
    QFETCH(int, senal);
    const QString destino = programa_->carpeta() + u"inst"_s;
    servidor_->EscribeArchivo(u"lento.txt"_s, QByteArray(1000, 'l'));
    servidor_->RespondeActualizaciones(Respuesta(
        {Registro(u"lento.txt"_s, u"1.0"_s, servidor_->url(u"goteo/lento.txt"_s), destino)}));
    const qsizetype antes = servidor_->peticiones().size();
    QProcess p;
    p.start(cli_, {u"actualizaciones"_s, u"--instalar"_s, u"--carpeta"_s, programa_->carpeta()});
    QVERIFY(p.waitForStarted());
    // Signalled once the download has begun.
    QTRY_VERIFY_WITH_TIMEOUT(servidor_->peticiones().mid(antes).contains(u"/goteo/lento.txt"_s),
                             60000);
    ::kill(pid_t(p.processId()), senal);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + senal);
    QVERIFY(!QFileInfo::exists(destino + u"/lento.txt"_s));
    // The program's own question, the download, and nothing after it.
    QCOMPARE(servidor_->peticiones().mid(antes).filter(u"goteo"_s).size(), 1);
    QVERIFY(!servidor_->peticiones().mid(antes).last().contains(u"korvan"_s));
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
    // The cause in Spanish, without our class name.
    QVERIFY2(s.err.contains(u"No se pudo consultar el servidor de actualizaciones: no se pudo "
                            "verificar la conexión segura con el servidor"_s),
             qPrintable(s.err));
    QVERIFY2(!s.err.contains(u"ESSLError"_s), qPrintable(s.err));
    // Qt's own words for the certificate, in Spanish through the program's translator.
    QVERIFY2(s.err.contains(u"Ningún certificado pudo ser verificado"_s), qPrintable(s.err));
  }
};

QTEST_GUILESS_MAIN(TestOrdenActualizaciones)
#include "tst_orden.moc"
