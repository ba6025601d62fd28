#pragma once

#include <QString>

// The audible length of an audio file as its container declares it, read without decoding,
// with the granularity it is stated in. `valida` is false when the file cannot be read.
struct DuracionContenedor {
  bool valida = false;
  double segundos = 0;
  double cuadro = 0; // one codec frame, in seconds
  double tic = 0;    // one tick of the track's clock, in seconds
};
DuracionContenedor LeeDuracionContenedor(const QString &archivo);

// A file's length in seconds as a player measures it, read with FFmpeg: the container's exact
// length where it states one (MP4, WAV, AIFF, FLAC), otherwise counted by decoding. `error` is
// empty on success, otherwise the message the audio component gives for the file ("El archivo
// ... no existe", an empty name, or "Ocurrió un error al abrir el archivo ..." with the error's
// name).
double MideArchivoAudio(const QString &archivo, QString &error);

// A recording's length in seconds for the extractor, given what its container declares
// (`contenedor`, read by LeeDuracionContenedor): no decoding and no cue detection. When the
// container could not be read, the file's measure (MideArchivoAudio) says why in
// `error`. CacheGrabaciones keeps the result for a batch.
double DuracionGrabacion(const QString &archivo, const DuracionContenedor &contenedor,
                         QString &error);

// After a cut: whether `fedato` lasts the stretch [inicio, fin] seconds that was asked of its
// source (fin limited to the source's length), within one codec frame plus the rounding of the
// source's clock. The clip is measured by decoding it (the clip tool's library), never from its
// header: a clip without a decodable frame, or whose frames decode to another length, is refused.
// Empty when it lasts what was asked; otherwise the message for the user. `fuente` is what the
// source's container declares; `clip`, when given, receives the decoded length and frame. The
// message names `nombre` (the clip's final path) when given, else `fedato`.
// `decodificado`, when given, is what the clip was decoded to already (by our clip tool in this
// process, on the same bytes): it is not decoded again.
QString VerificaDuracionFedato(const QString &fedato, const DuracionContenedor &fuente,
                               double inicio, double fin, DuracionContenedor *clip = nullptr,
                               const QString &nombre = {},
                               const DuracionContenedor *decodificado = nullptr);
