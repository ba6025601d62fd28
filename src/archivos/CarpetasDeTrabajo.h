#pragma once

#include <QString>

// A run's own working folders inside a folder it shares with others (the clips' output folder,
// the program's temporary folder), named so that a later run can tell a folder left by a run
// that died (kill -9, a crash, a power cut) from one a live run is using: the prefix, this
// machine's name, the process id and six random characters ("<prefix><host>-<pid>-XXXXXX").

// The QTemporaryDir template for a working folder of this process in `carpeta`.
QString PlantillaCarpetaDeTrabajo(const QString &carpeta, const QString &prefijo);

// Removes, once per folder and prefix in a process, the working folders of `prefijo` in
// `carpeta` left by processes of this machine that no longer run. Only folders whose whole name
// has that form are touched: a live run's folder, another machine's, another kind's, a file and
// anything the user keeps there are left as they are. Returns how many were removed.
int LimpiaCarpetasDeTrabajo(const QString &carpeta, const QString &prefijo);
