#pragma once

#include <QString>
#include <QStringList>

// Runs the clip tool and waits for it, handling the calling thread's pending events every
// 10 ms so that windows repaint and a progress dialog's Cancel works; no time limit. Unlike
// EjecutaYEspera it reports the exit code too, so that a tool that failed but left a file
// behind is not taken for a success. Its error output is kept for the activity log.
struct ResultadoHerramienta {
  bool iniciado = false; // the process could be started
  bool correcto = false; // it ended normally with exit code 0
  int codigoSalida = -1;
  QString salidaError; // what it wrote to its error output (the last few KB)
};

ResultadoHerramienta EjecutaHerramienta(const QString &programa, const QStringList &argumentos);
