// captura_reproductor RUTA_GRABALIA "AAAA-MM-DD HH:MM:SS" SEGUNDOS SALIDA.png
//                     [--duracion=S] [--estacion=NOMBRE] [--sin-onda]
//
// Opens the spot player on the logger's recording that holds the moment, exactly as
// "Reproducir audio" does (ReproduceGrabacion, default sound output, the event's length
// --duracion when given), with the wave outline on unless --sin-onda: the player computes the
// peaks and the display draws them. After SEGUNDOS of playback it saves the dialog's picture and
// closes it. For the documentation's screenshots; run it under X (Xvfb) with a sound server.
#include <QApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

#include "audio/KvnDXPlayer.h"
#include "audio/ui/FedatosPlayer.h"
#include "audio/ui/SalidaQt.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  QTextStream err(stderr);
  EventoEscucha evento;
  bool onda = true, opcionesBien = true;
  for (qsizetype i = args.size() - 1; i >= 1; --i) {
    const QString a = args.at(i);
    if (!a.startsWith(QStringLiteral("--")))
      continue;
    if (a == QStringLiteral("--sin-onda"))
      onda = false;
    else if (a.startsWith(QStringLiteral("--duracion=")))
      evento.duracionMs = qint64(a.section(u'=', 1).toDouble(&opcionesBien) * 1000.0);
    else if (a.startsWith(QStringLiteral("--estacion=")))
      evento.estacion = a.section(u'=', 1);
    else
      opcionesBien = false;
    args.removeAt(i);
  }
  if (args.size() != 5 || !opcionesBien) {
    err << "uso: captura_reproductor RUTA_GRABALIA \"AAAA-MM-DD HH:MM:SS\" SEGUNDOS SALIDA.png "
           "[--duracion=S] [--estacion=NOMBRE] [--sin-onda]\n";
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
  const ClaseReproductor clase = [&]() -> TFrmAudioPlayer * {
    auto *f = new TFrmFedatosPlayer;
    f->KvnDXPlayer()->setAutoGetWave(onda);
    f->KvnAudioProgress()->setShowWave(onda);
    QTimer::singleShot(espera * 1000, f, [f, &salida, &guardada] {
      guardada = f->grab().save(salida);
      f->close();
    });
    return f;
  };
  if (!ReproduceGrabacion(args.at(1), -1, clase, FechaHora::deQDateTime(momento), evento))
    return 1;
  if (!guardada) {
    err << "no se pudo guardar " << salida << '\n';
    return 1;
  }
  return 0;
}
