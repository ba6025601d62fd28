#pragma once

#include <QAudioDevice>

#include "audio/DispositivoSalida.h"

// An output of the system, played through Qt Multimedia (QAudioSink). Each run of it has its
// own thread, where the sink lives and pulls from the stream; the heard time is the sink's
// processed time, read there every few milliseconds and kept for any thread to read.
class DispositivoQt : public MotorAudio::DispositivoSalida {
public:
  DispositivoQt(QAudioDevice dispositivo, bool predeterminado)
      : dispositivo_(std::move(dispositivo)), predeterminado_(predeterminado) {}

  QString Nombre() const override { return dispositivo_.description(); }
  bool EsPredeterminado() const override { return predeterminado_; }
  std::unique_ptr<MotorAudio::SalidaAudio>
  CreaSalida(int frecuencia, int canales,
             std::shared_ptr<MotorAudio::FuenteSalida> fuente) override;

private:
  QAudioDevice dispositivo_;
  bool predeterminado_;
};

// Registers the system's outputs (QMediaDevices) as the audio engine's devices 1..n, the
// system's default among them; without any, only the silent device 0 remains.
void RegistraDispositivosQt();
// Forgets them again, before the application object goes.
void QuitaDispositivosQt();
