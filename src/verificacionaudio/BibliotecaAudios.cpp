/*
 * Indexes a folder's files once, in the constructor, as a hash from case-folded name to path;
 * lookups then read that hash and never the disk.
 */
#include "verificacionaudio/BibliotecaAudios.h"

#include <QDirIterator>
#include <QFileInfo>

BibliotecaAudios::BibliotecaAudios(const QString &carpeta) : carpeta_(carpeta) {
  if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir())
    return;
  // Set before the walk, so a folder holding no files still counts as existing.
  existe_ = true;
  QDirIterator it(carpeta, QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString ruta = it.next();
    const QString clave = it.fileName().toCaseFolded();
    auto existente = indice_.find(clave);
    // The walk's order is the file system's: the smaller path wins, so every run picks alike.
    if (existente == indice_.end())
      indice_.insert(clave, ruta);
    else if (ruta < existente.value())
      existente.value() = ruta;
  }
}

QString BibliotecaAudios::NombreEnCabina(const QString &archivoCabina) {
  const QString limpio = archivoCabina.trimmed();
  // lastIndexOf gives -1 for an absent separator, so a bare name is kept whole; C:\a/b.mp3 has
  // them at 2 and 4 and yields b.mp3.
  const qsizetype corte = std::max(limpio.lastIndexOf(u'/'), limpio.lastIndexOf(u'\\'));
  return limpio.mid(corte + 1);
}

QString BibliotecaAudios::Busca(const QString &archivoCabina) const {
  const QString nombre = NombreEnCabina(archivoCabina);
  if (nombre.isEmpty())
    return {};
  return indice_.value(nombre.toCaseFolded());
}

QStringList BibliotecaAudios::Archivos() const {
  QStringList archivos = indice_.values();
  // QHash keeps no dependable order, so the paths are sorted here.
  archivos.sort();
  return archivos;
}
