#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "datos/TKVNZQuery.h"
#include "datos/TKvnMemTable.h"

// The thin layer between the program and the database: queries and MySQL connections with
// retries, statements with uniform error dumps, existence checks, copies of query results into
// in-memory tables, a form's queries wired to a connection, and the activity record. Callers
// own everything these helpers return.

// The program-wide default connection (Config.db once the start-up form opened it). Not owned.
QSqlDatabase ConexionGlobal();
void AsignaConexionGlobal(const QSqlDatabase &conexion);

// An open database connection that closes and unregisters itself when freed.
class TKvnConexion : public QObject {
  Q_OBJECT

public:
  // Registers a connection of `driver` under a unique name (not yet open).
  explicit TKvnConexion(const QString &driver, QObject *owner = nullptr);
  ~TKvnConexion() override;
  QSqlDatabase db() const { return QSqlDatabase::database(nombre_, false); }
  QString nombre() const { return nombre_; }
  // "mysql-5" for MySQL/MariaDB, "sqlite-3" for SQLite, else the Qt driver name.
  QString Protocolo() const;

private:
  QString nombre_;
};

// The protocol name of a connection, as above.
QString ProtocoloDe(const QSqlDatabase &conexion);

// How long one connection attempt may wait (seconds; default 5), and the pause between
// attempts (milliseconds; default 0: one after another).
void AsignaEsperaConexion(int segundos);
// How long a statement may wait for the server's answer (seconds; default 30): a server that
// stops answering fails the statement then.
void AsignaEsperaLectura(int segundos);
void AsignaPausaEntreIntentos(int ms);

// A new query bound to the connection, with `owner` as its QObject parent (then free it before
// the owner, or release it to the owner). Up to eleven attempts; nullptr when all failed.
std::unique_ptr<TKVNZQuery> NuevoQry(const QSqlDatabase &conexion, QObject *owner = nullptr);

// A new, connected MySQL connection (port 3306 unless given). Up to eleven attempts, each
// failure logged (never the password); nullptr when all failed, or when the calling work was
// cancelled (no further attempt starts then).
// `falla` (may be null) receives the last attempt's failure: the server's or the client
// library's error number (0 when there was none) and its text.
struct FallaConexion {
  int codigo = 0;
  QString texto;
};
std::unique_ptr<TKvnConexion> NuevaConeccion(const QString &host, const QString &baseDatos,
                                             const QString &usuario, const QString &contrasena,
                                             int puerto = 3306, FallaConexion *falla = nullptr);

// The MySQL account of the booth servers: `cabina.cnf` in the program folder, an option file in
// MySQL's format, group [cabina] with user= (default korvan), password= and port= (default
// 3306). A file that group or others may read is refused. `motivo` receives why the account
// could not be read (no password in it).
struct CuentaCabina {
  QString usuario = QStringLiteral("korvan");
  QString contrasena;
  int puerto = 3306;
};
std::optional<CuentaCabina> LeeCuentaCabina(QString *motivo = nullptr);
// The path of that file.
QString ArchivoCuentaCabina();

// Creates the query, sets the statement and opens it (a failure is dumped and thrown).
std::unique_ptr<TKVNZQuery> AbreQuery(const QSqlDatabase &conexion, const QString &sql,
                                      QObject *owner = nullptr);
// Runs a statement. An INSERT returns the new id; an UPDATE or DELETE on MySQL the number of
// rows it changed; anything else -1. With `archivo` the statement is also saved to that file.
qint64 EjecutaSQL(const QSqlDatabase &conexion, const QString &sql, const QString &archivo = {});

bool ExisteBaseDeDatos(const QSqlDatabase &conexion, const QString &nombre);
bool ExisteTabla(const QSqlDatabase &conexion, const QString &baseDatos, const QString &tabla);
// Any error gives false.
bool ExisteBaseDeDatosEnServidor(const QString &host, const QString &usuario,
                                 const QString &contrasena, const QString &baseDatos,
                                 int puerto = 3306);

// Wires a form's queries (its QObject children) by their int property "Tag": 0 gets the
// connection and is opened, 1 gets the connection only, 2 is opened only, 3 or more is left
// alone. Never stops on an error (logged in debug mode).
void AssignConnections(const QSqlDatabase &conexion, QObject *form);

// Writes a row of the activity table (ActivityLog); an invalid connection means
// ConexionGlobal(). Returns the new row's id. Callers treat it as best effort.
qint64 RegistraActividad(const QSqlDatabase &conexion, const QString &accion,
                         const QString &usuario = {}, int idObjeto = 0, const QString &objeto = {});

// Empties `destino` and copies every row of the statement into it, with a progress bar when
// asked; with `creaCampos` the fields it lacks are added from the result's columns.
void LlenaMemoria(TKvnMemTable &destino, const QSqlDatabase &conexion, const QString &sql,
                  const QString &textoProgreso, bool mostrarProgreso, bool reiniciaCampos,
                  bool creaCampos);
// Adds to `destino` the fields of `origen` it lacks (texts 255 characters long), except the
// comma-separated `exclusiones`; with `reinicia` its fields are dropped first.
void CreaCampos(const TDataSet &origen, TKvnMemTable &destino, const QString &exclusiones,
                bool reinicia);
// Copies the current row of `origen` into the row being edited or inserted in `destino`, field
// by field by name, skipping `omitido`.
void CopiaRegistro(const TDataSet &origen, TDataSet &destino, const QString &omitido = {});

// Select-list helpers of the catalogue forms.
QStringList ColumnasDeSelect(const QString &sql);
QString AliasDeColumna(const QString &columna);
QStringList NombresDeColumnas(const QString &sql, bool quitaPrefijoTabla = false);
QString SubconsultaDeSelect(const QString &sql);
