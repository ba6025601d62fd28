#pragma once

#include <QString>

// Checks for paths that come from outside (a server's answer, an archive's entries) before
// anything is written under them.

// A relative path that stays inside the folder it is appended to: not empty, "/" as the only
// separator, no empty, "." or ".." component, no leading "/", no backslash, no drive letter
// or other ":", no control character.
bool EsRutaRelativaSegura(const QString &ruta);
// A single file name under the same rules (no separator at all).
bool EsNombreArchivoSeguro(const QString &nombre);
