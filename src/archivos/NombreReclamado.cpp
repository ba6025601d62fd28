#include "archivos/NombreReclamado.h"

#include "registro/ErrorSistema.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Reclamo { Hecho, Ocupado, Fallo };

// The most names tried before giving up: a folder does not hold that many of one clip.
constexpr int intentosMaximos = 100000;

bool SinSoporte(int e) {
  return e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP;
}

// Links `nombre` to the temporary file's data and drops the temporary name; EEXIST when taken.
Reclamo EnlazaYQuita(const QByteArray &de, const QByteArray &a, int &codigo) {
  if (::link(de.constData(), a.constData()) != 0) {
    codigo = errno;
    return codigo == EEXIST ? Reclamo::Ocupado : Reclamo::Fallo;
  }
  // The file now has its name; a temporary name left behind would only be clutter.
  if (::unlink(de.constData()) != 0)
    codigo = errno;
  return Reclamo::Hecho;
}

Reclamo Reclama(const QByteArray &de, const QByteArray &a, int &codigo) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, a.constData(), RENAME_NOREPLACE) == 0)
    return Reclamo::Hecho;
  codigo = errno;
  if (codigo == EEXIST)
    return Reclamo::Ocupado;
  // Some file systems (network shares among them) cannot refuse to replace in a rename.
  if (!SinSoporte(codigo))
    return Reclamo::Fallo;
#endif
  return EnlazaYQuita(de, a, codigo);
}

} // namespace

int MueveSinReemplazar(const QString &de, const QString &a) {
  int codigo = 0;
  return Reclama(QFile::encodeName(de), QFile::encodeName(a), codigo) == Reclamo::Hecho ? 0
                                                                                        : codigo;
}

QString NombreNumerado(const QString &deseado, int n) {
  if (n <= 1)
    return deseado;
  const QString nombre = QFileInfo(deseado).fileName();
  const qsizetype punto = nombre.lastIndexOf(u'.');
  const qsizetype corte =
      punto > 0 ? deseado.size() - nombre.size() + punto : deseado.size(); // before ".ext"
  return deseado.left(corte) + QStringLiteral(" (") + QString::number(n) + u')' +
         deseado.mid(corte);
}

QString ReclamaNombre(const QString &temporal, const std::function<QString(int n)> &candidato,
                      QString &error) {
  const QByteArray de = QFile::encodeName(temporal);
  for (int n = 1; n <= intentosMaximos; ++n) {
    const QString ruta = candidato(n);
    if (ruta.isEmpty())
      break;
    int codigo = 0;
    switch (Reclama(de, QFile::encodeName(ruta), codigo)) {
    case Reclamo::Hecho:
      return ruta;
    case Reclamo::Ocupado:
      continue;
    case Reclamo::Fallo:
      error = QStringLiteral("No fue posible guardar el archivo \"") + ruta +
              QStringLiteral("\" (") + TextoErrorSistema(codigo) + QStringLiteral(").");
      return {};
    }
  }
  error = QStringLiteral("No hay un nombre libre para el archivo \"") + candidato(1) +
          QStringLiteral("\".");
  return {};
}

QString ReclamaNombreLibre(const QString &temporal, const QString &deseado, QString &error) {
  return ReclamaNombre(
      temporal, [&deseado](int n) { return NombreNumerado(deseado, n); }, error);
}

bool EscribeCompleto(QFileDevice &f, const QByteArray &datos, QString &motivo) {
  const auto falla = [&motivo](int error) {
    motivo = TextoErrorSistema(error);
    return false;
  };
  if (!f.flush())
    return falla(EIO);
  const int fd = f.handle();
  if (fd < 0)
    return falla(EBADF);
  qsizetype escritos = 0;
  while (escritos < datos.size()) {
    const ssize_t n = ::write(fd, datos.constData() + escritos, size_t(datos.size() - escritos));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return falla(errno);
    }
    if (n == 0)
      return falla(ENOSPC);
    escritos += n;
  }
  // A file system that reserves space late (a network share) reports a full disk here.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
    return falla(errno);
  return true;
}
