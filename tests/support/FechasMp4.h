#pragma once

#include <QByteArray>
#include <QString>

// The file's bytes with the MP4 movie's, track's and media's creation and modification times
// zeroed: two clips cut at different moments compare equal when all else is.
QByteArray BytesSinFechas(const QString &archivo);
