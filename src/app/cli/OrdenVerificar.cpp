// fedatos-cli verificar: checks the proof package of a folder of clips, as an advertiser or an
// auditor would: every manifest's clips present, unchanged and tagged with their events.
#include <QFileInfo>
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/VerificacionPaquete.h"

namespace {

const char *const descripcion =
    "Verifica los fedatos de una carpeta contra sus manifiestos (presentes, sin cambios, con "
    "sus etiquetas).";

int Verificar(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("verificar"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("CARPETA"),
      QStringLiteral("la carpeta de los fedatos, con sus manifiesto_*.json. Se imprime una "
                     "línea por fedato: «ok», «alterado» o «falta» y su nombre; el código de "
                     "salida es 0 sólo cuando todos están bien."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const QString carpeta = opciones.Posicional();
  if (carpeta.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("falta la CARPETA de los fedatos"));
  if (!QFileInfo(carpeta).isDir())
    return opciones.ErrorDeUso(QStringLiteral("no es una carpeta: ") + carpeta);

  const ResultadoVerificacion r = VerificaCarpeta(carpeta);
  QTextStream out(stdout);
  QTextStream err(stderr);
  for (const RevisionFedato &f : r.fedatos) {
    out << f.Linea() << '\n';
    if (!f.motivo.isEmpty())
      err << f.manifiesto << ": " << f.archivo << ": " << f.motivo << '\n';
  }
  if (r.manifiestos == 0)
    err << "No hay manifiestos (manifiesto_*.json) en la carpeta " << carpeta << '\n';
  return r.Correcto() ? 0 : 1;
}

RegistraOrden registro("verificar", descripcion, Verificar);

} // namespace
