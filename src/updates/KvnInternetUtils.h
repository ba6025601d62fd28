#pragma once

#include <QString>

// Downloads `url` (https only) to `destino`. The body is written to a temporary file beside
// `destino` and put in its place only when the whole answer arrived with status 200 and within
// kLimiteDescarga; otherwise nothing is left and `error` says why ("Kind: message"). With
// `mostrarProgreso` a progress bar "Descargando <name>" with Cancelar follows the transfer,
// and Cancelar stops it. A download slower on average than [ACTUALIZACIONES] VelocidadMinima
// over any span of VentanaVelocidad is abandoned (see ConfiguracionActualizaciones.h). With
// `exigeLargo`, an answer that does not announce its length is refused (only a length, or a
// checksum the caller holds, proves that a body read to the connection's close is whole).
bool DescargarArchivo(const QString &url, const QString &destino, QString &error,
                      bool mostrarProgreso, bool exigeLargo = false);

// The largest file an update may bring.
inline constexpr qint64 kLimiteDescarga = 512LL * 1024 * 1024;
