#pragma once

#include <QByteArray>
#include <QString>

// Text stored by the earlier Windows program may be Windows-1252 rather than UTF-8. Bytes that
// are valid UTF-8 are read as UTF-8; anything else is read as Windows-1252.
QString TextoDeBytes(const QByteArray &bytes);
