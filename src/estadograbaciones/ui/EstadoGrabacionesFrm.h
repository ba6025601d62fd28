#pragma once

#include <QDate>
#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

#include "estadograbaciones/EstadoArchivo.h"
#include "estadograbaciones/InformeEstado.h"

class CuadriculaEstado;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class Cancelacion;

// What the window looks at: the station's recordings for the days, and how its log's commercials
// are read (on the window's worker, with a connection of its own; empty: none are counted).
struct PeticionEstadoGrabaciones {
  QString rutaGrabalia;
  IdentidadEstacion estacion;
  QDate desde, hasta;
  std::function<QList<EventoReporte>(QString *error)> leeComerciales;
  int dispositivo = -1; // where the player double-clicked hours play (-1: the default output)

  // A station's look, its commercials read from its booth (LeeComercialesCabina).
  static PeticionEstadoGrabaciones DeEstacion(const IdentidadEstacion &estacion,
                                              const QString &rutaGrabalia, const QString &cabinaIP,
                                              QDate desde, QDate hasta);
};

// "Estado de las grabaciones": the grid of the days' hours. The structure of the archive shows
// as soon as the containers are read; the silence scan then fills the cells on worker threads,
// with its progress and "Cancelar". A double-click plays the hour; "Guardar imagen" saves the
// grid and its legend as PNG.
class TfrmEstadoGrabaciones : public QDialog {
  Q_OBJECT

public:
  explicit TfrmEstadoGrabaciones(PeticionEstadoGrabaciones peticion, QWidget *parent = nullptr);
  ~TfrmEstadoGrabaciones() override;

  CuadriculaEstado *Cuadricula() const { return cuadricula_; }
  QPushButton *btnCancelar() const { return btnCancelar_; }
  QPushButton *btnGuardarImagen() const { return btnGuardarImagen_; }
  QLabel *lblAvance() const { return lblAvance_; }
  QProgressBar *Progreso() const { return progreso_; }
  // While the look is running on the worker.
  bool Trabajando() const { return hilo_ != nullptr; }

  // Saves the grid as PNG at `archivo` (whole, or not at all); false with `error` set.
  bool GuardaImagen(const QString &archivo, QString &error) const;

Q_SIGNALS:
  // The look ended: whole, cancelled or failed.
  void terminado();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void Inicia();
  void Trabaja(std::shared_ptr<Cancelacion> cancelacion);
  void Recibe(const EstadoArchivo &estado, int hechas, int total);
  void Termina(const QString &texto);
  void Detiene();
  void GuardarImagen();

  PeticionEstadoGrabaciones peticion_;
  CuadriculaEstado *cuadricula_ = nullptr;
  QLabel *lblAvance_ = nullptr;
  QProgressBar *progreso_ = nullptr;
  QPushButton *btnCancelar_ = nullptr;
  QPushButton *btnGuardarImagen_ = nullptr;
  QThread *hilo_ = nullptr;
  std::shared_ptr<Cancelacion> cancelacion_;
  bool iniciado_ = false;
};

// Opens the window, not modal, over `padre`; it frees itself when closed. Nothing, after an
// error box, when the station's recordings folder is not set or not there.
TfrmEstadoGrabaciones *AbreEstadoGrabaciones(QWidget *padre, PeticionEstadoGrabaciones peticion);
