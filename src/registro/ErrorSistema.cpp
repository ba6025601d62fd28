#include "registro/ErrorSistema.h"

#include "registro/kvnDebugUtils.h"

#include <cerrno>
#include <cstring>

QString ResumenErrorSistema(int codigo) {
  const char *texto = nullptr;
  switch (codigo) {
  case ENOENT:
    texto = "no existe el archivo o la carpeta";
    break;
  case EACCES:
  case EPERM:
    texto = "no hay permiso de acceso; revise los permisos del archivo o de la carpeta";
    break;
  case ENOSPC:
    texto = "el disco está lleno; libere espacio e inténtelo de nuevo";
    break;
  case EDQUOT:
    texto = "se agotó el espacio en disco asignado al usuario";
    break;
  case EROFS:
    texto = "el disco es de solo lectura";
    break;
  case EEXIST:
    texto = "ya existe";
    break;
  case EISDIR:
    texto = "es una carpeta, no un archivo";
    break;
  case ENOTDIR:
    texto = "una parte de la ruta no es una carpeta";
    break;
  case ENOTEMPTY:
    texto = "la carpeta no está vacía";
    break;
  case EXDEV:
    texto = "está en otro disco";
    break;
  case EBUSY:
  case ETXTBSY:
    texto = "está en uso por otro programa";
    break;
  case EIO:
    texto = "falló la lectura o escritura del disco; revise el disco o la unidad de red";
    break;
  case ENAMETOOLONG:
    texto = "el nombre es demasiado largo";
    break;
  case ELOOP:
    texto = "la ruta tiene demasiados enlaces";
    break;
  case EMFILE:
  case ENFILE:
    texto = "hay demasiados archivos abiertos";
    break;
  case ENOMEM:
    texto = "memoria insuficiente";
    break;
  case EINVAL:
    texto = "un valor no es válido";
    break;
  case EAGAIN:
    texto = "el recurso no está disponible por ahora; inténtelo de nuevo";
    break;
  case EINTR:
    texto = "se interrumpió la operación";
    break;
  case ECONNREFUSED:
    texto = "el servidor rechazó la conexión";
    break;
  case ETIMEDOUT:
    texto = "se agotó el tiempo de espera";
    break;
  case EHOSTUNREACH:
  case ENETUNREACH:
    texto = "no se llega al equipo por la red";
    break;
  case ECONNRESET:
  case EPIPE:
    texto = "se cortó la conexión con el otro lado";
    break;
  case ENODEV:
  case ENXIO:
    texto = "el dispositivo no existe";
    break;
  case EFBIG:
    texto = "el archivo es demasiado grande";
    break;
  case ESTALE:
    texto = "el archivo de la red ya no es válido; vuelva a conectar la carpeta de red";
    break;
  case EOPNOTSUPP:
    texto = "el sistema de archivos no admite la operación";
    break;
  default:
    return QStringLiteral("error del sistema %1").arg(codigo);
  }
  return QString::fromUtf8(texto);
}

QString TextoErrorSistema(int codigo) {
  // The name and text of the C library, in English whatever the user's language.
  const char *nombre = strerrorname_np(codigo);
  const char *descripcion = strerrordesc_np(codigo);
  EscribeLog(QStringLiteral("Error del sistema %1 (%2): %3")
                 .arg(codigo)
                 .arg(QString::fromUtf8(nombre ? nombre : "?"),
                      QString::fromUtf8(descripcion ? descripcion : "?")));
  return ResumenErrorSistema(codigo);
}
