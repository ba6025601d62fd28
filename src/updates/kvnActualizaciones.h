#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "texto/FechaHora.h"

// The program's updates: what the update server offers, which offered files are newer than the
// installed ones, and their installation with a backup of every replaced file.

// A date the record does not know (the day number -1, 29/12/1899).
inline const FechaHora kFechaDesconocida = FechaHora::deDias(-1);

// One offered file.
struct TArchivoActualizacion {
  QString Programa;
  qint32 Version = 0;
  QString Archivo;        // as installed, relative to Destino
  QString VersionArchivo; // dotted; may be empty
  QString Notas;
  QString Ubicacion; // download address; the downloaded file's path while installing
  QString Destino;   // folder; "%EXE_DIR%" is the program folder, resolved by RequiereActualizacion
  FechaHora FechaActualizacion = kFechaDesconocida;
  QString Extra; // "%CREAR_SHORTCUT%": a desktop launcher for the installed file
  QString VersionLocal;
  FechaHora FechaLocal = kFechaDesconocida;
  QString Errores; // "- " items, CR LF separated
  QString Sha256;  // hex SHA-256 of the download; when given it must match
  // The system package that owns the destination folder (see PaqueteSistema.h): then the file
  // is updated by the package manager, never downloaded or written here.
  QString Paquete;
  QStringList Instalados; // the files the installation wrote, checked afterwards
  QStringList Respaldos;  // where the files they replaced were kept
};
using TArchivosActualizacion = QList<TArchivoActualizacion>;

// The query path of the web service for one program, version and file.
QString RutaConsultaActualizaciones(const QString &programa, int version, const QString &archivo);

// Every record the server answers for the program (empty: NombreProducto) and version (-1:
// VersionMayor), unfiltered. A failed request or an unreadable answer gives no records; with
// `error` the reason is handed back. Without [ACTUALIZACIONES] URLBase nothing is asked.
void ConsultaActualizaciones(const QString &programa, int version, const QString &archivo,
                             TArchivosActualizacion &salida, QString *error = nullptr);

// Reads the answer {"records": [ {...}, ... ]}. False when the text is no JSON object; a
// "records" that is not an array gives no records and true. Elements that are not objects are
// skipped.
bool ExtraerArchivosDeJSON(const QByteArray &texto, TArchivosActualizacion &salida);

// "yyyy-mm-dd" at the start of the text as a date; kFechaDesconocida when it is no valid date.
FechaHora FechaDeJSON(const QString &texto);

// Resolves Destino ("%EXE_DIR%" and an empty Destino are CarpetaEjecutable(), the running
// executable's folder, not the program folder of the settings), reads the
// installed file's version and last-write time into the record, notes the system package that
// owns the folder, and returns whether the offered file is newer.
bool RequiereActualizacion(TArchivoActualizacion &archivo);

// The records of ConsultaActualizaciones that RequiereActualizacion finds newer, in the
// server's order.
void ObtenerActualizaciones(const QString &programa, int version, TArchivosActualizacion &salida,
                            QString *error = nullptr);

// Where ReemplazaArchivo keeps the file it replaces: "Versiones_Anteriores/" beside it, named
// name_1_2_3_4.ext.old after the file's version, or name.ext.old when it has none (".ext" only
// when the last suffix is a short word with a letter: "fedatos-1.0.0.2" has none). An earlier
// backup is never replaced: the first free name of name_1_2_3_4 (2).ext.old, (3)...
QString NombreRespaldo(const QString &archivo);

// Puts a copy of `origen` at `destino`. The copy is first written beside the destination,
// with the bits of the file it replaces (a file that replaces an executable, or that bears the
// name of one of our executables, is executable); then an existing destination is moved to its
// backup name (a move, so a running program keeps its file; the name is claimed without
// replacing anything) and the copy renamed into place. False when anything failed; then the
// destination is as it was. `respaldo` receives the backup's path (empty when nothing was
// replaced).
bool ReemplazaArchivo(const QString &origen, const QString &destino, QString *respaldo = nullptr);

// Downloads one pending file into `carpetaTemporal` and installs it: a plain file as the
// record's Archivo under Destino, a 7z archive as every file it holds, by its path in the
// archive. The installation is one step: every new file is written beside its destination and
// checked first (the record's Archivo carries VersionArchivo when the record gives one and the
// file carries a version, which one of our executables must; every file holds the bytes
// downloaded), then the old files are moved to their backups and the new ones into place; a
// failure on the way puts every old file back, and a journal in the program folder lets the
// next start finish or undo an installation whose program was killed (DiarioInstalacion.h). A
// destination that belongs to the system's package manager is refused before anything is
// downloaded; without the record's Sha256, an answer that announces no length is refused (its
// end cannot be told from a cut); an archive that unpacks past LimiteDescomprimidoBytes() or
// the free space is refused before anything is unpacked. Problems are added to Errores;
// returns whether it was installed without one.
bool InstalarArchivo(TArchivoActualizacion &archivo, const QString &carpetaTemporal);

// Asks the server again and installs every file pending now; the processed records, each with
// its Errores, go to `salida`. A failed file does not stop the others; once the work is told to
// stop (Cancelar, an interruption signal) the remaining ones are not fetched. With `error`, why the
// server could not be asked (then nothing was installed).
void InstalarActualizaciones(const QString &programa, int version, TArchivosActualizacion &salida,
                             QString *error = nullptr);
