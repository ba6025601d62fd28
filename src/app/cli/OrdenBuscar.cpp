// fedatos-cli buscar: which recording holds a moment.
#include "app/cli/Ordenes.h"
#include "clips/VoxetaUtils.h"
#include "common/CarpetaPrograma.h"
#include "common/Formatos.h"
#include "common/Parametros.h"

#include <QMap>
#include <QTextStream>

namespace {

const QString formatoCli = QStringLiteral("yyyy-mm-dd hh:nn:ss");

int Buscar(const QStringList &argumentos) {
  QTextStream err(stderr);
  QMap<QString, QString> opciones;
  QStringList resto;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString &a = argumentos[i];
    if ((a == QStringLiteral("--grabaciones") || a == QStringLiteral("--momento") ||
         a == QStringLiteral("--carpeta")) &&
        i + 1 < argumentos.size())
      opciones.insert(a, argumentos[++i]);
    else
      resto.append(a);
  }
  if (opciones.contains(QStringLiteral("--carpeta")))
    AsignaCarpetaPrograma(opciones.value(QStringLiteral("--carpeta")));
  AsignaParametros(resto);

  const auto momento =
      Formatos::LeeFechaHora(formatoCli, opciones.value(QStringLiteral("--momento")));
  if (!opciones.contains(QStringLiteral("--grabaciones")) || !momento) {
    err << "Uso: fedatos-cli buscar --grabaciones CARPETA --momento \"AAAA-MM-DD HH:MM:SS\"\n";
    return 2;
  }

  FechaHora inicio;
  int cuenta = -1; // stays so when the month folder is missing
  const QString archivo = BuscaArchivoGrabalia(opciones.value(QStringLiteral("--grabaciones")),
                                               *momento, inicio, cuenta);
  QTextStream out(stdout);
  out << "archivo=" << archivo << '\n';
  out << "inicio="
      << (archivo.isEmpty() ? QString() : Formatos::FormateaFechaHora(formatoCli, inicio)) << '\n';
  out << "cuenta=" << (cuenta < 0 ? QString() : QString::number(cuenta)) << '\n';
  return 0;
}

RegistraOrden registro("buscar",
                       "--grabaciones CARPETA --momento \"AAAA-MM-DD HH:MM:SS\" [--carpeta DIR]",
                       Buscar);

} // namespace
