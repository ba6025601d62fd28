/*
 * Keeps the state of one progress window with stacked bars and pushes it to the installed
 * interface. Bar calls made on other threads are passed to the main thread: creating and removing
 * wait for it, while the value updates are only queued. A caller creates a bar, keeps the returned
 * index, updates through that index and finally removes it; removing index 0 closes the window.
 * Cancelling raises a flag that the working code has to poll.
 */
#include "common/KvnProgreso.h"

#include <QCoreApplication>

#include "common/Cancelacion.h"
#include "common/Dialogos.h"
#include "common/Hilos.h"
#include "common/kvnDebugUtils.h"

namespace {

// While this is null the state is still kept up to date, but nothing is shown.
InterfazProgreso *interfaz = nullptr;
EstadoProgreso estado;
std::function<void()> alCancelar;

// A call made by work on another thread, run on the main thread unless that work was
// abandoned meanwhile (checked there, where the abandon is decided).
void EnPrincipal(std::function<void()> f, bool espera) {
  // Taken before the hop, while still on the thread whose work it belongs to.
  const std::shared_ptr<Cancelacion> c = CancelacionDelHilo();
  auto siVigente = [c, f = std::move(f)] {
    if (!c || !c->Abandonada())
      f();
  };
  if (espera)
    EjecutaEnHiloPrincipal(siVigente);
  else
    QMetaObject::invokeMethod(QCoreApplication::instance(), siVigente, Qt::QueuedConnection);
}

// Calls on a bar while no window exists: an error box in debug mode, a log line otherwise.
void ReportaSinVentana(const QString &texto) {
  if (ModoDebug())
    MuestraError(texto);
  else
    EscribeLog(texto);
}

// An index of -1 tells the interface that a bar was created or removed; any other value is the one
// bar whose data changed.
void Actualiza(int indice) {
  if (interfaz)
    interfaz->Actualiza(estado, indice);
}

} // namespace

void InstalaInterfazProgreso(InterfazProgreso *nueva) {
  interfaz = nueva;
}

InterfazProgreso *InterfazProgresoInstalada() {
  return interfaz;
}

int ProgresoCrea(int maximo, const QString &etiqueta, int niveles, const QString &titulo,
                 bool mostrarCancelar) {
  if (!EsHiloPrincipal()) {
    // Stays 0 when the work was abandoned and the call is skipped.
    int r = 0;
    // Capturing by reference relies on waiting for the call to finish; the queued calls further
    // down copy their arguments because their caller has already moved on.
    EnPrincipal([&] { r = ProgresoCrea(maximo, etiqueta, niveles, titulo, mostrarCancelar); },
                true);
    return r;
  }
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
  // The number of levels never shrinks while the window is open: a nested call asking for 1 leaves
  // an outer 2 as it is.
  estado.niveles = qMax(qMax(estado.niveles, niveles), int(estado.barras.size()));
  const int resultado = estado.siguiente++;
  // With every level taken, the caller still gets an index but no bar. With one level, the outer
  // bar gets 0 and a nested one gets 1, whose updates then fail the range check and are ignored.
  if (estado.barras.size() >= estado.niveles) {
    Actualiza(-1);
    return resultado;
  }
  estado.barras.append({qMax(0, maximo), 0, etiqueta});
  if (mostrarCancelar)
    estado.cancelarVisible = true;
  // Opened only after the first bar is in the list, so the interface finds it there.
  if (nueva && interfaz)
    interfaz->Abre(estado);
  Actualiza(-1);
  return resultado;
}

void ProgresoIncrementa(int indice, int cantidad, const QString &etiqueta) {
  if (!EsHiloPrincipal())
    return EnPrincipal([=] { ProgresoIncrementa(indice, cantidad, etiqueta); }, false);
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no esta asignada. se está intentando "
                                     "incrementar un progress que no existe."));
    return;
  }
  if (indice < 0 || indice >= estado.barras.size())
    return;
  BarraProgreso &b = estado.barras[indice];
  b.posicion += cantidad;
  if (!etiqueta.isEmpty())
    b.etiqueta = etiqueta;
  Actualiza(indice);
}

void ProgresoAsigna(int indice, int posicion) {
  if (!EsHiloPrincipal())
    return EnPrincipal([=] { ProgresoAsigna(indice, posicion); }, false);
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no esta asignada. se está intentando "
                                     "asignar el progreso de un progress que no existe."));
    return;
  }
  if (indice < 0 || indice >= estado.barras.size())
    return;
  estado.barras[indice].posicion = posicion;
  Actualiza(indice);
}

void ProgresoMaximo(int indice, int maximo) {
  if (!EsHiloPrincipal())
    return EnPrincipal([=] { ProgresoMaximo(indice, maximo); }, false);
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no esta asignada. se está intentando "
                                     "cambiar el maximo de un progress que no existe."));
    return;
  }
  if (indice < 0 || indice >= estado.barras.size())
    return;
  estado.barras[indice].maximo = maximo;
  Actualiza(indice);
}

bool ProgresoCancelado() {
  // Off the main thread, or once a signal has arrived, the window's flag is not consulted.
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

// An empty function removes the current action.
void ProgresoAlCancelar(std::function<void()> accion) {
  alCancelar = std::move(accion);
}

void ProgresoQuita(int indice) {
  if (!EsHiloPrincipal())
    return EnPrincipal([=] { ProgresoQuita(indice); }, true);
  if (!estado.ventana) {
    ReportaSinVentana(QStringLiteral("La forma frmProgress no esta asignada. se está intentando "
                                     "quitar un progress que no existe."));
    return;
  }
  // Nested bars go with their parent: with three bars, removing index 1 takes away 2 and then 1,
  // and the next bar created gets index 1 again.
  while (estado.barras.size() > qMax(0, indice)) {
    estado.barras.removeLast();
    Actualiza(-1);
  }
  estado.siguiente = qMax(0, indice);
  if (indice <= 0) {
    estado.ventana = false;
    estado.barras.clear();
    estado.niveles = 0;
    estado.cancelado = false;
    estado.cancelarVisible = false;
    if (interfaz)
      interfaz->Cierra();
  }
}

void CursorEspera() {
  if (!EsHiloPrincipal())
    return;
  if (estado.ventana)
    return;
  // Calls nest: only the first one changes the cursor, and the matching last CursorNormal restores
  // it.
  if (estado.contadorCursor++ == 0 && interfaz)
    interfaz->CursorOcupado(true);
}

void CursorNormal() {
  if (!EsHiloPrincipal())
    return;
  if (estado.ventana)
    return;
  if (--estado.contadorCursor <= 0) {
    // An unmatched call must not leave the counter below zero, or the next CursorEspera would not
    // see 0 and would leave the cursor unchanged.
    estado.contadorCursor = 0;
    if (interfaz)
      interfaz->CursorOcupado(false);
  }
}

const EstadoProgreso &ProgresoEstado() {
  return estado;
}
