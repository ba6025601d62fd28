// fedatos-cli reporte: the show action of the broadcast log for one station of Config.db,
// printed one row per line.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "app/cli/ArgumentosReporte.h"
#include "app/cli/Ordenes.h"
#include "common/Errores.h"
#include "datos/TKvnMemTable.h"
#include "forms/ConfiguracionEstaciones.h"
#include "texto/Formatos.h"

namespace {

// Loads the log of a station into a memory table and prints it, one line per row, as TSV or JSON.
// CargaReporte fills the table; Reporte then walks it with the table's cursor, and TextoCli and
// CeldaTsv turn each field into text. The exit code is 0 only when no month was missing.
const char *const descripcion =
    "Imprime el registro de la cabina de una estación, una fila por línea.";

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
  // The backslash goes first: done last, it would double the ones the other steps add, and a tab
  // would come out as \\t instead of \t.
  texto.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\t', QStringLiteral("\\t"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"));
  return texto;
}

int Reporte(const QStringList &argumentos) {
  QTextStream err(stderr);
  OpcionesOrden opciones(QStringLiteral("reporte"), QString::fromUtf8(descripcion));
  AgregaOpcionesReporte(opciones);
  opciones.Agrega(QStringLiteral("formato"), QStringLiteral("tsv (por omisión) o json."),
                  QStringLiteral("tsv|json"));
  opciones.Agrega(QStringLiteral("encabezado"),
                  QStringLiteral("Con tsv, una primera línea con los nombres de las columnas."));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  QString error;
  const auto a = LeeArgumentosReporte(opciones, error);
  if (!a)
    return opciones.ErrorDeUso(error);
  const QString formato = opciones.Tiene(QStringLiteral("formato"))
                              ? opciones.Valor(QStringLiteral("formato"))
                              : QStringLiteral("tsv");
  // Checked before loading, so a wrong format costs no query.
  if (formato != QStringLiteral("tsv") && formato != QStringLiteral("json"))
    return opciones.ErrorDeUso(QStringLiteral("--formato admite tsv o json (se dio «") + formato +
                               QStringLiteral("»)"));

  // Declared outside the try block because the rows are printed after `config` is gone.
  TKvnMemTable memReporte;
  memReporte.setObjectName(QStringLiteral("memReporte"));
  // Months the booth has no table for: the other months are printed, and the exit code says
  // the report is not complete.
  QStringList mesesFaltantes;
  try {
    ConfiguracionEstaciones config;
    if (!CargaReporte(*a, config, memReporte, &mesesFaltantes))
      return 1;
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }

  QTextStream out(stdout);
  // An inactive table has no rows to walk, so not even the heading is printed.
  if (!memReporte.Active())
    return mesesFaltantes.isEmpty() ? 0 : 1;
  // The heading is for TSV only; with JSON the option has no effect, as every object carries its
  // field names.
  if (formato == QStringLiteral("tsv") && opciones.Tiene(QStringLiteral("encabezado"))) {
    QStringList nombres;
    for (const auto &f : memReporte.Fields())
      nombres << CeldaTsv(f->FieldName());
    out << nombres.join(u'\t') << '\n';
  }
  // Moving the cursor changes what the Field objects return, so each row must be written before
  // Next.
  for (memReporte.First(); !memReporte.Eof(); memReporte.Next()) {
    if (formato == QStringLiteral("json")) {
      QJsonObject fila;
      for (const auto &f : memReporte.Fields()) {
        // Null is written as "" whatever the column type, so a reader of a numeric column must
        // accept a number or an empty string.
        if (f->IsNull())
          fila.insert(f->FieldName(), QString());
        else if (f->DataType() == TipoCampo::Entero)
          fila.insert(f->FieldName(), f->AsInteger());
        else if (f->DataType() == TipoCampo::Flotante)
          fila.insert(f->FieldName(), f->AsFloat());
        else
          fila.insert(f->FieldName(), TextoCli(*f));
      }
      // QJsonObject keeps its keys sorted, so they do not follow the column order. Compact form
      // escapes line breaks inside texts, which keeps one object per line.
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

RegistraOrden registro("reporte", descripcion, Reporte);

} // namespace
