#include "forms/ui/ReporteErrores.h"

#include "common/Errores.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"

namespace {
bool reportando = false;
} // namespace

void ReportaErrorNoAtendido(const std::exception *error, const QString &donde) {
  const QString clase = error ? ClaseDeError(*error) : QStringLiteral("Exception");
  const QString mensaje = error ? MensajeDeError(*error) : QStringLiteral("Error desconocido");
  EscribeLog(QStringLiteral("Error no atendido") +
             (donde.isEmpty() ? QString() : QStringLiteral(" en ") + donde) + QStringLiteral(": ") +
             clase + QStringLiteral(": ") + mensaje);
  // One box at a time: an error raised while the box is open is only logged.
  if (reportando)
    return;
  reportando = true;
  try {
    // Titled like every other box of the program.
    // The class name stays in the log line above.
    MuestraError(QStringLiteral("Ocurrió un error inesperado:\n\n") + mensaje +
                 QStringLiteral("\n\nSi se repite, avise a soporte técnico con el registro de "
                                "actividad del día (carpeta LOGS del programa)."));
  } catch (...) {
  }
  reportando = false;
}

AplicacionFedatos::AplicacionFedatos(int &argc, char **argv) : QApplication(argc, argv) {}

bool AplicacionFedatos::notify(QObject *receptor, QEvent *evento) {
  try {
    return QApplication::notify(receptor, evento);
  } catch (const std::exception &e) {
    ReportaErrorNoAtendido(&e, receptor ? receptor->objectName() : QString());
  } catch (...) {
    ReportaErrorNoAtendido(nullptr, receptor ? receptor->objectName() : QString());
  }
  // After an exception the event is reported to Qt as not handled.
  return false;
}
