/*
 * Holds the process-wide list of real outputs behind one mutex and supplies a silent output that
 * needs no hardware. Device numbers are list positions plus one. The silent output keeps time with
 * an elapsed timer; its Tic turns that time into frames owed, pulls them from the source and
 * discards them.
 */
#include "audio/DispositivoSalida.h"

#include <QElapsedTimer>
#include <QMutex>

#include <algorithm>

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

// The caller gets shared ownership, so a device in use outlives a later replacement of the list.
std::shared_ptr<DispositivoSalida> DispositivoNumero(int numero) {
  QMutexLocker l(&candado);
  if (numero < 1 || numero > int(registrados.size()))
    return {};
  return registrados[size_t(numero) - 1];
}

} // namespace MotorAudio

namespace MotorAudio {
namespace {

// Keeps the source this far ahead of the clock, as a real output keeps its buffer filled.
constexpr int64_t adelantoUs = 50'000;

class SalidaSilenciosa : public SalidaAudio {
public:
  SalidaSilenciosa(int frecuencia, int canales, std::shared_ptr<FuenteSalida> fuente)
      : frecuencia_(frecuencia), canales_(canales), fuente_(std::move(fuente)) {}

  bool Inicia() override {
    QMutexLocker l(&candado_);
    acumuladoUs_ = 0;
    entregados_ = 0;
    corriendo_ = true;
    reloj_.start();
    return true;
  }
  void Pausa() override {
    QMutexLocker l(&candado_);
    if (!corriendo_)
      return;
    // Banks the time of this run, since start() resets the timer on resume: 1200 ms, a pause and
    // 300 ms more count as 1,500,000 µs.
    acumuladoUs_ += reloj_.nsecsElapsed() / 1000;
    corriendo_ = false;
  }
  void Reanuda() override {
    QMutexLocker l(&candado_);
    if (corriendo_)
      return;
    corriendo_ = true;
    reloj_.start();
  }
  void Detiene() override { Pausa(); }
  int64_t MicrosegundosOidos() const override {
    QMutexLocker l(&candado_);
    return OidosSinCandado();
  }
  void Tic() override {
    int64_t faltan = 0;
    {
      QMutexLocker l(&candado_);
      if (!corriendo_)
        return;
      // With 1 s heard at 44100 Hz the target is 1,050,000 * 44100 / 1,000,000 = 46305 frames; if
      // 44100 were already requested, 2205 are pulled now.
      const int64_t hasta = (OidosSinCandado() + adelantoUs) * frecuencia_ / 1'000'000;
      faltan = hasta - entregados_;
      // Updated under the lock, while the reads below run outside it, so a slow source does not
      // block MicrosegundosOidos.
      entregados_ = std::max(entregados_, hasta);
    }
    // What is pulled and never heard is simply dropped: nothing plays here.
    while (faltan > 0) {
      const int64_t n = std::min<int64_t>(faltan, int64_t(buffer_.size()) / canales_);
      if (fuente_->Lee(buffer_.data(), n) <= 0)
        break;
      faltan -= n;
    }
  }

private:
  // The caller must hold candado_; a plain QMutex is not recursive, so locking again here would
  // deadlock.
  int64_t OidosSinCandado() const {
    return acumuladoUs_ + (corriendo_ ? reloj_.nsecsElapsed() / 1000 : 0);
  }

  const int frecuencia_;
  const int canales_;
  std::shared_ptr<FuenteSalida> fuente_;
  mutable QMutex candado_;
  QElapsedTimer reloj_;
  int64_t acumuladoUs_ = 0;
  int64_t entregados_ = 0;
  bool corriendo_ = false;
  std::vector<int16_t> buffer_ = std::vector<int16_t>(8192);
};

} // namespace

std::unique_ptr<SalidaAudio> CreaSalidaSilenciosa(int frecuencia, int canales,
                                                  std::shared_ptr<FuenteSalida> fuente) {
  return std::make_unique<SalidaSilenciosa>(frecuencia, canales, std::move(fuente));
}

} // namespace MotorAudio
