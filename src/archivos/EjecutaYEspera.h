#pragma once

#include <QString>
#include <QStringList>

// How a program run ended.
struct ResultadoProceso {
  bool iniciado = false; // the program could be started
  bool correcto = false; // it ended normally with exit code 0
  int codigoSalida = -1;
  QString salidaError;   // the last few KB of its error output
  bool detenido = false; // ended early because the work was cancelled or interrupted
};

// Starts `programa` with `argumentos` (no shell is involved, so $, ;, |, * and ` reach the
// program as they are), waits until it has started and then until it ends. On the main thread
// the pending events are handled every 10 ms; on a worker thread nothing else runs. No time
// limit, but when the process was interrupted (Ctrl+C, SIGTERM, SIGHUP) or the calling work
// was abandoned, the program is asked to end (SIGTERM, so that it removes what it was
// writing), killed if it has not ended within three seconds, and the result says `detenido`.
// A plain Cancelar lets it finish: a batch stops between clips.
// Its standard input is empty and its output is discarded; `carpetaTrabajo` (when not empty)
// is its working folder.
ResultadoProceso EjecutaProcesoYEspera(const QString &programa, const QStringList &argumentos,
                                       const QString &carpetaTrabajo = {});

// The same with `parametros` split like a command line (double quotes group words, three double
// quotes make a literal one). Returns whether the program could be started, not its exit code.
// The shell verb and the hidden-window mode have no meaning here (no window is ever shown) and
// are ignored.
bool EjecutaYEspera(const QString &programa, const QString &parametros, const QString &verbo = {},
                    bool oculto = true, const QString &carpetaTrabajo = {});
