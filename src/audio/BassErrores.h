#pragma once

#include <QString>

// Error codes of the audio engine. They keep the numbers of the audio library the program was
// first written for, so that messages and logs read the same ("BASS_ERROR_FILEFORM").
namespace CodigoErrorAudio {
enum : int {
  Ok = 0,
  Desconocido = -1,
  Memoria = 1,          // MEM
  AbrirArchivo = 2,     // FILEOPEN
  Controlador = 3,      // DRIVER
  Manejador = 5,        // HANDLE
  Formato = 6,          // FORMAT
  Posicion = 7,         // POSITION
  Inicializacion = 8,   // INIT
  Inicio = 9,           // START (the output would not start)
  Ya = 14,              // ALREADY
  ParametroIlegal = 20, // ILLPARAM
  Dispositivo = 23,     // DEVICE
  NoReproduce = 24,     // NOPLAY
  NoDisponible = 37,    // NOTAVAIL
  Decodificacion = 38,  // DECODE (operation not allowed on a decoding channel)
  FormatoArchivo = 41,  // FILEFORM
  Codec = 44,           // CODEC
  Terminado = 45,       // ENDED
};
} // namespace CodigoErrorAudio

// "BASS_OK", "BASS_ERROR_<NAME>" for the known codes, empty for any other code.
QString BassErrorName(int codigo);
