#include <QCoreApplication>
#include <QTextStream>

#include "app/cli/Ordenes.h"
#include "common/Versiones.h"

QList<Orden> &OrdenesRegistradas() {
  static QList<Orden> ordenes;
  return ordenes;
}

namespace {

int MuestraUso() {
  QTextStream err(stderr);
  err << "Uso: fedatos-cli ORDEN [opciones]\n\nÓrdenes:\n";
  for (const Orden &o : OrdenesRegistradas())
    err << "  " << o.nombre << ' ' << o.uso << '\n';
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("fedatos-cli"));
  QStringList argumentos = QCoreApplication::arguments().mid(1);
  if (argumentos.isEmpty())
    return MuestraUso();
  const QString nombre = argumentos.takeFirst();
  if (nombre == QStringLiteral("--version")) {
    QTextStream(stdout) << "fedatos-cli " << VersionPrograma() << '\n';
    return 0;
  }
  for (const Orden &o : OrdenesRegistradas())
    if (o.nombre == nombre)
      return o.manejador(argumentos);
  QTextStream(stderr) << "Orden desconocida: " << nombre << '\n';
  return MuestraUso();
}
