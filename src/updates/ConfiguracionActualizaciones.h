#pragma once

#include <QString>

// Where this installation looks for updates, from the ini file's section [ACTUALIZACIONES]:
// URLBase, the update server's base address (empty: no update check, nothing is asked of the
// network), and CA, an extra certificate authority file (PEM) trusted for that server besides
// the system's, for a private update server. A relative CA path is taken from the program folder.
QString URLBaseActualizaciones();
QString ArchivoCAActualizaciones();

// How long the update client waits, from the same section: PlazoRespuesta, the seconds the web
// service's whole answer may take (60); VelocidadMinima, the kB/s (1 kB = 1000 bytes) a
// download must keep on average (16) over each span of VentanaVelocidad seconds (30). Fractions
// are accepted; a missing value takes the default, and so, with a line in the log, does one
// that is not a number or is out of range (PlazoRespuesta and VentanaVelocidad 0.1 to 3600 s,
// VelocidadMinima 0.001 to 1e6 kB/s).
qint64 PlazoRespuestaActualizacionesMs();
double VelocidadMinimaDescargaBytesPorSegundo();
qint64 VentanaVelocidadDescargaMs();

// The most an update archive may unpack to, from LimiteDescomprimido in the same section, in
// MiB (1 MiB = 1048576 bytes): a whole number from 1 to 65536, 512 when missing; any other value
// takes the default and leaves a line in the activity log.
qint64 LimiteDescomprimidoBytes();
