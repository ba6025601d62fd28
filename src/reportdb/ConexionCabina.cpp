#include "reportdb/ConexionCabina.h"

#include "texto/Plural.h"

#include <QTcpSocket>

namespace {

int esperaCabinaSegundos = 5;

} // namespace

void AsignaEsperaCabina(int segundos) {
  esperaCabinaSegundos = qMax(1, segundos);
}

int EsperaCabina() {
  return esperaCabinaSegundos;
}

// A MySQL server speaks first: its greeting comes as soon as it takes a connection. A server
// that takes it and stays silent would let every connection attempt wait its whole timeout.
RespuestaCabina SondeaCabina(const QString &host, int puerto, int segundos) {
  QTcpSocket s;
  s.connectToHost(host, quint16(puerto));
  const int ms = qMax(1, segundos) * 1000;
  if (!s.waitForConnected(ms))
    return s.error() == QAbstractSocket::SocketTimeoutError ? RespuestaCabina::NoResponde
                                                            : RespuestaCabina::Rechaza;
  if (s.bytesAvailable() > 0 || s.waitForReadyRead(ms))
    return RespuestaCabina::Responde;
  return s.error() == QAbstractSocket::SocketTimeoutError ? RespuestaCabina::NoResponde
                                                          : RespuestaCabina::Rechaza;
}

QString MensajeCabinaSinRespuesta(const QString &host, int segundos) {
  return QStringLiteral("La cabina ") + host + QStringLiteral(" no respondió en ") +
         Plural(segundos, "segundo", "segundos") + u'.';
}

std::unique_ptr<TKvnConexion> ConectaServer(const QString &textoEstacion, int idEstacion,
                                            const std::function<QString(int)> &obtenerCabinaIP,
                                            AvisoUsuario *aviso) {
  const auto falla = [aviso](IconoDialogo icono, const QString &texto) {
    if (aviso)
      *aviso = {icono, texto};
    return nullptr;
  };
  if (textoEstacion.isEmpty())
    return falla(IconoDialogo::Advertencia,
                 QStringLiteral("No se ha seleccionado ninguna estación: elija una en la lista."));
  // A station without its booth computer: an empty host would mean this computer's server.
  const QString host = obtenerCabinaIP(idEstacion);
  if (host.trimmed().isEmpty())
    return falla(IconoDialogo::Advertencia,
                 QStringLiteral("Escriba el nombre de la computadora que tiene los reportes en "
                                "«Nombre de la máquina o IP de cabina» de la estación."));
  QString motivo;
  const auto cuenta = LeeCuentaCabina(&motivo);
  if (!cuenta)
    return falla(IconoDialogo::Error, motivo);
  // A booth that does not answer would hold every one of the attempts below for its whole
  // timeout; it is said at once instead. A refused connection is left to the attempts.
  const int espera = EsperaCabina();
  if (SondeaCabina(host, cuenta->puerto, espera) == RespuestaCabina::NoResponde)
    return falla(IconoDialogo::Error, MensajeCabinaSinRespuesta(host, espera));
  // Every statement names its report database, so the server's system database is the
  // default one (lower case: database names are case-sensitive on most servers).
  auto conexion = NuevaConeccion(host, QStringLiteral("mysql"), cuenta->usuario, cuenta->contrasena,
                                 cuenta->puerto);
  if (!conexion)
    return falla(IconoDialogo::Informacion,
                 QStringLiteral("No fue posible conectarse a ") + obtenerCabinaIP(idEstacion));
  return conexion;
}
