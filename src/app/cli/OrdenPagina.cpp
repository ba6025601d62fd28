// fedatos-cli pagina: the advertiser's page (index.html) of every manifest of a folder, made
// anew: for a package written before batches made it, or after its files changed.
#include <QFileInfo>
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "pagina/PaginaPaquete.h"
#include "texto/TextoVisible.h"

namespace {

// Serves twice: as the description in the command's own help and, through the registration below,
// in the program's list of commands.
const char *const descripcion =
    "Hace la página del paquete (index.html) de cada manifiesto de una carpeta de fedatos.";

// Lee and FaltaCarpetaFedatos can each end the command with an exit code of their own, so the
// folder is taken only after both have passed.
int Pagina(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("pagina"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("CARPETA"),
      QStringLiteral("la carpeta de los fedatos. La página de cada manifiesto_*.json se hace de "
                     "nuevo (la anterior de ese manifiesto se reemplaza; ningún otro archivo); "
                     "se imprime una línea por manifiesto. El código de salida es 0 cuando "
                     "todos tienen su página."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  if (const auto fin = opciones.FaltaCarpetaFedatos())
    return *fin;
  const QString carpeta = opciones.Posicional();
  QStringList lineas;
  // A false result does not stop the output: the lines gathered so far are still printed, and only
  // the exit code changes, to 1.
  const bool todas = EscribePaginasCarpeta(carpeta, lineas);
  QTextStream out(stdout);
  for (const QString &l : lineas)
    out << TextoVisible(l) << '\n';
  return todas ? 0 : 1;
}

// The constructor appends the command to OrdenesRegistradas, where main finds it by name; grafica
// keeps its default, false.
RegistraOrden registro("pagina", descripcion, Pagina);

} // namespace
