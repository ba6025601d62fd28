#pragma once

#include <string>

namespace mp4box {

// When the tool is stopped by a signal (a user's Ctrl+C, the caller ending it), the output
// being written under its temporary name is deleted, so that no half-written file is left.
// Only the executable installs this; in-process callers clean up through Destino's destructor.
void InstalaLimpiezaSenales();
void AnotaTemporal(const std::string &ruta); // the file to delete on a signal
void OlvidaTemporal();                       // nothing to delete any more

} // namespace mp4box
