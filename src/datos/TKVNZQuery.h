#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>

#include "datos/TDataSet.h"

// Whether the connection talks to MySQL or MariaDB: Qt's QMYSQL or QMARIADB driver. The one
// answer for every "is this the booth's engine" choice (SQL dialect, read-only mode, the
// activity table); ProtocoloDe names such a connection "mysql-5".
bool EsMySQL(const QSqlDatabase &conexion);

// The system's query: a dataset over a statement run on a QSqlDatabase. Opening runs the
// statement and buffers its rows; ExecSQL runs a statement that returns no rows. Every failed
// open or statement writes the SQL error dump (GuardaErrorSQL, with the whole statement) and
// the same error then goes on to the caller as EKvnError. A row of a single-table SELECT can be
// edited, appended or deleted and posted back to that table.
class TKVNZQuery : public TDataSet {
  Q_OBJECT

public:
  explicit TKVNZQuery(QObject *owner = nullptr) : TDataSet(owner) {}

  QSqlDatabase Connection() const { return conexion_; }
  void SetConnection(const QSqlDatabase &conexion);
  bool TieneConexion() const { return conexion_.isValid(); }

  QString SQL() const { return sql_; }
  // Closes the query when it is open, and forgets the bound values.
  void SetSQL(const QString &sql);
  // Values bound in order to the statement's "?" marks when it is opened.
  QVariantList Params() const { return parametros_; }
  void SetParams(const QVariantList &parametros);

  // Runs a statement that returns no rows.
  void ExecSQL();
  // Rows changed by the last ExecSQL (-1 when unknown).
  int RowsAffected() const { return filasAfectadas_; }
  QVariant LastInsertId() const { return ultimoId_; }

  // The class name that failed statements carry in logs and dumps.
  static QString ClaseErrorSQL() { return QStringLiteral("EZSQLException"); }

protected:
  void AbreDatos() override;
  void AlCerrar() override;
  void AntesDePost(Fila &fila, bool nueva, const Fila *anterior) override;
  void AntesDeBorrar(const Fila &fila) override;

  // The two operations that talk to the server; each dumps a failure and rethrows it.
  virtual void AbreInterno();
  virtual void EjecutaInterno();

private:
  [[noreturn]] void FallaSQL(const QString &mensaje, const QString &sql);
  // Defines the fields from the result's columns; returns their types.
  QList<TipoCampo> DefineColumnas(const QSqlRecord &columnas, bool mysql);
  // A plain read on a MySQL connection, straight from the client library (see the .cpp);
  // false when the statement or the connection does not suit it.
  bool AbreMySQL();
  // The table of a single-table SELECT; throws when the statement is not one.
  QString TablaActualizable() const;
  // The columns of a table (database-qualified names allowed).
  QSqlRecord ColumnasDeTabla(const QString &tabla);
  // Names of the primary key's columns (none when the table has no primary key).
  QStringList ClavePrimaria(const QString &tabla) const;
  // Key fields of the table (the primary key, else every field of the row).
  QList<int> CamposClave(const QString &tabla, const QSqlRecord &columnas) const;
  void AgregaCondicionClave(const QString &tabla, const QSqlRecord &columnas, const Fila &fila,
                            QString &sql, QVariantList &valores) const;
  void EjecutaActualizacion(const QString &sql, const QVariantList &valores);

  QSqlDatabase conexion_;
  QString sql_;
  QVariantList parametros_;
  int filasAfectadas_ = -1;
  QVariant ultimoId_;
};
