#include "archivos/Carpetas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/CarpetaPrograma.h"
#include "common/Versiones.h"
#include "registro/kvnDebugUtils.h"

#ifdef Q_OS_UNIX
#include <QHash>

#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

// A descriptor closed on every path.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

// The system's reason, in Spanish for the usual ones.
QString MotivoSistema(int error) {
  switch (error) {
  case ENOENT:
    return QStringLiteral("no existe");
  case ENOTDIR:
    return QStringLiteral("no es una carpeta");
  case EACCES:
  case EPERM:
    return QStringLiteral("permiso denegado");
  case EROFS:
    return QStringLiteral("sistema de archivos de sólo lectura");
  case ENOSPC:
    return QStringLiteral("no queda espacio en el disco");
  default:
    return qt_error_string(error);
  }
}

// Why `nombre` in the folder open as `base` cannot be this user's private folder; empty when it
// is one (made here when missing). The entry is opened without following a link and checked
// on the open descriptor, so what is checked is what was found.
QString MotivoNoPropia(int base, const QByteArray &nombre) {
  if (::mkdirat(base, nombre.constData(), 0700) != 0 && errno != EEXIST)
    return MotivoSistema(errno);
  const Descriptor carpeta(
      ::openat(base, nombre.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (carpeta.fd < 0) {
    const int error = errno;
    struct stat st {};
    if (::fstatat(base, nombre.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode))
        return QStringLiteral("es un enlace simbólico");
      if (!S_ISDIR(st.st_mode))
        return QStringLiteral("no es una carpeta");
    }
    return MotivoSistema(error);
  }
  struct stat st {};
  if (::fstat(carpeta.fd, &st) != 0)
    return MotivoSistema(errno);
  if (st.st_uid != ::geteuid())
    return QStringLiteral("pertenece a otro usuario (uid %1)").arg(st.st_uid);
  // Open to the group or to others: anything in it may have been put there by someone else.
  if ((st.st_mode & 077) != 0)
    return QStringLiteral("tiene permisos %1, no 0700")
        .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
  // The user's own folder that the user cannot enter (a strict umask): made usable again.
  if ((st.st_mode & 0700) != 0700 && ::fchmod(carpeta.fd, 0700) != 0)
    return MotivoSistema(errno);
  return {};
}

// The private folders made for this run because the usual one could not be used, one per
// system temporary folder; removed at exit when empty (the usual folder is kept for the next
// run, these would only pile up).
struct Reemplazos {
  std::mutex mutex;
  QHash<QString, QString> carpetas;
  ~Reemplazos() {
    for (const QString &c : std::as_const(carpetas))
      ::rmdir(QFile::encodeName(c).constData());
  }
};

Reemplazos &ReemplazosDeLaCorrida() {
  static Reemplazos r;
  return r;
}

// Whether `ruta` is still a folder of this user's, open to nobody else, reached without a link.
bool SiguePropia(const QString &ruta) {
  struct stat st {};
  return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString CarpetaPrivada(FallaCarpetaTemporal *falla) {
  // Qt gives no path for a TMPDIR that does not exist; the message still names the one set.
  QString sistema = QDir::tempPath();
  if (sistema.isEmpty())
    sistema = QDir::cleanPath(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
  const QString base = ConSeparadorFinal(sistema);
  const QString nombre =
      NombreProducto() + VersionMayor() + u'-' + QString::number(qulonglong(::geteuid()));
  const QString usual = base + nombre;
  auto conFalla = [&](const QString &ruta, const QString &motivo) {
    if (falla)
      *falla = {ruta, motivo};
    return QString();
  };

  const Descriptor dirBase(
      ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirBase.fd < 0)
    return conFalla(usual, MotivoSistema(errno));
  const QString motivo = MotivoNoPropia(dirBase.fd, QFile::encodeName(nombre));
  if (motivo.isEmpty())
    return usual;

  Reemplazos &r = ReemplazosDeLaCorrida();
  const std::lock_guard candado(r.mutex);
  const QString previa = r.carpetas.value(base);
  if (!previa.isEmpty() && SiguePropia(previa))
    return previa;
  // mkdtemp makes the folder itself, 0700, under a name nobody could have taken before.
  QByteArray plantilla = QFile::encodeName(usual + QStringLiteral("-XXXXXX"));
  if (!::mkdtemp(plantilla.data()))
    return conFalla(usual, motivo + QStringLiteral("; ") + MotivoSistema(errno));
  const QString nueva = QFile::decodeName(plantilla);
  r.carpetas.insert(base, nueva);
  EscribeLog(QStringLiteral("Carpetas.CarpetaTemporal No se usa \"") + usual +
             QStringLiteral("\" (") + motivo + QStringLiteral("); se usa \"") + nueva +
             QStringLiteral("\""));
  return nueva;
}

#else

// Elsewhere the system's temporary folder is already the user's own.
QString CarpetaPrivada(FallaCarpetaTemporal *falla) {
  const QString carpeta = ConSeparadorFinal(QDir::tempPath()) + NombreProducto() + VersionMayor();
  if (QDir().mkpath(carpeta))
    return carpeta;
  if (falla)
    *falla = {carpeta, QStringLiteral("no se pudo crear")};
  return {};
}

#endif

} // namespace

QString CarpetaTemporal(bool conSeparadorFinal, FallaCarpetaTemporal *falla) {
  // The Windows program preferred D:\Temp or C:\Temp in debug mode; those folders mean nothing
  // here, so the system's temporary folder is always used.
  const QString carpeta = CarpetaPrivada(falla);
  if (carpeta.isEmpty())
    return {};
  return conSeparadorFinal ? ConSeparadorFinal(carpeta) : carpeta;
}

QString CarpetaEscritorio() {
  return ConSeparadorFinal(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

namespace {

// Escapes for a value of type string in a desktop entry.
QString EscapaValor(const QString &texto) {
  QString r;
  for (const QChar c : texto) {
    switch (c.unicode()) {
    case '\\':
      r += QStringLiteral("\\\\");
      break;
    case '\n':
      r += QStringLiteral("\\n");
      break;
    case '\t':
      r += QStringLiteral("\\t");
      break;
    case '\r':
      r += QStringLiteral("\\r");
      break;
    default:
      r += c;
    }
  }
  return r;
}

// One quoted argument of the Exec key: the desktop entry quoting first, then the string escapes.
QString ArgumentoExec(const QString &argumento) {
  QString citado = QStringLiteral("\"");
  for (const QChar c : argumento) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      citado += QLatin1Char('\\');
    if (c == QLatin1Char('%'))
      citado += QLatin1Char('%');
    citado += c;
  }
  citado += QLatin1Char('"');
  return EscapaValor(citado);
}

} // namespace

bool CreaAccesoDirecto(const QString &destino) {
  const QFileInfo objetivo(destino);
  const QString escritorio = CarpetaEscritorio();
  const QString archivo = escritorio + objetivo.fileName() + QStringLiteral(".desktop");
  if (QFileInfo::exists(archivo) || !QDir().mkpath(escritorio))
    return false;
  const QString contenido =
      QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") +
      EscapaValor(objetivo.completeBaseName()) + QStringLiteral("\nExec=") +
      ArgumentoExec(objetivo.absoluteFilePath()) + QStringLiteral("\nPath=") +
      EscapaValor(objetivo.absolutePath()) + QStringLiteral("\nTerminal=false\n");
  QSaveFile f(archivo);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(contenido.toUtf8());
  if (!f.commit())
    return false;
  // Desktops run only launchers marked executable.
  QFile::setPermissions(archivo,
                        QFile::permissions(archivo) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
  return true;
}

namespace {

// The path with symbolic links resolved as far as it exists: a folder still to be made under a
// link into the recordings is among them too.
QString RutaReal(const QString &ruta) {
  QString existente = QDir::cleanPath(QFileInfo(ruta).absoluteFilePath());
  QString resto;
  while (!QFileInfo::exists(existente)) {
    const qsizetype corte = existente.lastIndexOf(u'/');
    if (corte <= 0)
      return QDir::cleanPath(QFileInfo(ruta).absoluteFilePath());
    resto.prepend(existente.mid(corte));
    existente.truncate(corte);
  }
  return QDir::cleanPath(QFileInfo(existente).canonicalFilePath() + resto);
}

} // namespace

bool EnCarpetaDeGrabaciones(const QString &ruta, const QString &rutaGrabalia) {
  return ConSeparadorFinal(RutaReal(ruta)).startsWith(ConSeparadorFinal(RutaReal(rutaGrabalia)));
}
