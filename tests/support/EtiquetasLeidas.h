#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The container tags of an audio file as FFmpeg's libavformat reads them (the keys ffprobe
// -show_format prints: title, artist, date, comment, description...), read here on their own
// so that tests do not check the program with the program's own reader. Nothing when the file
// cannot be opened.
std::optional<QMap<QString, QString>> LeeEtiquetasConFfmpeg(const QString &archivo);
