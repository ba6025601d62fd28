// fedatos-cli buscar: which recording holds a moment.
#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "archivos/VoxetaUtils.h"
#include "common/CarpetaPrograma.h"
#include "texto/Formatos.h"
#include "texto/Plural.h"

#include <QTextStream>

namespace {

// Looks up the recording that covers a given moment and prints its path, its start and a count of
// .m4a files as key=value lines. Buscar reads the options, leaves the search to
// BuscaArchivoGrabalia and turns its answer into text. A search that finds nothing writes to
// standard error and returns 1, so a script reading standard output gets no half result.
const QString formatoCli = QStringLiteral("yyyy-mm-dd hh:nn:ss");

int Buscar(const QStringList &argumentos) {
  OpcionesOrden opciones(
      QStringLiteral("buscar"),
      QStringLiteral("Dice qué grabación contiene un momento: archivo= (su ruta), inicio= (cuándo\n"
                     "comienza) y archivos_m4a_del_mes= (cuántos .m4a hay en la carpeta del mes,\n"
                     "con sus subcarpetas)."));
  opciones.Agrega(QStringLiteral("grabaciones"), QStringLiteral("Carpeta de las grabaciones."),
                  QStringLiteral("CARPETA"));
  opciones.Agrega(QStringLiteral("momento"), QStringLiteral("El momento buscado."),
                  QStringLiteral("\"AAAA-MM-DD HH:MM:SS\""));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  // Checked only after --grabaciones, so when both are missing the folder is the one reported.
  const auto momento =
      Formatos::LeeFechaHora(formatoCli, opciones.Valor(QStringLiteral("momento")));
  if (!opciones.Tiene(QStringLiteral("grabaciones")))
    return opciones.ErrorDeUso(QStringLiteral("falta --grabaciones CARPETA"));
  if (!momento)
    return opciones.ErrorDeUso(QStringLiteral("--momento lleva la forma \"AAAA-MM-DD HH:MM:SS\""));

  const QString grabaciones = opciones.Valor(QStringLiteral("grabaciones"));
  FechaHora inicio;
  int cuenta = -1; // stays so when the month folder is missing
  // The call fills inicio and cuenta as well; an empty path means that no recording was found.
  const QString archivo = BuscaArchivoGrabalia(grabaciones, *momento, inicio, cuenta);
  if (archivo.isEmpty()) {
    // The window's message, then what the month folder held.
    QTextStream err(stderr);
    err << "No se encontraron archivos para la fecha y hora seleccionadas.\n";
    // In these formats "mm" is the month and "nn" the minutes: a moment in March 2024 gives the
    // folder "2024 03" under the recordings.
    const QString mes = ConSeparadorFinal(grabaciones) +
                        Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), *momento);
    // Zero files still means that the folder exists. For 14:25:10 the second message names the
    // span from 14:00:00 to 14:25:10, since the zeros in the first format are literal.
    if (cuenta < 0)
      err << "No existe la carpeta del mes \"" << mes << "\".\n";
    else
      err << "La carpeta del mes \"" << mes << "\" tiene "
          << Plural(cuenta, "archivo .m4a", "archivos .m4a") << "; ninguno comienza entre las "
          << Formatos::FormateaFechaHora(QStringLiteral("hh:00:00"), *momento) << " y las "
          << Formatos::FormateaFechaHora(QStringLiteral("hh:nn:ss"), *momento) << " de ese día.\n";
    return 1;
  }
  QTextStream out(stdout);
  out << "archivo=" << archivo << '\n';
  out << "inicio=" << Formatos::FormateaFechaHora(formatoCli, inicio) << '\n';
  out << "archivos_m4a_del_mes=" << cuenta << '\n';
  return 0;
}

RegistraOrden registro("buscar", "Dice qué grabación contiene un momento.", Buscar);

} // namespace
