/*
 * Plays and decodes audio files behind integer handles. A device must be initialised before a
 * stream can be created on it; a playing stream's output then pulls frames through LeeParaSalida,
 * which runs ahead of the listener, so positions, levels and notifications are worked out from
 * what has been heard, not from where the decoder stands. One background thread finds ends, loops,
 * positions and finished volume slides and runs their procedures. Within a stream `control` is
 * taken before `candado`, and `candadoAvisos` is taken before either the engine's or a stream's
 * `candado`. Failures leave a code per thread, read with CodigoError.
 */
#include "audio/MotorAudio.h"

#include "audio/BassErrores.h"
#include "audio/DecodificadorAudio.h"
#include "audio/DispositivoSalida.h"
#include "clips/RegistroFFmpeg.h"
#include "registro/kvnDebugUtils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace MotorAudio {
namespace {

// Where a run of the output began in the file: the output's frame `entregado` is the file's
// frame `posicion`. A loop adds one at each return to the start (`vuelta`).
struct Tramo {
  // Counted from 0 for each run of the output. A run started at file frame 1000 of 5000 begins
  // with {0, 1000}; looping adds {4000, 0}, so output frame 4500 is file frame 500.
  int64_t entregado;
  int64_t posicion;
  bool vuelta;
  // Set once the end notification of this loop has been collected, so later rounds don't fire it
  // again.
  bool avisado;
};

// Peak of a stretch of what was handed to the output, from frame `entregado` on.
struct Pico {
  int64_t entregado;
  int izquierdo, derecho;
};

// A registered notification. The notifier works on copies, so a procedure that removes its own
// registration doesn't destroy the function while it is running.
struct Aviso {
  Sincronia id;
  int tipo;
  int64_t cuadro; // SincPosicion: the frame where it fires
  ProcSincronia proc;
};

struct Flujo {
  QMutex candado; // the decoder and the playback state; the output's reads take it too
  DecodificadorAudio decodificador;
  int dispositivo = 0;
  bool decodifica = false;

  // Playback. `control` orders play, pause, stop and seek of this stream; it is held while the
  // output starts or stops, which must never happen under `candado` (the output's thread may be
  // waiting for `candado` inside a read).
  QMutex control;
  // Replaced only with both `control` and `candado` held, so a raw pointer taken from it stays
  // valid for as long as the caller keeps `control`.
  std::unique_ptr<SalidaAudio> salida;
  int estado = Detenido;
  bool bucle = false;
  float volumen = 1.0f;
  std::deque<Tramo> tramos;
  int64_t entregados = 0;
  // The decoder had nothing more to give. The stream still plays until the listener has heard all
  // of `entregados`.
  bool finEntregado = false;
  std::deque<Pico> picos;
  int64_t ultimoOido = 0; // file frame heard at the last look, for position notifications
  bool deslizando = false;
  float volumenInicial = 1.0f, volumenFinal = 1.0f;
  int64_t deslizamientoMs = 0;
  QElapsedTimer relojDeslizamiento;
  std::vector<Aviso> avisos;
};

class Notificador;

struct EstadoMotor {
  QMutex candado;
  QSet<int> iniciados;
  int ultimoIniciado = -1;
  // 0 is never handed out, because it is what a failed creation returns.
  Manejador siguiente = 1;
  Sincronia siguienteAviso = 1;
  QHash<Manejador, std::shared_ptr<Flujo>> flujos;
  // Held while a notification procedure runs, so that removing one waits for it.
  QRecursiveMutex candadoAvisos;
  std::unique_ptr<Notificador> notificador;
  ~EstadoMotor();
};

EstadoMotor &Motor() {
  static EstadoMotor estado;
  return estado;
}

// Per thread, so a failure on one thread can't overwrite the code another is about to read.
thread_local int errorHilo = 0;
thread_local int dispositivoHilo = -1; // -1: not chosen, the last initialised one applies

// Records the code and passes the caller's failure value through, so a function can fail in a
// single return.
template <typename T> T Falla(int codigo, T resultado) {
  errorHilo = codigo;
  return resultado;
}

void Exito() {
  errorHilo = CodigoErrorAudio::Ok;
}

// Gives null for an unknown handle. The shared pointer keeps the stream alive even if another
// thread frees it meanwhile, and the engine's lock is released before the caller takes any lock of
// the stream.
std::shared_ptr<Flujo> Busca(Manejador m) {
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  return e.flujos.value(m);
}

// Samples are 16 bits wide and interleaved, so this is the size of a whole frame: 4 bytes in
// stereo. Public positions and lengths are in bytes, the inner ones in frames.
int64_t BytesPorMuestra(const Flujo &f) {
  return int64_t(f.decodificador.Canales()) * 2;
}

// ---- Playback ----

// Peaks are kept per 10 ms for the last 30 s handed over; a level reads the last 20 ms heard.
constexpr int picosPorSegundo = 100;
constexpr size_t picosGuardados = 3000;

// The output frame the listener has heard, never past what was handed over. Under `candado`.
int64_t EntregadoOido(const Flujo &f) {
  if (!f.salida)
    return f.entregados;
  const int64_t us = f.salida->MicrosegundosOidos();
  // 500,000 microseconds at 44,100 Hz are 22,050 frames. The clamp below covers an output clock
  // that runs ahead of the frames supplied.
  const int64_t cuadros = us * f.decodificador.Frecuencia() / 1'000'000;
  return std::clamp<int64_t>(cuadros, 0, f.entregados);
}

// The file frame heard now. Under `candado`.
int64_t PosicionOida(const Flujo &f) {
  // With no run of the output the decoder stands at the stream's position. During a run it is
  // ahead by whatever is buffered, so the position has to come from the heard frames.
  if (f.estado == Detenido || !f.salida || f.tramos.empty())
    return f.decodificador.Posicion();
  const int64_t oido = EntregadoOido(f);
  // The runs are in rising order of `entregado`, so the last one that starts at or before the
  // heard frame is the one being heard.
  const Tramo *t = &f.tramos.front();
  for (const Tramo &x : f.tramos)
    if (x.entregado <= oido)
      t = &x;
  return std::min(t->posicion + (oido - t->entregado), f.decodificador.Muestras());
}

// What the output pulls: the decoder's frames with the volume applied, going back to the start
// when looping. Keeps the peaks of what it hands over for the level reading.
int64_t LeeParaSalida(Flujo &f, int16_t *destino, int64_t cuadros) {
  // Held for the whole read, so a change of volume or of the loop flag takes effect between reads,
  // not within one.
  QMutexLocker l(&f.candado);
  const int canales = f.decodificador.Canales();
  int64_t hechos = 0;
  while (hechos < cuadros) {
    const int64_t n = f.decodificador.Lee(destino + hechos * canales, cuadros - hechos);
    if (n > 0) {
      hechos += n;
      continue;
    }
    // The check for a non-empty file prevents an endless loop of rewinds that yield nothing. A
    // negative result from the decoder doesn't loop; it ends the stream as the end of the file
    // does.
    if (n == 0 && f.bucle && f.decodificador.Muestras() > 0 && f.decodificador.Busca(0)) {
      // `entregados` is only advanced at the end of this read, so the frames already written in it
      // must be added to place the return correctly.
      f.tramos.push_back({f.entregados + hechos, 0, true, false});
      continue;
    }
    f.finEntregado = true;
    break;
  }
  const float v = f.volumen;
  // 441 frames at 44,100 Hz; at least 1, since the loop advances by this amount.
  const int64_t porPico = std::max(1, f.decodificador.Frecuencia() / picosPorSegundo);
  for (int64_t i = 0; i < hechos; i += porPico) {
    Pico p{f.entregados + i, 0, 0};
    for (int64_t j = i; j < std::min(hechos, i + porPico); ++j) {
      for (int c = 0; c < canales; ++c) {
        int16_t &m = destino[j * canales + c];
        // `v` lies between 0 and 1, so the scaled sample still fits in 16 bits. Peaks are taken
        // after scaling, and the levels therefore follow the volume.
        if (v < 1.0f)
          m = int16_t(std::lround(m * v));
        // Widened first because the magnitude of -32768 doesn't fit in 16 bits. With one channel
        // both conditions below hold, so left and right get the same peak.
        const int a = std::abs(int(m));
        if (c == 0)
          p.izquierdo = std::max(p.izquierdo, a);
        if (c == canales - 1)
          p.derecho = std::max(p.derecho, a);
      }
    }
    f.picos.push_back(p);
  }
  while (f.picos.size() > picosGuardados)
    f.picos.pop_front();
  f.entregados += hechos;
  return hechos;
}

class FuenteFlujo : public FuenteSalida {
public:
  // The stream owns the output, which is given this source; a strong pointer back to the stream
  // could keep them all alive for ever. Once the stream is gone, reads return 0.
  explicit FuenteFlujo(std::weak_ptr<Flujo> flujo) : flujo_(std::move(flujo)) {}
  int64_t Lee(int16_t *destino, int64_t cuadros) override {
    auto f = flujo_.lock();
    return f ? LeeParaSalida(*f, destino, cuadros) : 0;
  }

private:
  std::weak_ptr<Flujo> flujo_;
};

// Starts a fresh run of the output at the decoder's position. Under `control`, not `candado`.
int IniciaSalida(const std::shared_ptr<Flujo> &f) {
  int64_t posicion = 0;
  {
    QMutexLocker l(&f->candado);
    if (f->decodificador.Posicion() >= f->decodificador.Muestras())
      f->decodificador.Busca(0); // a stream that played to its end starts again
    posicion = f->decodificador.Posicion();
    // The first run is marked as already notified, since starting to play is not a loop. The
    // counters restart at 0 because a new output is created below.
    f->tramos = {{0, posicion, false, true}};
    f->entregados = 0;
    f->finEntregado = false;
    f->picos.clear();
    // A position notification fires only beyond this frame, so one set exactly at the starting
    // frame doesn't fire at the start.
    f->ultimoOido = posicion;
  }
  const int frecuencia = f->decodificador.Frecuencia();
  const int canales = f->decodificador.Canales();
  auto fuente = std::make_shared<FuenteFlujo>(f);
  std::unique_ptr<SalidaAudio> salida;
  if (f->dispositivo == 0) {
    salida = CreaSalidaSilenciosa(frecuencia, canales, fuente);
  } else if (auto d = DispositivoNumero(f->dispositivo)) {
    salida = d->CreaSalida(frecuencia, canales, fuente);
  }
  if (!salida)
    return CodigoErrorAudio::NoDisponible;
  // Called without `candado`, which LeeParaSalida needs if the output asks for frames while
  // starting. The output is stored in the stream only after it has started; on failure it is
  // simply dropped.
  if (!salida->Inicia())
    return CodigoErrorAudio::Inicio;
  QMutexLocker l(&f->candado);
  f->salida = std::move(salida);
  f->estado = Reproduciendo;
  return CodigoErrorAudio::Ok;
}

// Ends the run of the output, keeping the heard position as the stream's. Under `control`.
void TerminaSalida(Flujo &f, int estado) {
  std::unique_ptr<SalidaAudio> salida;
  int64_t posicion = 0;
  {
    QMutexLocker l(&f.candado);
    // Must come before the output is moved out, because the heard position is computed from the
    // output and the current state.
    posicion = PosicionOida(f);
    salida = std::move(f.salida);
    f.estado = estado;
  }
  if (salida)
    salida->Detiene();
  // The output is gone before the decoder is moved, so no late read can push it forward again.
  salida.reset();
  QMutexLocker l(&f.candado);
  // Takes back what was read ahead: with 48,000 frames handed over and 40,000 heard in a run from
  // the file's start, the next run begins at 40,000. On a stream already stopped this seeks to
  // where the decoder is.
  f.decodificador.Busca(posicion);
  f.ultimoOido = posicion;
}

// The engine's notification thread: every few milliseconds it moves volume slides, lets the
// outputs tick, and finds the ends, loops and positions reached, whose procedures it then runs.
class Notificador {
public:
  Notificador() : hilo_([this] { Corre(); }) {}
  ~Notificador() {
    {
      std::lock_guard l(m_);
      fin_ = true;
    }
    cv_.notify_all();
    hilo_.join();
  }

private:
  void Corre() {
    std::unique_lock l(m_);
    while (!fin_) {
      l.unlock();
      // Runs without `m_`, which guards only the request to finish. The wait below checks `fin_`
      // under the lock, so a request made during a round is seen at once.
      Ronda();
      l.lock();
      cv_.wait_for(l, std::chrono::milliseconds(5), [this] { return fin_; });
    }
  }

  static void Ronda() {
    EstadoMotor &e = Motor();
    QList<std::shared_ptr<Flujo>> flujos;
    {
      QMutexLocker l(&e.candado);
      // A copy, so the engine's lock isn't held while the streams are examined; a stream freed
      // meanwhile lives at least until the round ends.
      flujos = e.flujos.values();
    }
    for (const auto &f : flujos)
      Revisa(f);
  }

  static void Revisa(const std::shared_ptr<Flujo> &f) {
    if (f->decodifica)
      return;
    // Notifications are collected under the locks and run after they are released. `control` and
    // `candado` aren't recursive, so a procedure that called the engine on its own stream would
    // otherwise block for ever.
    QList<Aviso> disparar;
    {
      QMutexLocker c(&f->control);
      SalidaAudio *salida = nullptr;
      {
        QMutexLocker l(&f->candado);
        if (f->estado == Reproduciendo)
          salida = f->salida.get();
      }
      if (salida)
        salida->Tic();
      QMutexLocker l(&f->candado);
      if (f->deslizando) {
        const int64_t t = f->relojDeslizamiento.elapsed();
        // A slide of 0 ms ends here in the first round, so the division below never sees 0. A
        // slide from 1.0 to 0.0 over 3000 ms stands at 0.75 after 750 ms. It advances even while
        // the stream is paused or stopped.
        if (t >= f->deslizamientoMs) {
          f->volumen = f->volumenFinal;
          f->deslizando = false;
          for (const Aviso &a : f->avisos)
            if (a.tipo == SincDeslizamiento)
              disparar.append(a);
        } else {
          f->volumen = f->volumenInicial +
                       (f->volumenFinal - f->volumenInicial) * float(t) / float(f->deslizamientoMs);
        }
      }
      bool termino = false;
      if (f->estado == Reproduciendo && f->salida) {
        const int64_t oido = EntregadoOido(*f);
        for (Tramo &t : f->tramos)
          if (t.vuelta && !t.avisado && t.entregado <= oido) {
            t.avisado = true;
            // Lets position notifications fire again in the new pass, including one at frame 0.
            f->ultimoOido = -1;
            for (const Aviso &a : f->avisos)
              if (a.tipo == SincFin)
                disparar.append(a);
          }
        // Drops the runs already heard to their end but keeps the current one. This follows the
        // loop above, so a return to the start is notified before it can be dropped.
        while (f->tramos.size() > 1 && f->tramos[1].entregado <= oido)
          f->tramos.pop_front();
        const int64_t posicion = PosicionOida(*f);
        // Fires when the position crosses the frame between two rounds: with 900 heard last time
        // and 1350 now, a notification at 1000 fires; next time the lower bound is 1350 and it
        // doesn't.
        for (const Aviso &a : f->avisos)
          if (a.tipo == SincPosicion && f->ultimoOido < a.cuadro && posicion >= a.cuadro)
            disparar.append(a);
        f->ultimoOido = posicion;
        termino = f->finEntregado && oido >= f->entregados;
        if (termino)
          for (const Aviso &a : f->avisos)
            if (a.tipo == SincFin)
              disparar.append(a);
      }
      // TerminaSalida takes `candado` itself, so it must be free here, while `control` stays held.
      // When the end procedures run, the stream has already been stopped.
      l.unlock();
      if (termino)
        TerminaSalida(*f, Detenido);
    }
    if (disparar.isEmpty())
      return;
    EstadoMotor &e = Motor();
    // Recursive, so a procedure may remove notifications or free its stream. Other threads doing
    // so wait until the whole batch has run.
    QMutexLocker a(&e.candadoAvisos);
    for (const Aviso &x : disparar) {
      // Only procedures still registered run.
      bool vigente = false;
      {
        QMutexLocker l(&f->candado);
        vigente = std::any_of(f->avisos.begin(), f->avisos.end(),
                              [&](const Aviso &y) { return y.id == x.id; });
      }
      // The stream doesn't know its own handle, so it is looked up. It stays 0 if the stream was
      // freed, perhaps by an earlier procedure of this batch, and then nothing runs.
      Manejador m = 0;
      {
        QMutexLocker l(&e.candado);
        for (auto it = e.flujos.cbegin(); it != e.flujos.cend(); ++it)
          if (it.value() == f)
            m = it.key();
      }
      if (vigente && m != 0)
        x.proc(x.id, m);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool fin_ = false;
  // Declared last because the thread starts in the constructor and uses the members above at once.
  std::thread hilo_;
};

// Joins the notification thread first, while the streams and locks it uses still exist. It is
// defined here because Notificador must be a complete type.
EstadoMotor::~EstadoMotor() {
  notificador.reset();
}

// The thread is created at the first play or volume slide, so using the engine only to decode
// doesn't start it.
void ActivaNotificador() {
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  if (!e.notificador)
    e.notificador = std::make_unique<Notificador>();
}

} // namespace

bool Inicializa(int dispositivo, int, uint32_t) {
  DesviaRegistroFFmpeg();
  if (dispositivo == -1)
    dispositivo = DispositivoPredeterminado();
  // The upper bound is included because 0 is the silent device and the real ones count from 1:
  // three real devices allow 0 to 3.
  if (dispositivo < 0 || dispositivo > CantidadDispositivos())
    return Falla(CodigoErrorAudio::Dispositivo, false);
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  // Chosen for this thread even when the device was already initialised, a case that returns false
  // with the code `Ya`.
  dispositivoHilo = dispositivo;
  if (e.iniciados.contains(dispositivo))
    return Falla(CodigoErrorAudio::Ya, false);
  e.iniciados.insert(dispositivo);
  e.ultimoIniciado = dispositivo;
  Exito();
  return true;
}

int Dispositivo() {
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  // The last initialised device serves only threads that never chose one. A thread whose chosen
  // device has been released gets an error rather than another device.
  const int d = dispositivoHilo >= 0 ? dispositivoHilo : e.ultimoIniciado;
  if (d < 0 || !e.iniciados.contains(d))
    return Falla(CodigoErrorAudio::Inicializacion, -1);
  Exito();
  return d;
}

bool SeleccionaDispositivo(int dispositivo) {
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  if (dispositivo < 0 || dispositivo > CantidadDispositivos())
    return Falla(CodigoErrorAudio::Dispositivo, false);
  if (!e.iniciados.contains(dispositivo))
    return Falla(CodigoErrorAudio::Inicializacion, false);
  dispositivoHilo = dispositivo;
  Exito();
  return true;
}

bool Libera() {
  // Called before locking, because Dispositivo takes the same non-recursive lock.
  const int d = Dispositivo();
  if (d < 0)
    return false;
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  e.iniciados.remove(d);
  for (auto it = e.flujos.begin(); it != e.flujos.end();)
    it = it.value()->dispositivo == d ? e.flujos.erase(it) : std::next(it);
  // Any remaining device may become the fallback, since the set has no order.
  if (e.ultimoIniciado == d)
    e.ultimoIniciado = e.iniciados.isEmpty() ? -1 : *e.iniciados.constBegin();
  Exito();
  return true;
}

Manejador CreaFlujoArchivo(const QString &archivo, uint32_t flags) {
  // Needed for decode-only streams too, although they never open an output.
  const int dispositivo = Dispositivo();
  if (dispositivo < 0)
    return 0; // init error already set
  if (archivo.isEmpty() || !QFileInfo(archivo).isFile())
    return Falla(CodigoErrorAudio::AbrirArchivo, Manejador(0));
  auto flujo = std::make_shared<Flujo>();
  // The file is opened before the engine's lock is taken, so a slow file doesn't hold up calls on
  // other streams.
  const int r = flujo->decodificador.Abre(archivo, (flags & FlujoMono) != 0);
  if (r != CodigoErrorAudio::Ok)
    return Falla(r, Manejador(0));
  flujo->dispositivo = dispositivo;
  flujo->decodifica = (flags & FlujoDecodificado) != 0;
  EstadoMotor &e = Motor();
  QMutexLocker l(&e.candado);
  Manejador m = e.siguiente++;
  if (m == 0)
    m = e.siguiente++;
  e.flujos.insert(m, std::move(flujo));
  Exito();
  return m;
}

bool LiberaFlujo(Manejador flujo) {
  EstadoMotor &e = Motor();
  std::shared_ptr<Flujo> f;
  {
    QMutexLocker a(&e.candadoAvisos); // no procedure of this stream runs from here on
    QMutexLocker l(&e.candado);
    f = e.flujos.take(flujo);
  }
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  // Waits for a round of the notifier or a control call still busy with this stream. Later calls
  // with the handle already fail, as it has been taken out of the table.
  QMutexLocker c(&f->control);
  TerminaSalida(*f, Detenido);
  Exito();
  return true;
}

int64_t Longitud(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, int64_t(-1));
  QMutexLocker l(&f->candado);
  Exito();
  return f->decodificador.Muestras() * BytesPorMuestra(*f);
}

int64_t Posicion(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, int64_t(-1));
  QMutexLocker l(&f->candado);
  Exito();
  return PosicionOida(*f) * BytesPorMuestra(*f);
}

bool AsignaPosicion(Manejador m, int64_t bytes) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  // Held until the end, so no play, pause or stop can come between ending the old run and starting
  // the new one.
  QMutexLocker c(&f->control);
  int estado = Detenido;
  {
    QMutexLocker l(&f->candado);
    // Checked before the output is touched, so a refused target leaves playback as it was. Bytes
    // are rounded down to a whole frame, and the exact end of the file is accepted.
    const int64_t cuadro = bytes / BytesPorMuestra(*f);
    if (bytes < 0 || cuadro > f->decodificador.Muestras())
      return Falla(CodigoErrorAudio::Posicion, false);
    estado = f->estado;
  }
  // What the output holds belongs to the old position: a playing stream starts a new run there;
  // a paused one starts it when resumed.
  if (estado != Detenido)
    TerminaSalida(*f, estado);
  {
    QMutexLocker l(&f->candado);
    // Replaces the heard position that TerminaSalida has just restored.
    if (!f->decodificador.Busca(bytes / BytesPorMuestra(*f)))
      return Falla(CodigoErrorAudio::Posicion, false);
    f->ultimoOido = f->decodificador.Posicion();
  }
  if (estado == Reproduciendo) {
    const int r = IniciaSalida(f);
    if (r != CodigoErrorAudio::Ok)
      return Falla(r, false);
  }
  Exito();
  return true;
}

double BytesASegundos(Manejador m, int64_t bytes) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, -1.0);
  QMutexLocker l(&f->candado);
  Exito();
  // In 16-bit stereo at 44,100 Hz, 176,400 bytes are 1 second.
  return double(bytes) / double(BytesPorMuestra(*f) * f->decodificador.Frecuencia());
}

int64_t SegundosABytes(Manejador m, double segundos) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, int64_t(-1));
  QMutexLocker l(&f->candado);
  Exito();
  // Whole sample frames, rounded down.
  return int64_t(segundos * f->decodificador.Frecuencia()) * BytesPorMuestra(*f);
}

int LeeDatos(Manejador m, void *destino, int bytes) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, -1);
  // Serves only streams created for decoding; the others are read by their output, and a second
  // reader would take frames from it.
  QMutexLocker l(&f->candado);
  if (!f->decodifica)
    return Falla(CodigoErrorAudio::NoReproduce, -1);
  if (bytes < 0 || !destino)
    return Falla(CodigoErrorAudio::ParametroIlegal, -1);
  const int64_t porMuestra = BytesPorMuestra(*f);
  // Only whole frames are read: a request for 10 bytes in stereo gives at most 2 frames, 8 bytes.
  const int64_t n = f->decodificador.Lee(static_cast<int16_t *>(destino), bytes / porMuestra);
  if (n < 0)
    return Falla(CodigoErrorAudio::Desconocido, -1);
  // Reading nothing means the end only if there was room for a frame; a smaller request returns 0
  // without error.
  if (n == 0 && bytes >= porMuestra)
    return Falla(CodigoErrorAudio::Terminado, -1);
  Exito();
  return int(n * porMuestra);
}

int DispositivoDeFlujo(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, -1);
  Exito();
  return f->dispositivo;
}

int Frecuencia(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, 0);
  Exito();
  return f->decodificador.Frecuencia();
}

int Canales(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, 0);
  Exito();
  return f->decodificador.Canales();
}

bool Reproduce(Manejador m, bool reiniciar) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  if (f->decodifica)
    return Falla(CodigoErrorAudio::Decodificacion, false);
  ActivaNotificador();
  QMutexLocker c(&f->control);
  int estado = Detenido;
  SalidaAudio *salida = nullptr;
  {
    QMutexLocker l(&f->candado);
    estado = f->estado;
    salida = f->salida.get();
  }
  if (reiniciar) {
    TerminaSalida(*f, Detenido);
    QMutexLocker l(&f->candado);
    f->decodificador.Busca(0);
    estado = Detenido;
    // TerminaSalida has destroyed the output, so the pointer taken above must not be used.
    salida = nullptr;
  }
  if (estado == Reproduciendo) {
    Exito();
    return true;
  }
  // Resuming keeps what the output had buffered. A stream moved while paused has no output left,
  // and so goes on to IniciaSalida, which starts at the new position.
  if (estado == Pausado && salida) {
    salida->Reanuda();
    QMutexLocker l(&f->candado);
    f->estado = Reproduciendo;
    Exito();
    return true;
  }
  const int r = IniciaSalida(f);
  if (r != CodigoErrorAudio::Ok)
    return Falla(r, false);
  Exito();
  return true;
}

bool Pausa(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  QMutexLocker c(&f->control);
  SalidaAudio *salida = nullptr;
  {
    QMutexLocker l(&f->candado);
    if (f->estado != Reproduciendo)
      return Falla(CodigoErrorAudio::NoReproduce, false);
    salida = f->salida.get();
  }
  // Called without `candado`, since the output's thread may be waiting for it in a read; `control`
  // keeps the output alive.
  if (salida)
    salida->Pausa();
  QMutexLocker l(&f->candado);
  f->estado = Pausado;
  Exito();
  return true;
}

bool Detiene(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  QMutexLocker c(&f->control);
  // The heard position is kept, so a later Reproduce without restarting goes on from there.
  TerminaSalida(*f, Detenido);
  Exito();
  return true;
}

int Estado(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, int(Detenido));
  QMutexLocker l(&f->candado);
  Exito();
  return f->estado;
}

bool Actualiza(Manejador m, int) {
  if (!Busca(m))
    return Falla(CodigoErrorAudio::Manejador, false);
  Exito(); // the outputs fill their own buffers when they start
  return true;
}

int64_t AsignaBanderas(Manejador m, uint32_t flags, uint32_t mascara) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, int64_t(-1));
  QMutexLocker l(&f->candado);
  // Only the loop flag can be changed, and only if the mask includes it; a mask of 0 just reads
  // the current flags.
  if (mascara & Bucle)
    f->bucle = (flags & Bucle) != 0;
  Exito();
  return int64_t(f->bucle ? uint32_t(Bucle) : 0u) |
         (f->decodifica ? uint32_t(FlujoDecodificado) : 0u);
}

bool AsignaVolumen(Manejador m, float volumen) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  QMutexLocker l(&f->candado);
  f->volumen = std::clamp(volumen, 0.0f, 1.0f);
  // Setting the volume cancels a slide in progress, and its end notification doesn't fire.
  f->deslizando = false;
  Exito();
  return true;
}

float Volumen(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, -1.0f);
  QMutexLocker l(&f->candado);
  Exito();
  return f->volumen;
}

bool DeslizaVolumen(Manejador m, float destino, int milisegundos) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  ActivaNotificador();
  QMutexLocker l(&f->candado);
  // Starts from the volume of this moment, so a slide that replaces another continues without a
  // jump.
  f->volumenInicial = f->volumen;
  f->volumenFinal = std::clamp(destino, 0.0f, 1.0f);
  f->deslizamientoMs = std::max(0, milisegundos);
  f->relojDeslizamiento.start();
  f->deslizando = true;
  Exito();
  return true;
}

bool Deslizando(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  QMutexLocker l(&f->candado);
  Exito();
  return f->deslizando;
}

uint32_t Nivel(Manejador m) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, uint32_t(0));
  QMutexLocker l(&f->candado);
  if (f->estado != Reproduciendo)
    return Falla(CodigoErrorAudio::NoReproduce, uint32_t(0));
  const int64_t oido = EntregadoOido(*f);
  const int64_t desde = oido - f->decodificador.Frecuencia() / 50; // the last 20 ms
  const int64_t porPico = std::max(1, f->decodificador.Frecuencia() / picosPorSegundo);
  int izquierdo = 0, derecho = 0;
  // Takes each stretch that overlaps the last 20 ms, 882 frames at 44,100 Hz. The minimum of 1
  // lets the first stretch count before any frame has been heard.
  for (const Pico &p : f->picos)
    if (p.entregado + porPico > desde && p.entregado < std::max(oido, int64_t(1))) {
      izquierdo = std::max(izquierdo, p.izquierdo);
      derecho = std::max(derecho, p.derecho);
    }
  Exito();
  // Left goes in the low 16 bits and right in the high ones: 32768 and 16384 give 0x40008000.
  return uint32_t(std::min(izquierdo, 32768)) | (uint32_t(std::min(derecho, 32768)) << 16);
}

Sincronia AsignaSincronia(Manejador m, int tipo, int64_t parametro, ProcSincronia proc) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, Sincronia(0));
  if (tipo != SincPosicion && tipo != SincFin && tipo != SincDeslizamiento)
    return Falla(CodigoErrorAudio::ParametroIlegal, Sincronia(0));
  EstadoMotor &e = Motor();
  Sincronia id = 0;
  {
    QMutexLocker l(&e.candado);
    id = e.siguienteAviso++;
  }
  QMutexLocker l(&f->candado);
  // The parameter is in bytes and counts only for position notifications; it is rounded down to a
  // frame.
  const int64_t cuadro = tipo == SincPosicion ? parametro / BytesPorMuestra(*f) : 0;
  f->avisos.push_back({id, tipo, cuadro, std::move(proc)});
  Exito();
  return id;
}

bool QuitaSincronia(Manejador m, Sincronia sincronia) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  // Taken before `candado`, in the notifier's order. Once this returns on another thread, the
  // procedure is neither running nor going to run, so what it uses can be destroyed. The caller
  // must not hold a lock that a procedure may be waiting for.
  QMutexLocker a(&Motor().candadoAvisos);
  QMutexLocker l(&f->candado);
  const auto antes = f->avisos.size();
  std::erase_if(f->avisos, [&](const Aviso &x) { return x.id == sincronia; });
  if (f->avisos.size() == antes)
    return Falla(CodigoErrorAudio::Manejador, false);
  Exito();
  return true;
}

// Successful calls reset the code too, so read it on the same thread right after the call that
// failed.
int CodigoError() {
  return errorHilo;
}

} // namespace MotorAudio
