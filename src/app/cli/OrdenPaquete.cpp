// fedatos-cli paquete CARPETA --zip: the proof package of a folder in one file to send, once it
// checks as `verificar` checks it.
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/EnvioPaquete.h"
#include "clips/VerificacionPaquete.h"
#include "firma/FirmaPaquete.h"
#include "pagina/ZipPaquete.h"
#include "texto/TextoVisible.h"

namespace {

// The package of `carpeta` as one .zip at `zip` (or "… (2).zip"...), checked first as
// `verificar` checks it (clips, pages, signatures, signers and stamps): nothing is written for a
// package that does not check. The path written; empty, with `error` set, otherwise.
QString EscribePaqueteParaEnviar(const QString &carpeta, const QString &zip, QString &error) {
  bool firmasBien = true;
  const ResultadoVerificacion revision =
      VerificaCarpeta(carpeta, [&](const QString &nombre, const QByteArray &bytes) {
        // In the station's program folder its identity is the anchor: a manifest signed by
        // anyone else is a forgery, never the station's package to send. A missing stamp (no
        // TSA) still leaves the package sendable, as the page says "sin sello".
        const RevisionFirma f = RevisaFirmaManifiesto(carpeta, nombre, bytes, {});
        firmasBien = firmasBien && !f.Invalida() && f.firmanteEstado != EstadoFirmante::Ajeno;
      });
  if (!revision.Correcto() || !firmasBien) {
    error = QStringLiteral("El paquete de %1 no pasa la verificación; no se escribió el .zip. "
                           "Vea «fedatos-cli verificar %1».")
                .arg(carpeta);
    return {};
  }
  QStringList faltan;
  const QStringList archivos = ArchivosDelPaquete(carpeta, faltan);
  if (!faltan.isEmpty()) {
    error = QStringLiteral("Faltan fedatos en la carpeta: %1; no se escribió el .zip.")
                .arg(faltan.join(QStringLiteral(", ")));
    return {};
  }
  return EscribeZipPaquete(carpeta, archivos, QFileInfo(zip).completeBaseName(), zip, error);
}

const char *const descripcion =
    "Escribe el paquete de prueba de una carpeta en un solo .zip para enviarlo al anunciante.";

int Paquete(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("paquete"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("CARPETA"),
      QStringLiteral("la carpeta de los fedatos. Con --zip se escribe ESTACION_DIAS.zip (sin "
                     "reemplazar ningún archivo) con la página, los fedatos, los manifiestos, "
                     "sus firmas y sellos y las constancias, dentro de una carpeta del mismo "
                     "nombre; se imprime su ruta. Antes se verifica el paquete: si algo no está "
                     "bien, no se escribe."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  opciones.Agrega(QStringLiteral("zip"), QStringLiteral("Escribe el paquete en un .zip."));
  opciones.Agrega(QStringLiteral("salida"),
                  QStringLiteral("Carpeta donde se escribe el .zip; por omisión, la CARPETA."),
                  QStringLiteral("DIR"));
  opciones.Agrega(QStringLiteral("archivo"),
                  QStringLiteral("El .zip que se escribe, en lugar de --salida y el nombre de "
                                 "la estación y los días (nunca sobre un archivo: se agrega "
                                 "«(2)»)."),
                  QStringLiteral("ZIP"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  if (const auto fin = opciones.FaltaCarpetaFedatos())
    return *fin;
  const QString carpeta = opciones.Posicional();
  if (!opciones.Tiene(QStringLiteral("zip")))
    return opciones.ErrorDeUso(QStringLiteral("falta --zip"));
  const QString salida =
      opciones.Tiene(QStringLiteral("salida")) ? opciones.Valor(QStringLiteral("salida")) : carpeta;
  if (!QFileInfo(salida).isDir())
    return opciones.ErrorDeUso(QStringLiteral("no es una carpeta: ") + salida);

  QString error;
  const QString zip = EscribePaqueteParaEnviar(
      carpeta,
      opciones.Tiene(QStringLiteral("archivo"))
          ? opciones.Valor(QStringLiteral("archivo"))
          : QDir(salida).filePath(NombrePaqueteParaEnviar(carpeta) + QStringLiteral(".zip")),
      error);
  if (zip.isEmpty()) {
    QTextStream(stderr) << TextoVisible(error) << '\n';
    return 1;
  }
  QTextStream(stdout) << TextoVisible(zip) << '\n';
  return 0;
}

RegistraOrden registro("paquete", descripcion, Paquete);

} // namespace
