/*
 * Turns system errors into short Spanish texts, starting from either a code or a text that already
 * carries the C library's English description. One switch holds the wording for both paths: the
 * code path logs the original and returns the summary, while the text path searches for the
 * English descriptions in a table built from that same switch. A case added to the switch
 * therefore reaches both.
 */
#include "registro/ErrorSistema.h"

#include "registro/kvnDebugUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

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
  // On Linux EWOULDBLOCK has this same value, so a case of its own would not compile; the same
  // goes for ENOTSUP and EOPNOTSUPP below.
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
  // Returns from here because the text carries the number: 999 gives "error del sistema 999".
  default:
    return QStringLiteral("error del sistema %1").arg(codigo);
  }
  return QString::fromUtf8(texto);
}

QString TextoErrorSistema(int codigo) {
  // The name and text of the C library, in English whatever the user's language.
  const char *nombre = strerrorname_np(codigo);
  const char *descripcion = strerrordesc_np(codigo);
  // Both texts go in through one arg() call, so a "%" inside the first is not taken for a place to
  // fill.
  EscribeLog(QStringLiteral("Error del sistema %1 (%2): %3")
                 .arg(codigo)
                 .arg(QString::fromUtf8(nombre ? nombre : "?"),
                      QString::fromUtf8(descripcion ? descripcion : "?")));
  return ResumenErrorSistema(codigo);
}

namespace {

// (the C library's English description, ours) for every code it describes, the longer first so
// that none is replaced inside another; and Qt's own word for an unknown one.
const std::vector<std::pair<QString, QString>> &DescripcionesSistema() {
  // Built on the first call and constant afterwards, so threads can share it without a lock.
  static const std::vector<std::pair<QString, QString>> tabla = [] {
    std::vector<std::pair<QString, QString>> t;
    // Starts at 1 because 0 is described as "Success", which is no error to replace. Numbers
    // without a description give null and are skipped.
    for (int codigo = 1; codigo < 256; ++codigo)
      if (const char *descripcion = strerrordesc_np(codigo))
        t.emplace_back(QString::fromUtf8(descripcion), ResumenErrorSistema(codigo));
    t.emplace_back(QStringLiteral("Unknown error"), QStringLiteral("error desconocido"));
    // "No such device or address" must come before "No such device"; otherwise the shorter would
    // match first and leave "el dispositivo no existe or address".
    std::stable_sort(t.begin(), t.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    return t;
  }();
  return tabla;
}

} // namespace

// Tries each description in turn, so a text with several errors has them all replaced. "Unknown
// error 999" becomes "error desconocido 999", and a described code without its own case reads as
// its number.
QString ResumenTextoSistema(const QString &texto) {
  QString resumen = texto;
  for (const auto &[delSistema, nuestro] : DescripcionesSistema())
    if (resumen.contains(delSistema))
      resumen.replace(delSistema, nuestro);
  // A text with nothing to replace comes back as it was and leaves no line in the log.
  if (resumen != texto)
    EscribeLog(QStringLiteral("Error del sistema: ") + texto);
  return resumen;
}
