#pragma once

#include <QString>

#include <exception>
#include <functional>

#include "texto/FechaHora.h"

// The activity log (one file a day under the program folder's LOGS/), indented enter/leave
// trace lines, the dump file of every failed SQL statement (DEBUG/), and the process-wide
// debug-mode flag. Nothing here ever throws to its caller: a failure to write is swallowed.
// Safe to call from any thread; lines of worker threads end with their thread id.

// Writes one line. `nivel` -1 means the calling thread's current indentation level;
// `soloDebug` lines are written only in debug mode; an empty `archivo` is the daily file;
// `cambioAntes`/`cambioDespues` are added to the thread's level around the line.
void EscribeLog(const QString &texto, int nivel = -1, bool fechaHora = true, bool soloDebug = false,
                const QString &archivo = {}, int cambioAntes = 0, int cambioDespues = 0);
// "--> " + texto; the same thread's later lines are indented one level deeper.
void LogEntrada(const QString &texto, bool soloDebug = false, const QString &archivo = {});
// "<-- " + texto, one level shallower (never below 0).
void LogSalida(const QString &texto, bool soloDebug = false, const QString &archivo = {});

// Writes DEBUG/SQLERROR_yyyymmdd_hhnnss.zzz.txt with the statement, an empty line, the
// error's class and its message. Independent of debug mode.
void GuardaErrorSQL(const QString &claseError, const QString &mensajeError, const QString &sql);
void GuardaErrorSQL(const std::exception &error, const QString &sql);

bool ModoDebug();
void AsignaModoDebug(bool activo);

// Start of the program: debug mode on when a debugger is attached or the switch "debug" is
// given; writes the debug-only start line and starts with empty level and line tables.
void IniciaRegistro();
// End of the program: writes the debug-only end line and releases the tables.
void TerminaRegistro();

// The daily log file for a moment: program folder + "LOGS/yyyy/mm/" + program name +
// "_yyyymmdd.log".
QString ArchivoLogDelDia(FechaHora momento);

// The clock that stamps lines and names the daily and dump files; an empty function restores
// the local wall clock. Lets tests cross a midnight without waiting for one.
void AsignaRelojRegistro(std::function<FechaHora()> reloj);
