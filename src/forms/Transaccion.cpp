/*
 * Ties a database transaction to the life of an object: construction begins it, Confirma commits
 * it, and destruction rolls it back while abierta_ is still set.
 */
#include "forms/Transaccion.h"

#include <QSqlError>

#include "common/Errores.h"
#include "registro/kvnDebugUtils.h"

Transaccion::Transaccion(const QSqlDatabase &conexion) : conexion_(conexion) {
  if (!conexion_.transaction())
    throw EKvnError(QStringLiteral("EZSQLException"),
                    QStringLiteral("No fue posible iniciar la transacción: ") +
                        conexion_.lastError().text());
  abierta_ = true;
}

Transaccion::~Transaccion() {
  // A failed rollback is only logged, since an exception leaving a destructor would end the
  // program.
  if (abierta_ && !conexion_.rollback())
    EscribeLog(QStringLiteral("Silent except: Transaccion.Revierte: ") +
               conexion_.lastError().text());
}

void Transaccion::Confirma() {
  // When the commit fails abierta_ stays true, so the destructor still rolls back.
  if (!conexion_.commit())
    throw EKvnError(QStringLiteral("EZSQLException"),
                    QStringLiteral("No fue posible confirmar la transacción: ") +
                        conexion_.lastError().text());
  abierta_ = false;
}
