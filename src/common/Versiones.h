#pragma once

#include <QString>

// The product name in upper case ("FEDATOS"), the major version ("1") and the full version
// ("1.0.0.1"), compiled in from the project's version.
QString NombreProducto();
QString VersionMayor();
QString VersionPrograma();

// The version a file of ours carries: every binary we build holds the marker
// "@@KVN-VERSION@@a.b.c.d@@". Returns the four numbers joined by "." (missing parts are 0), or
// empty text when the file has no marker or cannot be read.
QString VersionDeArchivo(const QString &archivo);

// The program's settings group for QSettings (organisation "KORVAN"): "KORVAN/" + product name,
// followed by the major version when asked.
QString ClaveConfiguracion(bool conVersion);
