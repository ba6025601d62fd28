/*
 * Turns the options of a report command into a checked ArgumentosReporte, then runs the show
 * action with it. AgregaOpcionesReporte must run before OpcionesOrden::Lee and
 * LeeArgumentosReporte after it, since the values come from the parsed options. The checks stop at
 * the first fault and leave its text in `error`, so a caller gets one message at a time.
 * CargaReporte then looks up the station, connects to its booth and shows the gathered messages at
 * the end.
 */
#include "app/cli/ArgumentosReporte.h"

#include <QDir>

#include "common/CarpetaPrograma.h"
#include "datos/TKvnMemTable.h"
#include "forms/ConfiguracionEstaciones.h"
#include "hilos/Dialogos.h"
#include "hilos/ProgresoTerminal.h"
#include "reportdb/ConexionCabina.h"
#include "texto/Formatos.h"

namespace {

std::optional<QDate> LeeDia(const QString &texto) {
  // In this mask "mm" is the month, whereas Qt's own date formats write it "MM".
  const auto f = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"), texto);
  if (!f)
    return std::nullopt;
  return f->fecha();
}

} // namespace

void AgregaOpcionesReporte(OpcionesOrden &o) {
  o.Agrega(QStringLiteral("estacion"), QStringLiteral("ID de la estación en Config.db."),
           QStringLiteral("ID"));
  o.Agrega(QStringLiteral("desde"), QStringLiteral("Primer día."), QStringLiteral("AAAA-MM-DD"));
  o.Agrega(QStringLiteral("hasta"), QStringLiteral("Último día (no antes de --desde)."),
           QStringLiteral("AAAA-MM-DD"));
  o.Agrega(QStringLiteral("comerciales"), QStringLiteral("Incluye los comerciales."));
  o.Agrega(QStringLiteral("otros"), QStringLiteral("Incluye canciones y otros audios."));
  o.Agrega(QStringLiteral("locuciones"),
           QStringLiteral("Incluye los huecos de locución (al menos una de las tres clases)."));
  o.Agrega(QStringLiteral("clave"), QStringLiteral("Sólo los eventos de esa clave."),
           QStringLiteral("TEXTO"));
  o.Agrega(QStringLiteral("carpeta"),
           QStringLiteral("Carpeta del programa (Config.db, fedatos.ini, cabina.cnf)."),
           QStringLiteral("DIR"));
}

std::optional<ArgumentosReporte> LeeArgumentosReporte(const OpcionesOrden &o, QString &error) {
  ArgumentosReporte a;
  bool idValido = false;
  // Without --estacion the value is empty, so this gives 0 with idValido false; the next test
  // reports the absence before the number is judged.
  a.idEstacion = o.Valor(QStringLiteral("estacion")).toInt(&idValido);
  if (!o.Tiene(QStringLiteral("estacion"))) {
    error = QStringLiteral("falta --estacion ID (un número)");
    return std::nullopt;
  }
  // toInt fails on text such as "12a" and on numbers too large for an int, such as 3000000000;
  // zero and negative numbers convert but are refused here.
  if (!idValido || a.idEstacion <= 0) {
    const QString dado = o.Valor(QStringLiteral("estacion"));
    error = QStringLiteral("--estacion %1 no es un ID de estación: lleva un número entero "
                           "mayor que cero, el de la estación en Config.db")
                .arg(dado);
    return std::nullopt;
  }
  // Each day said apart: missing, or given but no day of the calendar.
  std::optional<QDate> dias[2];
  const char *nombres[2] = {"desde", "hasta"};
  // --desde goes first, so when both days are missing only --desde is named.
  for (int i = 0; i < 2; ++i) {
    const QString nombre = QString::fromLatin1(nombres[i]);
    if (!o.Tiene(nombre)) {
      error = QStringLiteral("--desde y --hasta son obligatorias, con la forma AAAA-MM-DD; "
                             "falta --") +
              nombre;
      return std::nullopt;
    }
    dias[i] = LeeDia(o.Valor(nombre));
    if (!dias[i]) {
      error = QStringLiteral("--%1 %2 no es una fecha: lleva la forma AAAA-MM-DD, con un mes "
                             "de 01 a 12 y un día que el mes tenga")
                  .arg(nombre, o.Valor(nombre));
      return std::nullopt;
    }
  }
  // Both days hold a value from here on, because the loop returned otherwise; dereferencing them
  // relies on that.
  const std::optional<QDate> &desde = dias[0], &hasta = dias[1];
  // Equal days pass and give a range of one day.
  if (*desde > *hasta) {
    error = QStringLiteral("--desde (%1) es posterior a --hasta (%2)")
                .arg(o.Valor(QStringLiteral("desde")), o.Valor(QStringLiteral("hasta")));
    return std::nullopt;
  }
  if (!o.Tiene(QStringLiteral("comerciales")) && !o.Tiene(QStringLiteral("otros")) &&
      !o.Tiene(QStringLiteral("locuciones"))) {
    error = QStringLiteral("No se ha seleccionado el tipo de audio a desplegar: dé --comerciales, "
                           "--otros o --locuciones (una o varias)");
    return std::nullopt;
  }
  a.reporte.desde = *desde;
  a.reporte.hasta = *hasta;
  // Stays empty when --clave was not given.
  a.reporte.clave = o.Valor(QStringLiteral("clave"));
  a.reporte.comerciales = o.Tiene(QStringLiteral("comerciales"));
  a.reporte.otrosAudios = o.Tiene(QStringLiteral("otros"));
  a.reporte.locuciones = o.Tiene(QStringLiteral("locuciones"));
  return a;
}

bool CargaReporte(const ArgumentosReporte &a, ConfiguracionEstaciones &config,
                  TKvnMemTable &memReporte, QStringList *avisos) {
  ProgresoTerminalInstalado progreso;
  // The window offers only the stations there are; an ID given here may name none.
  bool existe = false;
  // ListaEstaciones yields pairs whose first member is the station ID.
  for (const auto &e : config.ListaEstaciones())
    existe = existe || e.first == a.idEstacion;
  if (!existe) {
    MuestraError(QStringLiteral("No existe la estación %1 en %2.")
                     .arg(a.idEstacion)
                     .arg(QDir::toNativeSeparators(ArchivoConfigDb())));
    return false;
  }
  const QString estacion = config.ObtenerCampoEstacion(a.idEstacion, QStringLiteral("Nombre"));
  // ConectaServer fills this through the pointer captured below, so it must outlive the call to
  // MuestraReporte.
  AvisoUsuario fallo;
  QList<AvisoUsuario> mensajes;
  // The connection is handed over as a function, so MuestraReporte decides when to connect; the
  // booth's address is read from the configuration by station ID.
  const bool cargado = MuestraReporte(
      memReporte, a.reporte,
      [&] {
        return ConectaServer(
            estacion, a.idEstacion,
            [&config](int id) {
              return config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP"));
            },
            &fallo);
      },
      avisos, &mensajes);
  // A connection failure goes ahead of the other messages, so the cause is read first.
  if (!fallo.texto.isEmpty())
    mensajes.prepend(fallo);
  for (const AvisoUsuario &m : mensajes)
    Dialogos().Mensaje(m.icono, {}, m.texto);
  // The messages do not alter the result: it is what MuestraReporte returned.
  return cargado;
}
