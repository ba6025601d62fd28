/*
 * Picks the files that make up a package and stores them in a zip. The list holds bare names
 * relative to the folder, which is the form the writer takes. The writer fills a temporary file
 * through libarchive, one entry per name, and stops at the first failure. The wanted name is
 * claimed only after the archive is closed and its bytes are synced to disk, so a failed run
 * leaves nothing under that name.
 */
#include "pagina/ZipPaquete.h"

#include "archivos/NombreReclamado.h"
#include "archivos/RutasSeguras.h"
#include "pagina/PaginaPaquete.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LiberaArchivo {
  void operator()(archive *a) const { archive_write_free(a); }
};
struct LiberaEntrada {
  void operator()(archive_entry *e) const { archive_entry_free(e); }
};

// isFile() follows links, so a link to a regular file would pass without the second test.
bool EsArchivoComun(const QString &ruta) {
  const QFileInfo info(ruta);
  return info.isFile() && !info.isSymLink();
}

// libarchive may hold no text for a failure, and its null must not reach fromLocal8Bit as if it
// were a message.
QString ErrorZip(archive *a) {
  const char *t = archive_error_string(a);
  return t ? QString::fromLocal8Bit(t) : QStringLiteral("error de libarchive");
}

// One file of the folder into the zip, read through a descriptor that does not follow a link.
bool AgregaArchivo(archive *a, const QString &ruta, const QString &nombre, QString &error) {
  QFile f;
  int e = 0;
  // When e stays 0 the refusal has no system error behind it, and the message says the file is not
  // a regular one.
  if (AbreArchivoPropio(ruta, f, e) != AperturaPropia::Abierta) {
    error = QStringLiteral("no se pudo leer %1 (%2)")
                .arg(ruta, e ? QString::fromLocal8Bit(std::strerror(e))
                             : QStringLiteral("no es un archivo común de la carpeta"));
    return false;
  }
  struct stat datos {};
  // Asks the open descriptor, not the path, so size and time belong to the very file being read
  // even if the path is replaced meanwhile.
  if (::fstat(f.handle(), &datos) != 0) {
    error = QStringLiteral("no se pudo leer %1").arg(ruta);
    return false;
  }
  std::unique_ptr<archive_entry, LiberaEntrada> entrada(archive_entry_new());
  archive_entry_set_pathname_utf8(entrada.get(), nombre.toUtf8().constData());
  archive_entry_set_filetype(entrada.get(), AE_IFREG);
  archive_entry_set_perm(entrada.get(), 0644);
  archive_entry_set_size(entrada.get(), datos.st_size);
  archive_entry_set_mtime(entrada.get(), datos.st_mtim.tv_sec, datos.st_mtim.tv_nsec);
  // Anything but ARCHIVE_OK fails, warnings included.
  if (archive_write_header(a, entrada.get()) != ARCHIVE_OK) {
    error = ErrorZip(a);
    return false;
  }
  QByteArray bloque(1 << 20, Qt::Uninitialized);
  qint64 escritos = 0;
  // Copies in blocks of up to 1 MiB, so a clip's size never decides the memory used: 2.5 MiB takes
  // three full-as-possible reads and a fourth that returns 0.
  for (;;) {
    const qint64 n = f.read(bloque.data(), bloque.size());
    if (n < 0) {
      error = QStringLiteral("no se pudo leer %1 (%2)").arg(ruta, f.errorString());
      return false;
    }
    if (n == 0)
      break;
    // A short write counts as a failure, as does a negative error code.
    if (archive_write_data(a, bloque.constData(), size_t(n)) != n) {
      error = ErrorZip(a);
      return false;
    }
    escritos += n;
  }
  // A file that changed size while it was read would leave an entry that does not hold it.
  if (escritos != datos.st_size) {
    error = QStringLiteral("%1 cambió mientras se leía").arg(ruta);
    return false;
  }
  return true;
}

} // namespace

// Names gather in a set, so a clip that two manifests share is listed once. faltan is only
// appended to: what the caller left in it stays.
QStringList ArchivosDelPaquete(const QString &carpeta, QStringList &faltan) {
  const QDir dir(carpeta);
  QSet<QString> r;
  const auto agrega = [&](const QString &n) {
    if (EsNombreArchivoSeguro(n) && EsArchivoComun(dir.filePath(n)))
      r.insert(n);
  };
  for (const QString &m :
       dir.entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name)) {
    agrega(m);
    // The .csv takes the place of ".json", while signature and stamp are added after it:
    // manifiesto_1.json goes with manifiesto_1.csv, manifiesto_1.json.p7s and
    // manifiesto_1.json.tsr.
    agrega(m.chopped(5) + QStringLiteral(".csv"));
    agrega(m + QStringLiteral(".p7s"));
    agrega(m + QStringLiteral(".tsr"));
    QString motivo;
    const std::optional<QByteArray> bytes = LeeArchivoDelPaquete(dir.filePath(m), motivo);
    if (!bytes)
      continue;
    // Malformed JSON or a missing list ends as an empty array, and the loop does not run.
    const QJsonArray fedatos =
        QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("fedatos")).toArray();
    for (const QJsonValue &v : fedatos) {
      const QString clip = v.toObject().value(QStringLiteral("archivo")).toString();
      // The name comes from the manifest's content, so it is checked before it is joined to the
      // folder's path.
      if (!EsNombreArchivoSeguro(clip))
        continue;
      if (EsArchivoComun(dir.filePath(clip)))
        r.insert(clip);
      else if (!faltan.contains(clip))
        faltan << clip;
    }
  }
  for (const QString &n : PaginasDeCarpeta(carpeta))
    agrega(n);
  for (const QString &n : dir.entryList(
           {QStringLiteral("estacion*.crt"), QStringLiteral("constancia_*.pdf")}, QDir::Files))
    agrega(n);
  // A QSet has no stable order; sorting makes the list the same on each run.
  QStringList lista(r.cbegin(), r.cend());
  lista.sort();
  return lista;
}

QString EscribeZipPaquete(const QString &carpeta, const QStringList &archivos, const QString &raiz,
                          const QString &deseado, QString &error) {
  // The temporary file lies in the folder of the wanted name, so the finished zip need not move to
  // another file system.
  const QString destino = QFileInfo(deseado).absolutePath();
  QTemporaryFile temporal(QDir(destino).filePath(QStringLiteral(".paquete_XXXXXX.part")));
  if (!temporal.open()) {
    error = QStringLiteral("No se pudo escribir en la carpeta \"%1\" (%2).")
                .arg(destino, temporal.errorString());
    return {};
  }
  std::unique_ptr<archive, LiberaArchivo> a(archive_write_new());
  // Stored as they are: the clips, nearly all of it, are compressed audio already.
  bool bien =
      a && archive_write_set_format_zip(a.get()) == ARCHIVE_OK &&
      archive_write_set_format_option(a.get(), "zip", "compression", "store") == ARCHIVE_OK &&
      archive_write_open_fd(a.get(), temporal.handle()) == ARCHIVE_OK;
  if (!bien)
    error = a ? ErrorZip(a.get()) : QStringLiteral("sin memoria");
  for (const QString &n : archivos) {
    if (!bien)
      break;
    bien = AgregaArchivo(a.get(), QDir(carpeta).filePath(n), raiz + u'/' + n, error);
  }
  // Closing writes the zip's central directory, without which the entries cannot be listed.
  if (bien && archive_write_close(a.get()) != ARCHIVE_OK) {
    error = ErrorZip(a.get());
    bien = false;
  }
  // Frees the archive while the descriptor it writes to is still open.
  a.reset();
  if (bien && !temporal.flush()) {
    error = temporal.errorString();
    bien = false;
  }
  if (bien && ::fsync(temporal.handle()) != 0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    bien = false;
  }
  if (!bien) {
    error = QStringLiteral("No se pudo escribir el paquete comprimido (%1).").arg(error);
    return {};
  }
  temporal.close();
  // QTemporaryFile creates its file for the owner alone; this gives the zip the usual 0644.
  temporal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  const QString ruta = ReclamaNombreLibre(temporal.fileName(), deseado, error);
  // Until a name is claimed, each return lets temporal's destructor delete the partial file.
  if (!ruta.isEmpty())
    temporal.setAutoRemove(false);
  return ruta;
}
