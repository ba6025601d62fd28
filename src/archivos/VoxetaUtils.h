#pragma once

#include <QString>

#include <optional>

#include "texto/FechaHora.h"

// Finds, by folder and file names alone, the logger recording that holds `momento`: under
// `rutaGrabalia`, the month folder "YYYY MM" of the moment and its sub-folders hold .m4a files
// named by their start, YYYYMMDD_HHNNSS.m4a. The chosen recording is the one that started
// last, not after the moment, within the same clock hour of the same day.
//
// Returns its full path, empty when none qualifies. `inicio` receives its start (0 when files
// were walked but none qualified) and `cuenta` the number of .m4a files met, readable names or
// not. When the month folder does not exist the result is empty and `inicio` and `cuenta` keep
// the caller's values. Lookups run one at a time per thread.
QString BuscaArchivoGrabalia(const QString &rutaGrabalia, FechaHora momento, FechaHora &inicio,
                             int &cuenta);

// The per-file step of the walk: counts the file, reads its start from the last 19 characters
// of the path and keeps it when it beats the best so far. A name that cannot be read is
// logged and skipped.
void DoOnFile(const QString &archivo);

// The start written in a recording's name, as the lookup reads it; nothing when the name cannot be
// read, which is logged as DoOnFile logs it.
std::optional<FechaHora> InicioDeGrabacion(const QString &archivo);

// The lookup's rule: whether a recording starting at `inicio` beats the best so far
// (`mejorInicio`) as the one holding `momento`: same day and clock hour as the moment, not after
// it, and later than the best so far.
bool SuperaGrabacion(FechaHora inicio, FechaHora momento, FechaHora mejorInicio);
