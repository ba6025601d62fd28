#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "clips/AudioFedato.h"

class TKvnConexion;

// Opens a connection to the station's booth on the calling thread; nothing, with `error` set
// to why, when it could not.
using ConectaCabina = std::function<std::unique_ptr<TKvnConexion>(QString &error)>;

// A fresh connection to the station's booth (ConectaServer) at `cabinaIP`, read beforehand on
// the thread that owns Config.db; what it would have shown the user becomes `error`.
ConectaCabina ConexionCabinaEstacion(const QString &estacion, int idEstacion,
                                     const QString &cabinaIP);

// The batch's audio check (PeticionLote::verificaAudio) for one station: the recordings under
// `rutaGrabalia`, the masters in the library folder `carpetaAudios` (read when the check runs,
// on the batch's thread). The log's `Archivo` of the events that do not carry it is read from
// the booth through `conecta` when the check runs; if that fails, those events are `error`
// with the reason. Empty when `carpetaAudios` is empty: the station has no library.
VerificaAudioLote VerificacionAudioLote(const QString &rutaGrabalia, const QString &carpetaAudios,
                                        ConectaCabina conecta);
