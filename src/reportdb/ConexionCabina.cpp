#include "reportdb/ConexionCabina.h"

#include "common/Dialogos.h"

std::unique_ptr<TKvnConexion> ConectaServer(const QString &textoEstacion, int idEstacion,
                                            const std::function<QString(int)> &obtenerCabinaIP) {
  if (textoEstacion.isEmpty()) {
    MuestraInformacion(QStringLiteral("No se ha seleccionado ninguna estación."));
    return nullptr;
  }
  // A station without its booth computer: an empty host would mean this computer's server.
  const QString host = obtenerCabinaIP(idEstacion);
  if (host.trimmed().isEmpty()) {
    MuestraInformacion(
        QStringLiteral("Escriba el nombre de la computadora que tiene los reportes"));
    return nullptr;
  }
  QString motivo;
  const auto cuenta = LeeCuentaCabina(&motivo);
  if (!cuenta) {
    MuestraError(motivo);
    return nullptr;
  }
  // Every statement names its report database, so the server's system database is the
  // default one (lower case: database names are case-sensitive on most servers).
  auto conexion = NuevaConeccion(host, QStringLiteral("mysql"), cuenta->usuario, cuenta->contrasena,
                                 cuenta->puerto);
  if (!conexion) {
    MuestraInformacion(QStringLiteral("No fue posible conectarse a ") +
                       obtenerCabinaIP(idEstacion));
    return nullptr;
  }
  return conexion;
}
