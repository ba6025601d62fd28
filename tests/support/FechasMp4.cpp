/*
 * Loads an MP4 file into memory and zeroes its timestamps by walking the box tree, descending
 * through moov, trak and mdia. A file that cannot be opened gives empty bytes.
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

void BorraFechas(QByteArray &d, qsizetype inicio, qsizetype fin) {
  while (inicio + 8 <= fin) {
    qint64 largo = qint64(Entero(d, inicio, 4));
    qsizetype cabecera = 8;
    if (largo == 1) {
      largo = qint64(Entero(d, inicio + 8, 8));
      cabecera = 16;
    } else if (largo == 0) {
      // A size of 0 means the box runs to the end of its parent.
      largo = fin - inicio;
    }
    if (largo < cabecera || inicio + largo > fin)
      return;
    const QByteArray tipo = d.mid(inicio + 4, 4);
    const qsizetype c = inicio + cabecera;
    if (tipo == "mvhd" || tipo == "tkhd" || tipo == "mdhd") {
      // After four bytes of version and flags, version 1 holds two 64-bit times, otherwise two
      // 32-bit ones.
      const int bytes = d[c] == 1 ? 16 : 8; // creation and modification
      for (int k = 0; k < bytes; ++k)
        d[c + 4 + k] = 0;
    } else if (tipo == "moov" || tipo == "trak" || tipo == "mdia") {
      BorraFechas(d, c, inicio + largo);
    }
    inicio += largo;
  }
}

} // namespace

QByteArray BytesSinFechas(const QString &archivo) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QByteArray d = f.readAll();
  BorraFechas(d, 0, d.size());
  return d;
}
