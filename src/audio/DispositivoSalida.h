#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace MotorAudio {

// Where an output takes what it plays: interleaved signed 16-bit frames of the stream, with
// its volume applied. Called from the output's own thread; returns the frames written (0 at the
// end of a stream that does not loop).
class FuenteSalida {
public:
  virtual ~FuenteSalida() = default;
  virtual int64_t Lee(int16_t *destino, int64_t cuadros) = 0;
};

// One run of an output: from Inicia it pulls from its source until Detiene.
class SalidaAudio {
public:
  virtual ~SalidaAudio() = default;
  virtual bool Inicia() = 0;
  virtual void Pausa() = 0;
  virtual void Reanuda() = 0;
  virtual void Detiene() = 0;
  // Microseconds of audio the listener has heard since Inicia (not what was handed over).
  // Callable from any thread.
  virtual int64_t MicrosegundosOidos() const = 0;
  // Called every few milliseconds from the engine's notification thread while playing.
  virtual void Tic() {}
};

// A real audio output. The desktop program registers its outputs (Qt Multimedia) at start;
// they become devices 1..n of the engine. The core library has none, so there only the silent
// device 0 exists: a clock that plays nothing.
class DispositivoSalida {
public:
  virtual ~DispositivoSalida() = default;
  virtual QString Nombre() const = 0;
  virtual bool EsPredeterminado() const = 0;
  // A run of this output for a stream's format; empty when the output refuses it.
  virtual std::unique_ptr<SalidaAudio> CreaSalida(int frecuencia, int canales,
                                                  std::shared_ptr<FuenteSalida> fuente) = 0;
};

void RegistraDispositivos(std::vector<std::shared_ptr<DispositivoSalida>> dispositivos);
// Number of registered real outputs.
int CantidadDispositivos();
// The device that -1 stands for: the default real output, or 0 (silent) without outputs.
int DispositivoPredeterminado();
// The output registered as device `numero` (1..n); empty for 0 and unknown numbers.
std::shared_ptr<DispositivoSalida> DispositivoNumero(int numero);

// The silent device's run: a clock that pulls its source as time goes by, so levels and the
// end of the stream behave as on a real output.
std::unique_ptr<SalidaAudio> CreaSalidaSilenciosa(int frecuencia, int canales,
                                                  std::shared_ptr<FuenteSalida> fuente);

} // namespace MotorAudio
