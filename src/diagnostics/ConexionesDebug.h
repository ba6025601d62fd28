#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include "datos/TDataSet.h"

// What the debug windows need to know about the program's connections and datasets.

// The form that owns the program's default connection, and the component name under which the
// debug windows list that connection. The start-up form registers itself when it sets the
// default connection; nullptr clears it.
void AsignaDuenoConexionGlobal(QObject *dueno, const QString &nombreComponente);
QObject *DuenoConexionGlobal();

// A database connection as the debug windows list it: its component name and the connection.
struct ConexionListada {
  QString nombre;
  QSqlDatabase conexion;
};

// The component name of a connection: the registered name of the default connection, the
// object name of the TKvnConexion that holds it, else Qt's connection name.
QString NombreComponenteConexion(const QSqlDatabase &conexion, const QObject *dueno = nullptr);
// The connected connections owned by a form (its TKvnConexion descendants), in order.
QList<ConexionListada> ConexionesConectadasDe(const QObject *forma);
// "name (host / database)", with what is known; the database of SQLite is its file.
QString DescribeConexion(const QString &nombre, const QSqlDatabase &conexion);

// A text that the query browser opens as a query: its trimmed, upper-cased text begins with
// SELECT or SHOW. Anything else runs as a statement.
bool EsConsultaDeFilas(const QString &sql);

// The name of a field's type as the dataset layer names it (Entero, Texto, FechaHora ...).
QString NombreTipoDato(TipoCampo tipo);
