// fedatos-cli grabaciones: the health of a station's archive for a range of days, joined to the
// commercials of its log, for a daily job that alerts when something is missing.
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>

#include "app/cli/ArgumentosReporte.h"
#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "datos/TKvnMemTable.h"
#include "estadograbaciones/InformeEstado.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "forms/ConfiguracionEstaciones.h"
#include "hilos/Cancelacion.h"
#include "hilos/KvnProgreso.h"
#include "hilos/ProgresoTerminal.h"
#include "texto/Formatos.h"

namespace {

// Examines a station's recordings over a range of days and reports the problems together with the
// commercials they touch. Grabaciones validates the request, reads the log through LeeComerciales,
// and then has RevisionGrabaciones look at the structure and, unless told otherwise, at the
// silences. The resulting state receives the commercials before it is printed as text or JSON. An
// unreadable log does not stop the review but does make the exit code 1, while an interrupted
// review prints no findings.
const char *const descripcion =
    "Revisa las grabaciones de una estación: horas que faltan, cortas, dañadas o en silencio, "
    "y los comerciales que dejan sin prueba.";

// Accepts a day alone, as in 2024-03-05, and returns nothing when the text does not have that
// form.
std::optional<QDate> LeeDia(const QString &texto) {
  const auto f = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"), texto);
  return f ? std::optional<QDate>(f->fecha()) : std::nullopt;
}

// The commercials of the station's log for the days, read as `reporte --comerciales` reads them.
// False when the log could not be read (the reason already shown).
bool LeeComerciales(int idEstacion, QDate desde, QDate hasta, ConfiguracionEstaciones &config,
                    QList<EventoReporte> &comerciales) {
  // The request is filled in by hand instead of from options, since this command has its own; the
  // fields not set here keep their defaults.
  ArgumentosReporte a;
  a.idEstacion = idEstacion;
  a.reporte.desde = desde;
  a.reporte.hasta = hasta;
  a.reporte.comerciales = true;
  TKvnMemTable mem;
  mem.setObjectName(QStringLiteral("memReporte"));
  // On failure the caller's list is left untouched, because rows are added only after the whole
  // load succeeds.
  if (!CargaReporte(a, config, mem))
    return false;
  for (int i = 0; i < mem.RecordCount(); ++i)
    comerciales.append(EventoDeFila(mem, i));
  return true;
}

int Grabaciones(const QStringList &argumentos) {
  QTextStream out(stdout), err(stderr);
  OpcionesOrden opciones(QStringLiteral("grabaciones"), QString::fromUtf8(descripcion));
  opciones.Agrega(QStringLiteral("estacion"), QStringLiteral("ID de la estación en Config.db."),
                  QStringLiteral("ID"));
  opciones.Agrega(QStringLiteral("desde"), QStringLiteral("Primer día."),
                  QStringLiteral("AAAA-MM-DD"));
  opciones.Agrega(QStringLiteral("hasta"), QStringLiteral("Último día (no antes de --desde)."),
                  QStringLiteral("AAAA-MM-DD"));
  opciones.Agrega(QStringLiteral("formato"),
                  QStringLiteral("texto (por omisión): una línea por problema y un resumen; "
                                 "json: un documento."),
                  QStringLiteral("texto|json"));
  opciones.Agrega(QStringLiteral("sin-silencio"),
                  QStringLiteral("Sólo la estructura de los contenedores: no decodifica el audio "
                                 "para buscar silencios."));
  opciones.Agrega(QStringLiteral("carpeta"),
                  QStringLiteral("Carpeta del programa (Config.db, fedatos.ini, cabina.cnf)."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  // toInt also fails on an empty string, so a missing option and a value that is not a number
  // share one message.
  bool idValido = false;
  const int idEstacion = opciones.Valor(QStringLiteral("estacion")).toInt(&idValido);
  if (!idValido)
    return opciones.ErrorDeUso(QStringLiteral("falta --estacion ID (un número)"));
  const auto desde = LeeDia(opciones.Valor(QStringLiteral("desde")));
  const auto hasta = LeeDia(opciones.Valor(QStringLiteral("hasta")));
  if (!desde || !hasta)
    return opciones.ErrorDeUso(
        QStringLiteral("--desde y --hasta son obligatorias, con la forma AAAA-MM-DD"));
  // Equal dates pass: --desde 2024-03-05 --hasta 2024-03-05 reviews that one day.
  if (*desde > *hasta)
    return opciones.ErrorDeUso(QStringLiteral("--desde es posterior a --hasta"));
  // Empty stands for "texto", the default; other words are refused instead of falling back to it.
  const QString formato = opciones.Valor(QStringLiteral("formato"));
  if (!formato.isEmpty() && formato != QStringLiteral("texto") && formato != QStringLiteral("json"))
    return opciones.ErrorDeUso(QStringLiteral("--formato es texto o json"));
  const bool json = formato == QStringLiteral("json");
  const bool silencio = !opciones.Tiene(QStringLiteral("sin-silencio"));

  try {
    ConfiguracionEstaciones config;
    bool existe = false;
    for (const auto &e : config.ListaEstaciones())
      existe = existe || e.first == idEstacion;
    // Tested before the log and the folder are read, so a wrong ID is reported as such and not as
    // a missing folder.
    if (!existe) {
      err << "No existe la estación " << idEstacion << " en "
          << QDir::toNativeSeparators(ArchivoConfigDb()) << ".\n";
      return 1;
    }
    QList<EventoReporte> comerciales;
    // The log first: a booth that does not answer is said before the long look.
    const bool registroLeido = LeeComerciales(idEstacion, *desde, *hasta, config, comerciales);
    const QString ruta = config.ObtenerCampoEstacion(idEstacion, QStringLiteral("RutaGrabalia"));
    // An unset path and one that is not a folder end alike, but the message quotes the path only
    // when there is one.
    if (ruta.isEmpty() || !QFileInfo(ruta).isDir()) {
      err << "No se encuentra la carpeta de las grabaciones de la estación " << idEstacion
          << (ruta.isEmpty() ? QString() : QStringLiteral(" (\"") + ruta + QStringLiteral("\")"))
          << ": revise su RutaGrabalia en la configuración de estaciones.\n";
      return 1;
    }
    const OpcionesSilencio os = LeeOpcionesSilencio();
    CacheEstado cache;
    // Only a warning: the review goes on without a usable cache, and what it learns is not kept
    // for the next run.
    if (!cache.Abierta())
      err << "Aviso: no se pudo abrir " << ArchivoCacheEstado() << " (" << cache.error()
          << "); la revisión no guarda lo que aprende.\n";
    // The review is given the cache's address, so cache must be declared first: locals are
    // destroyed in reverse order and it then outlives the review.
    RevisionGrabaciones revision(ruta, *desde, *hasta, os,
                                 FechaHora::deQDateTime(QDateTime::currentDateTime()), &cache);
    // Stays alive through both passes below, the structure and the silences.
    ProgresoTerminalInstalado progreso;
    bool completa = revision.LeeEstructura();
    // The silence pass needs a finished structure pass, and is skipped when nothing is pending so
    // that no empty bar is opened.
    if (completa && silencio && revision.Pendientes() > 0) {
      ProgresoEnAlcance barra(revision.Pendientes(), QStringLiteral("Buscando silencios ..."));
      // The callback moves the bar one step each time and returns false once a stop has been
      // requested; the scan then counts as incomplete.
      completa = revision.EscaneaSilencios(0, [&](int, int, int) {
        ProgresoIncrementa(barra.indice(), 1);
        return !DebeDetenerse();
      });
    }
    // Partial findings are withheld, since hours not yet looked at could pass for hours without
    // problems.
    if (!completa) {
      err << "La revisión se interrumpió: no se dice nada de las grabaciones.\n";
      return 1;
    }
    // Whether silences were sought is passed here and again to the output below, so the report can
    // tell "not looked for" from "none found".
    EstadoArchivo estado = revision.Estado(silencio);
    // Changes estado in place, so it must come before either form of output. After a failed log
    // read the list is empty, which the note further down explains.
    AsignaComerciales(estado, comerciales);
    const QString nombre = config.ObtenerCampoEstacion(idEstacion, QStringLiteral("Nombre"));
    if (json) {
      out << QJsonDocument(JsonEstado(estado, {idEstacion, nombre}, silencio, os.segundos, os.db))
                 .toJson(QJsonDocument::Indented);
    } else {
      for (const ProblemaGrabacion &p : estado.problemas)
        out << LineaProblema(p) << '\n';
      out << ResumenEstado(estado, silencio) << '\n';
    }
    // Both streams are buffered and err, declared last, is destroyed first; without this flush the
    // note below could appear before the report.
    out.flush();
    if (!registroLeido)
      err << "No se leyó el registro de la cabina: no se sabe qué comerciales tocan los "
             "problemas.\n";
    // The condition groups as (faults or log not read) ? 1 : 0. A clean archive with an unread log
    // therefore still gives 1, and a daily job notices it.
    return estado.HayFallas() || !registroLeido ? 1 : 0;
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }
}

RegistraOrden registro("grabaciones", descripcion, Grabaciones);

} // namespace
