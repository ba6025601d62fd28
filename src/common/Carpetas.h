#pragma once

#include <QString>

// The program's temporary folder: the system's temporary folder (TMPDIR) + product name + major
// version, e.g. /tmp/FEDATOS1, created when missing; with a final separator when asked.
QString CarpetaTemporal(bool conSeparadorFinal = false);

// The user's desktop folder, with a final separator.
QString CarpetaEscritorio();

// Puts on the desktop a launcher for `destino` (a freedesktop .desktop file named after the
// target's file name, starting in the target's folder). Returns whether it was written; false
// when such a launcher is already there.
bool CreaAccesoDirecto(const QString &destino);
