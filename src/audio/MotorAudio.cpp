#include "audio/MotorAudio.h"

#include "audio/BassErrores.h"
#include "audio/DecodificadorAudio.h"
#include "audio/DispositivoSalida.h"
#include "common/kvnDebugUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace MotorAudio {
namespace {

struct Flujo {
  QMutex candado; // one call at a time per stream
  DecodificadorAudio decodificador;
  int dispositivo = 0;
  bool decodifica = false;
};

struct Estado {
  QMutex candado;
  QSet<int> iniciados;
  int ultimoIniciado = -1;
  Manejador siguiente = 1;
  QHash<Manejador, std::shared_ptr<Flujo>> flujos;
};

Estado &Motor() {
  static Estado estado;
  return estado;
}

thread_local int errorHilo = 0;
thread_local int dispositivoHilo = -1; // -1: not chosen, the last initialised one applies

template <typename T> T Falla(int codigo, T resultado) {
  errorHilo = codigo;
  return resultado;
}

void Exito() {
  errorHilo = CodigoErrorAudio::Ok;
}

// FFmpeg's own complaints (a damaged file, a missing index) go to the activity log in debug
// mode instead of the process's error output, where they would mix with the command line's
// messages; the caller learns of the failure through the error code.
void RegistroFFmpeg(void *contexto, int nivel, const char *formato, va_list argumentos) {
  if (nivel > AV_LOG_ERROR || !ModoDebug())
    return;
  char linea[1024];
  int prefijo = 1;
  av_log_format_line2(contexto, nivel, formato, argumentos, linea, sizeof linea, &prefijo);
  EscribeLog(QStringLiteral("MotorAudio FFmpeg: ") + QString::fromUtf8(linea).trimmed(), -1, true,
             true);
}

void PreparaFFmpeg() {
  static std::once_flag hecho;
  std::call_once(hecho, [] { av_log_set_callback(RegistroFFmpeg); });
}

std::shared_ptr<Flujo> Busca(Manejador m) {
  Estado &e = Motor();
  QMutexLocker l(&e.candado);
  return e.flujos.value(m);
}

int64_t BytesPorMuestra(const Flujo &f) {
  return int64_t(f.decodificador.Canales()) * 2;
}

} // namespace

bool Inicializa(int dispositivo, int, uint32_t) {
  PreparaFFmpeg();
  if (dispositivo == -1)
    dispositivo = DispositivoPredeterminado();
  if (dispositivo < 0 || dispositivo > CantidadDispositivos())
    return Falla(CodigoErrorAudio::Dispositivo, false);
  Estado &e = Motor();
  QMutexLocker l(&e.candado);
  dispositivoHilo = dispositivo;
  if (e.iniciados.contains(dispositivo))
    return Falla(CodigoErrorAudio::Ya, false);
  e.iniciados.insert(dispositivo);
  e.ultimoIniciado = dispositivo;
  Exito();
  return true;
}

int Dispositivo() {
  Estado &e = Motor();
  QMutexLocker l(&e.candado);
  const int d = dispositivoHilo >= 0 ? dispositivoHilo : e.ultimoIniciado;
  if (d < 0 || !e.iniciados.contains(d))
    return Falla(CodigoErrorAudio::Inicializacion, -1);
  Exito();
  return d;
}

bool SeleccionaDispositivo(int dispositivo) {
  Estado &e = Motor();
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
  const int d = Dispositivo();
  if (d < 0)
    return false;
  Estado &e = Motor();
  QMutexLocker l(&e.candado);
  e.iniciados.remove(d);
  for (auto it = e.flujos.begin(); it != e.flujos.end();)
    it = it.value()->dispositivo == d ? e.flujos.erase(it) : std::next(it);
  if (e.ultimoIniciado == d)
    e.ultimoIniciado = e.iniciados.isEmpty() ? -1 : *e.iniciados.constBegin();
  Exito();
  return true;
}

Manejador CreaFlujoArchivo(const QString &archivo, uint32_t flags) {
  const int dispositivo = Dispositivo();
  if (dispositivo < 0)
    return 0; // init error already set
  if (archivo.isEmpty() || !QFileInfo(archivo).isFile())
    return Falla(CodigoErrorAudio::AbrirArchivo, Manejador(0));
  auto flujo = std::make_shared<Flujo>();
  const int r = flujo->decodificador.Abre(archivo, (flags & FlujoMono) != 0);
  if (r != CodigoErrorAudio::Ok)
    return Falla(r, Manejador(0));
  flujo->dispositivo = dispositivo;
  flujo->decodifica = (flags & FlujoDecodificado) != 0;
  Estado &e = Motor();
  QMutexLocker l(&e.candado);
  Manejador m = e.siguiente++;
  if (m == 0)
    m = e.siguiente++;
  e.flujos.insert(m, std::move(flujo));
  Exito();
  return m;
}

bool LiberaFlujo(Manejador flujo) {
  Estado &e = Motor();
  QMutexLocker l(&e.candado);
  if (e.flujos.remove(flujo) == 0)
    return Falla(CodigoErrorAudio::Manejador, false);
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
  return f->decodificador.Posicion() * BytesPorMuestra(*f);
}

bool AsignaPosicion(Manejador m, int64_t bytes) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, false);
  QMutexLocker l(&f->candado);
  if (bytes < 0 || !f->decodificador.Busca(bytes / BytesPorMuestra(*f)))
    return Falla(CodigoErrorAudio::Posicion, false);
  Exito();
  return true;
}

double BytesASegundos(Manejador m, int64_t bytes) {
  auto f = Busca(m);
  if (!f)
    return Falla(CodigoErrorAudio::Manejador, -1.0);
  QMutexLocker l(&f->candado);
  Exito();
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
  QMutexLocker l(&f->candado);
  if (!f->decodifica)
    return Falla(CodigoErrorAudio::NoReproduce, -1);
  if (bytes < 0 || !destino)
    return Falla(CodigoErrorAudio::ParametroIlegal, -1);
  const int64_t porMuestra = BytesPorMuestra(*f);
  const int64_t n = f->decodificador.Lee(static_cast<int16_t *>(destino), bytes / porMuestra);
  if (n < 0)
    return Falla(CodigoErrorAudio::Desconocido, -1);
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

int CodigoError() {
  return errorHilo;
}

} // namespace MotorAudio
