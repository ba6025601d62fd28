#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "estadograbaciones/LecturaGrabacion.h"

// A recording as the file system knows it now: a file replaced, grown, touched or rewritten in
// place has another key, so what was learned of it before is not used.
struct ClaveGrabacion {
  QString ruta;
  qint64 inodo = 0;
  qint64 tamano = 0;
  qint64 modificadoNs = 0;
  qint64 cambiadoNs = 0;
  // The key of `ruta` now; nothing when it cannot be read (missing, not a regular file).
  static std::optional<ClaveGrabacion> De(const QString &ruta);
  friend bool operator==(const ClaveGrabacion &, const ClaveGrabacion &) = default;
};

// What is known of one recording: always its structure; its silences (at the threshold they were
// looked for with) once it was decoded; its SHA-256 once it was decoded or hashed for a manifest.
struct SaberGrabacion {
  EstructuraGrabacion estructura;
  std::optional<double> umbralDb; // the silences' threshold; nothing: not decoded yet
  QList<TramoSegundos> silencios;
  QString sha256;
};

// The program folder's EstadoGrabaciones.db.
QString ArchivoCacheEstado();

// What was learned of the recordings, kept in a small SQLite file so that the next look at the
// same files reads no audio. Several programs may use the file at once: it is in WAL mode, a
// writer waits for another's transaction (busy timeout) and each write is one transaction, so a
// reader sees a recording's row whole or not at all. A connection of its own, used only on the
// thread that made the object. A cache that cannot be opened is off: lookups miss, writes are
// dropped, and `error()` says why.
class CacheEstado {
public:
  explicit CacheEstado(const QString &archivo = ArchivoCacheEstado());
  ~CacheEstado();
  CacheEstado(const CacheEstado &) = delete;
  CacheEstado &operator=(const CacheEstado &) = delete;

  bool Abierta() const { return abierta_; }
  QString error() const { return error_; }

  // What is kept for the recording, only when it was kept under this very key.
  std::optional<SaberGrabacion> Busca(const ClaveGrabacion &clave);
  // Keeps it (replacing what the path had), in one transaction: its own, or the one of the
  // Lote in scope.
  bool Guarda(const ClaveGrabacion &clave, const SaberGrabacion &saber);

  // Many writes in one transaction (a month's structure: one commit instead of 744). What was
  // written is committed when the scope ends.
  class Lote {
  public:
    explicit Lote(CacheEstado &cache);
    ~Lote();
    Lote(const Lote &) = delete;
    Lote &operator=(const Lote &) = delete;

  private:
    CacheEstado &cache_;
    bool abierto_ = false;
  };

private:
  bool Ejecuta(const QString &sql);
  bool OlvidaCortadasAntiguas();

  QString nombre_;
  QSqlDatabase db_;
  bool abierta_ = false;
  bool enLote_ = false;
  QString error_;
};
