#pragma once

#include <QList>
#include <QString>

#include <functional>

// The progress stack and the counted busy cursor. Callers open a bar with ProgresoCrea, keep
// the index it returns, and remove it with ProgresoQuita (also on error paths); nested
// operations open further bars under it. The bookkeeping lives here; what the user sees is
// drawn by the installed InterfazProgreso (the progress window of the desktop program, a
// progress line on a terminal). With none installed only the state is kept.
//
// The state lives on the main thread. Work on another thread may call these functions too:
// bars are opened and removed through the main thread (the caller waits), other changes are
// gathered and applied on it in order (the window is refreshed at most every 50 ms, from the
// event loop, however often they come), the busy cursor is left to whoever started the work, and
// ProgresoCancelado() answers for that thread's own cancellation (DebeDetenerse). Once that work is
// abandoned its calls are dropped. On any thread ProgresoCancelado() also answers true after an
// interruption signal of the command line.

struct BarraProgreso {
  int maximo = 0;
  int posicion = 0;
  QString etiqueta;
};

struct EstadoProgreso {
  bool ventana = false; // the progress window exists
  QString titulo;
  QList<BarraProgreso> barras;
  int niveles = 0;   // bars the window may hold; only grows while it lives
  int siguiente = 0; // index of the next opened bar
  bool cancelado = false;
  bool cancelarVisible = false;
  int contadorCursor = 0;
};

class InterfazProgreso {
public:
  virtual ~InterfazProgreso() = default;
  // The window appears (first bar) — the place to remember the focused control.
  virtual void Abre(const EstadoProgreso &estado) = 0;
  // Bars, labels, caption or the Cancel button changed; `indice` is the bar that changed
  // (-1: the layout). Also the moment to let pending events run.
  virtual void Actualiza(const EstadoProgreso &estado, int indice) = 0;
  // Changes made by work on another thread, shown from the event loop: bring the display in
  // line without running events or drawing at once (the loop draws). By default Actualiza.
  virtual void Refresca(const EstadoProgreso &estado);
  // The window goes away (index 0 removed) — give the focus back.
  virtual void Cierra() = 0;
  // The busy cursor on (true) or back to the saved one (false).
  virtual void CursorOcupado(bool ocupado) = 0;
};

// Installs the implementation (not owned; nullptr: none, only the state is kept).
void InstalaInterfazProgreso(InterfazProgreso *interfaz);
InterfazProgreso *InterfazProgresoInstalada();

int ProgresoCrea(int maximo, const QString &etiqueta, int niveles = 3,
                 const QString &titulo = QStringLiteral("Por favor espere…"),
                 bool mostrarCancelar = false);
void ProgresoIncrementa(int indice, int cantidad = 1, const QString &etiqueta = {});
void ProgresoAsigna(int indice, int posicion);
void ProgresoMaximo(int indice, int maximo);
bool ProgresoCancelado();
void ProgresoQuita(int indice);

void CursorEspera();
void CursorNormal();

// The Cancel button of the window was pressed.
void ProgresoPulsaCancelar();
// What else the Cancel button does while some work runs on another thread (it stops that
// work); empty: nothing else. Main thread.
void ProgresoAlCancelar(std::function<void()> accion);

// The current state (for diagnostics).
const EstadoProgreso &ProgresoEstado();

// Pairs ProgresoCrea/ProgresoQuita and CursorEspera/CursorNormal for a scope.
class ProgresoEnAlcance {
public:
  ProgresoEnAlcance(int maximo, const QString &etiqueta, int niveles = 3,
                    const QString &titulo = QStringLiteral("Por favor espere…"),
                    bool mostrarCancelar = false)
      : indice_(ProgresoCrea(maximo, etiqueta, niveles, titulo, mostrarCancelar)) {}
  ~ProgresoEnAlcance() { ProgresoQuita(indice_); }
  ProgresoEnAlcance(const ProgresoEnAlcance &) = delete;
  ProgresoEnAlcance &operator=(const ProgresoEnAlcance &) = delete;
  int indice() const { return indice_; }

private:
  int indice_;
};

// A bar for the scope that never waits for the main thread. Made on the main thread it is
// ProgresoEnAlcance. Made by work on another thread, it is opened, moved and removed on the main
// thread in the order asked, with that work's other changes, while the work goes on; dropped
// once the work is abandoned. ProgresoCancelado() still answers for the work's own cancellation.
class BarraSinEspera {
public:
  BarraSinEspera(int maximo, const QString &etiqueta, bool mostrarCancelar);
  ~BarraSinEspera();
  BarraSinEspera(const BarraSinEspera &) = delete;
  BarraSinEspera &operator=(const BarraSinEspera &) = delete;
  void Incrementa(int cantidad = 1);

private:
  bool principal_;
  int indice_ = 0; // the bar's index on the main thread, or its mark
};

class CursorEsperaEnAlcance {
public:
  CursorEsperaEnAlcance() { CursorEspera(); }
  ~CursorEsperaEnAlcance() { CursorNormal(); }
  CursorEsperaEnAlcance(const CursorEsperaEnAlcance &) = delete;
  CursorEsperaEnAlcance &operator=(const CursorEsperaEnAlcance &) = delete;
};
