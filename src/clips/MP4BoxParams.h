#pragma once

#include <QString>
#include <QStringList>

// Where the clip tool is and the two command templates it is run with. Each setting comes from
// its command-line switch when present (MP4BOXEXEPATH, MP4BOXSPLITPARAMS, MP4BOXCATPARAMS),
// otherwise from the program's ini file (section MP4BOX: EXEPATH, SPLITPARAMS, CATPARAMS) with
// its default; the first non-empty value is kept for the rest of the process. A template read
// from its default is written to the ini file when the key is missing; the tool's path only
// when the file it names exists.
QString MP4BoxExePath();
QString MP4BoxSplitParams();
QString MP4BoxCatParams();

// The defaults.
QString MP4BoxExePathPredeterminado(); // the executable's folder + "mp4box"
extern const char *const MP4BoxSplitParamsPredeterminado;
extern const char *const MP4BoxCatParamsPredeterminado;

// Forgets the kept values, so that the next read looks at the switches and the ini file again.
// For tests, which change both within one process.
void OlvidaParametrosMP4Box();

// The templates filled in, every occurrence, case-sensitive: %ARCHIVO_FIN%, %ARCHIVO_INICIO%,
// %ARCHIVO_DESTINO%. One pass over the template: placeholders inside a value are left alone.
QString LlenaPlantillaCat(QString plantilla, const QString &archivoFin,
                          const QString &archivoInicio, const QString &archivoDestino);
// %TIEMPOS%, %ARCHIVO_ORIGEN%, %ARCHIVO_DESTINO%, %RUTA_TEMP%.
QString LlenaPlantillaSplit(QString plantilla, const QString &tiempos, const QString &archivoOrigen,
                            const QString &archivoDestino, const QString &rutaTemp);

// The same fillings as the tool's arguments: the template is split into arguments first (as a
// command line: double quotes group words) and the placeholders are filled inside each one, so
// that a path holding quotes or spaces stays one argument and cannot add options.
QStringList ArgumentosPlantillaCat(const QString &plantilla, const QString &archivoFin,
                                   const QString &archivoInicio, const QString &archivoDestino);
QStringList ArgumentosPlantillaSplit(const QString &plantilla, const QString &tiempos,
                                     const QString &archivoOrigen, const QString &archivoDestino,
                                     const QString &rutaTemp);
