// fedatos-cli fedato: cuts one proof clip from the recordings.
#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/FedatosUtils.h"
#include "common/MargenFedato.h"
#include "texto/Formatos.h"

#include <QTextStream>

#include <cmath>

namespace {

// Cuts one clip around an event and prints the name it was really written under. The option values
// are read first and then checked one by one, so a bad request ends before any recording is
// touched. ObtenerFedatoGrabalia does the cutting: it takes the margin in seconds and the duration
// in milliseconds, changes the file name in place and collects its errors in a list. The function
// returns 0 with the name on standard output, or 1 with the errors on standard error.
int Fedato(const QStringList &argumentos) {
  QTextStream err(stderr);
  OpcionesOrden opciones(QStringLiteral("fedato"),
                         QStringLiteral("Corta un fedato de las grabaciones."));
  opciones.Agrega(QStringLiteral("grabaciones"), QStringLiteral("Carpeta de las grabaciones."),
                  QStringLiteral("CARPETA"));
  opciones.Agrega(QStringLiteral("inicio"), QStringLiteral("Inicio del evento."),
                  QStringLiteral("\"AAAA-MM-DD HH:MM:SS\""));
  opciones.Agrega(QStringLiteral("duracion"), QStringLiteral("Duración del evento en segundos."),
                  QStringLiteral("SEG"));
  opciones.Agrega(QStringLiteral("margen"),
                  QStringLiteral("Segundos antes y después, de 0 a 3600 (por omisión 0)."),
                  QStringLiteral("N"));
  opciones.Agrega(QStringLiteral("salida"),
                  QStringLiteral("Archivo del fedato. Un archivo que ya tenga ese nombre no se "
                                 "reemplaza: el fedato toma «… (2)», «… (3)»… y se imprime el "
                                 "nombre escrito."),
                  QStringLiteral("ARCHIVO"));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;

  // Neither this nor duracion is tested yet: each stays an empty optional when its text cannot be
  // read, and the checks below give each its own message.
  const auto inicio = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"),
                                             opciones.Valor(QStringLiteral("inicio")));
  const auto duracion = Formatos::LeeNumero(opciones.Valor(QStringLiteral("duracion")));
  QString error;
  int margen = 0;
  if (opciones.Tiene(QStringLiteral("margen"))) {
    // Entero returns nothing for a value it rejects and leaves the reason in error. Without the
    // option the margin stays 0.
    const auto m = opciones.Entero(QStringLiteral("margen"), kMargenMinimo, kMargenMaximo, error);
    if (!m)
      return opciones.ErrorDeUso(error);
    margen = *m;
  }
  const QString salida = opciones.Valor(QStringLiteral("salida"));
  if (!opciones.Tiene(QStringLiteral("grabaciones")))
    return opciones.ErrorDeUso(QStringLiteral("falta --grabaciones CARPETA"));
  if (!inicio)
    return opciones.ErrorDeUso(QStringLiteral("--inicio lleva la forma \"AAAA-MM-DD HH:MM:SS\""));
  // The finite test guards the rounding below: llround has no defined result for an infinity or a
  // NaN.
  if (!duracion || !std::isfinite(*duracion))
    return opciones.ErrorDeUso(QStringLiteral("--duracion lleva los segundos del evento"));
  if (salida.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("falta --salida ARCHIVO"));
  // The clip takes the recording's extension beside the name asked for: a device, a pipe or a
  // folder under that name ("--salida /dev/null") would get a clip written beside it.
  if (const QString motivo = NoEsArchivoComun(salida); !motivo.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("--salida ") + salida + QStringLiteral(": ") +
                               motivo.left(1).toLower() + motivo.mid(1) +
                               QStringLiteral(" Indique la ruta del archivo del fedato."));

  // A separate copy, because the call rewrites its argument while salida stays as the user typed
  // it.
  QString archivo = salida;
  QStringList errores;
  // Rounds to the nearest millisecond instead of cutting off: 12.3456 s becomes 12345.6 and then
  // 12346.
  const qint64 duracionMs = qint64(std::llround(*duracion * 1000.0));
  // `archivo` comes back as the name the clip took.
  if (ObtenerFedatoGrabalia(opciones.Valor(QStringLiteral("grabaciones")), archivo, margen, errores,
                            duracionMs, *inicio)) {
    QTextStream(stdout) << archivo << '\n';
    return 0;
  }
  err << "Ocurrieron los siguientes errores:\n\n";
  // The messages may carry Windows line ends, which become plain ones for the terminal. The
  // replacement works on a copy, since replace() changes its string and e is const.
  for (const QString &e : errores)
    err << QString(e).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
  return 1;
}

RegistraOrden registro("fedato", "Corta un fedato de las grabaciones.", Fedato);

} // namespace
