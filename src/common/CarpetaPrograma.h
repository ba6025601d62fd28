#pragma once

#include <QString>

// The program folder holds Config.db, the ini file, cabina.cnf, LOGS/ and DEBUG/. It is the
// folder named by the switch CARPETA=DIR (fedatos-cli also takes --carpeta DIR and assigns it);
// without one, the executable's folder when this user may write there, otherwise (and always
// for the package's folder /opt/fedatos) the user's data folder. Always ends with a separator.
QString CarpetaPrograma();
void AsignaCarpetaPrograma(const QString &carpeta);

// The executable's folder, where the program's own tools (mp4box) are, whatever the program
// folder is. With a final separator.
QString CarpetaEjecutable();

// The user's data folder: the desktop program's QStandardPaths::AppDataLocation (organisation
// KORVAN, application Fedatos, ~/.local/share/KORVAN/Fedatos/), named here from those two
// names so that fedatos-cli, whose application name differs, uses the same files.
QString CarpetaDatosUsuario();

// The program's name for its files: "fedatos" for both the desktop program and the command
// line, so that both read and write the same ini file and log.
QString NombreEjecutable();
// The ini file: the program folder + NombreEjecutable() + ".ini".
QString ArchivoIni();
// The configuration database: the program folder + "Config.db".
QString ArchivoConfigDb();

// Appends a separator to a folder path when it lacks one (empty stays empty).
QString ConSeparadorFinal(const QString &carpeta);
