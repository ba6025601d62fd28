// fedatos-cli generar: the batch of proof clips over the rows that `reporte` prints for the
// same station, dates and filters — all of them, or the rows of the given IDs.
#include <QDir>
#include <QMap>
#include <QSet>
#include <QTextStream>

#include "app/ConfiguracionEstaciones.h"
#include "app/cli/Ordenes.h"
#include "clips/GeneracionLote.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "common/Formatos.h"
#include "common/Parametros.h"
#include "common/ProgresoTerminal.h"
#include "logbrowser/ConsultaReporte.h"
#include "reportdb/ConexionCabina.h"

namespace {

const char *const uso =
    "--estacion ID --desde AAAA-MM-DD --hasta AAAA-MM-DD [--comerciales] [--otros] "
    "[--locuciones] [--clave TEXTO] [--ids ID,ID,...] --salida DIR [--margen N] [--carpeta DIR]";

// The rows as the grid would show them, ticked when no IDs were given or when their ID is
// one of them (gap rows carry ID -1).
QList<FilaLote> FilasDelReporte(TKvnMemTable &mem, const std::optional<QSet<qint64>> &ids) {
  QList<FilaLote> filas;
  TField *fecha = mem.FieldByName(QStringLiteral("Fecha"));
  TField *dur = mem.FieldByName(QStringLiteral("DurAire"));
  TField *id = mem.FieldByName(QStringLiteral("ID"));
  for (mem.First(); !mem.Eof(); mem.Next()) {
    FilaLote f;
    f.fecha = fecha->AsFechaHora();
    f.duracionMs = dur->IsNull() ? 0 : dur->AsFechaHora().ms();
    f.seleccionado = !ids || ids->contains(id->IsNull() ? -1 : id->AsInteger());
    filas.append(f);
  }
  return filas;
}

int Generar(const QStringList &argumentos) {
  QTextStream err(stderr);
  QMap<QString, QString> opciones;
  QStringList banderas, resto;
  static const QStringList conValor{QStringLiteral("--estacion"), QStringLiteral("--desde"),
                                    QStringLiteral("--hasta"),    QStringLiteral("--clave"),
                                    QStringLiteral("--ids"),      QStringLiteral("--salida"),
                                    QStringLiteral("--margen"),   QStringLiteral("--carpeta")};
  static const QStringList sinValor{QStringLiteral("--comerciales"), QStringLiteral("--otros"),
                                    QStringLiteral("--locuciones")};
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString &a = argumentos[i];
    if (conValor.contains(a) && i + 1 < argumentos.size())
      opciones.insert(a, argumentos[++i]);
    else if (sinValor.contains(a))
      banderas << a;
    else
      resto << a;
  }
  if (opciones.contains(QStringLiteral("--carpeta")))
    AsignaCarpetaPrograma(opciones.value(QStringLiteral("--carpeta")));
  AsignaParametros(resto);

  bool idValido = false;
  const int idEstacion = opciones.value(QStringLiteral("--estacion")).toInt(&idValido);
  const auto desde = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"),
                                            opciones.value(QStringLiteral("--desde")));
  const auto hasta = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"),
                                            opciones.value(QStringLiteral("--hasta")));
  bool margenValido = true;
  std::optional<int> margen;
  if (opciones.contains(QStringLiteral("--margen")))
    margen = opciones.value(QStringLiteral("--margen")).toInt(&margenValido);
  std::optional<QSet<qint64>> ids;
  bool idsValidos = true;
  if (opciones.contains(QStringLiteral("--ids"))) {
    ids.emplace();
    for (const QString &t :
         opciones.value(QStringLiteral("--ids")).split(u',', Qt::SkipEmptyParts)) {
      bool ok = false;
      ids->insert(t.trimmed().toLongLong(&ok));
      idsValidos = idsValidos && ok;
    }
  }
  const QString salida = opciones.value(QStringLiteral("--salida"));
  if (!idValido || !desde || !hasta || !margenValido || !idsValidos || salida.isEmpty()) {
    err << "Uso: fedatos-cli generar " << uso << '\n';
    return 2;
  }

  // The folder prompt of the window can make a new folder; here the folder given is made.
  if (!QDir().mkpath(salida)) {
    err << "No fue posible crear la carpeta " << salida << '\n';
    return 1;
  }

  OpcionesReporte o;
  o.desde = desde->fecha();
  o.hasta = hasta->fecha();
  o.clave = opciones.value(QStringLiteral("--clave"));
  o.comerciales = banderas.contains(QStringLiteral("--comerciales"));
  o.otrosAudios = banderas.contains(QStringLiteral("--otros"));
  o.locuciones = banderas.contains(QStringLiteral("--locuciones"));

  ProgresoTerminal progreso;
  InstalaInterfazProgreso(&progreso);
  TKvnMemTable memReporte;
  memReporte.setObjectName(QStringLiteral("memReporte"));
  ResultadoLote resultado;
  try {
    ConfiguracionEstaciones config;
    auto campo = [&config](int id, const char *columna) {
      return config.ObtenerCampoEstacion(id, QString::fromLatin1(columna));
    };
    const QString estacion = campo(idEstacion, "Nombre");
    const bool cargado = MuestraReporte(memReporte, o, [&] {
      return ConectaServer(estacion, idEstacion, [&](int i) { return campo(i, "CabinaIP"); });
    });
    if (!cargado)
      return 1;

    PeticionLote p;
    p.filasDataSet = memReporte.RecordCount();
    p.filas = FilasDelReporte(memReporte, ids);
    p.rutaGrabalia = campo(idEstacion, "RutaGrabalia");
    p.rutaGuardar = campo(idEstacion, "RutaGuardar");
    p.nombreEstacion = estacion;
    const int segundos = margen.value_or(LeeSegundosIni());
    p.margen = [segundos] { return segundos; };
    // The output folder is the one given: the prompt is answered with it.
    p.pideCarpeta = [salida](const QString &, const QString &) -> std::optional<QString> {
      return salida;
    };
    p.guardaRutaGuardar = [&config, idEstacion](const QString &carpeta) {
      config.GuardaRutaGuardar(idEstacion, carpeta);
    };
    resultado = GeneraFedatos(p);
  } catch (const std::exception &e) {
    InstalaInterfazProgreso(nullptr);
    err << MensajeDeError(e) << '\n';
    return 1;
  }
  InstalaInterfazProgreso(nullptr);

  QTextStream out(stdout);
  out << resultado.Resumen() << '\n';
  return resultado.HayErrores() ? 1 : 0;
}

RegistraOrden registro("generar", uso, Generar);

} // namespace
