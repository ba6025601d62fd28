/*
 * Edits the header boxes of an MP4 held in memory. A recursive walker finds the headers and passes
 * each one's offset to a callback, which either blanks the times in a copy or overwrites the
 * timescale before the bytes go back to disk. The callbacks never change the array's length, so
 * the offsets the walker holds stay valid.
 */
#include "support/FechasMp4.h"

#include <QFile>

namespace {

quint64 Entero(const QByteArray &d, qsizetype i, int bytes) {
  quint64 v = 0;
  for (int k = 0; k < bytes; ++k)
    v = (v << 8) | quint8(d[i + k]);
  return v;
}

// Calls `alEncabezado(type, where its content starts)` for each movie, track and media header
// inside [inicio, fin) of `d`.
template <typename F>
void RecorreEncabezados(const QByteArray &d, qsizetype inicio, qsizetype fin, F &&alEncabezado) {
  while (inicio + 8 <= fin) {
    qint64 largo = qint64(Entero(d, inicio, 4));
    qsizetype cabecera = 8;
    // A size of 1 means the real one is the 64-bit number after the type; 0 means the box runs to
    // the end of its container.
    if (largo == 1) {
      largo = qint64(Entero(d, inicio + 8, 8));
      cabecera = 16;
    } else if (largo == 0) {
      largo = fin - inicio;
    }
    // A box smaller than its own header would stall or reverse the walk.
    if (largo < cabecera || inicio + largo > fin)
      return;
    const QByteArray tipo = d.mid(inicio + 4, 4);
    const qsizetype c = inicio + cabecera;
    if (tipo == "mvhd" || tipo == "tkhd" || tipo == "mdhd")
      alEncabezado(tipo, c);
    else if (tipo == "moov" || tipo == "trak" || tipo == "mdia")
      RecorreEncabezados(d, c, inicio + largo, alEncabezado);
    inicio += largo;
  }
}

} // namespace

QByteArray BytesSinFechas(const QString &archivo) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QByteArray d = f.readAll();
  RecorreEncabezados(d, 0, d.size(), [&d](const QByteArray &, qsizetype c) {
    const int bytes = d[c] == 1 ? 16 : 8; // creation and modification
    for (int k = 0; k < bytes; ++k)
      d[c + 4 + k] = 0;
  });
  return d;
}

bool PoneEscalaMedios(const QString &archivo, quint32 escala) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadWrite))
    return false;
  QByteArray d = f.readAll();
  int cambiadas = 0;
  RecorreEncabezados(d, 0, d.size(), [&](const QByteArray &tipo, qsizetype c) {
    if (tipo != "mdhd")
      return;
    // Version 0 has 4-byte times, 4 + 4 + 4 = 12; version 1 has 8-byte ones, 4 + 8 + 8 = 20.
    const qsizetype en = c + (d[c] == 1 ? 20 : 12); // after version, flags and both times
    for (int k = 0; k < 4; ++k)
      d[en + k] = char((escala >> (24 - 8 * k)) & 0xff);
    ++cambiadas;
  });
  return cambiadas > 0 && f.seek(0) && f.write(d) == d.size() && f.flush();
}
