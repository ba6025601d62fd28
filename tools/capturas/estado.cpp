// captura_estado CARPETA_PROGRAMA ID_ESTACION AAAA-MM-DD AAAA-MM-DD SALIDA.png
//
// Opens "Estado de las grabaciones" for a station of the program folder's Config.db and days, as
// the working window's button does, waits until the silence scan has filled the cells and saves
// the window's picture. For the documentation's screenshot; run it under X (Xvfb).
#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include "common/CarpetaPrograma.h"
#include "estadograbaciones/ui/EstadoGrabacionesFrm.h"
#include "forms/ConfiguracionEstaciones.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTextStream err(stderr);
  if (args.size() != 6) {
    err << "uso: captura_estado CARPETA_PROGRAMA ID_ESTACION AAAA-MM-DD AAAA-MM-DD SALIDA.png\n";
    return 2;
  }
  AsignaCarpetaPrograma(args.at(1));
  const int id = args.at(2).toInt();
  const QDate desde = QDate::fromString(args.at(3), Qt::ISODate);
  const QDate hasta = QDate::fromString(args.at(4), Qt::ISODate);
  ConfiguracionEstaciones config;
  const QString nombre = config.ObtenerCampoEstacion(id, QStringLiteral("Nombre"));
  if (nombre.isEmpty() || !desde.isValid() || !hasta.isValid()) {
    err << "estación o días no válidos\n";
    return 2;
  }
  TfrmEstadoGrabaciones *f = AbreEstadoGrabaciones(
      nullptr, PeticionEstadoGrabaciones::DeEstacion(
                   {id, nombre}, config.ObtenerCampoEstacion(id, QStringLiteral("RutaGrabalia")),
                   config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP")), desde, hasta));
  if (!f)
    return 1;
  bool guardada = false;
  QObject::connect(f, &TfrmEstadoGrabaciones::terminado, f, [&] {
    QTimer::singleShot(300, f, [&] {
      guardada = f->grab().save(args.at(5));
      f->close();
      app.quit();
    });
  });
  app.exec();
  return guardada ? 0 : 1;
}
