// fedatos-cli sellar: the manifests of a folder that were left without a time stamp (the
// authority could not be reached during the batch) are stamped now.
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/VerificacionPaquete.h"
#include "firma/FirmaPaquete.h"
#include "pagina/PaginaPaquete.h"
#include "texto/TextoVisible.h"

namespace {

// Hands a folder of clips to SellaCarpeta, which requests the missing time stamps and reports one
// line per manifest, and then prints those lines. The exit code is 0 only when SellaCarpeta says
// that everything is stamped.
const char *const descripcion =
    "Pide el sello de tiempo de los manifiestos de una carpeta que quedaron sin él.";

int Sellar(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("sellar"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("CARPETA"),
      QStringLiteral("la carpeta de los fedatos. Cada manifiesto_*.json sin su .tsr se envía a "
                     "la autoridad de sellado de [FIRMA] TSA; se imprime una línea por "
                     "manifiesto. El código de salida es 0 cuando todos quedaron sellados."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  if (const auto fin = opciones.FaltaCarpetaFedatos())
    return *fin;
  const QString carpeta = opciones.Posicional();
  QStringList lineas;
  bool todo = SellaCarpeta(carpeta, lineas);
  // The pages show each manifest's stamp: made anew once one is added.
  if (!lineas.filter(QRegularExpression(QStringLiteral("^sellado "))).isEmpty())
    todo = EscribePaginasCarpeta(carpeta, lineas) && todo;
  QTextStream out(stdout);
  for (const QString &l : lineas)
    out << TextoVisible(l) << '\n';
  return todo ? 0 : 1;
}

RegistraOrden registro("sellar", descripcion, Sellar);

} // namespace
