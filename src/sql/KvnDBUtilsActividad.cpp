// The activity record: one row of ActivityLog per logged action, on the given connection or
// the program-wide one. The program-wide connection is the SQLite Config.db of the desktop
// program; a MySQL/MariaDB connection works the same, so the table and the insert are written
// for both drivers and every value is bound, never spliced into the text.
#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include "common/Errores.h"
#include "common/Red.h"
#include "common/Versiones.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"

namespace {

// The databases whose ActivityLog was made sure of in this run (connection and database).
QSet<QString> &TablasRevisadas() {
  static QSet<QString> revisadas;
  return revisadas;
}

QString ClaveConexion(const QSqlDatabase &db) {
  return db.connectionName() + u'\n' + db.databaseName();
}

// The same columns on both engines; TS is filled by the engine when the row is written.
QString SQLCreaActividad(const QSqlDatabase &db) {
  if (EsMySQL(db))
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS ActivityLog (\n"
        "  `ID` int(11) NOT NULL AUTO_INCREMENT,\n"
        "  `TS` timestamp NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
        "  `FechaLocal` datetime DEFAULT NULL,\n"
        "  `IP` varchar(200) DEFAULT NULL,\n"
        "  `MAC` varchar(200) DEFAULT NULL,\n"
        "  `Usuario` varchar(200) DEFAULT NULL,\n"
        "  `Accion` text DEFAULT NULL,\n"
        "  `Objeto` varchar(200) DEFAULT NULL,\n"
        "  `IDObjeto` int(11) DEFAULT NULL,\n"
        "  `Programa` varchar(200) DEFAULT NULL,\n"
        "  `Version` varchar(50) DEFAULT NULL,\n"
        "  PRIMARY KEY (`ID`)\n"
        ") ENGINE=MyISAM DEFAULT CHARSET=utf8 COLLATE=utf8_general_ci");
  // SQLite has no ON UPDATE; rows of this table are only ever inserted.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ActivityLog (\n"
                        "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                        "  TS TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
                        "  FechaLocal DATETIME DEFAULT NULL,\n"
                        "  IP VARCHAR(200) DEFAULT NULL,\n"
                        "  MAC VARCHAR(200) DEFAULT NULL,\n"
                        "  Usuario VARCHAR(200) DEFAULT NULL,\n"
                        "  Accion TEXT DEFAULT NULL,\n"
                        "  Objeto VARCHAR(200) DEFAULT NULL,\n"
                        "  IDObjeto INTEGER DEFAULT NULL,\n"
                        "  Programa VARCHAR(200) DEFAULT NULL,\n"
                        "  Version VARCHAR(50) DEFAULT NULL\n"
                        ")");
}

// Runs one statement with its bound values; a failure leaves the SQL error dump and throws, as
// every statement of the program does.
QSqlQuery Ejecuta(const QSqlDatabase &db, const QString &sql, const QVariantList &valores = {}) {
  auto falla = [&sql](const QString &mensaje) {
    const EKvnError error(TKVNZQuery::ClaseErrorSQL(), mensaje);
    GuardaErrorSQL(error, sql);
    throw error;
  };
  if (!db.isValid() || !db.isOpen())
    falla(QStringLiteral("La conexión no está abierta"));
  QSqlQuery q(db);
  if (!q.prepare(sql))
    falla(q.lastError().text());
  for (const QVariant &v : valores)
    q.addBindValue(v);
  if (!q.exec())
    falla(q.lastError().text());
  return q;
}

void CreaTablaActividad(const QSqlDatabase &db) {
  Ejecuta(db, SQLCreaActividad(db));
  TablasRevisadas().insert(ClaveConexion(db));
}

} // namespace

qint64 RegistraActividad(const QSqlDatabase &conexion, const QString &accion,
                         const QString &usuario, int idObjeto, const QString &objeto) {
  const QSqlDatabase db = conexion.isValid() ? conexion : ConexionGlobal();
  if (!TablasRevisadas().contains(ClaveConexion(db)))
    CreaTablaActividad(db);

  QString columnas = QStringLiteral("FechaLocal, Usuario, Programa, IP, MAC, Accion, Version");
  // Wall-clock time as both engines read a DATETIME written as text.
  QVariantList valores{QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       usuario,
                       NombreProducto(),
                       DireccionIP(),
                       DireccionMAC(),
                       accion,
                       VersionPrograma()};
  if (!objeto.isEmpty()) {
    columnas += QStringLiteral(", Objeto, IDObjeto");
    valores << objeto << idObjeto;
  }
  QString marcas;
  for (qsizetype i = 0; i < valores.size(); ++i)
    marcas += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  const QString sql = QStringLiteral("INSERT INTO ActivityLog (") + columnas +
                      QStringLiteral(") VALUES (") + marcas + u')';

  QSqlQuery q = [&] {
    try {
      return Ejecuta(db, sql, valores);
    } catch (const std::exception &) {
      // The table may have gone since it was checked (another program, a restored file).
      CreaTablaActividad(db);
      return Ejecuta(db, sql, valores);
    }
  }();
  const QVariant id = q.lastInsertId();
  return id.isValid() ? id.toLongLong() : -1;
}
