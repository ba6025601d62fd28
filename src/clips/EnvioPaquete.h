#pragma once

#include <QString>

// The proof package sent as one file: `fedatos-cli paquete --zip` checks the folder as
// `verificar` does and writes the .zip only when it checks; the window offers the same at the
// end of a batch ("Enviar paquete…").

// "Radio 98.5_20240315", or "Radio 98.5_20240315-20240317": the station and the days of the
// folder's manifests, safe as a file name; a folder with several stations' manifests names them
// all ("Estéreo Uno y Radio 98.5_20240315").
QString NombrePaqueteParaEnviar(const QString &carpeta);

// "Enviar paquete…" at the end of a batch that left its package in `carpeta`: asks, then where
// to save the .zip; `fedatos-cli paquete` (beside the program) checks and writes it, and the
// user is told where it is or why it was not written.
void OfreceEnvioPaquete(const QString &carpeta);
