/*
 * Walks a folder tree depth first and hands its files and folders to two callbacks. Recorre lists
 * one folder and sends each entry to PasoCarpeta or PasoArchivo, and PasoCarpeta calls Recorre
 * again to go down. A single Recorrido carries the settings and the current path through the whole
 * walk, which ends early once the application is closing down.
 */
#include "common/RecorreArchivos.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include "common/CarpetaPrograma.h"
#include "common/KvnStrings.h"

namespace {

struct Recorrido {
  QString extensiones;
  bool recursivo;
  // Both callbacks are references to the caller's functions, so a Recorrido must not outlive the
  // RecorreArchivos call.
  const std::function<void(const QString &)> &porArchivo;
  QStringList excluidas;
  QString mascara;
  const std::function<void(const QString &)> &porCarpeta;
  // Canonical paths of the folders being walked, so a link back up the tree is not followed
  // round and round.
  QSet<QString> enCamino;
};

bool Cerrando() {
  return QCoreApplication::closingDown();
}

bool TodoElNombre(const QString &mascara) {
  return mascara.isEmpty() || mascara == QLatin1String("*.*") || mascara == QLatin1String("*");
}

// The extension with its period, as Windows gives it ("" when the name has no period).
QString Extension(const QString &nombre) {
  // Only the last period counts: a.tar.gz gives .gz, and .profile gives the whole name.
  const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
  return punto < 0 ? QString() : nombre.mid(punto);
}

bool Excluida(const Recorrido &r, const QString &carpeta) {
  // Cleaning both sides makes /a/b/ and /A/b the same folder.
  const QString limpia = QDir::cleanPath(carpeta);
  for (const QString &e : r.excluidas)
    if (QDir::cleanPath(e).compare(limpia, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void Recorre(Recorrido &r, const QString &carpeta);

void PasoCarpeta(Recorrido &r, const QString &ruta) {
  // The folder is reported before its contents, and also when it is excluded or the walk is not
  // recursive.
  if (r.porCarpeta)
    r.porCarpeta(ruta);
  if (r.recursivo && !Excluida(r, ruta))
    Recorre(r, ruta);
}

void PasoArchivo(Recorrido &r, const QString &ruta, const QString &nombre) {
  if (!r.extensiones.isEmpty() &&
      !EnListaDelimitada(Extension(nombre), QStringLiteral(";"), r.extensiones))
    return;
  if (r.porArchivo)
    r.porArchivo(ruta);
}

constexpr QDir::Filters todas =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

void Recorre(Recorrido &r, const QString &carpeta) {
  if (Cerrando())
    return;
  const QString base = ConSeparadorFinal(carpeta);
  const QString canonica = QFileInfo(base).canonicalFilePath();
  // The canonical path is empty when the folder does not exist, and then there is nothing to walk.
  if (canonica.isEmpty() || r.enCamino.contains(canonica))
    return;
  r.enCamino.insert(canonica);

  // The mask applies to folder names as well. With *.avi and only a folder 2024 inside, this pass
  // finds nothing and the second loop below goes into 2024.
  const QStringList filtro = TodoElNombre(r.mascara) ? QStringList() : QStringList{r.mascara};
  bool alguno = false;
  QDirIterator it(base, filtro, todas);
  while (it.hasNext()) {
    if (Cerrando())
      break;
    it.next();
    alguno = true;
    const QFileInfo info = it.fileInfo();
    const QString ruta = base + info.fileName();
    if (info.isDir())
      PasoCarpeta(r, ruta);
    else
      PasoArchivo(r, ruta, info.fileName());
  }

  // Nothing matched a narrower mask: look for it in every sub-folder.
  if (!alguno && !TodoElNombre(r.mascara) && r.recursivo && !Cerrando()) {
    QDirIterator subcarpetas(base, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (subcarpetas.hasNext()) {
      if (Cerrando())
        break;
      subcarpetas.next();
      PasoCarpeta(r, base + subcarpetas.fileName());
    }
  }
  // Only the current path is remembered, so a folder reached through two separate links is walked
  // twice.
  r.enCamino.remove(canonica);
}

} // namespace

void RecorreArchivos(const QString &carpeta, const QString &extensiones, bool recursivo,
                     const std::function<void(const QString &archivo)> &porArchivo,
                     const QStringList &excluidas, const QString &mascara,
                     const std::function<void(const QString &carpeta)> &porCarpeta) {
  Recorrido r{extensiones, recursivo, porArchivo, excluidas, mascara, porCarpeta, {}};
  Recorre(r, carpeta);
}
