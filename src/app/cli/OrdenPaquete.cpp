// fedatos-cli paquete CARPETA --zip: the proof package of a folder in one file to send, once it
// checks as `verificar` checks it.
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/GeneracionLote.h"
#include "clips/Manifiesto.h"
#include "clips/VerificacionPaquete.h"
#include "firma/FirmaPaquete.h"
#include "pagina/PaginaPaquete.h"
#include "pagina/ZipPaquete.h"
#include "texto/TextoVisible.h"

namespace {

const char *const descripcion =
    "Escribe el paquete de prueba de una carpeta en un solo .zip para enviarlo al anunciante.";

// "Radio 98.5_20240315" or "Radio 98.5_20240315-20240317": the station and the days of the
// folder's manifests.
QString NombrePaquete(const QString &carpeta) {
  QString estacion;
  QDate desde, hasta;
  for (const QString &m :
       QDir(carpeta).entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name)) {
    QString motivo;
    const std::optional<QByteArray> bytes = LeeArchivoDelPaquete(QDir(carpeta).filePath(m), motivo);
    if (!bytes)
      continue;
    const Manifiesto man = Manifiesto::DeJson(QJsonDocument::fromJson(*bytes).object());
    if (estacion.isEmpty())
      estacion = man.estacion.nombre.trimmed();
    if (man.desde.isValid())
      desde = desde.isValid() ? std::min(desde, man.desde) : man.desde;
    if (man.hasta.isValid())
      hasta = hasta.isValid() ? std::max(hasta, man.hasta) : man.hasta;
  }
  QString nombre = NombreSeguroArchivo(estacion.isEmpty() ? QStringLiteral("paquete") : estacion);
  if (desde.isValid())
    nombre += u'_' + desde.toString(QStringLiteral("yyyyMMdd"));
  if (hasta.isValid() && hasta != desde)
    nombre += u'-' + hasta.toString(QStringLiteral("yyyyMMdd"));
  return nombre;
}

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
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const QString carpeta = opciones.Posicional();
  if (carpeta.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("falta la CARPETA de los fedatos"));
  if (!QFileInfo(carpeta).isDir())
    return opciones.ErrorDeUso(QStringLiteral("no es una carpeta: ") + carpeta);
  if (!opciones.Tiene(QStringLiteral("zip")))
    return opciones.ErrorDeUso(QStringLiteral("falta --zip"));
  const QString salida =
      opciones.Tiene(QStringLiteral("salida")) ? opciones.Valor(QStringLiteral("salida")) : carpeta;
  if (!QFileInfo(salida).isDir())
    return opciones.ErrorDeUso(QStringLiteral("no es una carpeta: ") + salida);

  QTextStream err(stderr);
  // What is sent must be the package as its manifests record it.
  bool firmasBien = true;
  const ResultadoVerificacion revision =
      VerificaCarpeta(carpeta, [&](const QString &nombreManifiesto, const QByteArray &bytes) {
        firmasBien =
            firmasBien && !RevisaFirmaManifiesto(carpeta, nombreManifiesto, bytes, {}).Invalida();
      });
  if (!revision.Correcto() || !firmasBien) {
    err << "El paquete de " << TextoVisible(carpeta)
        << " no pasa la verificación; no se escribió el .zip. Vea «fedatos-cli verificar "
        << TextoVisible(carpeta) << "».\n";
    return 1;
  }
  QStringList faltan;
  const QStringList archivos = ArchivosDelPaquete(carpeta, faltan);
  if (!faltan.isEmpty()) {
    err << "Faltan fedatos en la carpeta: " << TextoVisible(faltan.join(QStringLiteral(", ")))
        << "; no se escribió el .zip.\n";
    return 1;
  }
  const QString nombre = NombrePaquete(carpeta);
  QString error;
  const QString zip = EscribeZipPaquete(
      carpeta, archivos, nombre, QDir(salida).filePath(nombre + QStringLiteral(".zip")), error);
  if (zip.isEmpty()) {
    err << TextoVisible(error) << '\n';
    return 1;
  }
  QTextStream(stdout) << TextoVisible(zip) << '\n';
  return 0;
}

RegistraOrden registro("paquete", descripcion, Paquete);

} // namespace
