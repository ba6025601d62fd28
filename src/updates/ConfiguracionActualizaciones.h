#pragma once

#include <QString>

// Where this installation looks for updates, from the ini file's section [ACTUALIZACIONES]:
// URLBase, the update server's base address (empty: no update check, nothing is asked of the
// network), and CA, an extra certificate authority file (PEM) trusted for that server besides
// the system's, for a private update server. A relative CA path is taken from the program folder.
QString URLBaseActualizaciones();
QString ArchivoCAActualizaciones();
