#include "hilos/KvnProgreso.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <atomic>
#include <vector>

#include "hilos/Cancelacion.h"
#include "hilos/Dialogos.h"
#include "hilos/Hilos.h"
#include "hilos/Traspaso.h"
#include "registro/kvnDebugUtils.h"

namespace {

InterfazProgreso *interfaz = nullptr;
EstadoProgreso estado;
std::function<void()> alCancelar;

void DrenaPendientes();

// A call that opens or removes a bar, made by work on another thread: run on the main thread,
// after that work's gathered changes, while the caller waits, unless that work was abandoned
// meanwhile (checked there, where the abandon is decided).
void EnPrincipal(std::function<void()> f) {
  const std::shared_ptr<Cancelacion> c = CancelacionDelHilo();
  EjecutaEnHiloPrincipal([c, f = std::move(f)] {
    DrenaPendientes();
    if (!c || !c->Abandonada())
      f();
  });
}

// Calls on a bar while no window exists: an error box in debug mode, a log line otherwise.
void ReportaSinVentana(const QString &texto) {
  if (ModoDebug())
    MuestraError(texto);
  else
    EscribeLog(texto);
}

// When the window was last brought in line with the state (invalid: not since it opened).
QElapsedTimer ultimaActualizacion;
bool refrescoProgramado = false;

void Actualiza(int indice) {
  if (interfaz)
    interfaz->Actualiza(estado, indice);
  ultimaActualizacion.start();
}

// A change of a bar made by work on another thread, waiting for the main thread.
struct CambioPendiente {
  // Crea, IncrementaMarca and QuitaMarca name a BarraSinEspera's bar by its mark (`indice`).
  enum Tipo { Incrementa, Asigna, Maximo, Crea, IncrementaMarca, QuitaMarca } tipo;
  int indice;
  int valor;
  QString etiqueta;
  std::shared_ptr<Cancelacion> cancelacion;
  bool mostrarCancelar = false;
};

// Workers may report a change per row, thousands per second; each one queued on its own, and
// each one redrawing the window, would keep the main thread busy with the window alone. So
// their changes gather here, one drain at a time is queued to the main thread, and the window
// is refreshed at most once per intervaloRefresco, without running events from inside.
constexpr int intervaloRefresco = 50; // ms
QMutex mutexPendientes;
std::vector<CambioPendiente> pendientes;
bool drenajeProgramado = false;

// Main thread: the bars of BarrasSinEspera opened from workers, by their marks.
QHash<int, int> barrasMarcadas;
std::atomic<int> ultimaMarca{0};

int AplicaCrea(int maximo, const QString &etiqueta, int niveles, const QString &titulo,
               bool mostrarCancelar);
void AplicaQuita(int indice);
void QuitaBarras(int indice, bool actualiza);

// The changes of a bar on the state, without touching the window; false when the bar is
// missing (nothing to show).
bool AplicaIncrementa(int indice, int cantidad, const QString &etiqueta) {
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no está asignada. Se está intentando "
                                     "incrementar un progreso que no existe."));
    return false;
  }
  if (indice < 0 || indice >= estado.barras.size())
    return false;
  BarraProgreso &b = estado.barras[indice];
  b.posicion += cantidad;
  if (!etiqueta.isEmpty())
    b.etiqueta = etiqueta;
  return true;
}

bool AplicaAsigna(int indice, int posicion) {
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no está asignada. Se está intentando "
                                     "asignar el progreso de un progreso que no existe."));
    return false;
  }
  if (indice < 0 || indice >= estado.barras.size())
    return false;
  estado.barras[indice].posicion = posicion;
  return true;
}

bool AplicaMaximo(int indice, int maximo) {
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no está asignada. Se está intentando "
                                     "cambiar el máximo de un progreso que no existe."));
    return false;
  }
  if (indice < 0 || indice >= estado.barras.size())
    return false;
  estado.barras[indice].maximo = maximo;
  return true;
}

void Refresca() {
  refrescoProgramado = false;
  if (!estado.ventana)
    return;
  if (interfaz)
    interfaz->Refresca(estado);
  ultimaActualizacion.start();
}

// The window shows the state within intervaloRefresco of a worker's change.
void ProgramaRefresco() {
  if (refrescoProgramado || !estado.ventana)
    return;
  const qint64 pasado =
      ultimaActualizacion.isValid() ? ultimaActualizacion.elapsed() : intervaloRefresco;
  if (pasado >= intervaloRefresco)
    return Refresca();
  refrescoProgramado = true;
  QTimer::singleShot(int(intervaloRefresco - pasado), QCoreApplication::instance(), Refresca);
}

// Main thread: applies the workers' gathered changes in the order they were made.
void DrenaPendientes() {
  std::vector<CambioPendiente> cambios;
  {
    QMutexLocker bloqueo(&mutexPendientes);
    cambios.swap(pendientes);
    drenajeProgramado = false;
  }
  if (cambios.empty())
    return;
  for (const CambioPendiente &c : cambios) {
    if (c.cancelacion && c.cancelacion->Abandonada())
      continue;
    switch (c.tipo) {
    case CambioPendiente::Incrementa:
      AplicaIncrementa(c.indice, c.valor, c.etiqueta);
      break;
    case CambioPendiente::Asigna:
      AplicaAsigna(c.indice, c.valor);
      break;
    case CambioPendiente::Maximo:
      AplicaMaximo(c.indice, c.valor);
      break;
    case CambioPendiente::Crea:
      barrasMarcadas.insert(c.indice,
                            AplicaCrea(c.valor, c.etiqueta, 3, QStringLiteral("Por favor espere…"),
                                       c.mostrarCancelar));
      break;
    case CambioPendiente::IncrementaMarca:
      if (const auto b = barrasMarcadas.constFind(c.indice); b != barrasMarcadas.cend())
        AplicaIncrementa(*b, c.valor, c.etiqueta);
      break;
    case CambioPendiente::QuitaMarca:
      if (const auto b = barrasMarcadas.constFind(c.indice); b != barrasMarcadas.cend()) {
        const int indice = *b;
        barrasMarcadas.erase(b);
        if (estado.ventana)
          AplicaQuita(indice);
      }
      break;
    }
  }
  ProgramaRefresco();
}

// Worker thread: keeps a change for the main thread, queuing a drain when none is waiting.
void GuardaCambio(CambioPendiente cambio) {
  cambio.cancelacion = CancelacionDelHilo();
  bool programar = false;
  {
    QMutexLocker bloqueo(&mutexPendientes);
    pendientes.push_back(std::move(cambio));
    programar = !drenajeProgramado;
    drenajeProgramado = true;
  }
  if (programar)
    QMetaObject::invokeMethod(QCoreApplication::instance(), Traspasa(DrenaPendientes),
                              Qt::QueuedConnection);
}

// The bar opened on the state, the window made when it is the first; the caller brings the
// window in line.
int AplicaCrea(int maximo, const QString &etiqueta, int niveles, const QString &titulo,
               bool mostrarCancelar) {
  Q_ASSERT(maximo >= 0 && niveles >= 1);
  const bool nueva = !estado.ventana;
  if (nueva) {
    estado.ventana = true;
    estado.barras.clear();
    estado.niveles = 0;
    estado.siguiente = 0;
    estado.cancelarVisible = false;
  }
  estado.titulo = titulo;
  estado.cancelado = false;
  estado.niveles = qMax(qMax(estado.niveles, niveles), int(estado.barras.size()));
  const int resultado = estado.siguiente++;
  if (estado.barras.size() >= estado.niveles)
    return resultado;
  estado.barras.append({qMax(0, maximo), 0, etiqueta});
  if (mostrarCancelar)
    estado.cancelarVisible = true;
  if (nueva && interfaz)
    interfaz->Abre(estado);
  return resultado;
}

// The bars from `indice` on removed, the window with the first; with `actualiza` the window is
// brought in line after each one.
void QuitaBarras(int indice, bool actualiza) {
  while (estado.barras.size() > qMax(0, indice)) {
    estado.barras.removeLast();
    if (actualiza)
      Actualiza(-1);
  }
  estado.siguiente = qMax(0, indice);
  if (indice <= 0) {
    estado.ventana = false;
    estado.barras.clear();
    estado.niveles = 0;
    estado.cancelado = false;
    estado.cancelarVisible = false;
    barrasMarcadas.clear();
    if (interfaz)
      interfaz->Cierra();
  }
}

void AplicaQuita(int indice) {
  QuitaBarras(indice, false);
}

} // namespace

void InterfazProgreso::Refresca(const EstadoProgreso &estado) {
  Actualiza(estado, -1);
}

void InstalaInterfazProgreso(InterfazProgreso *nueva) {
  interfaz = nueva;
}

InterfazProgreso *InterfazProgresoInstalada() {
  return interfaz;
}

int ProgresoCrea(int maximo, const QString &etiqueta, int niveles, const QString &titulo,
                 bool mostrarCancelar) {
  if (!EsHiloPrincipal()) {
    int r = 0;
    EnPrincipal([&] { r = ProgresoCrea(maximo, etiqueta, niveles, titulo, mostrarCancelar); });
    return r;
  }
  const int resultado = AplicaCrea(maximo, etiqueta, niveles, titulo, mostrarCancelar);
  Actualiza(-1);
  return resultado;
}

void ProgresoIncrementa(int indice, int cantidad, const QString &etiqueta) {
  if (!EsHiloPrincipal())
    return GuardaCambio({CambioPendiente::Incrementa, indice, cantidad, etiqueta, {}});
  if (AplicaIncrementa(indice, cantidad, etiqueta))
    Actualiza(indice);
}

void ProgresoAsigna(int indice, int posicion) {
  if (!EsHiloPrincipal())
    return GuardaCambio({CambioPendiente::Asigna, indice, posicion, {}, {}});
  if (AplicaAsigna(indice, posicion))
    Actualiza(indice);
}

void ProgresoMaximo(int indice, int maximo) {
  if (!EsHiloPrincipal())
    return GuardaCambio({CambioPendiente::Maximo, indice, maximo, {}, {}});
  if (AplicaMaximo(indice, maximo))
    Actualiza(indice);
}

bool ProgresoCancelado() {
  if (!EsHiloPrincipal() || SenalRecibida() != 0)
    return DebeDetenerse();
  return estado.ventana && estado.cancelado;
}

void ProgresoPulsaCancelar() {
  if (estado.ventana)
    estado.cancelado = true;
  // A copy: the action may clear itself.
  if (const std::function<void()> accion = alCancelar)
    accion();
}

void ProgresoAlCancelar(std::function<void()> accion) {
  alCancelar = std::move(accion);
}

void ProgresoQuita(int indice) {
  if (!EsHiloPrincipal())
    return EnPrincipal([=] { ProgresoQuita(indice); });
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no está asignada. Se está intentando "
                                     "quitar un progreso que no existe."));
    return;
  }
  QuitaBarras(indice, true);
}

void CursorEspera() {
  if (!EsHiloPrincipal())
    return;
  if (estado.ventana)
    return;
  if (estado.contadorCursor++ == 0 && interfaz)
    interfaz->CursorOcupado(true);
}

void CursorNormal() {
  if (!EsHiloPrincipal())
    return;
  if (estado.ventana)
    return;
  if (--estado.contadorCursor <= 0) {
    estado.contadorCursor = 0;
    if (interfaz)
      interfaz->CursorOcupado(false);
  }
}

const EstadoProgreso &ProgresoEstado() {
  return estado;
}

BarraSinEspera::BarraSinEspera(int maximo, const QString &etiqueta, bool mostrarCancelar)
    : principal_(EsHiloPrincipal()) {
  if (principal_) {
    indice_ =
        ProgresoCrea(maximo, etiqueta, 3, QStringLiteral("Por favor espere…"), mostrarCancelar);
    return;
  }
  indice_ = ++ultimaMarca;
  CambioPendiente c{CambioPendiente::Crea, indice_, qMax(0, maximo), etiqueta, {}};
  c.mostrarCancelar = mostrarCancelar;
  GuardaCambio(std::move(c));
}

BarraSinEspera::~BarraSinEspera() {
  if (principal_)
    ProgresoQuita(indice_);
  else
    GuardaCambio({CambioPendiente::QuitaMarca, indice_, 0, {}, {}});
}

void BarraSinEspera::Incrementa(int cantidad) {
  if (principal_)
    ProgresoIncrementa(indice_, cantidad);
  else
    GuardaCambio({CambioPendiente::IncrementaMarca, indice_, cantidad, {}, {}});
}
