#pragma once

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
