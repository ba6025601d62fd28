#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The booth's audio library as this computer reaches it (a mounted share or a copy): every file
// under the folder, indexed once by its name without regard to case. The log's `Archivo` is a
// path on the booth computer, often Windows-style (C:\Voxeta\Comerciales\BM2002.mp3); only its
// last component is looked up.
class BibliotecaAudios {
public:
  BibliotecaAudios() = default;
  // Walks `carpeta` and every folder under it (symbolic links to files are followed, to
  // folders not). Unreadable files, devices and pipes are listed too, so that a log naming one
  // is told why it cannot be compared. An empty or missing folder gives an empty library.
  explicit BibliotecaAudios(const QString &carpeta);

  QString carpeta() const { return carpeta_; }
  bool existe() const { return existe_; }
  // How many distinct names the library holds.
  int nombres() const { return int(indice_.size()); }

  // The file of the library named like the last component of `archivoCabina` ("/" or "\"
  // separating), or empty. When several folders hold that name, the first path in order wins.
  QString Busca(const QString &archivoCabina) const;

  // Every file a name finds (the one Busca gives for it), in path order.
  QStringList Archivos() const;

  // The last component of a path written on either system.
  static QString NombreEnCabina(const QString &archivoCabina);

private:
  QString carpeta_;
  bool existe_ = false;
  QHash<QString, QString> indice_; // case-folded name -> path
};
