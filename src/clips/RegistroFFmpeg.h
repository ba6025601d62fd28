#pragma once

// FFmpeg's own messages (a damaged file, a missing index, a muxer's notes) are not written to the
// process's error output, where they would mix with the command line's messages and the
// batch's progress: errors go to the activity log in debug mode, anything milder is dropped.
// Callers learn of a failure through the error code, and the clip tool through its own message.
// Process-wide; every part of the program that calls FFmpeg makes sure of it first (the first
// call installs it, later ones cost nothing).
void DesviaRegistroFFmpeg();
