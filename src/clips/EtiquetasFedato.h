#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

#include "clips/EventoFedato.h"
#include "clips/FedatosUtils.h"
#include "common/FechaHora.h"

// The tags every clip of a batch carries, so that the file itself says which event it proves:
// title (key and title), artist (the station), date (the aired day), a comment for people
// (aired start and end, description, station) and, in the description tag, the event as JSON
// for programs. All are standard iTunes atoms that ffprobe -show_format and GStreamer's
// gst-discoverer-1.0 show.

// A wall-clock date-time as the manifest and the tags write it: "2024-03-15T10:30:00".
QString FechaIso(FechaHora f);

// The event as the manifest and the JSON tag record it: id_log, inicio, fin, duracion (seconds),
// clave, descripcion, titulo, tipo_audio, clase, fuente.
QJsonObject EventoJson(const EventoFedato &evento, FechaHora inicio, qint64 duracionMs);
// {"id": ..., "nombre": ...}
QJsonObject EstacionJson(int id, const QString &nombre);
// The recordings of a plan as {"archivo": file name, "desde": s, "hasta": s}, in order.
QJsonArray TramosJson(const QList<TramoFedato> &tramos);

// The tags under the keys libavformat reads and writes them (title, artist, date, comment,
// description), made from the manifest's parts: the station and event objects above and the
// recordings ({"archivo", "desde", "hasta"}, more keys are ignored). The batch and the check
// of a folder both make them this way, so a clip's tags equal its manifest row's.
QMap<QString, QString> EtiquetasFedato(const QJsonObject &estacion, const QJsonObject &evento,
                                       const QJsonArray &grabaciones);

// The clip tool's -itags argument for the tags (values escaped: any text passes).
QString ArgumentoItags(const QMap<QString, QString> &etiquetas);

// A file's container tags as libavformat reads them; nothing when it cannot be opened.
std::optional<QMap<QString, QString>> LeeEtiquetasArchivo(const QString &archivo);
