/*
 * Builds the map of tags for one event, renders such a map as a single colon-joined argument, and
 * reads a map back from a file. Building and reading share the map type and the keys, so the two
 * results can be compared directly. QMap keeps its keys sorted, so equal maps give the same
 * argument text.
 */
#include "clips/EtiquetasFedato.h"

#include "mp4box/OrdenMp4Box.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

const QString formatoIso = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// "2024-03-15T10:30:00" as the comment shows it: "15/03/2024 10:30:00".
QString Legible(const QString &iso) {
  // Text that does not parse in exactly this format is returned as it came, so an empty or odd
  // time never turns into a wrong date.
  const QDateTime d = QDateTime::fromString(iso, formatoIso);
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : iso;
}

} // namespace

QMap<QString, QString> EtiquetasFedato(const Manifiesto::Estacion &estacion,
                                       const Manifiesto::Evento &evento,
                                       const QList<Manifiesto::Grabacion> &grabaciones) {
  const QJsonObject eventoJson = evento.Json();
  const QString inicio = eventoJson.value(QStringLiteral("inicio")).toString();
  const QString fin = eventoJson.value(QStringLiteral("fin")).toString();

  QJsonArray fuentes;
  for (const Manifiesto::Grabacion &g : grabaciones)
    fuentes.append(QJsonObject{{QStringLiteral("archivo"), g.archivo},
                               {QStringLiteral("desde"), g.desde},
                               {QStringLiteral("hasta"), g.hasta}});
  // QJsonObject keeps its keys sorted, so equal content gives the same compact text whatever order
  // the keys are listed in.
  const QJsonObject maquina{{QStringLiteral("formato"), QStringLiteral("fedatos-evento/1")},
                            {QStringLiteral("estacion"), estacion.Json()},
                            {QStringLiteral("evento"), eventoJson},
                            {QStringLiteral("grabaciones"), fuentes}};

  QMap<QString, QString> e;
  // The dash appears only between two non-empty parts. With one part empty the concatenation is
  // just the other, and with both empty the tag is dropped below.
  e.insert(QStringLiteral("title"),
           evento.clave.isEmpty() || evento.titulo.isEmpty()
               ? QString(evento.clave + evento.titulo)
               : QString(evento.clave + QStringLiteral(" - ") + evento.titulo));
  e.insert(QStringLiteral("artist"), estacion.nombre);
  // The first ten characters of "2024-03-15T10:30:00" are the day, "2024-03-15".
  e.insert(QStringLiteral("date"), inicio.left(10));
  e.insert(QStringLiteral("comment"),
           QStringLiteral("Transmitido del ") + Legible(inicio) + QStringLiteral(" al ") +
               Legible(fin) + QStringLiteral(". Descripción: ") + evento.descripcion +
               QStringLiteral(". Estación: ") + estacion.nombre + QStringLiteral("."));
  e.insert(QStringLiteral("description"),
           QString::fromUtf8(QJsonDocument(maquina).toJson(QJsonDocument::Compact)));
  // A tag without a value is not written (and so not read back).
  for (auto it = e.begin(); it != e.end();)
    it = it.value().isEmpty() ? e.erase(it) : std::next(it);
  return e;
}

QString ArgumentoItags(const QMap<QString, QString> &etiquetas) {
  QStringList partes;
  // Only the values are escaped, so a key must not contain a colon or an equals sign.
  for (auto it = etiquetas.cbegin(); it != etiquetas.cend(); ++it)
    partes << it.key() + u'=' +
                  QString::fromStdString(EscapaValorEtiqueta(it.value().toStdString()));
  return partes.join(u':');
}

std::optional<QMap<QString, QString>> LeeEtiquetasArchivo(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  // On failure avformat_open_input frees the context itself, so this return has nothing to close.
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return std::nullopt;
  QMap<QString, QString> etiquetas;
  const AVDictionaryEntry *e = nullptr;
  // Passing the previous entry back makes the search continue after it, until a null ends the
  // loop. The strings belong to the context, so they are copied before it is closed.
  while ((e = av_dict_get(fc->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
    etiquetas.insert(QString::fromUtf8(e->key), QString::fromUtf8(e->value));
  avformat_close_input(&fc);
  return etiquetas;
}
