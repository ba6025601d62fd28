/*
 * Runs a private MariaDB server in a temporary folder for tests. The constructor fills a new data
 * folder, starts the daemon on a free port and on a Unix socket, and opens a root connection that
 * stays registered under nombreConexion_. Ejecuta, the report-table methods and InsertaEvento work
 * through that root connection, while conexion() and the written cabina.cnf use a second account
 * created at start with a random password. Detiene undoes all of it, after a failed start as well
 * as at destruction. Errors in SQL run as root end the test process through qFatal instead of
 * being returned.
 */
#include "ServidorMariaDB.h"

#include "support/TablaReporteSql.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include "texto/Formatos.h"

namespace {

// Names are tried in order of preference, each in all the folders, so the first name wins over a
// later one wherever it lies. When none is found the bare first name is returned, which leaves the
// search to PATH and lets the start report the failure.
QString ProgramaMariaDB(const QStringList &nombres) {
  for (const QString &n : nombres) {
    for (const QString &carpeta :
         {QStringLiteral("/usr/sbin/"), QStringLiteral("/usr/bin/"),
          QStringLiteral("/usr/local/sbin/"), QStringLiteral("/usr/local/bin/")})
      if (QFile::exists(carpeta + n))
        return carpeta + n;
  }
  return nombres.first();
}

int PuertoLibre() {
  QTcpServer s;
  // Port 0 asks the system for a free one. The probe socket closes on return, so the number is
  // free at that moment but not reserved.
  if (!s.listen(QHostAddress::LocalHost, 0))
    return 0;
  return s.serverPort();
}

QString ContrasenaAleatoria() {
  static const char letras[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString c;
  // The bound leaves out the array's closing NUL. The alphabet omits look-alikes such as l, I, O,
  // 0 and 1, and holds only letters and digits, so the password needs no escaping in the SQL or in
  // cabina.cnf.
  for (int i = 0; i < 24; ++i)
    c += QLatin1Char(letras[QRandomGenerator::global()->bounded(int(sizeof(letras) - 1))]);
  return c;
}

QString TextoFechaHora(FechaHora f) {
  return Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"), f);
}

} // namespace

QString LiteralMariaDB(const QVariant &valor) {
  // A null of any type becomes the bare word NULL; the numeric types listed below go unquoted, and
  // everything else is written as quoted text.
  if (valor.isNull())
    return QStringLiteral("NULL");
  switch (valor.typeId()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong:
  case QMetaType::Double:
    return valor.toString();
  default:
    break;
  }
  QString t = valor.toString();
  // Backslashes go first; the other way round, the one put before a quote would itself be doubled
  // and the quote would end the literal. For example a'b\c becomes 'a\'b\\c'.
  t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// A short folder name: the server's socket lives in it, and a Unix socket path is limited to 107
// bytes, which the default <program>-XXXXXX under a per-test TMPDIR can exceed.
ServidorMariaDB::ServidorMariaDB() : dir_(QDir::tempPath() + QStringLiteral("/mdb-XXXXXX")) {
  // Qt's connection names are shared by the whole process, so a random suffix keeps several
  // servers in one test program apart.
  nombreConexion_ =
      QStringLiteral("servidor_mariadb_root_") + QUuid::createUuid().toString(QUuid::Id128);
  if (!dir_.isValid()) {
    error_ = QStringLiteral("No se pudo crear la carpeta temporal");
    return;
  }
  activo_ = Inicia();
  // A failed start may leave a process or a registered connection, and both are removed here;
  // error_ keeps the reason.
  if (!activo_)
    Detiene();
}

ServidorMariaDB::~ServidorMariaDB() {
  Detiene();
}

QString ServidorMariaDB::socket() const {
  return dir_.filePath(QStringLiteral("mysqld.sock"));
}

bool ServidorMariaDB::Inicia() {
  const QString datos = dir_.filePath(QStringLiteral("datos"));
  // Temporary tables of the bootstrap and of queries go to a folder of this server's own:
  // two servers set up at once in the shared /tmp collide on their file names.
  const QString temporal = dir_.filePath(QStringLiteral("tmp"));
  QDir().mkpath(temporal);
  const QString opcionTemporal = QStringLiteral("--tmpdir=") + temporal;
  const bool esRoot = ::geteuid() == 0;

  // First step: fill the data folder with the system tables, without which the daemon cannot
  // start.
  QProcess instala;
  // --no-defaults has to be the first argument and keeps the machine's own configuration out. The
  // normal authentication method lets root log in with an empty password, whichever system user
  // runs the tests.
  QStringList args{QStringLiteral("--no-defaults"),
                   QStringLiteral("--datadir=") + datos,
                   QStringLiteral("--auth-root-authentication-method=normal"),
                   QStringLiteral("--skip-test-db"),
                   QStringLiteral("--skip-name-resolve"),
                   opcionTemporal};
  // The daemon refuses to run as the system's root unless told so explicitly.
  if (esRoot)
    args << QStringLiteral("--user=root");
  instala.setProcessChannelMode(QProcess::MergedChannels);
  instala.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  instala.start(
      ProgramaMariaDB({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")}),
      args);
  // False also when the program could not be started at all, in which case the output appended to
  // the message is empty.
  if (!instala.waitForFinished(180000) || instala.exitStatus() != QProcess::NormalExit ||
      instala.exitCode() != 0) {
    error_ =
        QStringLiteral("mariadb-install-db falló: ") + QString::fromLocal8Bit(instala.readAll());
    return false;
  }

  // A port taken between the probe and the server's bind makes the start fail; try a few.
  for (int intento = 0; intento < 5; ++intento) {
    puerto_ = PuertoLibre();
    QStringList a{QStringLiteral("--no-defaults"),
                  QStringLiteral("--datadir=") + datos,
                  opcionTemporal,
                  QStringLiteral("--socket=") + socket(),
                  QStringLiteral("--port=") + QString::number(puerto_),
                  QStringLiteral("--bind-address=127.0.0.1"),
                  QStringLiteral("--pid-file=") + dir_.filePath(QStringLiteral("mariadbd.pid")),
                  QStringLiteral("--log-error=") + dir_.filePath(QStringLiteral("error.log")),
                  QStringLiteral("--skip-name-resolve"),
                  QStringLiteral("--skip-log-bin"),
                  QStringLiteral("--innodb-buffer-pool-size=16M"),
                  QStringLiteral("--innodb-log-file-size=8M"),
                  QStringLiteral("--max-connections=200")};
    if (esRoot)
      a << QStringLiteral("--user=root");
    proceso_ = std::make_unique<QProcess>();
    proceso_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server dies with the test process, even when the test crashes.
    proceso_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    proceso_->start(ProgramaMariaDB({QStringLiteral("mariadbd"), QStringLiteral("mysqld")}), a);
    // A program that cannot be launched would fail on any port, so this returns at once instead of
    // trying again.
    if (!proceso_->waitForStarted(10000)) {
      error_ = QStringLiteral("mariadbd no arrancó: ") + proceso_->errorString();
      return false;
    }

    // Wait until the server accepts connections on its socket as root.
    QDeadlineTimer limite(60000);
    bool abierta = false;
    {
      // The inner block destroys this handle before Detiene can run, because Qt warns when a
      // connection is removed while a handle to it exists. The open connection itself stays in
      // Qt's registry for Ejecuta.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nombreConexion_);
      db.setUserName(QStringLiteral("root"));
      db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket());
      // A daemon that exits, as it does when its port is taken, ends the wait at once and leaves
      // the remaining attempts their time.
      while (!limite.hasExpired() && proceso_->state() == QProcess::Running) {
        if (db.open()) {
          abierta = true;
          break;
        }
        QThread::msleep(100);
      }
    }
    if (!abierta) {
      QFile log(dir_.filePath(QStringLiteral("error.log")));
      log.open(QIODevice::ReadOnly);
      // The end of the log is where the cause of a failed start is found; it must be read before
      // the next attempt adds to the same file.
      error_ = QStringLiteral("mariadbd no acepta conexiones: ") +
               QString::fromLocal8Bit(log.readAll().right(2000));
      // Drops the connection name and the process, so the next attempt registers and starts both
      // afresh with another port.
      Detiene();
      continue;
    }

    contrasena_ = ContrasenaAleatoria();
    // The server treats the two hosts as separate accounts: with name resolution off, TCP clients
    // match the numeric address and socket clients match localhost.
    for (const QString &h : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
      Ejecuta(QStringLiteral("CREATE USER 'korvan'@'%1' IDENTIFIED BY '%2'").arg(h, contrasena_));
      Ejecuta(QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO 'korvan'@'%1'").arg(h));
    }
    Ejecuta(QStringLiteral("FLUSH PRIVILEGES"));
    return true;
  }
  return false;
}

// Can be called again: once the connection and the process are gone, both conditions are false.
// The connection is closed while the server still runs.
void ServidorMariaDB::Detiene() {
  if (QSqlDatabase::contains(nombreConexion_)) {
    // The false argument keeps Qt from opening the connection just to close it. The temporary
    // handle dies with the statement, so removeDatabase finds none in use.
    QSqlDatabase::database(nombreConexion_, false).close();
    QSqlDatabase::removeDatabase(nombreConexion_);
  }
  if (proceso_ && proceso_->state() != QProcess::NotRunning) {
    // terminate() lets the server shut down in order. A process that is suspended does not act on
    // it, so after 30 s kill() follows, which works on suspended processes too.
    proceso_->terminate();
    if (!proceso_->waitForFinished(30000)) {
      proceso_->kill();
      proceso_->waitForFinished(5000);
    }
  }
  proceso_.reset();
}

QSqlDatabase ServidorMariaDB::conexion(const QString &nombre, const QString &baseDatos,
                                       bool utf8mb4) const {
  // A known name is reused. The settings below take effect only when a connection is opened, so
  // one already open stays on its earlier database; use a separate name for each database.
  QSqlDatabase db = QSqlDatabase::contains(nombre)
                        ? QSqlDatabase::database(nombre, false)
                        : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nombre);
  db.setHostName(host());
  db.setPort(puerto_);
  db.setUserName(usuario());
  db.setPassword(contrasena_);
  db.setDatabaseName(baseDatos);
  // A failed open only prints a warning, and the closed handle is returned, so callers can check
  // isOpen().
  if (!db.isOpen() && !db.open())
    qWarning("ServidorMariaDB: %s", qPrintable(db.lastError().text()));
  if (db.isOpen()) {
    QSqlQuery q(db);
    // Sent on each call, so a reused connection takes the character set of the latest one. The
    // _bin collation compares by code, telling upper from lower case.
    q.exec(utf8mb4 ? QStringLiteral("SET NAMES utf8mb4 COLLATE utf8mb4_bin")
                   : QStringLiteral("SET NAMES utf8"));
  }
  return db;
}

void ServidorMariaDB::Ejecuta(const QString &sql) const {
  QSqlQuery q(QSqlDatabase::database(nombreConexion_));
  // Stops the test process with the server's message and the statement. Inicia must have opened
  // the root connection before this is used.
  if (!q.exec(sql))
    qFatal("ServidorMariaDB: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
}

void ServidorMariaDB::CreaBaseReporte(int anio) const {
  // Can be repeated for the same year, which lets CreaTablaReporte call it for every month.
  Ejecuta(QStringLiteral("CREATE DATABASE IF NOT EXISTS REPORTES_VOXETA_%1 "
                         "DEFAULT CHARACTER SET utf8 COLLATE utf8_general_ci")
              .arg(anio, 4, 10, QLatin1Char('0')));
}

// One database per year and one table per month: March 2024 gives REPORTES_VOXETA_2024.R03.
static QString TablaDe(FechaHora mes) {
  const QDate d = mes.fecha();
  return QStringLiteral("REPORTES_VOXETA_%1.R%2")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'));
}

void ServidorMariaDB::CreaTablaReporte(FechaHora mes) const {
  CreaBaseReporte(mes.fecha().year());
  // There is no IF NOT EXISTS here, so creating a month twice ends the process; call
  // BorraTablaReporte first to start it over.
  Ejecuta(QStringLiteral("CREATE TABLE ") + TablaDe(mes) + QLatin1Char(' ') +
          QString::fromUtf8(kTablaReporteSql));
}

void ServidorMariaDB::BorraTablaReporte(FechaHora mes) const {
  Ejecuta(QStringLiteral("DROP TABLE IF EXISTS ") + TablaDe(mes));
}

qint64 ServidorMariaDB::InsertaEvento(const RegistroCabina &e, std::optional<FechaHora> mes) const {
  // mes chooses the table independently of the event's own date, so an event dated 31 January can
  // be put in February's table. The table must already exist.
  const FechaHora m = mes ? *mes : e.Fecha.value_or(FechaHora());
  // An absent value is bound as a typed null and stored as NULL, which stays distinct from an
  // empty text. The two lambdas below do the same for numbers and dates.
  auto texto = [](const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString));
  };
  auto entero = [](const std::optional<int> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Int));
  };
  auto fecha = [](const std::optional<FechaHora> &v) {
    return v ? QVariant(TextoFechaHora(*v)) : QVariant(QMetaType(QMetaType::QString));
  };
  QSqlQuery q(QSqlDatabase::database(nombreConexion_));
  q.exec(QStringLiteral("SET NAMES utf8"));
  q.prepare(QStringLiteral("INSERT INTO ") + TablaDe(m) +
            QStringLiteral(" (Fecha, Tipo, Clave, Interprete, Titulo, Autor, FechaFin, Duracion, "
                           "TipoAudio, Fuente, Error, Comando) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
  // Values are bound by position, so these calls must keep the order of the column list above.
  q.addBindValue(fecha(e.Fecha));
  q.addBindValue(entero(e.Tipo));
  q.addBindValue(texto(e.Clave));
  q.addBindValue(texto(e.Interprete));
  q.addBindValue(texto(e.Titulo));
  q.addBindValue(texto(e.Autor));
  q.addBindValue(fecha(e.FechaFin));
  q.addBindValue(e.Duracion ? QVariant(*e.Duracion) : QVariant(QMetaType(QMetaType::Double)));
  q.addBindValue(entero(e.TipoAudio));
  q.addBindValue(texto(e.Fuente));
  q.addBindValue(texto(e.Error));
  q.addBindValue(texto(e.Comando));
  if (!q.exec())
    qFatal("ServidorMariaDB::InsertaEvento: %s", qPrintable(q.lastError().text()));
  return q.lastInsertId().toLongLong();
}

void ServidorMariaDB::EscribeCabinaCnf(const QString &carpeta) const {
  QFile f(QDir(carpeta).filePath(QStringLiteral("cabina.cnf")));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("ServidorMariaDB: no se pudo escribir cabina.cnf");
  // Access is limited to the owner while the file is still empty, before the password is written.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(QStringLiteral("[cabina]\nuser=%1\npassword=%2\nport=%3\n")
              .arg(usuario(), contrasena_)
              .arg(puerto_)
              .toUtf8());
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Stopped means 'T' in /proc/<pid>/task/*/stat for every thread.
bool ServidorMariaDB::Detenido() const {
  const qint64 pid = this->pid();
  const QStringList hilos =
      QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &hilo : hilos) {
    QFile f(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(hilo));
    if (!f.open(QIODevice::ReadOnly))
      continue; // a thread that just ended
    const QString stat = QString::fromLatin1(f.readAll());
    const qsizetype fin = stat.lastIndexOf(u')'); // the name may hold spaces
    // The state letter comes two places after the last parenthesis: in "12 (a b) T 1" that is T.
    // One thread in another state is enough for false.
    if (fin < 0 || fin + 2 >= stat.size() || stat.at(fin + 2) != u'T')
      return false;
  }
  // With no threads listed the process is gone, which does not count as stopped.
  return !hilos.isEmpty();
}
