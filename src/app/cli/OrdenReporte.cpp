// fedatos-cli reporte: the show action of the broadcast log for one station of Config.db,
// printed one row per line.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "app/ConfiguracionEstaciones.h"
#include "app/cli/ArgumentosReporte.h"
#include "app/cli/Ordenes.h"
#include "common/Errores.h"
#include "common/Formatos.h"
#include "common/TKvnMemTable.h"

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
  const ArgumentosReporte a = LeeArgumentosReporte(argumentos, {QStringLiteral("--formato")});
  const QString formato = a.propias.value(QStringLiteral("--formato"), QStringLiteral("tsv"));
  if (!a.valido || (formato != QStringLiteral("tsv") && formato != QStringLiteral("json"))) {
    err << "Uso: fedatos-cli reporte " << uso << '\n';
    return 2;
  }

  TKvnMemTable memReporte;
  memReporte.setObjectName(QStringLiteral("memReporte"));
  // Months the booth has no table for: the other months are printed, and the exit code says
  // the report is not complete.
  QStringList mesesFaltantes;
  try {
    ConfiguracionEstaciones config;
    if (!CargaReporte(a, config, memReporte, &mesesFaltantes))
      return 1;
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }

  QTextStream out(stdout);
  if (!memReporte.Active())
    return mesesFaltantes.isEmpty() ? 0 : 1;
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
  return mesesFaltantes.isEmpty() ? 0 : 1;
}

RegistraOrden registro("reporte", uso, Reporte);

} // namespace
