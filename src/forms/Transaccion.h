#pragma once

#include <QSqlDatabase>

// A transaction on a connection for a scope: rolled back unless Confirma() committed it.
// Throws EKvnError when the transaction cannot be started or committed.
class Transaccion {
public:
  explicit Transaccion(const QSqlDatabase &conexion);
  ~Transaccion();
  Transaccion(const Transaccion &) = delete;
  Transaccion &operator=(const Transaccion &) = delete;

  void Confirma();

private:
  QSqlDatabase conexion_;
  bool abierta_ = false;
};
