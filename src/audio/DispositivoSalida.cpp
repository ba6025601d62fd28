#include "audio/DispositivoSalida.h"

#include <QMutex>

namespace MotorAudio {
namespace {

QMutex candado;
std::vector<std::shared_ptr<DispositivoSalida>> registrados;

} // namespace

void RegistraDispositivos(std::vector<std::shared_ptr<DispositivoSalida>> dispositivos) {
  QMutexLocker l(&candado);
  registrados = std::move(dispositivos);
}

int CantidadDispositivos() {
  QMutexLocker l(&candado);
  return int(registrados.size());
}

int DispositivoPredeterminado() {
  QMutexLocker l(&candado);
  for (size_t i = 0; i < registrados.size(); ++i)
    if (registrados[i]->EsPredeterminado())
      return int(i) + 1;
  return registrados.empty() ? 0 : 1;
}

std::shared_ptr<DispositivoSalida> DispositivoNumero(int numero) {
  QMutexLocker l(&candado);
  if (numero < 1 || numero > int(registrados.size()))
    return {};
  return registrados[size_t(numero) - 1];
}

} // namespace MotorAudio
