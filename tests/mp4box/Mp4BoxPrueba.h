#pragma once

#include "support/FechasMp4.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Runs the real clip tool (the mp4box built beside the tests) without a shell.
struct ResultadoMp4Box {
  bool arranco = false;
  int codigo = -1;
  QString salida;  // standard output
  QString errores; // standard error
};
ResultadoMp4Box EjecutaMp4Box(const QStringList &argumentos);

// Length of one AAC-LC frame at `frecuencia`, in seconds.
inline double DuracionCuadro(int frecuencia) {
  return 1024.0 / frecuencia;
}

// Compares the marks found with the expected ones: same count, each within `tolerancia`
// seconds. Returns an empty text when they agree, else what differs; `errorMaximo` receives
// the largest difference seen (seconds).
QString DiferenciaMarcas(const QList<double> &halladas, const QList<double> &esperadas,
                         double tolerancia, double *errorMaximo = nullptr);

// Names of the files in `carpeta`, hidden ones included.
QStringList ArchivosEn(const QString &carpeta);

// What a listener hears, decoded with libavcodec: the samples as 32-bit floats, channels
// interleaved, from the first audible sample to the end the container states (the edit list).
// Empty when the file cannot be decoded.
struct PcmDecodificado {
  int frecuencia = 0;
  int canales = 0;
  QList<float> muestras;
  qint64 Cuenta() const { return canales > 0 ? muestras.size() / canales : 0; }
};
PcmDecodificado DecodificaPcm(const QString &archivo);

// How many samples per channel GStreamer decodes (gst-launch-1.0: filesrc ! qtdemux !
// avdec_aac); -1 when it could not be run or failed.
qint64 MuestrasGStreamer(const QString &archivo, int canales);

// The creation time the MP4 movie header states, as FFmpeg reads it (UTC); invalid when none.
QDateTime CreacionMp4(const QString &archivo);
