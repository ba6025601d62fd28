#pragma once

#include <QString>

// Downloads `url` (https only) to `destino`. The body is written to a temporary file beside
// `destino` and put in its place only when the whole answer arrived with status 200 and within
// kLimiteDescarga; otherwise nothing is left and `error` says why ("Kind: message"). With
// `mostrarProgreso` a progress bar "Descargando <name>" with Cancelar follows the transfer,
// and Cancelar stops it. A download slower on average than [ACTUALIZACIONES] VelocidadMinima
// over any span of VentanaVelocidad is abandoned (see ConfiguracionActualizaciones.h).
bool DescargarArchivo(const QString &url, const QString &destino, QString &error,
                      bool mostrarProgreso);

// The largest file an update may bring.
inline constexpr qint64 kLimiteDescarga = 512LL * 1024 * 1024;
