#pragma once

#include <QString>

#include <cstdint>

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
// Playback (play, pause, levels) is added on top of the playback streams by the output side;
// until then a playback stream can be opened, measured, positioned and read.
namespace MotorAudio {

using Manejador = uint32_t;

// Stream flags, with the library's values.
enum : uint32_t {
  FlujoMono = 0x2,             // mixed down to one channel
  FlujoPreexplorado = 0x20000, // exact length and seeking (always so here)
  FlujoDecodificado = 0x200000 // not played: the caller pulls the samples with LeeDatos
};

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

// Rate and channels of a stream's PCM (0 on error).
int Frecuencia(Manejador flujo);
int Canales(Manejador flujo);

// The calling thread's last error code (ErrorGetCode).
int CodigoError();

} // namespace MotorAudio
