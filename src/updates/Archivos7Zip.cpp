#include "updates/Archivos7Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>

#include "archivos/RutasSeguras.h"
#include "common/CarpetaPrograma.h"
#include "hilos/KvnProgreso.h"
#include "registro/kvnDebugUtils.h"

namespace {

struct CierraArchivo {
  void operator()(archive *a) const { archive_read_free(a); }
};
using Lector = std::unique_ptr<archive, CierraArchivo>;

Lector Abre7Zip(const QString &archivo, QString &motivo) {
  Lector a(archive_read_new());
  archive_read_support_format_7zip(a.get());
  archive_read_support_filter_all(a.get());
  if (archive_read_open_filename(a.get(), QFile::encodeName(archivo).constData(), 64 * 1024) !=
      ARCHIVE_OK) {
    motivo = QString::fromUtf8(archive_error_string(a.get()));
    return nullptr;
  }
  return a;
}

QString NombreEntrada(archive_entry *e) {
  if (const char *utf8 = archive_entry_pathname_utf8(e))
    return QString::fromUtf8(utf8);
  if (const char *crudo = archive_entry_pathname(e))
    return QString::fromLocal8Bit(crudo);
  return {};
}

// The relative path of a plain file entry; empty for a folder. Throws the reason for refusing.
struct EntradaRechazada {
  QString motivo;
  bool paraUsuario = false; // the reason is said to the user too
};

QString RevisaEntrada(archive_entry *e) {
  QString nombre = NombreEntrada(e);
  const auto tipo = archive_entry_filetype(e);
  const bool carpeta = tipo == AE_IFDIR || nombre.endsWith(QLatin1Char('/'));
  while (carpeta && nombre.endsWith(QLatin1Char('/')))
    nombre.chop(1);
  if (!EsRutaRelativaSegura(nombre))
    throw EntradaRechazada{
        QStringLiteral("la ruta \"%1\" no es una ruta relativa permitida").arg(nombre)};
  if (archive_entry_hardlink(e) || archive_entry_symlink(e))
    throw EntradaRechazada{QStringLiteral("\"%1\" es un enlace").arg(nombre)};
  if (carpeta)
    return {};
  if (tipo != AE_IFREG)
    throw EntradaRechazada{QStringLiteral("\"%1\" no es un archivo común").arg(nombre)};
  return nombre;
}

// Every file entry in order, and the sum of their sizes in the headers; throws
// EntradaRechazada.
QStringList EntradasDe(const QString &archivo, qint64 &bytes) {
  bytes = 0;
  QString motivo;
  Lector a = Abre7Zip(archivo, motivo);
  if (!a)
    throw EntradaRechazada{motivo};
  QStringList r;
  QSet<QString> vistos;
  archive_entry *e = nullptr;
  int estado;
  while ((estado = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    const QString nombre = RevisaEntrada(e);
    if (nombre.isEmpty())
      continue;
    // Two entries for one file leave no telling which one is meant.
    if (vistos.contains(nombre))
      throw EntradaRechazada{QStringLiteral("\"%1\" está dos veces").arg(nombre)};
    vistos.insert(nombre);
    r.append(nombre);
    if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0)
      bytes = qint64(qMin<quint64>(quint64(bytes) + quint64(archive_entry_size(e)),
                                   quint64(std::numeric_limits<qint64>::max())));
  }
  if (estado != ARCHIVE_EOF)
    throw EntradaRechazada{QString::fromUtf8(archive_error_string(a.get()))};
  return r;
}

// The bytes written so far against the most allowed (0: no limit).
struct Cupo {
  qint64 limite = 0;
  qint64 usado = 0;
  // Takes `n` more bytes; false once past the limit.
  bool Toma(qint64 n) {
    usado += n;
    return limite <= 0 || usado <= limite;
  }
};

struct CupoExcedido {};

// Writes the current entry's data to a new file at `ruta`, never through a link that may
// already be there. Every byte the file grows by (holes too) is taken from `cupo`.
void EscribeEntrada(archive *a, archive_entry *e, const QString &ruta, Cupo &cupo) {
  const QByteArray nativa = QFile::encodeName(ruta);
  ::unlink(nativa.constData());
  // Owner read/write always; execute bits as the archive says; never set-id bits.
  const mode_t permisos = (archive_entry_perm(e) & 0755) | 0600;
  const int fd =
      ::open(nativa.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permisos);
  if (fd < 0)
    throw EntradaRechazada{QStringLiteral("no se pudo crear \"%1\"").arg(ruta)};
  const void *bloque = nullptr;
  size_t tamano = 0;
  la_int64_t desplazamiento = 0;
  la_int64_t escrito = 0;
  int estado = ARCHIVE_OK;
  bool ok = true;
  while (ok &&
         (estado = archive_read_data_block(a, &bloque, &tamano, &desplazamiento)) == ARCHIVE_OK) {
    // Sparse blocks leave a hole, which reads back as zeros.
    if (desplazamiento != escrito && ::lseek(fd, desplazamiento, SEEK_SET) < 0)
      ok = false;
    const la_int64_t fin = desplazamiento + la_int64_t(tamano);
    if (fin > escrito && !cupo.Toma(fin - escrito)) {
      ::close(fd);
      throw CupoExcedido{};
    }
    const char *p = static_cast<const char *>(bloque);
    size_t resto = tamano;
    while (ok && resto > 0) {
      const ssize_t n = ::write(fd, p, resto);
      if (n <= 0)
        ok = false;
      else {
        p += n;
        resto -= size_t(n);
      }
    }
    escrito = qMax(escrito, fin);
  }
  if (ok && estado == ARCHIVE_EOF && ::ftruncate(fd, escrito) != 0)
    ok = false;
  ::fchmod(fd, permisos); // the umask must not take away what the archive gave
  if (::close(fd) != 0)
    ok = false;
  if (!ok || estado != ARCHIVE_EOF)
    throw EntradaRechazada{estado == ARCHIVE_EOF || estado == ARCHIVE_OK
                               ? QStringLiteral("no se pudo escribir \"%1\"").arg(ruta)
                               : QString::fromUtf8(archive_error_string(a))};
}

void Extrae(const QString &archivo, const QString &destino, QStringList &escritos, Cupo &cupo) {
  QString motivo;
  Lector a = Abre7Zip(archivo, motivo);
  if (!a)
    throw EntradaRechazada{motivo};
  const QString raiz = QDir(destino).canonicalPath();
  archive_entry *e = nullptr;
  int estado;
  while ((estado = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    const QString nombre = RevisaEntrada(e);
    if (nombre.isEmpty())
      continue;
    const QString ruta = destino + nombre;
    const QString carpeta = QFileInfo(ruta).absolutePath();
    if (!QDir().mkpath(carpeta))
      throw EntradaRechazada{QStringLiteral("no se pudo crear la carpeta \"%1\"").arg(carpeta)};
    // A folder of the destination that is a link to elsewhere is not followed.
    const QString real = QDir(carpeta).canonicalPath();
    if (real != raiz && !real.startsWith(raiz + QLatin1Char('/')))
      throw EntradaRechazada{QStringLiteral("la carpeta \"%1\" sale del destino").arg(carpeta)};
    escritos.append(ruta);
    EscribeEntrada(a.get(), e, ruta, cupo);
  }
  if (estado != ARCHIVE_EOF)
    throw EntradaRechazada{QString::fromUtf8(archive_error_string(a.get()))};
}

} // namespace

QStringList ListaArchivos7Zip(const QString &archivo, const QString &base, QString *motivo,
                              qint64 *bytes) {
  try {
    qint64 suma = 0;
    QStringList r = EntradasDe(archivo, suma);
    if (bytes)
      *bytes = suma;
    const QString prefijo = ConSeparadorFinal(base);
    for (QString &nombre : r)
      nombre.prepend(prefijo);
    return r;
  } catch (const EntradaRechazada &error) {
    if (motivo)
      *motivo = error.motivo;
    return {};
  }
}

bool Extraer7Zip(const QString &archivo, const QString &destino, QStringList &lista, QString *error,
                 qint64 limiteBytes) {
  CursorEsperaEnAlcance cursor;
  lista.clear();
  const QString base = ConSeparadorFinal(QDir(destino).absolutePath());
  QStringList escritos;
  QString motivo;
  try {
    // Every entry is checked before the first byte is written: a refused archive leaves
    // nothing behind.
    lista = ListaArchivos7Zip(archivo, base, &motivo);
    if (!motivo.isEmpty())
      throw EntradaRechazada{motivo};
    if (!QDir().mkpath(base))
      throw EntradaRechazada{QStringLiteral("no se pudo crear la carpeta \"%1\"").arg(base)};
    Cupo cupo{limiteBytes};
    try {
      Extrae(archivo, base, escritos, cupo);
    } catch (const CupoExcedido &) {
      // The headers said less than the data holds.
      throw EntradaRechazada{
          QStringLiteral("lo descomprimido pasa del límite de %1 bytes").arg(limiteBytes), true};
    }
    return true;
  } catch (const EntradaRechazada &rechazo) {
    for (const QString &f : std::as_const(escritos))
      QFile::remove(f);
    lista.clear();
    EscribeLog(QStringLiteral("kvnUtils.Extraer7Zip -> \"") + archivo + QStringLiteral("\": ") +
               rechazo.motivo);
    EscribeLog(QStringLiteral("kvnUtils.Extraer7Zip -> No fue posible extraer los archivos de \"") +
               archivo + QStringLiteral("\"."));
    if (error)
      *error = rechazo.paraUsuario ? QStringLiteral(" No fue posible extraer los archivos: ") +
                                         rechazo.motivo + QLatin1Char('.')
                                   : QStringLiteral(" No fue posible extraer los archivos.");
    return false;
  }
}
