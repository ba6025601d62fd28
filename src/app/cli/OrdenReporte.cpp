// fedatos-cli reporte: the show action of the broadcast log for one station of Config.db,
// printed one row per line.
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>

#include "app/ConfiguracionEstaciones.h"
#include "app/cli/Ordenes.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "common/Formatos.h"
#include "common/Parametros.h"
#include "common/ProgresoTerminal.h"
#include "logbrowser/ConsultaReporte.h"
#include "reportdb/ConexionCabina.h"

namespace {

const char *const uso = "--estacion ID --desde AAAA-MM-DD --hasta AAAA-MM-DD [--comerciales] "
                        "[--otros] [--locuciones] [--clave TEXTO] [--formato tsv|json] "
                        "[--carpeta DIR]";

// A value as the command prints it: dates "AAAA-MM-DD HH:MM:SS", times "HH:MM:SS", null empty.
QString TextoCli(const TField &campo) {
  const QVariant v = campo.Value();
  if (!v.isValid())
    return {};
  switch (campo.DataType()) {
  case TipoCampo::Fecha:
  case TipoCampo::FechaHora:
    return Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v.value<FechaHora>());
  default:
    return campo.AsString();
  }
}

// Tabs, line breaks and backslashes escaped, so that one row stays one line.
QString CeldaTsv(QString texto) {
  texto.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\t', QStringLiteral("\\t"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"));
  return texto;
}

int Reporte(const QStringList &argumentos) {
  QTextStream err(stderr);
  QMap<QString, QString> opciones;
  QStringList banderas, resto;
  static const QStringList conValor{QStringLiteral("--estacion"), QStringLiteral("--desde"),
                                    QStringLiteral("--hasta"),    QStringLiteral("--clave"),
                                    QStringLiteral("--formato"),  QStringLiteral("--carpeta")};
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
  const int id = opciones.value(QStringLiteral("--estacion")).toInt(&idValido);
  const auto desde = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"),
                                            opciones.value(QStringLiteral("--desde")));
  const auto hasta = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd"),
                                            opciones.value(QStringLiteral("--hasta")));
  const QString formato = opciones.value(QStringLiteral("--formato"), QStringLiteral("tsv"));
  if (!idValido || !desde || !hasta ||
      (formato != QStringLiteral("tsv") && formato != QStringLiteral("json"))) {
    err << "Uso: fedatos-cli reporte " << uso << '\n';
    return 2;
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
  try {
    ConfiguracionEstaciones config;
    const QString estacion = config.ObtenerCampoEstacion(id, QStringLiteral("Nombre"));
    const bool cargado = MuestraReporte(memReporte, o, [&] {
      return ConectaServer(estacion, id, [&config](int i) {
        return config.ObtenerCampoEstacion(i, QStringLiteral("CabinaIP"));
      });
    });
    if (!cargado)
      return 1;
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }
  InstalaInterfazProgreso(nullptr);

  QTextStream out(stdout);
  for (memReporte.First(); !memReporte.Eof(); memReporte.Next()) {
    if (formato == QStringLiteral("json")) {
      QJsonObject fila;
      for (const auto &f : memReporte.Fields()) {
        if (f->IsNull())
          fila.insert(f->FieldName(), QString());
        else if (f->DataType() == TipoCampo::Entero)
          fila.insert(f->FieldName(), f->AsInteger());
        else if (f->DataType() == TipoCampo::Flotante)
          fila.insert(f->FieldName(), f->AsFloat());
        else
          fila.insert(f->FieldName(), TextoCli(*f));
      }
      out << QJsonDocument(fila).toJson(QJsonDocument::Compact) << '\n';
    } else {
      QStringList celdas;
      for (const auto &f : memReporte.Fields())
        celdas << CeldaTsv(TextoCli(*f));
      out << celdas.join(u'\t') << '\n';
    }
  }
  return 0;
}

RegistraOrden registro("reporte", uso, Reporte);

} // namespace
