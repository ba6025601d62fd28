#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "verificacionaudio/BibliotecaAudios.h"

// The fingerprints of every master of a library, for knowing which masters share material
// (the same jingle, bed or voice: an advertiser's versions, a tag and the spot it opens):
// such "siblings" are compared too when one of them is logged, since only the parts where
// they differ say which one aired. Each file's fingerprint (of its first kSegundosIndice
// seconds) is kept in a small SQLite cache in the program folder, per path with the file's
// size and modification time: a changed file is fingerprinted again, an unchanged one never.

inline constexpr double kSegundosIndice = 90.0; // a spot is shorter; a song is not compared

class HuellasBiblioteca {
public:
  HuellasBiblioteca() = default;

  // Every file `biblioteca` finds, from the cache file `archivoCache` where it is still valid
  // and fingerprinted on `hilos` threads (0: one per core) where not, the cache then updated.
  // An empty `archivoCache`, or one that cannot be opened, keeps nothing between runs. A
  // cancellation of the calling thread's work stops the fingerprinting (those left out have
  // no siblings).
  static HuellasBiblioteca Carga(const BibliotecaAudios &biblioteca, const QString &archivoCache,
                                 int hilos = 0);

  // How many files this load fingerprinted (0 when the cache held them all).
  int Calculadas() const { return calculadas_; }
  int Archivos() const { return int(huellas_.size()); }
  // The masters sharing material with `ruta`, in path order.
  QStringList Hermanos(const QString &ruta) const { return hermanos_.value(ruta); }
  // The length of `ruta` in samples of the analysis rate (at most kSegundosIndice), 0 unknown.
  int64_t Muestras(const QString &ruta) const { return huellas_.value(ruta).muestras; }

  struct Huella {
    std::vector<uint32_t> items;
    int64_t muestras = 0;
  };

private:
  void BuscaHermanos();

  QHash<QString, Huella> huellas_;
  QHash<QString, QStringList> hermanos_;
  int calculadas_ = 0;
};

// The cache's file: "HuellasAudios.db" in the program folder.
QString ArchivoCacheHuellas();
