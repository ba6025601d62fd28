/*
 * Finds the recordings of a range of days, takes each one's structure from the cache or its
 * container, and decodes the ones whose silences are not yet known. LeeEstructura must run first:
 * it fills the list that EscaneaSilencios completes in place and Estado turns into the archive's
 * health. Workers only decode; the calling thread collects their results and does the cache
 * writes. The hash functions at the end share the same cache entries, so a recording decoded here
 * need not be read again for a manifest.
 */
#include "estadograbaciones/RevisionGrabaciones.h"

#include <QSettings>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "archivos/RecorreArchivos.h"
#include "archivos/VoxetaUtils.h"
#include "clips/HuellaArchivo.h"
#include "common/CarpetaPrograma.h"
#include "hilos/Cancelacion.h"
#include "texto/Formatos.h"

namespace {

constexpr qint64 kHoraMs = 3'600'000;

} // namespace

// A missing or unparsable value keeps its default. So does a minimum under
// kSilencioMinimoGuardado, because shorter silences are never stored: 0.5 leaves 60.
OpcionesSilencio LeeOpcionesSilencio() {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  OpcionesSilencio o;
  bool ok = false;
  const double s = ini.value(QStringLiteral("GRABACIONES/SilencioSegundos")).toDouble(&ok);
  if (ok && s >= kSilencioMinimoGuardado)
    o.segundos = s;
  const double db = ini.value(QStringLiteral("GRABACIONES/SilencioDb")).toDouble(&ok);
  if (ok && db < 0)
    o.db = db;
  return o;
}

RevisionGrabaciones::RevisionGrabaciones(const QString &rutaGrabalia, QDate desde, QDate hasta,
                                         const OpcionesSilencio &silencio, FechaHora ahora,
                                         CacheEstado *cache)
    : rutaGrabalia_(rutaGrabalia), desde_(desde), hasta_(hasta), silencio_(silencio), ahora_(ahora),
      cache_(cache) {}

// One hour plus a second of margin: a recording started at 10:00:00 counts as in progress until
// 11:00:01. An `ahora_` of zero turns the test off.
bool RevisionGrabaciones::Grabandose(const GrabacionVista &g) const {
  return ahora_.ms() > 0 && ahora_.ms() < g.inicio.ms() + kHoraMs + 1000;
}

bool RevisionGrabaciones::LeeEstructura() {
  grabaciones_.clear();
  claves_.clear();
  // The day before counts for what its last recordings run into the first day.
  const FechaHora d1 = FechaHora::de(desde_.addDays(-1));
  const FechaHora d2 = FechaHora::de(hasta_.addDays(1));
  // Starts from the month of the day before: a range from 1 March 2024 also walks February's
  // folder, for the recordings of the 29th.
  for (QDate mes(d1.fecha().year(), d1.fecha().month(), 1); mes <= hasta_; mes = mes.addMonths(1)) {
    const QString carpeta =
        ConSeparadorFinal(rutaGrabalia_) +
        Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), FechaHora::de(mes));
    RecorreArchivos(carpeta, QStringLiteral(".m4a"), true, [&](const QString &archivo) {
      const std::optional<FechaHora> inicio = InicioDeGrabacion(archivo);
      if (inicio && *inicio >= d1 && *inicio < d2)
        grabaciones_.append({archivo, *inicio, {}, std::nullopt});
    });
  }
  // Runs parallel to `grabaciones_`, same index. A file whose key cannot be taken keeps a default
  // entry, which EscaneaSilencios tells by its empty `ruta`.
  claves_.resize(grabaciones_.size());
  QList<int> nuevas; // read from their containers: kept at the end, in one transaction
  for (qsizetype i = 0; i < grabaciones_.size(); ++i) {
    if (DebeDetenerse())
      return false;
    GrabacionVista &g = grabaciones_[i];
    const std::optional<ClaveGrabacion> clave = ClaveGrabacion::De(g.archivo);
    if (clave)
      claves_[i] = *clave;
    std::optional<SaberGrabacion> sabido;
    if (clave && cache_ && !Grabandose(g))
      sabido = cache_->Busca(*clave);
    if (sabido) {
      g.estructura = sabido->estructura;
      // Silences hold only for the threshold they were measured with. With another one the cached
      // structure still serves, but the recording stays pending.
      if (sabido->umbralDb && qFuzzyCompare(*sabido->umbralDb, silencio_.db))
        g.silencios = sabido->silencios;
      continue;
    }
    ++contenedoresLeidos_;
    g.estructura = LeeEstructuraGrabacion(g.archivo);
    if (clave && cache_ && !Grabandose(g))
      nuevas.append(int(i));
  }
  if (cache_ && !nuevas.isEmpty()) {
    const CacheEstado::Lote lote(*cache_);
    for (const int i : nuevas)
      cache_->Guarda(claves_[i], {grabaciones_[i].estructura, std::nullopt, {}, {}});
  }
  return true;
}

// Uses the same condition as EscaneaSilencios; change both together or the count will not match
// the work done.
int RevisionGrabaciones::Pendientes() const {
  int n = 0;
  for (const GrabacionVista &g : grabaciones_)
    n += !g.silencios && g.estructura.lectura != LecturaContenedor::Ilegible && !Grabandose(g);
  return n;
}

bool RevisionGrabaciones::EscaneaSilencios(
    int hilos, const std::function<bool(int indice, int hechas, int total)> &avance) {
  QList<int> pendientes;
  for (qsizetype i = 0; i < grabaciones_.size(); ++i) {
    const GrabacionVista &g = grabaciones_[i];
    if (!g.silencios && g.estructura.lectura != LecturaContenedor::Ilegible && !Grabandose(g))
      pendientes.append(int(i));
  }
  if (pendientes.isEmpty())
    return true;
  QThreadPool pool;
  pool.setMaxThreadCount(hilos > 0 ? hilos : QThread::idealThreadCount());
  // Shared by value with every task, so a stop reaches both those decoding and those still queued.
  const auto parar = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::future<EscaneoGrabacion>> resultados;
  const double umbral = silencio_.db;
  for (const int i : pendientes) {
    auto tarea = std::make_shared<std::packaged_task<EscaneoGrabacion()>>(
        [archivo = grabaciones_[i].archivo, umbral, parar] {
          // A queued task still has to run after a stop, so that its future becomes ready and the
          // loop below can end.
          if (parar->load())
            return EscaneoGrabacion{};
          return EscaneaGrabacion(archivo, umbral, [parar] { return parar->load(); });
        });
    // A packaged_task can only be moved; the shared_ptr gives the pool a callable it can copy.
    resultados.push_back(tarea->get_future());
    pool.start([tarea] { (*tarea)(); });
  }
  bool completo = true;
  for (qsizetype k = 0; k < pendientes.size(); ++k) {
    // Results are taken in list order, not as they finish. The 50 ms wait lets this thread notice
    // a stop during a long decode.
    while (resultados[size_t(k)].wait_for(std::chrono::milliseconds(50)) !=
           std::future_status::ready)
      if (DebeDetenerse())
        parar->store(true);
    const EscaneoGrabacion r = resultados[size_t(k)].get();
    // After a stop the remaining futures are still drained, but their results are dropped, even
    // finished ones.
    if (parar->load()) {
      completo = false;
      continue;
    }
    ++decodificadas_;
    GrabacionVista &g = grabaciones_[pendientes[k]];
    // A recording whose audio cannot be decoded to the end has its silences as far as it went;
    // it is not kept, so that the next look tries again.
    g.silencios = r.silencios;
    // The key is taken again because a file that changed during decoding would leave its silences
    // stored under the old key.
    if (r.hecho && cache_ && !claves_[pendientes[k]].ruta.isEmpty() &&
        ClaveGrabacion::De(g.archivo) == claves_[pendientes[k]])
      cache_->Guarda(claves_[pendientes[k]], {g.estructura, umbral, r.silencios, r.sha256});
    if (avance && !avance(pendientes[k], int(k) + 1, int(pendientes.size())))
      parar->store(true);
  }
  pool.waitForDone();
  // The second test covers `avance` asking to stop after the last recording, when no iteration is
  // left to clear `completo`.
  return completo && !parar->load();
}

EstadoArchivo RevisionGrabaciones::Estado(bool silencios) const {
  OpcionesEstado o;
  o.silencioSegundos = silencio_.segundos;
  o.silencioDb = silencio_.db;
  o.ahora = ahora_;
  if (silencios)
    return CalculaEstadoArchivo(grabaciones_, desde_, hasta_, o);
  // Works on a copy, so a later call with silences still finds them.
  QList<GrabacionVista> sinSilencios = grabaciones_;
  for (GrabacionVista &g : sinSilencios)
    g.silencios.reset();
  return CalculaEstadoArchivo(sinSilencios, desde_, hasta_, o);
}

HuellaArchivo HuellaGrabacion(const QString &archivo, CacheEstado &cache, FechaHora ahora) {
  const std::optional<ClaveGrabacion> clave = ClaveGrabacion::De(archivo);
  const std::optional<FechaHora> inicio = InicioDeGrabacion(archivo);
  // Without a known start it cannot be told whether writing has ended, so the file is treated as
  // in progress.
  const bool grabandose = !inicio || (ahora.ms() > 0 && ahora.ms() < inicio->ms() + kHoraMs + 1000);
  std::optional<SaberGrabacion> sabido;
  if (clave && !grabandose)
    sabido = cache.Busca(*clave);
  // An entry saved by LeeEstructura has no hash yet, so finding one is not enough.
  if (sabido && !sabido->sha256.isEmpty())
    return {clave->tamano, sabido->sha256};
  const HuellaArchivo h = CalculaHuella(archivo);
  // Kept only when the file did not change while it was read.
  if (h.sha256.isEmpty() || !clave || grabandose || h.tamano != clave->tamano ||
      ClaveGrabacion::De(archivo) != clave)
    return h;
  // Building on the cached entry preserves its silences and threshold. A new entry has no
  // threshold, so its silences stay pending.
  SaberGrabacion s = sabido ? *sabido : SaberGrabacion{LeeEstructuraGrabacion(archivo), {}, {}, {}};
  s.sha256 = h.sha256;
  cache.Guarda(*clave, s);
  return h;
}

HuellaArchivo HuellaGrabacionEnCache(const QString &archivo) {
  CacheEstado cache;
  return HuellaGrabacion(archivo, cache, FechaHora::deQDateTime(QDateTime::currentDateTime()));
}
