#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>

#include "texto/FechaHora.h"

// One row of a monthly report table as the booth writes it, the columns this system reads (the
// rest stay null or at their defaults). A null optional writes NULL.
struct RegistroCabina {
  std::optional<FechaHora> Fecha;
  std::optional<int> Tipo = 1;
  std::optional<QString> Clave;
  std::optional<QString> Interprete;
  std::optional<QString> Titulo;
  std::optional<QString> Autor;
  std::optional<FechaHora> FechaFin;
  std::optional<double> Duracion;
  std::optional<int> TipoAudio;
  std::optional<QString> Fuente;
  std::optional<QString> Error;
  std::optional<QString> Comando;
};

// A private MariaDB server for one test run: a data folder made by mariadb-install-db in a
// temporary folder, mariadbd on a free loopback port, and a real account (user korvan with a
// random password) so that the booth-account path is the real one. The server is stopped and
// its folder removed in the destructor; the server also dies with the test process.
class ServidorMariaDB {
public:
  ServidorMariaDB();
  ~ServidorMariaDB();
  ServidorMariaDB(const ServidorMariaDB &) = delete;
  ServidorMariaDB &operator=(const ServidorMariaDB &) = delete;

  // False when the server could not be started; `error()` tells why.
  bool activo() const { return activo_; }
  QString error() const { return error_; }

  QString host() const { return QStringLiteral("127.0.0.1"); }
  int puerto() const { return puerto_; }
  QString usuario() const { return QStringLiteral("korvan"); }
  QString contrasena() const { return contrasena_; }
  QString carpeta() const { return dir_.path(); }
  QString socket() const;
  // The server process, for tests that stop and resume it (SIGSTOP / SIGCONT).
  qint64 pid() const { return proceso_ ? proceso_->processId() : 0; }
  // Whether every thread of the server is stopped (after a SIGSTOP sent to pid()).
  bool Detenido() const;

  // An open QMYSQL connection with the account (utf8 by default; utf8mb4 on request).
  QSqlDatabase conexion(const QString &nombre, const QString &baseDatos = QStringLiteral("mysql"),
                        bool utf8mb4 = false) const;

  // The fixture's own statements; a failure aborts the test with the server's message.
  void Ejecuta(const QString &sql) const;
  void CreaBaseReporte(int anio) const;
  // REPORTES_VOXETA_<yyyy>.R<mm> with the automation system's exact columns (creates the
  // database when missing).
  void CreaTablaReporte(FechaHora mes) const;
  void BorraTablaReporte(FechaHora mes) const;
  // Inserts into the month table of the event's Fecha (or of `mes` when given); returns the id.
  qint64 InsertaEvento(const RegistroCabina &e, std::optional<FechaHora> mes = {}) const;

  // Writes <carpeta>/cabina.cnf ([cabina] user, password, port) with mode 0600.
  void EscribeCabinaCnf(const QString &carpeta) const;

private:
  bool Inicia();
  void Detiene();

  QTemporaryDir dir_;
  std::unique_ptr<QProcess> proceso_;
  int puerto_ = 0;
  QString contrasena_;
  bool activo_ = false;
  QString error_;
  QString nombreConexion_;
};

// The same value written the way MySQL reads it: NULL, a quoted text or a number.
QString LiteralMariaDB(const QVariant &valor);
