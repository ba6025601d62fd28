#pragma once

#include <QString>

// The extension of a path's file name with its period, as Windows gives it: ".m4a" for
// "/datos/2024 05/clip.m4a", "" when the name has no period (a period in a folder's name is
// not the file's).
QString Extension(const QString &ruta);
