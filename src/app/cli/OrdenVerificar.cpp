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
                     "línea por fedato: «ok», «alterado» o «falta» y su nombre; una por evento "
                     "que el lote no pudo cortar («fallido»), y un resumen. El código de salida "
                     "es 0 sólo cuando todos están bien y cada manifiesto tiene algún fedato."));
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
  // Names come from the folder and the manifests: shown escaped, so that none can end its line.
  for (const RevisionFedato &f : r.fedatos) {
    out << f.Linea() << '\n';
    if (!f.motivo.isEmpty())
      err << TextoVisible(f.manifiesto) << ": " << TextoVisible(f.archivo) << ": " << f.motivo
          << '\n';
  }
  for (const FallidoManifiesto &f : r.fallidos)
    out << f.Linea() << '\n';
  for (const QString &m : r.sinFedatos)
    err << TextoVisible(m) << ": el manifiesto no tiene ningún fedato\n";
  if (r.interrumpida)
    err << "Verificación interrumpida: sólo se revisó lo listado arriba.\n";
  else if (r.manifiestos == 0)
    err << "No hay manifiestos (manifiesto_*.json) en la carpeta " << carpeta << '\n';
  out << r.Resumen() << '\n';
  return r.Correcto() ? 0 : 1;
}

RegistraOrden registro("verificar", descripcion, Verificar);

} // namespace
