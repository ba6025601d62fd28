#include "verificacionaudio/VerificacionAudio.h"

#include <QDir>
#include <QHash>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

#include "clips/CacheGrabaciones.h"
#include "clips/FedatosUtils.h"
#include "hilos/Cancelacion.h"
#include "hilos/Traspaso.h"
#include "verificacionaudio/HuellaAudio.h"
#include "verificacionaudio/SenalAudio.h"

namespace {

// A master longer than this is compared by its beginning only (a spot lasts seconds).
constexpr double kSegundosMaster = 600.0;
// The cross-correlation needs only the master's first seconds; this much is kept per master.
constexpr double kSegundosSenalMaster = 20.0;

struct Master {
  QString error;
  std::vector<uint32_t> huella;
  std::vector<float> inicio; // its first kSegundosSenalMaster seconds
};

// One event's work after planning: what to decode and where it sits.
struct Trabajo {
  std::optional<ResultadoAudio> resuelto; // decided before decoding (sin_audio, error)
  QString master;
  FechaHora inicioTramo;
  struct Parte {
    QString archivo;
    double desde = 0, hasta = 0; // seconds of the recording
    qint64 posicionMs = 0;       // where it starts in the stretch
  };
  QList<Parte> partes;
  qint64 largoMs = 0;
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

Master AnalizaMaster(const QString &archivo) {
  Master m;
  std::vector<float> senal = DecodificaSenal(archivo, 0, kSegundosMaster, m.error);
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
  senal.resize(std::min(senal.size(), size_t(kSegundosSenalMaster * kFrecuenciaAnalisis)));
  senal.shrink_to_fit();
  m.inicio = std::move(senal);
  return m;
}

// The recordings' stretch, each part at its own place on the wall clock (a gap stays silent).
std::vector<float> DecodificaTramo(const Trabajo &t, LectorSenal &lector, QString &error) {
  const auto muestra = [](qint64 ms) { return size_t(ms * kFrecuenciaAnalisis / 1000); };
  std::vector<float> tramo(muestra(t.largoMs), 0.0f);
  for (const Trabajo::Parte &p : t.partes) {
    const std::vector<float> s = lector.Decodifica(p.archivo, p.desde, p.hasta - p.desde, error);
    if (!error.isEmpty())
      return {};
    const size_t desde = muestra(p.posicionMs);
    if (desde >= tramo.size())
      continue;
    const size_t n = std::min(s.size(), tramo.size() - desde);
    std::copy_n(s.begin(), n, tramo.begin() + std::ptrdiff_t(desde));
  }
  return tramo;
}

// The master in a decoded stretch: the onset from the stretch's start. Only shifts where the
// stretch holds at least `cobertura` of the master count.
ResultadoAudio ComparaSenal(const std::vector<float> &tramo, const Master &m, const QString &master,
                            double cobertura = kCoberturaMinima) {
  const std::vector<uint32_t> huella = HuellaCruda(tramo);
  const AlineacionHuella a = MejorAlineacion(m.huella, huella, cobertura);
  ResultadoAudio r;
  r.master = master;
  r.puntaje = a.hallada ? 1.0 - a.errorBits : 0.0;
  if (!a.hallada || a.errorBits > kErrorBitsMaximo) {
    r.estado = EstadoAudio::NoCoincide;
    return r;
  }
  r.estado = EstadoAudio::Verificado;
  const int paso = MuestrasPorItem();
  const int64_t aproximado = int64_t(a.desplazamiento) * paso;
  double muestra = double(aproximado);
  // Within an item and a half of the fingerprints' alignment, to the sample.
  if (const auto fino = AfinaInicio(m.inicio, tramo, aproximado, paso + paso / 2)) {
    muestra = fino->muestra;
    r.correlacion = fino->correlacion;
  }
  const qint64 inicioMs = std::llround(muestra * 1000.0 / kFrecuenciaAnalisis);
  r.desfaseMs = inicioMs; // from the stretch's start: the caller makes it from the log's
  return r;
}

ResultadoAudio Compara(const Trabajo &t, const Master &m, LectorSenal &lector,
                       double cobertura = kCoberturaMinima) {
  if (!m.error.isEmpty())
    return Resultado(EstadoAudio::Error, m.error, t.master);
  QString error;
  const std::vector<float> tramo = DecodificaTramo(t, lector, error);
  if (!error.isEmpty())
    return Resultado(EstadoAudio::Error, error, t.master);
  return ComparaSenal(tramo, m, t.master, cobertura);
}

// The part of the stretch between `desdeMs` and `hastaMs` from its start, as a stretch of its
// own (the parts that reach into it, trimmed).
Trabajo Recorta(const Trabajo &t, qint64 desdeMs, qint64 hastaMs) {
  Trabajo r;
  r.master = t.master;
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

// The event in its stretch: first near its logged span, where only the whole master counts (a
// part of it at an edge there could pass with a weaker score than the whole found further on),
// then, when it is not found so, over the whole stretch as always. The offset is from the
// logged start.
ResultadoAudio VerificaEvento(const Trabajo &t, const Master &m, const EventoAudio &e,
                              LectorSenal &lector) {
  // The onset from the searched stretch's start, made the offset from the logged start.
  const auto desdeElRegistro = [&e](ResultadoAudio r, const Trabajo &buscado) {
    if (r.estado == EstadoAudio::Verificado)
      r.desfaseMs += e.inicio.msHasta(buscado.inicioTramo);
    return r;
  };
  const qint64 inicioEvento = t.inicioTramo.msHasta(e.inicio);
  const Trabajo cerca = Recorta(t, inicioEvento - kSegundosCerca * 1000,
                                inicioEvento + e.duracionMs + kSegundosCerca * 1000);
  if (cerca.largoMs < t.largoMs) {
    ResultadoAudio r = Compara(cerca, m, lector, 1.0);
    if (r.estado == EstadoAudio::Verificado)
      return desdeElRegistro(std::move(r), cerca);
  }
  return desdeElRegistro(Compara(t, m, lector), t);
}

bool Interrumpido(const std::shared_ptr<Cancelacion> &c) {
  return (c && c->Cancelada()) || SenalRecibida() != 0;
}

} // namespace

VerificadorAudio::VerificadorAudio(const QString &rutaGrabalia, BibliotecaAudios biblioteca)
    : rutaGrabalia_(rutaGrabalia), biblioteca_(std::move(biblioteca)) {}

ResultadoAudio VerificadorAudio::Verifica(const EventoAudio &evento) {
  return Verifica(QList<EventoAudio>{evento}, 1).first();
}

QList<ResultadoAudio> VerificadorAudio::Verifica(const QList<EventoAudio> &eventos, int hilos,
                                                 const std::function<void(int)> &avance) {
  // Planned here, one after another: the recordings' cache belongs to this thread.
  // Plain vectors: the workers read and write their own elements without any detaching.
  std::vector<Trabajo> trabajos(size_t(eventos.size()));
  QStringList masters; // distinct, in order of first use
  QHash<QString, int> indiceMaster;
  CacheGrabaciones grabaciones;
  // The plan names a clip it will not write; it only has to be outside the recordings.
  const QString noEscrito = QDir::temp().filePath(QStringLiteral("verificacion-audio.m4a"));
  for (qsizetype i = 0; i < eventos.size(); ++i) {
    const EventoAudio &e = eventos[i];
    Trabajo &t = trabajos[size_t(i)];
    if (biblioteca_.carpeta().isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::SinAudio, TextoSinCarpetaAudios());
      continue;
    }
    if (!biblioteca_.existe()) {
      t.resuelto = Resultado(EstadoAudio::Error,
                             QStringLiteral("No se encuentra la carpeta de audios de la cabina (") +
                                 biblioteca_.carpeta() + QStringLiteral(")."));
      continue;
    }
    const QString nombre = BibliotecaAudios::NombreEnCabina(e.archivo);
    if (nombre.isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::SinAudio,
                             QStringLiteral("El registro no indica el archivo del evento."));
      continue;
    }
    t.master = biblioteca_.Busca(e.archivo);
    if (t.master.isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::SinAudio,
                             QStringLiteral("No está «") + nombre +
                                 QStringLiteral("» en la carpeta de audios de la cabina."));
      continue;
    }
    QStringList errores;
    const std::optional<PlanFedato> plan = PlanificaFedato(
        rutaGrabalia_, noEscrito, kSegundosAlrededor, errores, e.duracionMs, e.inicio, grabaciones);
    if (!plan || plan->tramos.isEmpty()) {
      t.resuelto = Resultado(EstadoAudio::Error, UneErrores(errores), t.master);
      continue;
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
    if (!indiceMaster.contains(t.master)) {
      indiceMaster.insert(t.master, int(masters.size()));
      masters.append(t.master);
    }
  }

  const std::shared_ptr<Cancelacion> cancelacion = CancelacionDelHilo();
  QThreadPool pool;
  pool.setMaxThreadCount(hilos > 0 ? hilos : std::max(1, QThread::idealThreadCount()));
  const int trabajadores = pool.maxThreadCount();

  // Every master once, then every event; each worker takes the next one not taken.
  std::vector<Master> analizados(size_t(masters.size()));
  {
    std::atomic<qsizetype> siguiente{0};
    for (int w = 0; w < trabajadores; ++w)
      IniciaEnPool(pool, [&] {
        for (qsizetype i; (i = siguiente.fetch_add(1)) < masters.size();) {
          if (Interrumpido(cancelacion))
            return;
          analizados[size_t(i)] = AnalizaMaster(masters[i]);
        }
      });
    EsperaPool(pool);
  }

  // Each worker takes runs of events that follow each other, so that it finds the recording
  // of one still open for the next (events come in the log's order); short runs when there are
  // few events, so that every worker gets some.
  const qsizetype n = eventos.size();
  const qsizetype porVez = std::clamp<qsizetype>(n / (4 * qsizetype(trabajadores)), 1, 8);
  std::vector<ResultadoAudio> resultados(static_cast<size_t>(n));
  std::atomic<qsizetype> siguiente{0};
  QSemaphore hechos;
  for (int w = 0; w < trabajadores; ++w)
    IniciaEnPool(pool, [&] {
      LectorSenal lector;
      for (qsizetype desde; (desde = siguiente.fetch_add(porVez)) < n;)
        for (qsizetype i = desde; i < std::min(n, desde + porVez); ++i) {
          const Trabajo &t = trabajos[size_t(i)];
          ResultadoAudio &resultado = resultados[size_t(i)];
          if (t.resuelto) {
            resultado = *t.resuelto;
          } else if (Interrumpido(cancelacion)) {
            resultado = Resultado(EstadoAudio::Error,
                                  QStringLiteral("La verificación se interrumpió."), t.master);
          } else {
            resultado = VerificaEvento(t, analizados[size_t(indiceMaster.value(t.master))],
                                       eventos[i], lector);
          }
          hechos.release();
        }
    });
  for (qsizetype k = 1; k <= n; ++k) {
    hechos.acquire();
    if (avance)
      avance(int(k));
  }
  EsperaPool(pool);
  return QList<ResultadoAudio>(resultados.begin(), resultados.end());
}

ResultadoAudio BuscaMasterEnArchivo(const QString &master, const QString &archivo) {
  const Master m = AnalizaMaster(master);
  if (!m.error.isEmpty())
    return Resultado(EstadoAudio::Error, m.error, master);
  QString error;
  const std::vector<float> senal = DecodificaSenal(archivo, 0, kSegundosMaster, error);
  if (!error.isEmpty())
    return Resultado(EstadoAudio::Error, error, master);
  return ComparaSenal(senal, m, master);
}
