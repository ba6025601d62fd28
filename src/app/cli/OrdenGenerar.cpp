// fedatos-cli generar: the batch of proof clips over the rows that `reporte` prints for the
// same station, dates and filters — all of them, or the rows of the given IDs.
#include <QDir>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <csignal>

#include "app/cli/ArgumentosReporte.h"
#include "app/cli/Ordenes.h"
#include "app/cli/PeticionLoteEstacion.h"
#include "clips/GeneracionLote.h"
#include "common/Errores.h"
#include "common/MargenFedato.h"
#include "datos/TKvnMemTable.h"
#include "forms/ConfiguracionEstaciones.h"
#include "hilos/Cancelacion.h"
#include "hilos/ProgresoTerminal.h"

namespace {

const char *const descripcion =
    "Genera los fedatos de los eventos del registro (todos, o los de --ids) en una carpeta.";

// Every clip written, some commercial's audio not verified.
constexpr int codigoNoVerificado = 3;

QString NombreSenal(int senal) {
  switch (senal) {
  case SIGINT:
    return QStringLiteral("SIGINT");
  case SIGTERM:
    return QStringLiteral("SIGTERM");
  case SIGHUP:
    return QStringLiteral("SIGHUP");
  default:
    return QString::number(senal);
  }
}

// The rows as the grid would show them, ticked as the grid ticks them (every event, the gaps
// of up to an hour) when no IDs were given, or when their ID is one of them (gap rows carry
// ID -1).
QList<FilaLote> FilasDelReporte(const TKvnMemTable &mem, const std::optional<QSet<qint64>> &ids) {
  QList<FilaLote> filas;
  filas.reserve(mem.RecordCount());
  const TField *marca = mem.FindField(QStringLiteral("Seleccionado"));
  for (int i = 0; i < mem.RecordCount(); ++i) {
    FilaLote f{true, EventoDeFila(mem, i)};
    f.seleccionado = ids ? ids->contains(f.evento.id)
                         : !marca || mem.ValorEn(i, marca->Index()).toLongLong() == 1;
    filas.append(f);
  }
  return filas;
}

// The IDs asked for that no row of the log carries, in ascending order.
QList<qint64> IdsNoListados(const QSet<qint64> &ids, const QList<FilaLote> &filas) {
  QSet<qint64> faltan = ids;
  for (const FilaLote &f : filas)
    faltan.remove(f.evento.id);
  QList<qint64> lista(faltan.cbegin(), faltan.cend());
  std::sort(lista.begin(), lista.end());
  return lista;
}

QString NoListados(const QList<qint64> &faltan, const ArgumentosReporte &a) {
  QStringList textos;
  for (const qint64 id : faltan)
    textos << QString::number(id);
  QString rango = QStringLiteral("del ") + a.reporte.desde.toString(Qt::ISODate);
  if (a.reporte.hasta != a.reporte.desde)
    rango += QStringLiteral(" al ") + a.reporte.hasta.toString(Qt::ISODate);
  return (faltan.size() == 1 ? QStringLiteral("El ID %1 no está")
                             : QStringLiteral("Los ID %1 no están"))
             .arg(textos.join(QStringLiteral(", "))) +
         QStringLiteral(" entre los eventos del registro de la estación %1 %2 con los filtros "
                        "dados; no se generó ningún fedato.")
             .arg(a.idEstacion)
             .arg(rango);
}

int Generar(const QStringList &argumentos) {
  QTextStream err(stderr);
  OpcionesOrden opciones(QStringLiteral("generar"), QString::fromUtf8(descripcion));
  AgregaOpcionesReporte(opciones);
  opciones.Agrega(QStringLiteral("ids"),
                  QStringLiteral("Sólo los eventos de esos ID (-1: huecos); un ID que no esté "
                                 "en el registro detiene todo."),
                  QStringLiteral("ID,ID,..."));
  opciones.Agrega(QStringLiteral("salida"), QStringLiteral("Carpeta de los fedatos (se crea)."),
                  QStringLiteral("DIR"));
  opciones.Agrega(QStringLiteral("margen"),
                  QStringLiteral("Segundos antes y después de cada evento, de 0 a 3600 (por "
                                 "omisión [CONFIG] Segundos de fedatos.ini)."),
                  QStringLiteral("N"));
  opciones.Agrega(QStringLiteral("audios"),
                  QStringLiteral("Carpeta de audios de la cabina, en lugar de la de la estación."),
                  QStringLiteral("CARPETA"));
  opciones.Agrega(QStringLiteral("ajustar-al-audio"),
                  QStringLiteral("Corta cada fedato verificado donde se halló su audio, no a la "
                                 "hora del registro (también con [CONFIG] AjustarAlAudio=1)."));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  QString error;
  const auto a = LeeArgumentosReporte(opciones, error);
  if (!a)
    return opciones.ErrorDeUso(error);
  std::optional<int> margen;
  if (opciones.Tiene(QStringLiteral("margen"))) {
    margen = opciones.Entero(QStringLiteral("margen"), kMargenMinimo, kMargenMaximo, error);
    if (!margen)
      return opciones.ErrorDeUso(error);
  }
  std::optional<QSet<qint64>> ids;
  if (opciones.Tiene(QStringLiteral("ids"))) {
    ids.emplace();
    for (const QString &t : opciones.Valor(QStringLiteral("ids")).split(u',', Qt::SkipEmptyParts)) {
      bool ok = false;
      ids->insert(t.trimmed().toLongLong(&ok));
      if (!ok)
        return opciones.ErrorDeUso(QStringLiteral("--ids lleva números separados por comas"));
    }
  }
  const QString salida = opciones.Valor(QStringLiteral("salida"));
  if (salida.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("falta --salida DIR"));

  TKvnMemTable memReporte;
  memReporte.setObjectName(QStringLiteral("memReporte"));
  ResultadoLote resultado;
  try {
    ConfiguracionEstaciones config;
    if (!CargaReporte(*a, config, memReporte))
      return 1;

    const int idEstacion = a->idEstacion;
    OpcionesLote o;
    o.filasDataSet = memReporte.RecordCount();
    if (memReporte.Active())
      o.filas = FilasDelReporte(memReporte, ids);
    // An ID that is no listed row is a mistake in the request: nothing is cut.
    if (ids) {
      const QList<qint64> faltan = IdsNoListados(*ids, o.filas);
      if (!faltan.isEmpty()) {
        err << NoListados(faltan, *a) << '\n';
        return 1;
      }
    }
    o.desde = a->reporte.desde;
    o.hasta = a->reporte.hasta;
    o.margen = margen.value_or(LeeSegundosIni());
    o.ajustarAlAudio = opciones.Tiene(QStringLiteral("ajustar-al-audio")) || LeeAjustarAlAudioIni();
    const auto campo = [&](const QString &columna) {
      return config.ObtenerCampoEstacion(idEstacion, columna);
    };
    // Every batch checks its rows' audio against the station's library (or --audios).
    const DatosEstacion estacion{idEstacion,
                                 campo(QStringLiteral("Nombre")),
                                 campo(QStringLiteral("RutaGrabalia")),
                                 campo(QStringLiteral("RutaGuardar")),
                                 opciones.Tiene(QStringLiteral("audios"))
                                     ? opciones.Valor(QStringLiteral("audios"))
                                     : campo(ColumnaAudiosCabina()),
                                 campo(QStringLiteral("CabinaIP"))};
    PeticionLote p = PeticionLoteDeEstacion(estacion, std::move(o));
    // The output folder is the one given: the prompt is answered with it.
    p.pideCarpeta = [salida](const QString &, const QString &) -> std::optional<QString> {
      return salida;
    };
    // The folder prompt of the window can make a new folder; here the batch makes the one given.
    p.creaCarpeta = true;
    p.guardaRutaGuardar = [&config, idEstacion](const QString &carpeta) {
      config.GuardaRutaGuardar(idEstacion, carpeta);
    };
    // The rows without their recordings are listed once, before the cuts, and the others cut.
    p.confirmaFaltantes = [&err](const QString &pregunta) {
      err << QString(pregunta).replace(QStringLiteral("¿Generar los demás?"),
                                       QStringLiteral("Se generan los demás."))
          << Qt::endl;
      return true;
    };
    ProgresoTerminalInstalado progreso;
    resultado = GeneraFedatos(p);
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }

  // Success only when every ticked row has its clip and every commercial checked verified;
  // the counts say how far it got.
  const bool verificado = resultado.ComercialesNoVerificados() == 0;
  QTextStream(resultado.Completo() && verificado ? stdout : stderr) << resultado.Resumen() << '\n';
  // A signal is only seen between steps: it may have come when nothing was left to do.
  if (const int senal = SenalRecibida(); senal != 0) {
    if (resultado.Completo()) {
      err << "Se recibió la señal " << NombreSenal(senal)
          << ", pero los fedatos, el manifiesto y las constancias quedaron escritos: la "
             "generación está completa.\n";
      SenalLlegoSinEfecto();
    } else {
      err << "La generación se interrumpió por la señal " << NombreSenal(senal)
          << ": lo que falta no se hizo.\n";
    }
  }
  if (!resultado.Completo())
    return 1;
  // Every clip is there, but some commercial's audio was not found whole: a script must not
  // hand its affidavit over as proof.
  return verificado ? 0 : codigoNoVerificado;
}

// Graphical: the affidavits of the batch are drawn with Qt Gui.
RegistraOrden registro("generar", descripcion, Generar, true);

} // namespace
