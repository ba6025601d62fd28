#pragma once

#include <QStringList>

#include <functional>

// The commands of fedatos-cli. Each command file registers itself with a static RegistraOrden;
// the handler receives the arguments after the command name and returns the exit code: 0 done,
// 1 failed (the reason on standard error), 2 usage error.
using ManejadorOrden = std::function<int(const QStringList &argumentos)>;

struct Orden {
  QString nombre;
  QString descripcion; // one line, shown by "fedatos-cli --help"
  ManejadorOrden manejador;
  // Draws with Qt Gui (the affidavits' PDF), so it runs under a QGuiApplication.
  bool grafica = false;
};

QList<Orden> &OrdenesRegistradas();

struct RegistraOrden {
  RegistraOrden(const char *nombre, const char *descripcion, ManejadorOrden manejador,
                bool grafica = false) {
    OrdenesRegistradas().append(
        {QString::fromUtf8(nombre), QString::fromUtf8(descripcion), std::move(manejador), grafica});
  }
};

// A command that learns of an interruption signal only once its work is complete says so and
// calls this: the program then exits with the command's own code instead of 128 + the signal.
void SenalLlegoSinEfecto();
bool SenalLlegoSinEfectoAnotada();
