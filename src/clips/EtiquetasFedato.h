#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "clips/Manifiesto.h"

// The tags every clip of a batch carries, so that the file itself says which event it proves:
// title (key and title), artist (the station), date (the aired day), a comment for people
// (aired start and end, description, station) and, in the description tag, the event as JSON
// for programs. All are standard iTunes atoms that ffprobe -show_format and GStreamer's
// gst-discoverer-1.0 show.

// The tags under the keys libavformat reads and writes them (title, artist, date, comment,
// description), made from a manifest row's station, event and recordings (only their names and
// stretches count). The batch and the check of a folder both make them this way, so a clip's
// tags equal its manifest row's.
QMap<QString, QString> EtiquetasFedato(const Manifiesto::Estacion &estacion,
                                       const Manifiesto::Evento &evento,
                                       const QList<Manifiesto::Grabacion> &grabaciones);

// The clip tool's -itags argument for the tags (values escaped: any text passes).
QString ArgumentoItags(const QMap<QString, QString> &etiquetas);

// A file's container tags as libavformat reads them; nothing when it cannot be opened.
std::optional<QMap<QString, QString>> LeeEtiquetasArchivo(const QString &archivo);
