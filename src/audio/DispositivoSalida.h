#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace MotorAudio {

// A real audio output. The desktop program registers its outputs (Qt Multimedia) at start;
// they become devices 1..n of the engine. The core library has none, so there only the silent
// device 0 exists. Playing through an output is the output side's business.
class DispositivoSalida {
public:
  virtual ~DispositivoSalida() = default;
  virtual QString Nombre() const = 0;
  virtual bool EsPredeterminado() const = 0;
};

void RegistraDispositivos(std::vector<std::shared_ptr<DispositivoSalida>> dispositivos);
// Number of registered real outputs.
int CantidadDispositivos();
// The device that -1 stands for: the default real output, or 0 (silent) without outputs.
int DispositivoPredeterminado();
// The output registered as device `numero` (1..n); empty for 0 and unknown numbers.
std::shared_ptr<DispositivoSalida> DispositivoNumero(int numero);

} // namespace MotorAudio
