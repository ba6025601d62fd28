#include "app/cli/ArgumentosReporte.h"

#include "app/ConfiguracionEstaciones.h"
#include "common/CarpetaPrograma.h"
#include "common/Formatos.h"
#include "common/Parametros.h"
#include "common/ProgresoTerminal.h"
#include "common/TKvnMemTable.h"
#include "reportdb/ConexionCabina.h"

namespace {

std::optional<QDate> LeeDia(const QString &texto) {
  const auto f = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"), texto);
  if (!f)
    return std::nullopt;
  return f->fecha();
}

} // namespace

ArgumentosReporte LeeArgumentosReporte(const QStringList &argumentos, const QStringList &propias) {
  static const QStringList comunes{QStringLiteral("--estacion"), QStringLiteral("--desde"),
                                   QStringLiteral("--hasta"), QStringLiteral("--clave"),
                                   QStringLiteral("--carpeta")};
  ArgumentosReporte a;
  QMap<QString, QString> valores;
  QStringList resto;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString &arg = argumentos[i];
    if ((comunes.contains(arg) || propias.contains(arg)) && i + 1 < argumentos.size())
      valores.insert(arg, argumentos[++i]);
    else if (arg == QStringLiteral("--comerciales"))
      a.reporte.comerciales = true;
    else if (arg == QStringLiteral("--otros"))
      a.reporte.otrosAudios = true;
    else if (arg == QStringLiteral("--locuciones"))
      a.reporte.locuciones = true;
    else
      resto << arg;
  }
  if (valores.contains(QStringLiteral("--carpeta")))
    AsignaCarpetaPrograma(valores.value(QStringLiteral("--carpeta")));
  AsignaParametros(resto);

  for (const QString &p : propias)
    if (valores.contains(p))
      a.propias.insert(p, valores.value(p));
  bool idValido = false;
  a.idEstacion = valores.value(QStringLiteral("--estacion")).toInt(&idValido);
  const auto desde = LeeDia(valores.value(QStringLiteral("--desde")));
  const auto hasta = LeeDia(valores.value(QStringLiteral("--hasta")));
  a.reporte.desde = desde.value_or(QDate());
  a.reporte.hasta = hasta.value_or(QDate());
  a.reporte.clave = valores.value(QStringLiteral("--clave"));
  a.valido = idValido && desde && hasta;
  return a;
}

bool CargaReporte(const ArgumentosReporte &a, ConfiguracionEstaciones &config,
                  TKvnMemTable &memReporte, QStringList *avisos) {
  ProgresoTerminalInstalado progreso;
  const QString estacion = config.ObtenerCampoEstacion(a.idEstacion, QStringLiteral("Nombre"));
  return MuestraReporte(
      memReporte, a.reporte,
      [&] {
        return ConectaServer(estacion, a.idEstacion, [&config](int id) {
          return config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP"));
        });
      },
      avisos);
}
