#include "verificacionaudio/VerificacionAudio.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "clips/CacheGrabaciones.h"
#include "clips/FedatosUtils.h"
#include "hilos/Cancelacion.h"
#include "hilos/Traspaso.h"
#include "verificacionaudio/HuellaAudio.h"
#include "verificacionaudio/HuellasBiblioteca.h"
#include "verificacionaudio/PartesOidas.h"
#include "verificacionaudio/SenalAudio.h"

namespace {

// A master longer than this is compared by its beginning only (a spot lasts seconds).
constexpr double kSegundosMaster = 600.0;

struct Master {
  QString error;
  std::vector<uint32_t> huella;
  std::vector<float> senal;
};

// The masters of a run, each decoded once by whichever worker needs it first: the logged ones
// before the events, their siblings only when an event needs them.
class Masters {
public:
  void Agrega(const QString &ruta) {
    if (!entradas_.contains(ruta))
      entradas_.insert(ruta, std::make_shared<Entrada>());
  }
  // Safe from any thread once every master was added.
  const Master &De(const QString &ruta) const;
  // Asked between a master's reads: true ends it (see LectorSenal).
  std::function<bool()> detener;

private:
  struct Entrada {
    std::once_flag una;
    Master master;
  };
  QHash<QString, std::shared_ptr<Entrada>> entradas_;
};

// One event's work after planning: what to decode and where it sits.
struct Trabajo {
  std::optional<ResultadoAudio> resuelto; // decided before decoding (sin_audio, error)
  QString master;
  QStringList hermanos; // masters sharing material with it
  FechaHora inicioTramo;
  struct Parte {
    QString archivo;
    double desde = 0, hasta = 0; // seconds of the recording
    qint64 posicionMs = 0;       // where it starts in the stretch
  };
  QList<Parte> partes;
  qint64 largoMs = 0;
  qint64 centroMs = 0; // the search is centred this far from the logged start
};

ResultadoAudio Resultado(EstadoAudio estado, const QString &mensaje, const QString &master = {}) {
  ResultadoAudio r;
  r.estado = estado;
  r.mensaje = mensaje;
  r.master = master;
  return r;
}

// The extractor's messages are list items ("- Texto."): here each is one sentence of a line.
QString UneErrores(const QStringList &errores) {
  QStringList limpios;
  for (QString e : errores) {
    if (e.startsWith(QStringLiteral("- ")))
      e = e.mid(2);
    limpios
        << e.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').simplified();
  }
  return limpios.join(u' ');
}

Master AnalizaMaster(const QString &archivo, const std::function<bool()> &detener = {}) {
  Master m;
  std::vector<float> senal = DecodificaSenal(archivo, 0, kSegundosMaster, m.error, detener);
  if (!m.error.isEmpty())
    return m;
  if (senal.empty()) {
    m.error = QStringLiteral("El audio %1 no tiene muestras.").arg(archivo);
    return m;
  }
  m.huella = HuellaCruda(senal);
  if (m.huella.empty()) {
    m.error = QStringLiteral("No se pudo obtener la huella de %1.").arg(archivo);
    return m;
  }
  m.senal = std::move(senal);
  return m;
}

const Master &Masters::De(const QString &ruta) const {
  static const Master ninguno{QStringLiteral("Audio no preparado."), {}, {}};
  const auto it = entradas_.constFind(ruta);
  if (it == entradas_.cend())
    return ninguno;
  Entrada &e = *it.value();
  std::call_once(e.una, [&] { e.master = AnalizaMaster(ruta, detener); });
  return e.master;
}

// A decoded stretch of the recordings with its fingerprint.
struct Tramo {
  FechaHora inicio;
  std::vector<float> senal;
  std::vector<uint32_t> huella;
};

// The recordings' stretch, each part at its own place on the wall clock (a gap stays silent).
std::optional<Tramo> DecodificaTramo(const Trabajo &t, LectorSenal &lector, QString &error) {
  const auto muestra = [](qint64 ms) { return size_t(ms * kFrecuenciaAnalisis / 1000); };
  Tramo tramo;
  tramo.inicio = t.inicioTramo;
  tramo.senal.assign(muestra(t.largoMs), 0.0f);
  for (const Trabajo::Parte &p : t.partes) {
    const std::vector<float> s = lector.Decodifica(p.archivo, p.desde, p.hasta - p.desde, error);
    if (!error.isEmpty())
      return std::nullopt;
    const size_t desde = muestra(p.posicionMs);
    if (desde >= tramo.senal.size())
      continue;
    const size_t n = std::min(s.size(), tramo.senal.size() - desde);
    std::copy_n(s.begin(), n, tramo.senal.begin() + std::ptrdiff_t(desde));
  }
  tramo.huella = HuellaCruda(tramo.senal);
  return tramo;
}

qint64 Ms(double muestras) {
  return std::llround(muestras * 1000.0 / kFrecuenciaAnalisis);
}

// What a hearing of `master` in `tramo` says, the onset made an offset from `registrado` (the
// logged start) on the wall clock.
ResultadoAudio DeEscucha(const Escucha &e, const QString &master, const Tramo &tramo,
                         const FechaHora &registrado) {
  ResultadoAudio r;
  r.master = master;
  r.puntaje = 1.0 - e.errorBits;
  r.correlacion = e.correlacion;
  if (!e.hallada) {
    r.estado = EstadoAudio::NoCoincide;
    return r;
  }
  r.desfaseMs = Ms(e.inicio) + registrado.msHasta(tramo.inicio);
  r.escala = e.escala;
  r.duracionMasterMs = Ms(double(e.muestrasMaster));
  for (const auto &[desde, hasta] : e.Tramos())
    r.oidoMs.append({Ms(double(desde)), Ms(double(hasta))});
  r.estado = e.Completa() ? EstadoAudio::Verificado : EstadoAudio::Incompleto;
  if (r.estado == EstadoAudio::Incompleto)
    r.mensaje = QStringLiteral("Se oyeron ") + TextoOido(r.oidoMs, r.duracionMasterMs) + u'.';
  return r;
}

// The master `m` in the decoded stretch.
Escucha Oye(const Master &m, const Tramo &tramo, double cobertura) {
  return EscuchaMaster(m.senal, m.huella, tramo.senal, tramo.huella, cobertura);
}

// The part of the stretch between `desdeMs` and `hastaMs` from its start, as a stretch of its
// own (the parts that reach into it, trimmed).
Trabajo Recorta(const Trabajo &t, qint64 desdeMs, qint64 hastaMs) {
  Trabajo r;
  r.master = t.master;
  r.centroMs = t.centroMs;
  desdeMs = std::max<qint64>(0, desdeMs);
  hastaMs = std::min(t.largoMs, hastaMs);
  r.inicioTramo = t.inicioTramo.masMs(desdeMs);
  r.largoMs = std::max<qint64>(0, hastaMs - desdeMs);
  for (const Trabajo::Parte &p : t.partes) {
    const qint64 inicio = std::max(p.posicionMs, desdeMs);
    const qint64 fin = std::min(p.posicionMs + std::llround((p.hasta - p.desde) * 1000), hastaMs);
    if (fin <= inicio)
      continue;
    Trabajo::Parte q = p;
    q.desde = p.desde + double(inicio - p.posicionMs) / 1000.0;
    q.hasta = q.desde + double(fin - inicio) / 1000.0;
    q.posicionMs = inicio - desdeMs;
    r.partes.append(q);
  }
  return r;
}

// The wall-clock span [from, to) in ms from the logged start where a hearing's master sat.
std::pair<qint64, qint64> Lapso(const ResultadoAudio &r) {
  return {r.desfaseMs, r.desfaseMs + r.duracionMasterMs};
}

// Among the logged master's result and its siblings' heard at about the same place, which one
// aired: the longest heard whole (a tag is the opening of the spot it belongs to, so both are
// whole when the spot aired), the logged one among equals. Another one heard whole where the
// logged one was not, and at least as long as the part of it heard, or one longer than the
// logged one heard whole, is `otra_version`.
ResultadoAudio EligeVersion(const ResultadoAudio &registrado,
                            const QList<ResultadoAudio> &hermanos) {
  if (registrado.estado != EstadoAudio::Verificado && registrado.estado != EstadoAudio::Incompleto)
    return registrado;
  const auto [a0, a1] = Lapso(registrado);
  const ResultadoAudio *mejor =
      registrado.estado == EstadoAudio::Verificado ? &registrado : nullptr;
  // A sibling shorter than what was heard of the logged one does not explain it: the logged
  // one aired, cut short (a spot cut after its opening is not its tag).
  qint64 oidoMs = 0;
  for (const auto &[desde, hasta] : registrado.oidoMs)
    oidoMs += hasta - desde;
  const qint64 minimoMs = oidoMs - Ms(kMuestrasParte);
  for (const ResultadoAudio &h : hermanos) {
    if (h.estado != EstadoAudio::Verificado)
      continue;
    // Only where the logged master was heard: a sibling aired apart from it is another event.
    const auto [b0, b1] = Lapso(h);
    const qint64 comun = std::min(a1, b1) - std::max(a0, b0);
    if (comun * 2 < std::min(a1 - a0, b1 - b0))
      continue;
    if (h.duracionMasterMs < minimoMs)
      continue;
    if (!mejor || h.duracionMasterMs > mejor->duracionMasterMs)
      mejor = &h;
  }
  if (!mejor)
    return registrado;
  if (mejor == &registrado)
    return registrado;
  ResultadoAudio r = *mejor;
  r.estado = EstadoAudio::OtraVersion;
  r.audioAire = mejor->master;
  r.master = registrado.master;
  r.mensaje = QStringLiteral("Salió al aire «") + QFileInfo(mejor->master).fileName() +
              QStringLiteral("» en lugar de «") + QFileInfo(registrado.master).fileName() +
              QStringLiteral("»; de este se oyeron ") +
              TextoOido(registrado.oidoMs, registrado.duracionMasterMs) + u'.';
  return r;
}

// The event in its stretch: first near its logged span, where only the whole master counts (a
// part of it at an edge there could pass with a weaker score than the whole found further on),
// then, when it is not found whole so, over the whole stretch, where a part of it counts. Its
// siblings, when it has any, are heard over the whole stretch and decide which version aired.
ResultadoAudio VerificaEvento(const Trabajo &t, const Masters &masters, const EventoAudio &e,
                              LectorSenal &lector) {
  const Master &m = masters.De(t.master);
  if (!m.error.isEmpty())
    return Resultado(EstadoAudio::Error, m.error, t.master);
  QString error;
  const qint64 inicioEvento = t.inicioTramo.msHasta(e.inicio) + t.centroMs;
  std::optional<ResultadoAudio> registrado;
  const Trabajo cerca = Recorta(t, inicioEvento - kSegundosCerca * 1000,
                                inicioEvento + e.duracionMs + kSegundosCerca * 1000);
  if (cerca.largoMs < t.largoMs) {
    const std::optional<Tramo> tramo = DecodificaTramo(cerca, lector, error);
    if (!tramo)
      return Resultado(EstadoAudio::Error, error, t.master);
    ResultadoAudio r = DeEscucha(Oye(m, *tramo, 1.0), t.master, *tramo, e.inicio);
    if (r.estado == EstadoAudio::Verificado) {
      if (t.hermanos.isEmpty())
        return r;
      registrado = std::move(r);
    }
  }
  const std::optional<Tramo> tramo = DecodificaTramo(t, lector, error);
  if (!tramo)
    return Resultado(EstadoAudio::Error, error, t.master);
  if (!registrado)
    registrado = DeEscucha(Oye(m, *tramo, kCoberturaBusqueda), t.master, *tramo, e.inicio);
  if (t.hermanos.isEmpty() || registrado->estado == EstadoAudio::NoCoincide)
    return *registrado;
  QList<ResultadoAudio> hermanos;
  for (const QString &h : t.hermanos) {
    const Master &otro = masters.De(h);
    if (otro.error.isEmpty())
      hermanos.append(DeEscucha(Oye(otro, *tramo, kCoberturaBusqueda), h, *tramo, e.inicio));
  }
  return EligeVersion(*registrado, hermanos);
}

// Events looked for over a wide stretch when none of a run was found, and how wide.
constexpr size_t kSondeos = 4;
constexpr int kSegundosSondeo = 120;
// Found ones further than this from their logged time on the median centre the search.
constexpr qint64 kCentroMinimoMs = 5'000;
// ...when at least two of them agree within this.
constexpr qint64 kAcuerdoCentroMs = 2'000;

// The centre for the events not found: the median offset of those found (whole or in part)
// when it is far from the logged times and at least two agree on it.
std::optional<qint64> CentroDeLosHallados(const std::vector<ResultadoAudio> &resultados) {
  QList<ResultadoAudio> hallados;
  for (const ResultadoAudio &r : resultados)
    if (r.estado == EstadoAudio::Verificado)
      hallados.append(r);
  int cuantos = 0;
  const qint64 mediana = MedianaDesfase(hallados, &cuantos);
  if (cuantos < 2 || std::abs(mediana) < kCentroMinimoMs)
    return std::nullopt;
  int cerca = 0;
  for (const ResultadoAudio &r : hallados)
    cerca += std::abs(r.desfaseMs - mediana) <= kAcuerdoCentroMs ? 1 : 0;
  return cerca >= 2 ? std::optional<qint64>(mediana) : std::nullopt;
}

bool Interrumpido(const std::shared_ptr<Cancelacion> &c) {
  return (c && c->Cancelada()) || SenalRecibida() != 0;
}

} // namespace

VerificadorAudio::VerificadorAudio(const QString &rutaGrabalia, BibliotecaAudios biblioteca,
                                   const QString &archivoCache)
    : rutaGrabalia_(rutaGrabalia), biblioteca_(std::move(biblioteca)), archivoCache_(archivoCache) {
}

VerificadorAudio::~VerificadorAudio() = default;

ResultadoAudio VerificadorAudio::Verifica(const EventoAudio &evento) {
  return Verifica(QList<EventoAudio>{evento}, 1).first();
}

const HuellasBiblioteca &VerificadorAudio::Huellas(int hilos) {
  if (!huellas_)
    huellas_ = std::make_unique<HuellasBiblioteca>(
        biblioteca_.existe() ? HuellasBiblioteca::Carga(biblioteca_, archivoCache_, hilos)
                             : HuellasBiblioteca());
  return *huellas_;
}

QList<ResultadoAudio> VerificadorAudio::Verifica(const QList<EventoAudio> &eventos, int hilos,
                                                 const std::function<void(int)> &avance) {
  // Planned here, one after another: the recordings' cache belongs to this thread.
  // Plain vectors: the workers read and write their own elements without any detaching.
  std::vector<Trabajo> trabajos(size_t(eventos.size()));
  QStringList registrados; // the logged masters, distinct, in order of first use
  Masters masters;
  CacheGrabaciones grabaciones;
  // The plan names a clip it will not write; it only has to be outside the recordings.
  const QString noEscrito = QDir::temp().filePath(QStringLiteral("verificacion-audio.m4a"));
  // One event's plan, its stretch `margen` s either side of its logged span moved by
  // `centroMs`; nothing to plan leaves `resuelto` set.
  const auto planifica = [&](const EventoAudio &e, int margen, qint64 centroMs) {
    Trabajo t;
    t.centroMs = centroMs;
    if (biblioteca_.carpeta().isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::SinAudio, TextoSinCarpetaAudios());
      return t;
    }
    if (!biblioteca_.existe()) {
      t.resuelto = Resultado(EstadoAudio::Error,
                             QStringLiteral("No se encuentra la carpeta de audios de la cabina (") +
                                 biblioteca_.carpeta() + QStringLiteral(")."));
      return t;
    }
    const QString nombre = BibliotecaAudios::NombreEnCabina(e.archivo);
    if (nombre.isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::SinAudio,
                             QStringLiteral("El registro no indica el archivo del evento."));
      return t;
    }
    t.master = biblioteca_.Busca(e.archivo);
    if (t.master.isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::SinAudio,
                             QStringLiteral("No está «") + nombre +
                                 QStringLiteral("» en la carpeta de audios de la cabina."));
      return t;
    }
    const QFileInfo info(t.master);
    // A device or a pipe never ends: reading it would hold a thread for ever.
    if (!info.isFile()) {
      t.resuelto = Resultado(EstadoAudio::Error,
                             QStringLiteral("«") + nombre +
                                 QStringLiteral("» en la carpeta de audios de la cabina no es un "
                                                "archivo de audio (es un dispositivo, una tubería "
                                                "o un enlace roto): reemplácelo por el audio."),
                             t.master);
      return t;
    }
    if (!info.isReadable()) {
      t.resuelto = Resultado(EstadoAudio::Error,
                             QStringLiteral("No se tiene permiso de leer «") + nombre +
                                 QStringLiteral("» en la carpeta de audios de la cabina: dé "
                                                "permiso de lectura al usuario del programa."),
                             t.master);
      return t;
    }
    t.hermanos = Huellas(hilos).Hermanos(t.master);
    // The stretch holds the longest sibling too, so that it is heard whole if it aired.
    qint64 duracionMs = e.duracionMs;
    for (const QString &h : t.hermanos)
      duracionMs = std::max(duracionMs, Ms(double(Huellas(hilos).Muestras(h))));
    QStringList errores;
    const std::optional<PlanFedato> plan =
        PlanificaFedato(rutaGrabalia_, noEscrito, margen, errores, duracionMs,
                        e.inicio.masMs(centroMs), grabaciones);
    if (!plan || plan->tramos.isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::Error, UneErrores(errores), t.master);
      return t;
    }
    t.inicioTramo = plan->tramos.first().inicio.masSegundos(plan->tramos.first().desde);
    for (const TramoFedato &tr : plan->tramos) {
      Trabajo::Parte p;
      p.archivo = tr.archivo;
      p.desde = double(tr.desde);
      p.hasta = double(tr.hasta);
      p.posicionMs = t.inicioTramo.msHasta(tr.inicio.masSegundos(tr.desde));
      t.largoMs = std::max(t.largoMs, p.posicionMs + (tr.hasta - tr.desde) * 1000);
      t.partes.append(p);
    }
    if (!registrados.contains(t.master))
      registrados.append(t.master);
    masters.Agrega(t.master);
    for (const QString &h : t.hermanos)
      masters.Agrega(h);
    return t;
  };
  for (qsizetype i = 0; i < eventos.size(); ++i)
    trabajos[size_t(i)] = planifica(eventos[i], kSegundosAlrededor, 0);

  const std::shared_ptr<Cancelacion> cancelacion = CancelacionDelHilo();
  const std::function<bool()> detener = [cancelacion] { return Interrumpido(cancelacion); };
  masters.detener = detener;
  QThreadPool pool;
  pool.setMaxThreadCount(hilos > 0 ? hilos : std::max(1, QThread::idealThreadCount()));
  const int trabajadores = pool.maxThreadCount();

  // Every logged master once, then every event; each worker takes the next one not taken.
  {
    std::atomic<qsizetype> siguiente{0};
    for (int w = 0; w < trabajadores; ++w)
      IniciaEnPool(pool, [&] {
        for (qsizetype i; (i = siguiente.fetch_add(1)) < registrados.size();) {
          if (Interrumpido(cancelacion))
            return;
          masters.De(registrados[i]);
        }
      });
    EsperaPool(pool);
  }

  // The events of `indices`, each worker taking runs of events that follow each other, so
  // that it finds the recording of one still open for the next (events come in the log's
  // order); short runs when there are few events, so that every worker gets some.
  const qsizetype n = eventos.size();
  std::vector<ResultadoAudio> resultados(static_cast<size_t>(n));
  const auto ejecuta = [&](const std::vector<Trabajo> &plan, const std::vector<qsizetype> &indices,
                           const std::function<void(int)> &hecho) {
    const qsizetype cuantos = qsizetype(indices.size());
    const qsizetype porVez = std::clamp<qsizetype>(cuantos / (4 * qsizetype(trabajadores)), 1, 8);
    std::vector<ResultadoAudio> salida(indices.size());
    std::atomic<qsizetype> siguiente{0};
    QSemaphore hechos;
    for (int w = 0; w < trabajadores; ++w)
      IniciaEnPool(pool, [&] {
        LectorSenal lector(detener);
        for (qsizetype desde; (desde = siguiente.fetch_add(porVez)) < cuantos;)
          for (qsizetype k = desde; k < std::min(cuantos, desde + porVez); ++k) {
            const qsizetype i = indices[size_t(k)];
            const Trabajo &t = plan[size_t(k)];
            ResultadoAudio &resultado = salida[size_t(k)];
            if (t.resuelto) {
              resultado = *t.resuelto;
            } else if (Interrumpido(cancelacion)) {
              resultado = Resultado(EstadoAudio::Error,
                                    QStringLiteral("La verificación se interrumpió."), t.master);
            } else {
              resultado = VerificaEvento(t, masters, eventos[i], lector);
              resultado.centroMs = t.centroMs;
            }
            hechos.release();
          }
      });
    for (qsizetype k = 1; k <= cuantos; ++k) {
      hechos.acquire();
      if (hecho)
        hecho(int(k));
    }
    EsperaPool(pool);
    return salida;
  };
  {
    std::vector<qsizetype> todos(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
      todos[size_t(i)] = i;
    std::vector<ResultadoAudio> r = ejecuta(trabajos, todos, avance);
    std::move(r.begin(), r.end(), resultados.begin());
  }

  // A logger whose clock is off puts every spot outside its window: the offsets of the spots
  // found centre the search for those not found. With none found, the first few not found are
  // looked for over a wide stretch, and two that agree give the centre.
  const auto noHallados = [&] {
    std::vector<qsizetype> r;
    for (qsizetype i = 0; i < n; ++i)
      if (resultados[size_t(i)].estado == EstadoAudio::NoCoincide)
        r.push_back(i);
    return r;
  };
  std::vector<qsizetype> faltan = noHallados();
  if (faltan.empty() || Interrumpido(cancelacion))
    return QList<ResultadoAudio>(resultados.begin(), resultados.end());
  const std::vector<ResultadoAudio> previos = resultados;
  const auto vuelve = [&](const std::vector<qsizetype> &indices, int margen, qint64 centroMs) {
    std::vector<Trabajo> plan;
    for (const qsizetype i : indices)
      plan.push_back(planifica(eventos[i], margen, centroMs));
    std::vector<ResultadoAudio> r = ejecuta(plan, indices, {});
    for (size_t k = 0; k < indices.size(); ++k)
      if (r[k].estado != EstadoAudio::NoCoincide && r[k].estado != EstadoAudio::Error)
        resultados[size_t(indices[k])] = std::move(r[k]);
  };
  std::optional<qint64> centro = CentroDeLosHallados(resultados);
  const bool ninguno = std::none_of(resultados.cbegin(), resultados.cend(), [](const auto &r) {
    return r.estado == EstadoAudio::Verificado;
  });
  if (!centro && ninguno && faltan.size() >= 2) {
    const std::vector<qsizetype> sondeo(
        faltan.begin(), faltan.begin() + std::ptrdiff_t(std::min<size_t>(faltan.size(), kSondeos)));
    vuelve(sondeo, kSegundosSondeo, 0);
    centro = CentroDeLosHallados(resultados);
    if (!centro) {
      // A spot found far off on its own says nothing of the clock: it stays not found.
      for (const qsizetype i : sondeo)
        resultados[size_t(i)] = std::move(previos[size_t(i)]);
      return QList<ResultadoAudio>(resultados.begin(), resultados.end());
    }
    for (const qsizetype i : sondeo)
      if (resultados[size_t(i)].estado != EstadoAudio::NoCoincide)
        resultados[size_t(i)].centroMs = *centro;
    faltan = noHallados();
  }
  if (centro && !faltan.empty() && !Interrumpido(cancelacion))
    vuelve(faltan, kSegundosAlrededor, *centro);
  return QList<ResultadoAudio>(resultados.begin(), resultados.end());
}

ResultadoAudio BuscaMasterEnArchivo(const QString &master, const QString &archivo) {
  const Master m = AnalizaMaster(master);
  if (!m.error.isEmpty())
    return Resultado(EstadoAudio::Error, m.error, master);
  QString error;
  Tramo tramo;
  tramo.senal = DecodificaSenal(archivo, 0, kSegundosMaster, error);
  if (!error.isEmpty())
    return Resultado(EstadoAudio::Error, error, master);
  tramo.huella = HuellaCruda(tramo.senal);
  // The onset from the file's start: the "logged start" is the file's own.
  return DeEscucha(Oye(m, tramo, kCoberturaMinima), master, tramo, tramo.inicio);
}
