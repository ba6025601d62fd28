#pragma once

#include <QString>

// The program folder holds Config.db, the ini file, LOGS/, DEBUG/ and the clip tool. It is the
// executable's folder, or the folder named by the switch CARPETA=DIR (fedatos-cli also takes
// --carpeta DIR and assigns it). Always ends with a separator.
QString CarpetaPrograma();
void AsignaCarpetaPrograma(const QString &carpeta);

// The program's name for its files: "fedatos" for both the desktop program and the command
// line, so that both read and write the same ini file and log.
QString NombreEjecutable();
// The ini file: the program folder + NombreEjecutable() + ".ini".
QString ArchivoIni();
// The configuration database: the program folder + "Config.db".
QString ArchivoConfigDb();

// Appends a separator to a folder path when it lacks one (empty stays empty).
QString ConSeparadorFinal(const QString &carpeta);
