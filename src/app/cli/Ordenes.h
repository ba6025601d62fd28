#pragma once

#include <QStringList>

#include <functional>

// The commands of fedatos-cli. Each command file registers itself with a static RegistraOrden;
// the handler receives the arguments after the command name and returns the exit code.
using ManejadorOrden = std::function<int(const QStringList &argumentos)>;

struct Orden {
  QString nombre;
  QString uso; // one-line usage shown by "fedatos-cli" without arguments
  ManejadorOrden manejador;
};

QList<Orden> &OrdenesRegistradas();

struct RegistraOrden {
  RegistraOrden(const char *nombre, const char *uso, ManejadorOrden manejador) {
    OrdenesRegistradas().append(
        {QString::fromUtf8(nombre), QString::fromUtf8(uso), std::move(manejador)});
  }
};
