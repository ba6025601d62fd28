// fedatos-cli buscar: which recording holds a moment.
#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/VoxetaUtils.h"
#include "common/Formatos.h"

#include <QTextStream>

namespace {

const QString formatoCli = QStringLiteral("yyyy-mm-dd hh:nn:ss");

int Buscar(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("buscar"),
                         QStringLiteral("Dice qué grabación contiene un momento."));
  opciones.Agrega(QStringLiteral("grabaciones"), QStringLiteral("Carpeta de las grabaciones."),
                  QStringLiteral("CARPETA"));
  opciones.Agrega(QStringLiteral("momento"), QStringLiteral("El momento buscado."),
                  QStringLiteral("\"AAAA-MM-DD HH:MM:SS\""));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const auto momento =
      Formatos::LeeFechaHora(formatoCli, opciones.Valor(QStringLiteral("momento")));
  if (!opciones.Tiene(QStringLiteral("grabaciones")))
    return opciones.ErrorDeUso(QStringLiteral("falta --grabaciones CARPETA"));
  if (!momento)
    return opciones.ErrorDeUso(QStringLiteral("--momento lleva la forma \"AAAA-MM-DD HH:MM:SS\""));

  FechaHora inicio;
  int cuenta = -1; // stays so when the month folder is missing
  const QString archivo =
      BuscaArchivoGrabalia(opciones.Valor(QStringLiteral("grabaciones")), *momento, inicio, cuenta);
  QTextStream out(stdout);
  out << "archivo=" << archivo << '\n';
  out << "inicio="
      << (archivo.isEmpty() ? QString() : Formatos::FormateaFechaHora(formatoCli, inicio)) << '\n';
  out << "cuenta=" << (cuenta < 0 ? QString() : QString::number(cuenta)) << '\n';
  return 0;
}

RegistraOrden registro("buscar", "Dice qué grabación contiene un momento.", Buscar);

} // namespace
