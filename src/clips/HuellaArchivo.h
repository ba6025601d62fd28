#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Size and SHA-256 (lower-case hex) of a file.
struct HuellaArchivo {
  qint64 tamano = -1;
  QString sha256; // empty when the file could not be read
};
HuellaArchivo CalculaHuella(const QString &archivo);
// The same over what is left to read of a device already open. `detener`, when given, is asked
// between blocks: true leaves the hash unmade (a stop asked for on a very large file).
HuellaArchivo CalculaHuella(QIODevice &abierto, const std::function<bool()> &detener = {});
