#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The audio engine: the operations the player and its workers use, with the results and error
// codes (BassErrores.h) of the audio library the program was first written for. Handles are
// 32-bit (0 = failure); lengths and positions are byte counts of interleaved signed 16-bit
// PCM; seconds are doubles. Decoding is FFmpeg's.
//
// Devices: 0 is the silent device, ours, which needs no hardware; numbers from 1 are the real
// outputs that the desktop program registers (see DispositivoSalida). -1 asks for the default
// device: the first real output, or the silent device when there is none. As in that library
// the selected device and the last error code belong to the calling thread; every call sets
// the error code (0 on success).
//
// A playback stream (opened without FlujoDecodificado) plays through its device's output. Its
// position is what the listener has heard: the output's processed time, not what was handed to
// it. Notifications (end, position, end of a volume slide) run on the engine's own thread.
namespace MotorAudio {

using Manejador = uint32_t;

// Stream flags, with the library's values.
enum : uint32_t {
  FlujoMono = 0x2,             // mixed down to one channel
  FlujoPreexplorado = 0x20000, // exact length and seeking (always so here)
  FlujoDecodificado = 0x200000 // not played: the caller pulls the samples with LeeDatos
};

// Channel flag: the stream starts again at its end (ChannelFlags).
enum : uint32_t { Bucle = 0x4 };

// Channel states (ChannelIsActive).
enum EstadoCanal : int { Detenido = 0, Reproduciendo = 1, Atascado = 2, Pausado = 3 };

// Notification types (ChannelSetSync), with the library's numbers.
enum TipoSincronia : int { SincPosicion = 0, SincFin = 2, SincDeslizamiento = 5 };
using Sincronia = uint32_t;
using ProcSincronia = std::function<void(Sincronia sincronia, Manejador flujo)>;

// Initialises a device (Init). Repeating it fails with "already" and does no harm. The
// frequency and the flags are accepted as given; the engine keeps each file's own rate.
bool Inicializa(int dispositivo, int frecuencia = 44100, uint32_t flags = 0);
// The calling thread's device (GetDevice), -1 with the init error when none is initialised.
int Dispositivo();
// Selects an initialised device for the calling thread (SetDevice).
bool SeleccionaDispositivo(int dispositivo);
// Releases the calling thread's device (Free).
bool Libera();

// Opens a file on the calling thread's device (StreamCreateFile); 0 on failure.
Manejador CreaFlujoArchivo(const QString &archivo, uint32_t flags);
bool LiberaFlujo(Manejador flujo); // StreamFree

int64_t Longitud(Manejador flujo);                        // ChannelGetLength, -1 on error
int64_t Posicion(Manejador flujo);                        // ChannelGetPosition, -1 on error
bool AsignaPosicion(Manejador flujo, int64_t bytes);      // ChannelSetPosition
double BytesASegundos(Manejador flujo, int64_t bytes);    // ChannelBytes2Seconds, <0 on error
int64_t SegundosABytes(Manejador flujo, double segundos); // ChannelSeconds2Bytes, -1 on error
// Reads decoded data of a decoding stream (ChannelGetData): bytes read, -1 at the end
// (error "ended") or on error.
int LeeDatos(Manejador flujo, void *destino, int bytes);
int DispositivoDeFlujo(Manejador flujo); // ChannelGetDevice, -1 on error

// Playback of a playback stream.
bool Reproduce(Manejador flujo, bool reiniciar = false); // ChannelPlay; resumes when paused
bool Pausa(Manejador flujo);                             // ChannelPause
bool Detiene(Manejador flujo);                           // ChannelStop; keeps the position
int Estado(Manejador flujo);                             // ChannelIsActive
bool Actualiza(Manejador flujo, int milisegundos = 0);   // ChannelUpdate (pre-buffering)
// ChannelFlags: sets the bits of `flags` chosen by `mascara`; returns the flags, -1 on error.
int64_t AsignaBanderas(Manejador flujo, uint32_t flags, uint32_t mascara);
// Volume 0..1 (ChannelSetAttribute / GetAttribute); setting it ends a running slide.
bool AsignaVolumen(Manejador flujo, float volumen);
float Volumen(Manejador flujo);
// Slides the volume to `destino` over `milisegundos` (ChannelSlideAttribute).
bool DeslizaVolumen(Manejador flujo, float destino, int milisegundos);
bool Deslizando(Manejador flujo); // ChannelIsSliding
// Peak level of what is heard now (ChannelGetLevel): left in the low word, right in the high
// word, 0..32768; 0 with the "not playing" error when the stream does not play.
uint32_t Nivel(Manejador flujo);
// ChannelSetSync: `parametro` is the byte position for SincPosicion. 0 on error.
Sincronia AsignaSincronia(Manejador flujo, int tipo, int64_t parametro, ProcSincronia proc);
// ChannelRemoveSync. When it returns, the notification's procedure is not running and will not
// run again.
bool QuitaSincronia(Manejador flujo, Sincronia sincronia);

// Rate and channels of a stream's PCM (0 on error).
int Frecuencia(Manejador flujo);
int Canales(Manejador flujo);

// The calling thread's last error code (ErrorGetCode).
int CodigoError();

} // namespace MotorAudio
