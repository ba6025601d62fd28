// fedatos-cli firma: each station's signing identity. "crear" makes its key and self-signed
// certificate in the program folder's FIRMA/<ID>/; "mostrar" prints the certificate in use;
// "reemplazar" makes a new pair and keeps the replaced certificate.
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "common/Errores.h"
#include "firma/IdentidadFirma.h"
#include "forms/ConfiguracionEstaciones.h"
#include "registro/kvnDebugUtils.h"

namespace {

// Creates, shows or replaces the signing identity of one station. Firma checks the action and the
// station ID, gets the station's name through NombreEstacion, and then either goes straight to
// Mostrar or makes the new pair first and ends in Mostrar too. An empty string is the failure
// signal along this path, both for a station's name and for a certificate's path. The text below
// serves both as the command's help and as its entry in the list of commands.
const char *const descripcion =
    "La identidad de firma de cada estación: «firma crear|mostrar|reemplazar --estacion ID».";

// The station's name in Config.db; empty, with the message printed, when there is none.
QString NombreEstacion(int id) {
  // Each way of returning an empty name prints one message here, so the caller just ends with 1.
  QTextStream err(stderr);
  QString nombre;
  try {
    ConfiguracionEstaciones config;
    // The name is trimmed, so a station whose name is all blanks counts as one that does not
    // exist.
    for (const auto &[clave, texto] : config.ListaEstaciones())
      if (clave == id)
        nombre = texto.trimmed();
  } catch (const std::exception &e) {
    // Returning here keeps a failed read of the configuration from also being reported as an
    // unknown station.
    err << MensajeDeError(e) << '\n';
    return {};
  }
  if (nombre.isEmpty())
    err << "No existe la estación " << id << " en " << ArchivoConfigDb() << ".\n";
  return nombre;
}

// Returns 1 when the station has no usable identity, so a script can test for one with "mostrar".
int Mostrar(int id, const QString &nombre) {
  const ResumenIdentidad r = ResumeIdentidadEstacion(id, nombre);
  if (!r.tiene) {
    // An empty r.error means there is simply no identity, and the text tells how to make one;
    // otherwise the reason given is shown. The single arg(id) fills both places marked %1.
    QTextStream(stderr) << (r.error.isEmpty()
                                ? QStringLiteral("La estación %1 no tiene identidad de firma: sus "
                                                 "paquetes no se firman. Créela con «fedatos-cli "
                                                 "firma crear --estacion %1».")
                                      .arg(id)
                                : r.error)
                        << '\n';
    return 1;
  }
  QTextStream out(stdout);
  out << "Estación: " << id << " (" << nombre << ")\n"
      << "Certificado: " << r.certificado << '\n'
      << "Sujeto: " << r.sujeto << '\n'
      << "Válido desde: " << r.desde << '\n'
      << "Válido hasta: " << r.hasta << '\n'
      << "Huella SHA-256: " << r.huella << '\n'
      << "Certificados anteriores: " << r.anteriores << '\n'
      << "Sello de tiempo: "
      << (r.tsa.isEmpty() ? QStringLiteral("sin autoridad de sellado ([FIRMA] TSA)") : r.tsa)
      << '\n';
  return 0;
}

int Firma(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("firma"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("ACCIÓN"),
      QStringLiteral("«crear»: una clave ECDSA P-256 y un certificado autofirmado que nombra a "
                     "la estación, en la carpeta FIRMA/ID/ del programa (la clave sólo legible "
                     "por su dueño); nunca reemplaza una identidad existente. «mostrar»: el "
                     "sujeto, las fechas y la huella SHA-256 del certificado en uso (la que la "
                     "estación imprime en sus contratos y facturas). «reemplazar»: una clave y "
                     "un certificado nuevos; el certificado anterior se guarda en "
                     "FIRMA/ID/anteriores/ para que sus paquetes sigan verificándose."));
  opciones.Agrega(QStringLiteral("estacion"), QStringLiteral("ID de la estación."),
                  QStringLiteral("ID"));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const QString accion = opciones.Posicional();
  // The action is checked before the station, so a mistyped action is reported even when
  // --estacion is missing too.
  if (accion != QStringLiteral("crear") && accion != QStringLiteral("mostrar") &&
      accion != QStringLiteral("reemplazar"))
    return opciones.ErrorDeUso(accion.isEmpty()
                                   ? QStringLiteral("falta la acción: crear, mostrar o reemplazar")
                                   : QStringLiteral("acción desconocida: ") + accion);
  if (!opciones.Tiene(QStringLiteral("estacion")))
    return opciones.ErrorDeUso(QStringLiteral("falta --estacion ID"));
  QString error;
  // The upper limit is the largest 32-bit signed integer, so an accepted ID fits in an int.
  const auto id = opciones.Entero(QStringLiteral("estacion"), 1, 2147483647, error);
  if (!id)
    return opciones.ErrorDeUso(error);
  const QString nombre = NombreEstacion(*id);
  if (nombre.isEmpty())
    return 1;
  // "mostrar" leaves before the code that creates, replaces or logs anything.
  if (accion == QStringLiteral("mostrar"))
    return Mostrar(*id, nombre);
  // With "mostrar" gone and other words rejected above, false can only mean "reemplazar".
  const bool crear = accion == QStringLiteral("crear");
  const QString certificado = crear ? CreaIdentidadEstacion(*id, nombre, error)
                                    : ReemplazaIdentidadEstacion(*id, nombre, error);
  // Both functions report failure with an empty path and put the reason in error.
  if (certificado.isEmpty()) {
    QTextStream(stderr) << error << '\n';
    return 1;
  }
  // Logged after the success test, so a failed attempt leaves no line claiming a new identity.
  EscribeLog(QStringLiteral("fedatos-cli firma %1: identidad de firma de la estación %2 en %3")
                 .arg(accion)
                 .arg(*id)
                 .arg(certificado));
  // This stream is a temporary that flushes at the end of the statement, so its line comes out
  // before those Mostrar writes through a stream of its own.
  QTextStream(stdout) << (crear ? "Identidad de firma creada: "
                                : "Identidad de firma reemplazada: ")
                      << certificado << '\n';
  // The exit code is that of Mostrar: it is 1 if the identity just made cannot be summarized.
  return Mostrar(*id, nombre);
}

RegistraOrden registro("firma", descripcion, Firma);

} // namespace
