#pragma once

#include <QFile>
#include <QString>

// Checks for paths that come from outside (a server's answer, an archive's entries, a
// manifest's names) before anything is written under them or read from them.

// A relative path that stays inside the folder it is appended to: not empty, "/" as the only
// separator, no empty, "." or ".." component, no leading "/", no backslash, no drive letter
// or other ":", no control character.
bool EsRutaRelativaSegura(const QString &ruta);
// A single file name under the same rules (no separator at all).
bool EsNombreArchivoSeguro(const QString &nombre);

// How opening a file of a folder went (AbreArchivoPropio).
enum class AperturaPropia { Abierta, Enlace, NoAbre, NoEsComun };
// Opens `ruta` for reading into `f` only when it is a regular file of its folder: a symbolic
// link is not followed (Enlace), and a pipe, a device or a folder under that name is neither
// waited on nor read (NoEsComun). On NoAbre, `error` holds the system's reason (errno), or 0
// when the file opened but could not be taken as a QFile.
AperturaPropia AbreArchivoPropio(const QString &ruta, QFile &f, int &error,
                                 QIODevice::OpenMode modo = QIODevice::ReadOnly |
                                                            QIODevice::Unbuffered);
