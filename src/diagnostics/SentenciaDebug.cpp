/*
 * Runs one typed statement and counts the rows it changed, under a read-only guard when asked. The
 * guard's constructor checks the text, switches the engine to read-only and notes in restaura_ the
 * statements that undo the switch; its destructor runs them in that order, also when the statement
 * throws. A read-only refusal leaves as ESoloLectura, while another failure of the statement goes
 * through Falla, which records the SQL and throws.
 */
#include "diagnostics/SentenciaDebug.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "common/Errores.h"
#include "diagnostics/GuardiaSoloLectura.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"

namespace {

bool EsSQLite(const QSqlDatabase &c) {
  return ProtocoloDe(c) == QStringLiteral("sqlite-3");
}

[[noreturn]] void Falla(const QString &mensaje, const QString &sql) {
  GuardaErrorSQL(QStringLiteral("EZSQLException"), mensaje, sql);
  throw EKvnError(QStringLiteral("EZSQLException"), mensaje);
}

// Runs a statement of the guard itself; its failure stops everything.
void Ejecuta(const QSqlDatabase &conexion, const QString &sql) {
  QSqlQuery q(conexion);
  if (!q.exec(sql))
    Falla(q.lastError().text(), sql);
}

std::optional<qint64> TotalCambios(const QSqlDatabase &conexion) {
  QSqlQuery q(conexion);
  if (!q.exec(QStringLiteral("SELECT total_changes()")) || !q.next())
    return std::nullopt;
  return q.value(0).toLongLong();
}

} // namespace

SoloLecturaEnAlcance::SoloLecturaEnAlcance(const QSqlDatabase &conexion, bool activa,
                                           const QString &sql) {
  if (!activa || !conexion.isOpen())
    return;
  if (const QString motivo = MotivoNoSoloLectura(conexion, sql); !motivo.isEmpty()) {
    EscribeLog(QStringLiteral("SoloLecturaEnAlcance: no se ejecutó, ") + motivo +
               QStringLiteral(": ") + sql);
    throw ESoloLectura(motivo);
  }
  if (EsSQLite(conexion)) {
    QSqlQuery q(conexion);
    const bool antes =
        q.exec(QStringLiteral("PRAGMA query_only")) && q.next() && q.value(0).toInt();
    Ejecuta(conexion, QStringLiteral("PRAGMA query_only = 1"));
    if (!antes)
      restaura_.append(QStringLiteral("PRAGMA query_only = 0"));
  } else if (EsMySQL(conexion)) {
    Ejecuta(conexion, QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    // The program never keeps a session read-only otherwise.
    restaura_.append(QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
    Ejecuta(conexion, QStringLiteral("START TRANSACTION READ ONLY"));
    // Put first, so the transaction ends before the session goes back to READ WRITE.
    restaura_.prepend(QStringLiteral("ROLLBACK"));
  } else {
    throw EKvnError(QStringLiteral("EDatabaseError"),
                    QStringLiteral("La conexión %1 no tiene modo de solo lectura.")
                        .arg(conexion.connectionName()));
  }
  conexion_ = conexion;
}

SoloLecturaEnAlcance::~SoloLecturaEnAlcance() {
  if (restaura_.isEmpty() || !conexion_.isOpen())
    return;
  // A failure is only logged: throwing from a destructor would end the program.
  for (const QString &sql : std::as_const(restaura_)) {
    QSqlQuery q(conexion_);
    if (!q.exec(sql))
      EscribeLog(
          QStringLiteral("SoloLecturaEnAlcance: no se pudo quitar el modo de solo lectura: ") +
          q.lastError().text());
  }
}

ESoloLectura::ESoloLectura(const QString &motivo)
    : texto_((QStringLiteral("La sentencia no se ejecutó: «Solo lectura» está marcado y ") +
              motivo + QLatin1Char('.'))
                 .toUtf8()) {}

// The pointer is good while the exception lives, since texto_ owns the UTF-8 bytes.
const char *ESoloLectura::what() const noexcept {
  return texto_.constData();
}

bool EsRechazoSoloLectura(const QSqlDatabase &conexion, const QString &codigoNativo) {
  // SQLITE_READONLY (8, with its extended codes 8 + n*256); MySQL/MariaDB
  // ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION.
  bool ok = false;
  // An empty or non-numeric code is not a refusal.
  const int codigo = codigoNativo.toInt(&ok);
  if (!ok)
    return false;
  // The low byte holds the primary code: 264 is 8 + 256, and 264 & 0xff gives 8.
  if (EsSQLite(conexion))
    return (codigo & 0xff) == 8;
  if (EsMySQL(conexion))
    return codigo == 1792;
  return false;
}

std::optional<qint64> EjecutaSentenciaDebug(const QSqlDatabase &conexion, const QString &sql,
                                            bool soloLectura) {
  if (!conexion.isValid() || !conexion.isOpen())
    Falla(QStringLiteral("La conexión no está abierta"), sql);
  SoloLecturaEnAlcance guarda(conexion, soloLectura, sql);
  const std::optional<qint64> antes = EsSQLite(conexion) ? TotalCambios(conexion) : std::nullopt;
  QSqlQuery q(conexion);
  if (!q.exec(sql)) {
    const QSqlError e = q.lastError();
    if (soloLectura && EsRechazoSoloLectura(conexion, e.nativeErrorCode()))
      throw ESoloLectura();
    Falla(e.text(), sql);
  }
  // Totals of 12 before and 15 after give 3. When the first total could not be read, the driver's
  // own count below is used.
  if (antes) {
    const std::optional<qint64> despues = TotalCambios(conexion);
    return despues ? std::optional<qint64>(*despues - *antes) : std::nullopt;
  }
  const int n = q.numRowsAffected();
  return n < 0 ? std::nullopt : std::optional<qint64>(n);
}
