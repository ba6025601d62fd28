#pragma once

#include <QString>
#include <QStringList>

// 7z archives through libarchive. Only plain files and folders with relative paths are
// accepted: an archive holding an absolute path, a ".." component, a drive letter, a
// backslash, a link, a device or the same file twice is refused as a whole, before anything is
// written.

// `base` (with a final separator) + the relative path of every file of the archive (folders
// are left out), in archive order. Empty when the archive cannot be read or is refused;
// `motivo` then receives why.
// With `bytes`, the sum of the files' sizes as the archive's headers give them (what the
// extraction would write, if the headers tell the truth).
QStringList ListaArchivos7Zip(const QString &archivo, const QString &base,
                              QString *motivo = nullptr, qint64 *bytes = nullptr);

// Extracts every file of the archive under `destino`, keeping its relative path, and fills
// `lista` as ListaArchivos7Zip does. Files already there are replaced. On failure the files
// written so far are removed, `lista` is left empty, the failure is written to the activity log
// and `error` (when given) receives the text for the user. Returns whether it succeeded.
// With `limiteBytes` (> 0) the extraction stops, as a failure, once the bytes it has written
// pass the limit, whatever the headers said: they are counted as they come out.
bool Extraer7Zip(const QString &archivo, const QString &destino, QStringList &lista,
                 QString *error = nullptr, qint64 limiteBytes = 0);
