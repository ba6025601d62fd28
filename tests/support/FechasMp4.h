#pragma once

#include <QByteArray>
#include <QString>

// The file's bytes with the MP4 movie's, track's and media's creation and modification times
// zeroed: two clips cut at different moments compare equal when all else is.
QByteArray BytesSinFechas(const QString &archivo);

// Writes `escala` as the timescale of every media header (mdhd) of the MP4 file, in place, as
// a damaged or forged recording states it. False when the file has none or cannot be written.
bool PoneEscalaMedios(const QString &archivo, quint32 escala);
