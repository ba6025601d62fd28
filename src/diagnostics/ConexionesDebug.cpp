/*
 * Names and lists database connections for the debug windows. The start-up form's registration is
 * kept in two file-level variables, which NombreComponenteConexion and DuenoConexionGlobal read;
 * the other functions depend only on their arguments.
 */
#include "diagnostics/ConexionesDebug.h"

#include <QPointer>

#include "sql/KvnDBUtils.h"

namespace {

// Becomes null by itself when the owner is destroyed, so DuenoConexionGlobal does not return a
// dangling pointer.
QPointer<QObject> gDueno;
QString gNombreGlobal;

} // namespace

void AsignaDuenoConexionGlobal(QObject *dueno, const QString &nombreComponente) {
  gDueno = dueno;
  gNombreGlobal = dueno ? nombreComponente : QString();
}

QObject *DuenoConexionGlobal() {
  return gDueno.data();
}

QString NombreComponenteConexion(const QSqlDatabase &conexion, const QObject *dueno) {
  const QString nombre = conexion.connectionName();
  // Connections are matched by Qt connection name, and the registered global name wins over any
  // TKvnConexion found under the owner.
  if (!gNombreGlobal.isEmpty() && nombre == ConexionGlobal().connectionName())
    return gNombreGlobal;
  if (dueno)
    for (const TKvnConexion *c : dueno->findChildren<TKvnConexion *>())
      if (c->nombre() == nombre && !c->objectName().isEmpty())
        return c->objectName();
  return nombre;
}

QList<ConexionListada> ConexionesConectadasDe(const QObject *forma) {
  QList<ConexionListada> r;
  if (!forma)
    return r;
  for (const TKvnConexion *c : forma->findChildren<TKvnConexion *>()) {
    const QSqlDatabase db = c->db();
    // Closed connections are left out; one without an object name is listed under its own
    // connection name.
    if (db.isOpen())
      r.append({c->objectName().isEmpty() ? c->nombre() : c->objectName(), db});
  }
  return r;
}

QString DescribeConexion(const QString &nombre, const QSqlDatabase &conexion) {
  QStringList partes;
  if (!conexion.hostName().isEmpty())
    partes << conexion.hostName();
  if (!conexion.databaseName().isEmpty())
    partes << conexion.databaseName();
  if (partes.isEmpty())
    return nombre;
  // With host "db1" and database "ventas", the name "Principal" becomes "Principal (db1 /
  // ventas)"; without a host it is "Principal (ventas)".
  return nombre + QStringLiteral(" (") + partes.join(QStringLiteral(" / ")) + u')';
}

bool EsConsultaDeFilas(const QString &sql) {
  const QString t = sql.trimmed().toUpper();
  // Only the prefix is tested: "  select 1" passes, while a query starting with WITH or a comment
  // does not.
  return t.left(6) == QStringLiteral("SELECT") || t.left(4) == QStringLiteral("SHOW");
}

QString NombreTipoDato(TipoCampo tipo) {
  switch (tipo) {
  case TipoCampo::Entero:
    return QStringLiteral("Entero");
  case TipoCampo::Flotante:
    return QStringLiteral("Flotante");
  case TipoCampo::Texto:
    return QStringLiteral("Texto");
  case TipoCampo::Fecha:
    return QStringLiteral("Fecha");
  case TipoCampo::FechaHora:
    return QStringLiteral("FechaHora");
  case TipoCampo::Hora:
    return QStringLiteral("Hora");
  case TipoCampo::Blob:
    return QStringLiteral("Blob");
  }
  // Reached only by a value outside the cases above. With no default case, compilers can warn when
  // a new type is not handled here.
  return {};
}
