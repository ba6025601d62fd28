#include "clips/EtiquetasFedato.h"

#include "mp4box/OrdenMp4Box.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

const QString formatoIso = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// "2024-03-15T10:30:00" as the comment shows it: "15/03/2024 10:30:00".
QString Legible(const QString &iso) {
  const QDateTime d = QDateTime::fromString(iso, formatoIso);
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : iso;
}

} // namespace

QString FechaIso(FechaHora f) {
  return QDateTime(f.fecha(), f.hora()).toString(formatoIso);
}

QJsonObject EventoJson(const EventoFedato &e, FechaHora inicio, qint64 duracionMs) {
  return {
      {QStringLiteral("id_log"), e.idLog},
      {QStringLiteral("inicio"), FechaIso(inicio)},
      {QStringLiteral("fin"), FechaIso(inicio.masMs(duracionMs))},
      {QStringLiteral("duracion"), double(duracionMs) / 1000.0},
      {QStringLiteral("clave"), e.clave},
      {QStringLiteral("descripcion"), e.descripcion},
      {QStringLiteral("titulo"), e.titulo},
      {QStringLiteral("tipo_audio"), e.tipoAudio},
      {QStringLiteral("clase"), ClaseTipoAudio(e.tipoAudio)},
      {QStringLiteral("fuente"), e.fuente},
  };
}

QJsonObject EstacionJson(int id, const QString &nombre) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("nombre"), nombre}};
}

QJsonArray TramosJson(const QList<TramoFedato> &tramos) {
  QJsonArray a;
  for (const TramoFedato &t : tramos)
    a.append(QJsonObject{{QStringLiteral("archivo"), QFileInfo(t.archivo).fileName()},
                         {QStringLiteral("desde"), t.desde},
                         {QStringLiteral("hasta"), t.hasta}});
  return a;
}

QMap<QString, QString> EtiquetasFedato(const QJsonObject &estacion, const QJsonObject &evento,
                                       const QJsonArray &grabaciones) {
  const QString nombreEstacion = estacion.value(QStringLiteral("nombre")).toString();
  const QString clave = evento.value(QStringLiteral("clave")).toString();
  const QString titulo = evento.value(QStringLiteral("titulo")).toString();
  const QString descripcion = evento.value(QStringLiteral("descripcion")).toString();
  const QString inicio = evento.value(QStringLiteral("inicio")).toString();
  const QString fin = evento.value(QStringLiteral("fin")).toString();

  QJsonArray fuentes;
  for (const QJsonValue &g : grabaciones) {
    const QJsonObject o = g.toObject();
    fuentes.append(QJsonObject{{QStringLiteral("archivo"), o.value(QStringLiteral("archivo"))},
                               {QStringLiteral("desde"), o.value(QStringLiteral("desde"))},
                               {QStringLiteral("hasta"), o.value(QStringLiteral("hasta"))}});
  }
  const QJsonObject maquina{{QStringLiteral("formato"), QStringLiteral("fedatos-evento/1")},
                            {QStringLiteral("estacion"), estacion},
                            {QStringLiteral("evento"), evento},
                            {QStringLiteral("grabaciones"), fuentes}};

  QMap<QString, QString> e;
  e.insert(QStringLiteral("title"), clave.isEmpty() || titulo.isEmpty()
                                        ? QString(clave + titulo)
                                        : QString(clave + QStringLiteral(" - ") + titulo));
  e.insert(QStringLiteral("artist"), nombreEstacion);
  e.insert(QStringLiteral("date"), inicio.left(10));
  e.insert(QStringLiteral("comment"),
           QStringLiteral("Transmitido del ") + Legible(inicio) + QStringLiteral(" al ") +
               Legible(fin) + QStringLiteral(". Descripción: ") + descripcion +
               QStringLiteral(". Estación: ") + nombreEstacion + QStringLiteral("."));
  e.insert(QStringLiteral("description"),
           QString::fromUtf8(QJsonDocument(maquina).toJson(QJsonDocument::Compact)));
  // A tag without a value is not written (and so not read back).
  for (auto it = e.begin(); it != e.end();)
    it = it.value().isEmpty() ? e.erase(it) : std::next(it);
  return e;
}

QString ArgumentoItags(const QMap<QString, QString> &etiquetas) {
  QStringList partes;
  for (auto it = etiquetas.cbegin(); it != etiquetas.cend(); ++it)
    partes << it.key() + u'=' +
                  QString::fromStdString(EscapaValorEtiqueta(it.value().toStdString()));
  return partes.join(u':');
}

std::optional<QMap<QString, QString>> LeeEtiquetasArchivo(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return std::nullopt;
  QMap<QString, QString> etiquetas;
  const AVDictionaryEntry *e = nullptr;
  while ((e = av_dict_get(fc->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
    etiquetas.insert(QString::fromUtf8(e->key), QString::fromUtf8(e->value));
  avformat_close_input(&fc);
  return etiquetas;
}
