#pragma once

#include <QString>

// What a C library error code (errno) means, in Spanish and in a few words, for a message
// ("el disco está lleno"): strerror's text is English (or the system's language). The
// original name and text are written to the activity log, where a developer looks for them.
// Codes it does not know read "error del sistema N".
QString TextoErrorSistema(int codigo);

// The summary alone, nothing logged (the FFmpeg messages reuse it).
QString ResumenErrorSistema(int codigo);

// A text that may carry the C library's English description of an error, as Qt's file errors
// do ("No se pudo leer el archivo: Permission denied"), with each one summarised in Spanish;
// when any was replaced, the original text goes to the activity log.
QString ResumenTextoSistema(const QString &texto);
