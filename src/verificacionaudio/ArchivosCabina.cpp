/*
 * Fills in the played-file text of logged events by looking it up in the month tables.
 * CompletaArchivosCabina collects the keys of events that still lack it, LeeArchivosCabina queries
 * them table by table, and ClaveArchivo ties each answer back to its event.
 */
#include "verificacionaudio/ArchivosCabina.h"

#include <QMap>

#include "datos/TKVNZQuery.h"
#include "reportdb/NombresReporte.h"
#include "sql/KvnDBUtils.h"

// Must give exactly the text LeeArchivosCabina builds for its inserts, or the lookup in
// CompletaArchivosCabina finds nothing.
QString ClaveArchivo(const LlaveEvento &evento) {
  return NombreTablaReporte(evento.fecha) + u':' + QString::number(evento.id);
}

QHash<QString, QString> LeeArchivosCabina(const QSqlDatabase &conexion,
                                          const QList<LlaveEvento> &eventos) {
  // One statement reads one table, so the IDs are grouped by table first; negative IDs are
  // dropped.
  QMap<QString, QList<qint64>> porTabla;
  for (const LlaveEvento &e : eventos)
    if (e.id >= 0)
      porTabla[NombreTablaReporte(e.fecha)].append(e.id);
  QHash<QString, QString> archivos;
  constexpr qsizetype porSentencia = 500;
  for (auto it = porTabla.cbegin(); it != porTabla.cend(); ++it) {
    const QList<qint64> &ids = it.value();
    // 1200 IDs of one table go out as 500, 500 and 200. A repeated ID does no harm, since the hash
    // keeps one entry per key.
    for (qsizetype i = 0; i < ids.size(); i += porSentencia) {
      QStringList lista;
      for (qsizetype k = i; k < std::min(ids.size(), i + porSentencia); ++k)
        lista << QString::number(ids[k]);
      // Numbers only: nothing of the data enters the statement as text.
      auto qry =
          AbreQuery(conexion, QStringLiteral("SELECT ID, Archivo FROM ") + it.key() +
                                  QStringLiteral(" WHERE ID IN (") + lista.join(u',') + u')');
      for (qry->First(); !qry->Eof(); qry->Next()) {
        const TField *archivo = qry->Field(1);
        if (!archivo->IsNull())
          archivos.insert(it.key() + u':' + QString::number(qry->Field(0)->AsInteger()),
                          archivo->AsString());
      }
    }
  }
  return archivos;
}

bool FaltaArchivo(const EventoReporte &evento) {
  return evento.archivo.isEmpty() && evento.id >= 0;
}

void CompletaArchivosCabina(const QSqlDatabase &conexion, QList<EventoReporte> &eventos) {
  QList<LlaveEvento> llaves;
  for (const EventoReporte &e : eventos)
    if (FaltaArchivo(e))
      llaves.append({e.fecha, e.id});
  if (llaves.isEmpty())
    return;
  const QHash<QString, QString> archivos = LeeArchivosCabina(conexion, llaves);
  // An event with no entry gets an empty text, so it still counts as missing on a later call.
  for (EventoReporte &e : eventos)
    if (FaltaArchivo(e))
      e.archivo = archivos.value(ClaveArchivo({e.fecha, e.id}));
}
