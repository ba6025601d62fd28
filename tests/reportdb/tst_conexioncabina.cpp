// The connection to the booth server: the account from cabina.cnf, the messages of a failed
// connection, the eleven logged attempts, and no password in any log, dump or message.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

#include "common/CarpetaPrograma.h"
#include "hilos/Cancelacion.h"
#include "reportdb/ConexionCabina.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ServidorMariaDB.h"

namespace {

// Every file the program wrote in its folder (logs, dumps), the account file left out.
QString TodoLoEscrito(const QString &carpeta) {
  QString todo;
  QDirIterator it(carpeta, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString ruta = it.next();
    if (ruta.endsWith(QStringLiteral("/cabina.cnf")))
      continue;
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    todo += QString::fromUtf8(f.readAll());
  }
  return todo;
}

int PuertoCerrado() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort(); // closed again when s goes away
}

} // namespace

class TestConexionCabina : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void sinEstacionOSinCabina_data();
  void sinEstacionOSinCabina();
  void conecta();
  void conexionesSeparadas();
  void cuentaLegiblePorOtros();
  void cuentaConComillasYComentarios();
  void noConecta_data();
  void noConecta();
  void cancelaIntentos();
  void servidorDetenido();
  void sondeo_data();
  void sondeo();
  void cabinaMuda_data();
  void cabinaMuda();

private:
  void EscribeCnf(const QString &texto,
                  QFile::Permissions permisos = QFile::ReadOwner | QFile::WriteOwner);
  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<QTemporaryDir> programa_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  int llamadasHost_ = 0;
  QString host_;
  std::function<QString(int)> Host() {
    return [this](int id) {
      ++llamadasHost_;
      return id == 7 ? host_ : QStringLiteral("otra");
    };
  }
};

void TestConexionCabina::initTestCase() {
  servidor_ = std::make_unique<ServidorMariaDB>();
  QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
}

void TestConexionCabina::init() {
  programa_ = std::make_unique<QTemporaryDir>();
  AsignaCarpetaPrograma(programa_->path());
  servidor_->EscribeCabinaCnf(programa_->path());
  dialogos_ = std::make_unique<DialogosGuionados>();
  llamadasHost_ = 0;
  host_ = servidor_->host();
}

void TestConexionCabina::cleanup() {
  dialogos_.reset();
}

void TestConexionCabina::EscribeCnf(const QString &texto, QFile::Permissions permisos) {
  QFile f(programa_->filePath(QStringLiteral("cabina.cnf")));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(texto.toUtf8());
  f.close();
  QVERIFY(f.setPermissions(permisos));
}

void TestConexionCabina::sinEstacionOSinCabina_data() {
  QTest::addColumn<QString>("estacion");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("lecturasHost");
  QTest::addColumn<QString>("mensaje");
  QTest::newRow("sin estación") << QString() << servidor_->host() << 0
                                << QStringLiteral(
                                       "No se ha seleccionado ninguna estación: elija una en la "
                                       "lista.");
  const QString sinCabina =
      QStringLiteral("Escriba el nombre de la computadora que tiene los reportes en «Nombre de la "
                     "máquina o IP de cabina» de la estación.");
  QTest::newRow("estación sin cabina") << QStringLiteral("Estación") << QString() << 1 << sinCabina;
  QTest::newRow("cabina en blanco")
      << QStringLiteral("Estación") << QStringLiteral("  ") << 1 << sinCabina;
}

// Nothing is tried without a station, nor with a station whose booth computer has no name.
void TestConexionCabina::sinEstacionOSinCabina() {
  QFETCH(QString, estacion);
  QFETCH(QString, host);
  QFETCH(int, lecturasHost);
  QFETCH(QString, mensaje);
  host_ = host;
  AvisoUsuario aviso;
  QVERIFY(!ConectaServer(estacion, 7, Host(), &aviso));
  QCOMPARE(llamadasHost_, lecturasHost);
  // Given back for the window to show, as a warning (something to fix first); nothing is shown
  // from here.
  QCOMPARE(aviso.texto, mensaje);
  QCOMPARE(aviso.icono, IconoDialogo::Advertencia);
  QVERIFY(dialogos_->llamadas().isEmpty());
  QVERIFY(!TodoLoEscrito(programa_->path()).contains(QStringLiteral("NuevaConeccion")));
}

void TestConexionCabina::conecta() {
  auto c = ConectaServer(QStringLiteral("Estación"), 7, Host());
  QVERIFY(c);
  QVERIFY(dialogos_->llamadas().isEmpty());
  QCOMPARE(c->Protocolo(), QStringLiteral("mysql-5"));
  QSqlQuery q(c->db());
  QVERIFY(q.exec(QStringLiteral("SELECT CURRENT_USER(), DATABASE()")));
  QVERIFY(q.next());
  QVERIFY(q.value(0).toString().startsWith(QStringLiteral("korvan@")));
  QCOMPARE(q.value(1).toString(), QStringLiteral("mysql"));
}

void TestConexionCabina::conexionesSeparadas() {
  QString primera;
  {
    auto c = ConectaServer(QStringLiteral("Estación"), 7, Host());
    QVERIFY(c);
    primera = c->nombre();
  }
  QVERIFY(!QSqlDatabase::contains(primera)); // freed with its action
  auto c = ConectaServer(QStringLiteral("Estación"), 7, Host());
  QVERIFY(c);
  QVERIFY(c->nombre() != primera);
}

void TestConexionCabina::cuentaLegiblePorOtros() {
  QFile(programa_->filePath(QStringLiteral("cabina.cnf")))
      .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  AvisoUsuario aviso;
  QVERIFY(!ConectaServer(QStringLiteral("Estación"), 7, Host(), &aviso));
  QVERIFY(dialogos_->llamadas().isEmpty());
  QCOMPARE(aviso.icono, IconoDialogo::Error);
  const QString texto = aviso.texto;
  QVERIFY2(texto.contains(QStringLiteral("otros usuarios pueden leerlo")), qPrintable(texto));
  QVERIFY(texto.contains(QStringLiteral("cabina.cnf")));
  QVERIFY(!texto.contains(servidor_->contrasena()));
  QVERIFY(!TodoLoEscrito(programa_->path()).contains(servidor_->contrasena()));
}

void TestConexionCabina::cuentaConComillasYComentarios() {
  EscribeCnf(QStringLiteral("# cuenta de cabina\n[client]\nuser=otro\npassword=nada\n\n"
                            "[cabina]\n  password = \"%1\"  # la del servidor\n"
                            "port=%2 # puerto\n")
                 .arg(servidor_->contrasena())
                 .arg(servidor_->puerto()));
  const auto cuenta = LeeCuentaCabina();
  QVERIFY(cuenta);
  QCOMPARE(cuenta->usuario, QStringLiteral("korvan")); // the default
  QCOMPARE(cuenta->contrasena, servidor_->contrasena());
  QCOMPARE(cuenta->puerto, servidor_->puerto());
  QVERIFY(ConectaServer(QStringLiteral("Estación"), 7, Host()));
}

void TestConexionCabina::noConecta_data() {
  QTest::addColumn<QString>("host");
  QTest::addColumn<bool>("puertoCerrado");
  QTest::addColumn<QString>("contrasena");
  QTest::addColumn<QString>("intacto"); // text the log keeps whole
  QTest::addColumn<QString>("causa");   // what the user is told, in Spanish
  const QString puerto = QStringLiteral("la computadora no acepta conexiones en el puerto ");
  const QString cuenta = QStringLiteral("la cabina no aceptó el usuario «korvan» o su "
                                        "contraseña; revise cabina.cnf en la carpeta del programa");
  QTest::newRow("puerto cerrado") << QStringLiteral("127.0.0.1") << true << QString()
                                  << QStringLiteral("EZSQLException: ") << puerto;
  QTest::newRow("contraseña equivocada")
      << QStringLiteral("127.0.0.1") << false << QStringLiteral("NoEsLaClave-Secreta77")
      << QStringLiteral("EZSQLException: Access denied for user 'korvan'@") << cuenta;
  // A one-letter password used to be blanked out of every word that held the letter.
  QTest::newRow("contraseña de una letra")
      << QStringLiteral("127.0.0.1") << false << QStringLiteral("x")
      << QStringLiteral("EZSQLException: Access denied for user 'korvan'@") << cuenta;
}

void TestConexionCabina::noConecta() {
  QFETCH(QString, host);
  QFETCH(bool, puertoCerrado);
  QFETCH(QString, contrasena);
  QFETCH(QString, intacto);
  QFETCH(QString, causa);
  const QString clave = contrasena.isEmpty() ? servidor_->contrasena() : contrasena;
  EscribeCnf(QStringLiteral("[cabina]\nuser=korvan\npassword=%1\nport=%2\n")
                 .arg(clave)
                 .arg(puertoCerrado ? PuertoCerrado() : servidor_->puerto()));
  host_ = host;
  AvisoUsuario aviso;
  QVERIFY(!ConectaServer(QStringLiteral("Estación"), 7, Host(), &aviso));
  QCOMPARE(llamadasHost_, 2); // the host is read again for the message
  QVERIFY(dialogos_->llamadas().isEmpty());
  // A failure, with its cause and what to do; the library's English stays in the log.
  QCOMPARE(aviso.icono, IconoDialogo::Error);
  QVERIFY2(aviso.texto.startsWith(QStringLiteral("No fue posible conectarse a ") + host +
                                  QStringLiteral(": ") + causa),
           qPrintable(aviso.texto));
  QVERIFY2(!aviso.texto.contains(QStringLiteral("Access denied")) &&
               !aviso.texto.contains(QStringLiteral("Can't connect")),
           qPrintable(aviso.texto));

  const QString escrito = TodoLoEscrito(programa_->path());
  for (int i = 0; i < 11; ++i)
    QVERIFY2(escrito.contains(
                 QStringLiteral("KvnDBUtils.NuevaConeccion: Error al conectarse(%1) -> ").arg(i)),
             qPrintable(escrito));
  QCOMPARE(escrito.count(QStringLiteral("KvnDBUtils.NuevaConeccion: Error al conectarse(")), 11);
  QCOMPARE(escrito.count(intacto), 11);
  QVERIFY(!escrito.contains(QStringLiteral("****")));
  // The password is not in the texts to begin with (a short one is in many words anyway).
  if (clave.size() >= 8) {
    QVERIFY(!escrito.contains(clave));
    QVERIFY(!aviso.texto.contains(clave));
  }
}

// A server that accepts connections and never answers: once the work is cancelled no further
// attempt starts; the one under way ends at the connection timeout.
void TestConexionCabina::cancelaIntentos() {
  QTcpServer mudo; // the system accepts for it; nobody ever reads or writes
  QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
  EscribeCnf(QStringLiteral("[cabina]\npassword=%1\nport=%2\n")
                 .arg(servidor_->contrasena())
                 .arg(mudo.serverPort()));
  // Long enough that the first attempt is surely still under way when the cancel comes.
  AsignaEsperaConexion(4);
  auto cancelacion = std::make_shared<Cancelacion>();
  std::unique_ptr<TKvnConexion> conexion;
  QElapsedTimer reloj;
  reloj.start();
  std::thread hilo([&] {
    const CancelacionEnHilo enHilo(cancelacion);
    conexion = NuevaConeccion(host_, QStringLiteral("mysql"), servidor_->usuario(),
                              servidor_->contrasena(), int(mudo.serverPort()));
  });
  // The first attempt has reached the server.
  QVERIFY(mudo.waitForNewConnection(30000));
  cancelacion->Cancela();
  hilo.join();
  qInfo("intentos cancelados: NuevaConeccion vuelve a los %lld ms", reloj.elapsed());
  AsignaEsperaConexion(5);
  QVERIFY(!conexion);
  // One attempt and no more (the eleven would take 44 s).
  const QString escrito = TodoLoEscrito(programa_->path());
  QCOMPARE(escrito.count(QStringLiteral("KvnDBUtils.NuevaConeccion: Error al conectarse(")), 1);
}

// A server stopped in the middle of a query (SIGSTOP): the statement fails after the read
// timeout, through the usual path (dumped and thrown), instead of waiting for the server.
void TestConexionCabina::servidorDetenido() {
  AsignaEsperaLectura(2);
  auto c = ConectaServer(QStringLiteral("Estación"), 7, Host());
  AsignaEsperaLectura(30);
  QVERIFY(c);
  QVERIFY(servidor_->pid() > 0);
  QVERIFY(::kill(pid_t(servidor_->pid()), SIGSTOP) == 0);
  const auto continua = qScopeGuard([this] { ::kill(pid_t(servidor_->pid()), SIGCONT); });
  // The stop takes effect when the server's threads are next scheduled: wait until it shows.
  QTRY_VERIFY_WITH_TIMEOUT(servidor_->Detenido(), 5000);
  QElapsedTimer reloj;
  reloj.start();
  bool fallo = false;
  try {
    AbreQuery(c->db(), QStringLiteral("SELECT SLEEP(0), 1"));
  } catch (const std::exception &) {
    fallo = true;
  }
  const qint64 ms = reloj.elapsed();
  qInfo("consulta con el servidor detenido: falla a los %lld ms (espera de lectura 2 s)", ms);
  QVERIFY(fallo);
  // Not before the read timeout. The client library may read more than once before it gives
  // up; still far short of waiting for the server (the connection's 30 s by default).
  QVERIFY2(ms >= 1500 && ms < 25000, qPrintable(QString::number(ms)));
  QVERIFY(!QDir(programa_->filePath(QStringLiteral("DEBUG")))
               .entryList({QStringLiteral("SQLERROR_*")}, QDir::Files)
               .isEmpty());
}

void TestConexionCabina::sondeo_data() {
  QTest::addColumn<QString>("caso");
  QTest::addColumn<int>("esperado");
  QTest::newRow("servidor") << QStringLiteral("servidor") << int(RespuestaCabina::Responde);
  QTest::newRow("mudo") << QStringLiteral("mudo") << int(RespuestaCabina::NoResponde);
  QTest::newRow("detenido") << QStringLiteral("detenido") << int(RespuestaCabina::NoResponde);
  QTest::newRow("puerto cerrado") << QStringLiteral("cerrado") << int(RespuestaCabina::Rechaza);
}

// What a new connection meets: the server's greeting, a socket that takes it and stays silent
// (a listener that never answers, the real server stopped), or a refusal.
void TestConexionCabina::sondeo() {
  QFETCH(QString, caso);
  QFETCH(int, esperado);
  QTcpServer mudo;
  QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
  int puerto = servidor_->puerto();
  if (caso == QStringLiteral("mudo"))
    puerto = mudo.serverPort();
  else if (caso == QStringLiteral("cerrado"))
    puerto = PuertoCerrado();
  std::optional<QScopeGuard<std::function<void()>>> continua;
  if (caso == QStringLiteral("detenido")) {
    QVERIFY(::kill(pid_t(servidor_->pid()), SIGSTOP) == 0);
    continua.emplace([this] { ::kill(pid_t(servidor_->pid()), SIGCONT); });
    QTRY_VERIFY_WITH_TIMEOUT(servidor_->Detenido(), 5000);
  }
  QCOMPARE(int(SondeaCabina(servidor_->host(), puerto, 1)), esperado);
}

void TestConexionCabina::cabinaMuda_data() {
  QTest::addColumn<int>("espera");
  QTest::addColumn<QString>("mensaje");
  QTest::newRow("un segundo") << 1 << QStringLiteral("La cabina %1 no respondió en 1 segundo.");
  QTest::newRow("dos segundos") << 2 << QStringLiteral("La cabina %1 no respondió en 2 segundos.");
}

// A booth that takes the connection and never answers: said at once, in the user's words,
// with no attempt that would wait its whole timeout again and again.
void TestConexionCabina::cabinaMuda() {
  QFETCH(int, espera);
  QFETCH(QString, mensaje);
  QTcpServer mudo;
  QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
  EscribeCnf(QStringLiteral("[cabina]\npassword=%1\nport=%2\n")
                 .arg(servidor_->contrasena())
                 .arg(mudo.serverPort()));
  AsignaEsperaCabina(espera);
  const auto restaura = qScopeGuard([] { AsignaEsperaCabina(5); });
  AvisoUsuario aviso;
  QVERIFY(!ConectaServer(QStringLiteral("Estación"), 7, Host(), &aviso));
  QCOMPARE(aviso, (AvisoUsuario{IconoDialogo::Error, mensaje.arg(host_)}));
  QVERIFY(dialogos_->llamadas().isEmpty());
  QVERIFY(!TodoLoEscrito(programa_->path()).contains(QStringLiteral("NuevaConeccion")));
  // The same booth once it answers again.
  servidor_->EscribeCabinaCnf(programa_->path());
  QVERIFY(ConectaServer(QStringLiteral("Estación"), 7, Host()));
  QVERIFY(dialogos_->llamadas().isEmpty());
}

QTEST_GUILESS_MAIN(TestConexionCabina)
#include "tst_conexioncabina.moc"
