#include "verificacionaudio/HuellasBiblioteca.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "common/CarpetaPrograma.h"
#include "hilos/Cancelacion.h"
#include "hilos/Traspaso.h"
#include "verificacionaudio/HuellaAudio.h"
#include "verificacionaudio/PartesOidas.h"
#include "verificacionaudio/SenalAudio.h"

namespace {

// Bumped when the fingerprint or what is decoded changes: older rows are computed again.
constexpr int kVersionHuella = 1;
// Two masters share material when this many fingerprint items match at one shift, and...
constexpr int kCoincidenciasMinimas = 8;
// ...at least kPartesHermanas consecutive parts differ there in at most this fraction of bits
// (the same source encoded twice differs in a few bits; unrelated audio in about half).
constexpr double kErrorBitsHermano = 0.20;
constexpr int kPartesHermanas = 2;
// An item value found in more masters than this (silence, a steady tone) tells nothing.
constexpr int kMastersPorClaveMaximo = 64;

struct Fila {
  QString ruta;
  qint64 tamano = -1, modificado = 0;
  HuellasBiblioteca::Huella huella;
  bool calculada = false;
};

// The cache's connection, closed and removed when it goes out of scope.
class ConexionCache {
public:
  explicit ConexionCache(const QString &archivo)
      : nombre_(QStringLiteral("huellas-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre_);
    db.setDatabaseName(archivo);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    abierta_ = db.open() &&
               QSqlQuery(db).exec(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS huellas (ruta TEXT PRIMARY KEY, tamano INTEGER "
                   "NOT NULL, modificado INTEGER NOT NULL, version INTEGER NOT NULL, muestras "
                   "INTEGER NOT NULL, huella BLOB)"));
  }
  ~ConexionCache() {
    QSqlDatabase::database(nombre_, false).close();
    QSqlDatabase::removeDatabase(nombre_);
  }
  ConexionCache(const ConexionCache &) = delete;
  ConexionCache &operator=(const ConexionCache &) = delete;
  bool abierta() const { return abierta_; }
  QSqlDatabase db() const { return QSqlDatabase::database(nombre_, false); }

private:
  QString nombre_;
  bool abierta_ = false;
};

QByteArray Blob(const std::vector<uint32_t> &items) {
  return QByteArray(reinterpret_cast<const char *>(items.data()),
                    qsizetype(items.size() * sizeof(uint32_t)));
}

std::vector<uint32_t> Items(const QByteArray &blob) {
  std::vector<uint32_t> items(size_t(blob.size()) / sizeof(uint32_t));
  std::memcpy(items.data(), blob.constData(), items.size() * sizeof(uint32_t));
  return items;
}

// A file that cannot be decoded keeps an empty fingerprint: it is not tried again until it
// changes.
HuellasBiblioteca::Huella Calcula(const QString &ruta, LectorSenal &lector) {
  HuellasBiblioteca::Huella h;
  QString error;
  const std::vector<float> senal = lector.Decodifica(ruta, 0, kSegundosIndice, error);
  if (!error.isEmpty() || senal.empty())
    return h;
  h.items = HuellaCruda(senal);
  h.muestras = int64_t(senal.size());
  return h;
}

} // namespace

QString ArchivoCacheHuellas() {
  return CarpetaPrograma() + QStringLiteral("HuellasAudios.db");
}

HuellasBiblioteca HuellasBiblioteca::Carga(const BibliotecaAudios &biblioteca,
                                           const QString &archivoCache, int hilos) {
  HuellasBiblioteca r;
  std::vector<Fila> filas;
  for (const QString &ruta : biblioteca.Archivos()) {
    const QFileInfo info(ruta);
    // A device, a pipe or a link to one would be read for ever.
    if (!info.isFile())
      continue;
    Fila f;
    f.ruta = ruta;
    f.tamano = info.size();
    f.modificado = info.lastModified().toMSecsSinceEpoch();
    filas.push_back(std::move(f));
  }

  std::unique_ptr<ConexionCache> cache;
  if (!archivoCache.isEmpty()) {
    cache = std::make_unique<ConexionCache>(archivoCache);
    if (!cache->abierta())
      cache.reset();
  }
  std::vector<size_t> faltan;
  {
    QHash<QString, size_t> porRuta;
    for (size_t i = 0; i < filas.size(); ++i)
      porRuta.insert(filas[i].ruta, i);
    std::vector<bool> leida(filas.size(), false);
    if (cache) {
      QSqlQuery q(cache->db());
      q.setForwardOnly(true);
      if (q.exec(QStringLiteral("SELECT ruta, tamano, modificado, version, muestras, huella FROM "
                                "huellas")))
        while (q.next()) {
          const auto it = porRuta.constFind(q.value(0).toString());
          if (it == porRuta.cend())
            continue;
          Fila &f = filas[it.value()];
          if (q.value(1).toLongLong() != f.tamano || q.value(2).toLongLong() != f.modificado ||
              q.value(3).toInt() != kVersionHuella)
            continue;
          f.huella.muestras = q.value(4).toLongLong();
          f.huella.items = Items(q.value(5).toByteArray());
          leida[it.value()] = true;
        }
    }
    for (size_t i = 0; i < filas.size(); ++i)
      if (!leida[i])
        faltan.push_back(i);
  }

  if (!faltan.empty()) {
    const std::shared_ptr<Cancelacion> cancelacion = CancelacionDelHilo();
    QThreadPool pool;
    pool.setMaxThreadCount(hilos > 0 ? hilos : std::max(1, QThread::idealThreadCount()));
    std::atomic<size_t> siguiente{0};
    const auto detener = [cancelacion] {
      return (cancelacion && cancelacion->Cancelada()) || SenalRecibida() != 0;
    };
    for (int w = 0; w < pool.maxThreadCount(); ++w)
      IniciaEnPool(pool, [&] {
        LectorSenal lector(detener);
        for (size_t k; (k = siguiente.fetch_add(1)) < faltan.size();) {
          if (detener())
            return;
          Fila &f = filas[faltan[k]];
          f.huella = Calcula(f.ruta, lector);
          // A read stopped half-way says nothing of the file: not kept.
          f.calculada = !detener();
        }
      });
    EsperaPool(pool);
    if (cache) {
      QSqlDatabase db = cache->db();
      db.transaction();
      QSqlQuery q(db);
      q.prepare(QStringLiteral("INSERT OR REPLACE INTO huellas (ruta, tamano, modificado, version, "
                               "muestras, huella) VALUES (?, ?, ?, ?, ?, ?)"));
      for (const size_t i : faltan) {
        const Fila &f = filas[i];
        if (!f.calculada)
          continue;
        q.addBindValue(f.ruta);
        q.addBindValue(f.tamano);
        q.addBindValue(f.modificado);
        q.addBindValue(kVersionHuella);
        q.addBindValue(qint64(f.huella.muestras));
        q.addBindValue(Blob(f.huella.items));
        q.exec();
      }
      db.commit();
    }
  }
  for (Fila &f : filas) {
    r.calculadas_ += f.calculada ? 1 : 0;
    r.huellas_.insert(f.ruta, std::move(f.huella));
  }
  r.BuscaHermanos();
  return r;
}

void HuellasBiblioteca::BuscaHermanos() {
  // Every item of every master under its value; values shared by two masters at one shift
  // many times make a candidate pair, confirmed part by part.
  QStringList rutas = huellas_.keys();
  rutas.sort();
  struct Entrada {
    uint32_t valor;
    int master, item;
  };
  std::vector<Entrada> entradas;
  for (int m = 0; m < rutas.size(); ++m) {
    const std::vector<uint32_t> &items = huellas_[rutas[m]].items;
    for (int i = 0; i < int(items.size()); ++i)
      entradas.push_back({items[size_t(i)], m, i});
  }
  std::sort(entradas.begin(), entradas.end(), [](const Entrada &a, const Entrada &b) {
    return a.valor != b.valor ? a.valor < b.valor
                              : (a.master != b.master ? a.master < b.master : a.item < b.item);
  });
  // (master a, master b, shift of b's items against a's) -> matches
  std::map<std::tuple<int, int, int>, int> pares;
  for (size_t i = 0; i < entradas.size();) {
    size_t j = i;
    while (j < entradas.size() && entradas[j].valor == entradas[i].valor)
      ++j;
    int masters = 0;
    for (size_t k = i; k < j; ++k)
      masters += (k == i || entradas[k].master != entradas[k - 1].master) ? 1 : 0;
    if (masters > 1 && masters <= kMastersPorClaveMaximo)
      for (size_t a = i; a < j; ++a)
        for (size_t b = a + 1; b < j; ++b)
          if (entradas[a].master != entradas[b].master)
            ++pares[{entradas[a].master, entradas[b].master, entradas[b].item - entradas[a].item}];
    i = j;
  }
  const int paso = MuestrasPorItem();
  const int itemsParte = std::max(1, kMuestrasParte / paso);
  QHash<QString, QSet<QString>> hermanos;
  std::set<std::pair<int, int>> hechos;
  for (const auto &[clave, cuantas] : pares) {
    const auto [a, b, d] = clave;
    if (cuantas < kCoincidenciasMinimas || hechos.count({a, b}))
      continue;
    const std::vector<uint32_t> &x = huellas_[rutas[a]].items, &y = huellas_[rutas[b]].items;
    // Parts of `a` against `b` at the shift: consecutive ones that agree.
    int seguidas = 0, mayor = 0;
    for (int desde = std::max(0, -d);
         desde + itemsParte <= int(x.size()) && desde + d + itemsParte <= int(y.size());
         desde += itemsParte) {
      int bits = 0;
      for (int i = desde; i < desde + itemsParte; ++i)
        bits += std::popcount(x[size_t(i)] ^ y[size_t(i + d)]);
      seguidas = double(bits) / (32.0 * itemsParte) <= kErrorBitsHermano ? seguidas + 1 : 0;
      mayor = std::max(mayor, seguidas);
    }
    if (mayor < kPartesHermanas)
      continue;
    hechos.insert({a, b});
    hermanos[rutas[a]].insert(rutas[b]);
    hermanos[rutas[b]].insert(rutas[a]);
  }
  for (auto it = hermanos.cbegin(); it != hermanos.cend(); ++it) {
    QStringList lista(it.value().cbegin(), it.value().cend());
    lista.sort();
    hermanos_.insert(it.key(), lista);
  }
}
