// captura_reproductor RUTA_GRABALIA "AAAA-MM-DD HH:MM:SS" SEGUNDOS SALIDA.png
//
// Opens the spot player on the logger's recording that holds the moment, exactly as
// "Reproducir audio" does (ReproduceGrabacion, default sound output), but with the wave
// outline on: the player computes the peaks and the display draws them. After SEGUNDOS of
// playback it saves the dialog's picture and closes it. For the documentation's screenshots;
// run it under X (Xvfb) with a sound server.
#include <QApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

#include "audio/KvnDXPlayer.h"
#include "audio/ui/FedatosPlayer.h"
#include "audio/ui/SalidaQt.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTextStream err(stderr);
  if (args.size() != 5) {
    err << "uso: captura_reproductor RUTA_GRABALIA \"AAAA-MM-DD HH:MM:SS\" SEGUNDOS SALIDA.png\n";
    return 2;
  }
  const QDateTime momento =
      QDateTime::fromString(args.at(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  bool ok = false;
  const int espera = args.at(3).toInt(&ok);
  if (!momento.isValid() || !ok || espera < 0) {
    err << "momento o segundos no válidos\n";
    return 2;
  }
  const QString salida = args.at(4);
  RegistraDispositivosQt();

  bool guardada = false;
  const ClaseReproductor conOnda = [&]() -> TFrmAudioPlayer * {
    auto *f = new TFrmFedatosPlayer;
    f->KvnDXPlayer()->setAutoGetWave(true);
    f->KvnAudioProgress()->setShowWave(true);
    QTimer::singleShot(espera * 1000, f, [f, &salida, &guardada] {
      guardada = f->grab().save(salida);
      f->close();
    });
    return f;
  };
  if (!ReproduceGrabacion(args.at(1), -1, conOnda, FechaHora::deQDateTime(momento)))
    return 1;
  if (!guardada) {
    err << "no se pudo guardar " << salida << '\n';
    return 1;
  }
  return 0;
}
