#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Walks a folder calling `porArchivo` for every file that matches `mascara` and whose extension
// (with its period) is one of the ";"-separated `extensiones` (ignoring case; empty takes every
// file), and `porCarpeta` for every sub-folder met. Hidden and system entries are included;
// entries come in the file system's order. When `recursivo`, sub-folders are walked too, except
// those whose path is in `excluidas` (ignoring case), which are still reported to `porCarpeta`.
// With a mask other than "*.*" a folder where nothing matches is searched through all of its
// sub-folders, while in a folder where something matches only the matching sub-folders are
// entered. Stops when the application is shutting down.
void RecorreArchivos(const QString &carpeta, const QString &extensiones, bool recursivo,
                     const std::function<void(const QString &archivo)> &porArchivo,
                     const QStringList &excluidas = {},
                     const QString &mascara = QStringLiteral("*.*"),
                     const std::function<void(const QString &carpeta)> &porCarpeta = {});
