#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// How the query browser runs what a developer types, read-only or not.
//
// Read-only is enforced by the database engine, not by reading the statement's first word (a
// statement may start with a comment, WITH or anything the engine accepts): while a guard
// lives, SQLite runs the connection under PRAGMA query_only and MySQL/MariaDB under a read-only
// session (SET SESSION TRANSACTION READ ONLY). Any statement that would change a table, the
// schema or a database is then refused by the engine without changing anything; what only
// reads runs as usual.
//
// The engine's modes do not stop everything (a file written by INTO OUTFILE, ATTACH or VACUUM
// INTO, SET GLOBAL): the statement `sql` is first checked by MotivoNoSoloLectura
// (GuardiaSoloLectura.h) and refused with ESoloLectura, and on MySQL/MariaDB it runs inside a
// START TRANSACTION READ ONLY that is rolled back at the end.
class SoloLecturaEnAlcance {
public:
  // Nothing happens when `activa` is false or the connection is not open. Throws ESoloLectura
  // when `sql` may not run read-only, EKvnError when the engine cannot be put in read-only mode
  // (nothing may run then) or has no such mode.
  SoloLecturaEnAlcance(const QSqlDatabase &conexion, bool activa, const QString &sql);
  ~SoloLecturaEnAlcance();
  SoloLecturaEnAlcance(const SoloLecturaEnAlcance &) = delete;
  SoloLecturaEnAlcance &operator=(const SoloLecturaEnAlcance &) = delete;

private:
  QSqlDatabase conexion_;
  QStringList restaura_;
};

// The error of a statement refused because of the read-only mode, by the engine or before it
// ran; `motivo` is the clause that says why ("la sentencia modifica datos").
class ESoloLectura : public std::exception {
public:
  explicit ESoloLectura(const QString &motivo = QStringLiteral("la sentencia modifica datos"));
  const char *what() const noexcept override;

private:
  QByteArray texto_;
};

// Runs one statement that returns no rows. With `soloLectura` it runs under the guard above
// and a refusal throws ESoloLectura; any other failure is dumped and thrown as EKvnError.
// The answer is the number of rows the statement changed as the engine counts it (on SQLite
// the difference of total_changes(), so a CREATE after an UPDATE does not repeat the
// UPDATE's count), or nothing when the driver does not know it.
std::optional<qint64> EjecutaSentenciaDebug(const QSqlDatabase &conexion, const QString &sql,
                                            bool soloLectura);

// True for the error a database engine gives for a write in read-only mode.
bool EsRechazoSoloLectura(const QSqlDatabase &conexion, const QString &codigoNativo);
