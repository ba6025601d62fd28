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

QString CausaSinConexion(const QString &host, int puerto, const QString &usuario,
                         const FallaConexion &falla) {
  // The client library's and the server's numbers (errmsg.h, mysqld_error.h).
  switch (falla.codigo) {
  case 1045:
    return QStringLiteral("la cabina no aceptó el usuario «%1» o su contraseña; revise "
                          "cabina.cnf en la carpeta del programa")
        .arg(usuario);
  case 1044:
  case 1130:
    return QStringLiteral("el servidor de la cabina no deja entrar al usuario «%1» desde esta "
                          "computadora; pida a quien lo administra que le dé permiso")
        .arg(usuario);
  case 2005:
    return QStringLiteral("no se encontró la computadora «%1» en la red; revise el nombre o la "
                          "dirección de la cabina en la estación")
        .arg(host);
  case 2006:
  case 2013:
    return QStringLiteral("la cabina cortó la conexión al iniciarla; revise que su servidor de "
                          "la base de datos funcione");
  case 0:
  case 2002:
  case 2003:
    break;
  default:
    return QStringLiteral("el servidor de la cabina respondió con el error %1 (el texto completo "
                          "está en la bitácora del programa)")
        .arg(falla.codigo);
  }
  if (SondeaCabina(host, puerto, EsperaCabina()) == RespuestaCabina::NoResponde)
    return QStringLiteral("la cabina no respondió en %1 segundos").arg(EsperaCabina());
  return QStringLiteral("la computadora no acepta conexiones en el puerto %1; revise que el "
                        "servidor de la base de datos de la cabina esté encendido y que el "
                        "puerto de cabina.cnf (port=) sea el suyo")
      .arg(puerto);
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
  FallaConexion error;
  auto conexion = NuevaConeccion(host, QStringLiteral("mysql"), cuenta->usuario, cuenta->contrasena,
                                 cuenta->puerto, &error);
  if (!conexion)
    return falla(IconoDialogo::Error,
                 QStringLiteral("No fue posible conectarse a ") + obtenerCabinaIP(idEstacion) +
                     QStringLiteral(": ") +
                     CausaSinConexion(host, cuenta->puerto, cuenta->usuario, error) + u'.');
  return conexion;
}
