#pragma once

#include <QString>

// FFmpeg's own messages (a damaged file, a missing index, a muxer's notes) are not written to the
// process's error output, where they would mix with the command line's messages and the
// batch's progress: errors go to the activity log in debug mode, anything milder is dropped.
// Callers learn of a failure through the error code, and the clip tool through its own message.
// Process-wide; every part of the program that calls FFmpeg makes sure of it first (the first
// call installs it, later ones cost nothing).
void DesviaRegistroFFmpeg();

// A text that carries FFmpeg's English error messages ("No space left on device", "Invalid data
// found when processing input") with each one summarised in Spanish, as the user reads it; when
// any was replaced, the original text goes to the activity log.
QString ResumenFFmpeg(const QString &texto);
