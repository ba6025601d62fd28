// fedatos-cli constancias: the affidavits of a batch made again from its manifest (a batch
// makes them itself; this serves a manifest whose papers were lost or an earlier batch).
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "constancias/Constancias.h"

namespace {

const char *const descripcion =
    "Hace las constancias de transmisión (PDF, una por anunciante) de un manifiesto de lote.";

int Constancias(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("constancias"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("MANIFIESTO"),
      QStringLiteral("el manifiesto_*.json del lote. Las constancias se escriben a su lado, sin "
                     "reemplazar archivos; se imprime la ruta de cada una."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const QString manifiesto = opciones.Posicional();
  if (manifiesto.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("falta el MANIFIESTO del lote"));

  QString error;
  const QStringList escritas = GeneraConstancias(manifiesto, &error);
  QTextStream out(stdout);
  for (const QString &ruta : escritas)
    out << ruta << '\n';
  out.flush();
  if (!error.isEmpty()) {
    QTextStream(stderr) << error << '\n';
    return 1;
  }
  if (escritas.isEmpty())
    QTextStream(stderr) << "El lote no tiene comerciales: no hay constancias que hacer.\n";
  return 0;
}

RegistraOrden registro("constancias", descripcion, Constancias, true);

} // namespace
