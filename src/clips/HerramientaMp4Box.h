#pragma once

#include <QString>
#include <QStringList>

#include "common/EjecutaYEspera.h"

// Whether `exe` names the clip tool built with this program: the default path in the program
// folder, or a file called mp4box that carries this program's version marker. Such a tool runs
// in this process, through its library; any other (GPAC's MP4Box) runs as a process.
bool EsMp4BoxPropio(const QString &exe);

// Runs the clip tool with `argumentos` and reports how it ended as EjecutaProcesoYEspera does:
// in this process when `exe` is our own (same arguments, same output bytes, no process start;
// the thread's pending events are handled after the cut, as the wait for a process does;
// FFmpeg's own messages go where DesviaRegistroFFmpeg sends them, not to the error output),
// otherwise as a process.
ResultadoProceso EjecutaHerramientaMp4Box(const QString &exe, const QStringList &argumentos);

// Before the clip tool's library runs in this process: FFmpeg's messages diverted
// (DesviaRegistroFFmpeg) and its file reads stopped when the work on the reading thread is
// abandoned or the process was sent an interruption signal.
void PreparaMp4BoxEnProceso();
