/*
 * Remembers in an SQLite table, one row per path, what was learned of each recording, and gives it
 * back only while the file's inode, size and both times still match. The constructor opens a named
 * connection, creates the table and brings old rows up to date; the cache counts as open only when
 * all of that worked, and lookups and writes return at once otherwise. A write runs in its own
 * transaction unless a Lote has already begun one, which the shared flag enLote_ tells it. The
 * last failed statement leaves its reason in error_.
 */
#include "estadograbaciones/CacheEstado.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <atomic>

#include <sys/stat.h>

#include "common/CarpetaPrograma.h"

namespace {

// Qt registers connections by name for the whole process, and adding a name again replaces the
// earlier one, so each object takes a new number.
std::atomic<int> conexiones{0};

// Silences as text: "desde-hasta" pairs in seconds with milliseconds, separated by ";".
QString TextoSilencios(const QList<TramoSegundos> &tramos) {
  // Three decimals: a stretch from 1.5 to 62.25 is written "1.500-62.250".
  QStringList t;
  for (const TramoSegundos &s : tramos)
    t << QString::number(s.desde, 'f', 3) + u'-' + QString::number(s.hasta, 'f', 3);
  return t.join(u';');
}

// Reads back what TextoSilencios writes. The dash is the separator, so seconds cannot be negative:
// "-1.000-2.000" splits in three and is skipped.
QList<TramoSegundos> LeeSilencios(const QString &texto) {
  QList<TramoSegundos> r;
  for (const QString &par : texto.split(u';', Qt::SkipEmptyParts)) {
    const QStringList partes = par.split(u'-');
    if (partes.size() == 2)
      r.append({partes[0].toDouble(), partes[1].toDouble()});
  }
  return r;
}

qint64 Ns(const timespec &t) {
  // Widened before multiplying, so the product is worked out in 64 bits: 2 s and 5 ns give
  // 2000000005.
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

std::optional<ClaveGrabacion> ClaveGrabacion::De(const QString &ruta) {
  struct stat st {};
  if (::stat(QFile::encodeName(ruta).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  // The change time catches a rewrite after which the modification time was set back.
  return ClaveGrabacion{ruta, qint64(st.st_ino), qint64(st.st_size), Ns(st.st_mtim),
                        Ns(st.st_ctim)};
}

QString ArchivoCacheEstado() {
  return ConSeparadorFinal(CarpetaPrograma()) + QStringLiteral("EstadoGrabaciones.db");
}

CacheEstado::CacheEstado(const QString &archivo)
    : nombre_(QStringLiteral("estado_grabaciones_%1").arg(++conexiones)) {
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre_);
  db_.setDatabaseName(archivo);
  // A writer waits this long for another program's transaction before it gives up.
  db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
  // The connect options only count when the connection opens, so they are set before this.
  if (!db_.open()) {
    error_ = db_.lastError().text();
    return;
  }
  // The chain stops at the first failure, whose reason stays in error_. The clean-up of old rows
  // goes last because it needs the table.
  abierta_ = Ejecuta(QStringLiteral("PRAGMA journal_mode=WAL")) &&
             Ejecuta(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
             Ejecuta(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS grabaciones (ruta TEXT PRIMARY KEY, inodo INTEGER, "
                 "tamano INTEGER, modificado INTEGER, cambiado INTEGER, lectura INTEGER, "
                 "segundos REAL, legibles REAL, error TEXT, umbral_db REAL, silencios TEXT, "
                 "sha256 TEXT)")) &&
             OlvidaCortadasAntiguas();
}

// Before version 1 a truncated file that is not fragmented was kept as cut but playable in
// part; it is looked at again, so that no old row says a clip can be cut from it.
bool CacheEstado::OlvidaCortadasAntiguas() {
  QSqlQuery q(db_);
  if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
    error_ = q.lastError().text();
    return false;
  }
  // A new database has version 0 too: it goes through the deletion with nothing to delete and
  // comes out marked 1.
  if (q.value(0).toInt() >= 1)
    return true;
  // Deletion and version mark share one transaction: if either fails, the version stays 0 and the
  // next opening tries again.
  if (!Ejecuta(QStringLiteral("BEGIN IMMEDIATE")))
    return false;
  if (Ejecuta(QStringLiteral("DELETE FROM grabaciones WHERE lectura = %1")
                  .arg(int(LecturaContenedor::Cortada))) &&
      Ejecuta(QStringLiteral("PRAGMA user_version = 1")) && Ejecuta(QStringLiteral("COMMIT")))
    return true;
  // A failing ROLLBACK would overwrite the reason that matters, so it is put aside and restored.
  const QString error = error_;
  Ejecuta(QStringLiteral("ROLLBACK"));
  error_ = error;
  return false;
}

CacheEstado::~CacheEstado() {
  db_.close();
  // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member lets go
  // of it first.
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(nombre_);
}

bool CacheEstado::Ejecuta(const QString &sql) {
  QSqlQuery q(db_);
  if (q.exec(sql))
    return true;
  error_ = q.lastError().text();
  return false;
}

std::optional<SaberGrabacion> CacheEstado::Busca(const ClaveGrabacion &clave) {
  // A closed cache, a failed query and a row kept under another key all look the same to the
  // caller: a miss, after which the recording has to be looked at again.
  if (!abierta_)
    return std::nullopt;
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("SELECT lectura, segundos, legibles, error, umbral_db, silencios, "
                           "sha256 FROM grabaciones WHERE ruta = ? AND inodo = ? AND tamano = ? "
                           "AND modificado = ? AND cambiado = ?"));
  q.addBindValue(clave.ruta);
  q.addBindValue(clave.inodo);
  q.addBindValue(clave.tamano);
  q.addBindValue(clave.modificadoNs);
  q.addBindValue(clave.cambiadoNs);
  if (!q.exec() || !q.next())
    return std::nullopt;
  SaberGrabacion s;
  const int lectura = q.value(0).toInt();
  // A number outside the enum is a miss, not a cast to a value no switch knows. This takes
  // Truncada as the last value: one added after it must move this limit.
  if (lectura < 0 || lectura > int(LecturaContenedor::Truncada))
    return std::nullopt;
  s.estructura.lectura = LecturaContenedor(lectura);
  s.estructura.segundos = q.value(1).toDouble();
  s.estructura.legibles = q.value(2).toDouble();
  s.estructura.error = q.value(3).toString();
  // The threshold decides: NULL means not decoded, so the silences are unknown; with a threshold,
  // an empty list means none were found.
  if (!q.value(4).isNull()) {
    s.umbralDb = q.value(4).toDouble();
    s.silencios = LeeSilencios(q.value(5).toString());
  }
  s.sha256 = q.value(6).toString();
  return s;
}

bool CacheEstado::Guarda(const ClaveGrabacion &clave, const SaberGrabacion &saber) {
  if (!abierta_)
    return false;
  // IMMEDIATE takes the write lock at once, so that the busy timeout applies to it (a deferred
  // transaction that finds another writer when it upgrades fails at once).
  if (!enLote_ && !Ejecuta(QStringLiteral("BEGIN IMMEDIATE")))
    return false;
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO grabaciones (ruta, inodo, tamano, modificado, "
                           "cambiado, lectura, segundos, legibles, error, umbral_db, silencios, "
                           "sha256) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(clave.ruta);
  q.addBindValue(clave.inodo);
  q.addBindValue(clave.tamano);
  q.addBindValue(clave.modificadoNs);
  q.addBindValue(clave.cambiadoNs);
  q.addBindValue(int(saber.estructura.lectura));
  q.addBindValue(saber.estructura.segundos);
  q.addBindValue(saber.estructura.legibles);
  q.addBindValue(saber.estructura.error);
  // Threshold and silences are written or left NULL together, as Busca relies on the first to read
  // the second.
  q.addBindValue(saber.umbralDb ? QVariant(*saber.umbralDb) : QVariant());
  q.addBindValue(saber.umbralDb ? QVariant(TextoSilencios(saber.silencios)) : QVariant());
  q.addBindValue(saber.sha256.isEmpty() ? QVariant() : QVariant(saber.sha256));
  const bool ok = q.exec();
  if (!ok)
    error_ = q.lastError().text();
  // Lets go of the prepared statement before the transaction is ended.
  q = QSqlQuery();
  // Inside a Lote the scope's end commits, so a failed row is only reported here and the others
  // stay.
  if (enLote_)
    return ok;
  if (!Ejecuta(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")))
    return false;
  return ok;
}

CacheEstado::Lote::Lote(CacheEstado &cache) : cache_(cache) {
  // If the lock cannot be had, abierto_ stays false and each Guarda goes on with a transaction of
  // its own.
  abierto_ =
      cache_.abierta_ && !cache_.enLote_ && cache_.Ejecuta(QStringLiteral("BEGIN IMMEDIATE"));
  cache_.enLote_ = abierto_;
}

CacheEstado::Lote::~Lote() {
  if (!abierto_)
    return;
  // After a failed COMMIT the rollback ends the transaction; left open, it would make the next
  // BEGIN fail.
  cache_.enLote_ = false;
  if (!cache_.Ejecuta(QStringLiteral("COMMIT")))
    cache_.Ejecuta(QStringLiteral("ROLLBACK"));
}
