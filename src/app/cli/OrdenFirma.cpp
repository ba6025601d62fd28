// fedatos-cli firma: the station's signing identity. "crear" makes its key and self-signed
// certificate in the program folder's FIRMA/; "mostrar" prints the certificate in use.
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "common/Errores.h"
#include "firma/IdentidadFirma.h"
#include "forms/ConfiguracionEstaciones.h"
#include "registro/kvnDebugUtils.h"

namespace {

const char *const descripcion =
    "La identidad de firma de la estación: «firma crear --estacion ID» o «firma mostrar».";

int Crear(OpcionesOrden &opciones) {
  QTextStream err(stderr);
  if (!opciones.Tiene(QStringLiteral("estacion")))
    return opciones.ErrorDeUso(QStringLiteral("falta --estacion ID"));
  QString error;
  const auto id = opciones.Entero(QStringLiteral("estacion"), 1, 2147483647, error);
  if (!id)
    return opciones.ErrorDeUso(error);
  QString nombre;
  try {
    ConfiguracionEstaciones config;
    for (const auto &[clave, texto] : config.ListaEstaciones())
      if (clave == *id)
        nombre = texto;
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }
  if (nombre.trimmed().isEmpty()) {
    err << "No existe la estación " << *id << " en " << ArchivoConfigDb() << ".\n";
    return 1;
  }
  const QString certificado = CreaIdentidadEstacion(*id, nombre.trimmed(), error);
  if (certificado.isEmpty()) {
    err << error << '\n';
    return 1;
  }
  const auto identidad = IdentidadFirma::Carga(error);
  EscribeLog(QStringLiteral("fedatos-cli firma crear: identidad de firma de la estación ") +
             QString::number(*id) + QStringLiteral(" en ") + certificado);
  QTextStream out(stdout);
  out << "Identidad de firma creada: " << certificado << '\n';
  if (identidad)
    out << "Huella SHA-256: " << identidad->Huella() << '\n';
  else if (!error.isEmpty())
    err << error << '\n';
  return 0;
}

int Mostrar() {
  QString error;
  const ConfiguracionFirma config = LeeConfiguracionFirma();
  const auto identidad = IdentidadFirma::Carga(config, error);
  if (!identidad) {
    QTextStream(stderr) << (error.isEmpty()
                                ? QStringLiteral("La estación no tiene identidad de firma: los "
                                                 "paquetes no se firman. Créela con «fedatos-cli "
                                                 "firma crear --estacion ID».")
                                : error)
                        << '\n';
    return 1;
  }
  QTextStream out(stdout);
  out << "Certificado: " << config.certificado << '\n'
      << "Sujeto: " << identidad->Sujeto() << '\n'
      << "Válido desde: " << identidad->Desde() << '\n'
      << "Válido hasta: " << identidad->Hasta() << '\n'
      << "Huella SHA-256: " << identidad->Huella() << '\n'
      << "Sello de tiempo: "
      << (config.tsa.isEmpty() ? QStringLiteral("sin autoridad de sellado ([FIRMA] TSA)")
                               : config.tsa)
      << '\n';
  return 0;
}

int Firma(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("firma"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("ACCIÓN"),
      QStringLiteral("«crear»: una clave ECDSA P-256 y un certificado autofirmado que nombra a "
                     "la estación, en la carpeta FIRMA/ del programa (la clave sólo legible por "
                     "su dueño); nunca reemplaza una identidad existente. «mostrar»: el sujeto, "
                     "las fechas y la huella SHA-256 del certificado en uso (FIRMA/ o [FIRMA] "
                     "Certificado= y Clave= de fedatos.ini)."));
  opciones.Agrega(QStringLiteral("estacion"), QStringLiteral("ID de la estación (para «crear»)."),
                  QStringLiteral("ID"));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const QString accion = opciones.Posicional();
  if (accion == QStringLiteral("crear"))
    return Crear(opciones);
  if (accion == QStringLiteral("mostrar"))
    return Mostrar();
  return opciones.ErrorDeUso(accion.isEmpty() ? QStringLiteral("falta la acción: crear o mostrar")
                                              : QStringLiteral("acción desconocida: ") + accion);
}

RegistraOrden registro("firma", descripcion, Firma);

} // namespace
