#pragma once

#include <QString>

// Whether the tool setting `exe` names our own clip tool: the default path (the executable's
// folder + "mp4box"), links followed. Our tool runs in this process, through its library; any
// other path (GPAC's MP4Box) is run as a process. Nothing is read from the file itself.
bool EsMp4BoxPropio(const QString &exe);

// Before the clip tool's library runs in this process: FFmpeg's messages diverted
// (DesviaRegistroFFmpeg) and its file reads stopped when the work on the reading thread is
// abandoned or the process was sent an interruption signal.
void PreparaMp4BoxEnProceso();
