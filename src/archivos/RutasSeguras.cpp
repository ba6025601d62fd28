#include "archivos/RutasSeguras.h"

#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ComponenteSeguro(const QString &parte) {
  if (parte.isEmpty() || parte == QStringLiteral(".") || parte == QStringLiteral(".."))
    return false;
  for (const QChar c : parte) {
    // A backslash is a separator on Windows and a ":" names a drive or a stream there; an
    // update for any platform has no use for either.
    if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
        c.unicode() == 0x7F)
      return false;
  }
  return true;
}

} // namespace

bool EsRutaRelativaSegura(const QString &ruta) {
  if (ruta.isEmpty() || ruta.startsWith(QLatin1Char('/')))
    return false;
  const QStringList partes = ruta.split(QLatin1Char('/'));
  for (const QString &parte : partes)
    if (!ComponenteSeguro(parte))
      return false;
  return true;
}

bool EsNombreArchivoSeguro(const QString &nombre) {
  return !nombre.contains(QLatin1Char('/')) && ComponenteSeguro(nombre);
}

AperturaPropia AbreArchivoPropio(const QString &ruta, QFile &f, int &error,
                                 QIODevice::OpenMode modo) {
  error = 0;
  // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for good.
  const int fd =
      ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return error == ELOOP ? AperturaPropia::Enlace : AperturaPropia::NoAbre;
  }
  if (!f.open(fd, modo, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return AperturaPropia::NoAbre;
  }
  struct stat datos {};
  if (::fstat(fd, &datos) != 0 || !S_ISREG(datos.st_mode)) {
    f.close();
    return AperturaPropia::NoEsComun;
  }
  return AperturaPropia::Abierta;
}
