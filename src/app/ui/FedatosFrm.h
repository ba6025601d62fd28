#pragma once

#include <atomic>
#include <memory>

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "hilos/TrabajoEnHilo.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class GrillaReporte;
class TKvnMemTable;
class TfrmFedatos;
struct DatosEstacion;
struct PeticionLote;
struct PreparacionLote;
struct ResultadoLote;

// What the working window asks of whoever created it. Every station read takes the station's
// ID and answers text (empty when the station is not found). Any of them may be absent.
struct CallbacksFedatos {
  std::function<QString(int)> ObtenerRutaGrabalia;
  std::function<QString(int)> ObtenerCabinaIP;
  // The folder of the booth's audio library ("Carpeta de audios de la cabina").
  std::function<QString(int)> ObtenerAudiosCabina;
  std::function<QString(int)> ObtenerRutaGuardar;
  std::function<void(int, const QString &)> GuardaRutaGuardar;
  std::function<void(TfrmFedatos *)> MuestraEstaciones;
  std::function<void(TfrmFedatos *)> AlCerrarFedatos;
  // Opens the recording of the grid's current row in the spot player.
  std::function<void(TfrmFedatos *)> ReproduceAudio;
};

// The station list: ID and name, ordered by name. Read again after the catalogue closes.
using ListaEstaciones = std::function<QList<QPair<int, QString>>()>;

// The working window: station, filters, the log grid over memReporte, generation of the clips,
// the margin of seconds and the recorder path. It never touches the configuration database:
// it asks through the callbacks.
class TfrmFedatos : public QWidget {
  Q_OBJECT

public:
  TfrmFedatos(ListaEstaciones estaciones, CallbacksFedatos callbacks, QWidget *parent = nullptr);
  ~TfrmFedatos() override;

  // The ID chosen in cbEstaciones; 0 when none.
  int IdEstacion() const;
  // Chooses a station by ID (false when it is not in the list).
  bool EligeEstacion(int id);
  // The name of the chosen station; empty when none.
  QString NombreEstacion() const;
  int Segundos() const;
  void AsignaSegundos(int segundos);
  // Reads the station list again, keeping the chosen station when it is still there.
  void RefrescaEstaciones();

  TKvnMemTable *memReporte() const { return memReporte_; }
  GrillaReporte *Grilla() const { return grilla_; }
  // True while an action (show, generate) is working on its thread.
  bool Ocupado() const { return ocupado_ > 0; }
  // The worker of the show and generate actions (tests wait on it).
  TrabajoEnHilo *Trabajo() const { return trabajo_; }
  // Runs `trabajo` on the window's worker under a progress window titled `etiqueta` (its
  // Cancelar abandons the work), the window disabled meanwhile; its result is applied once the
  // window is released, so that it may open a dialog of its own. False, and nothing is run,
  // while another action is working.
  bool EjecutaEnTrabajo(const QString &etiqueta, TrabajoEnHilo::Trabajo trabajo);

  // The choices kept between runs: the class boxes.
  bool Comerciales() const;
  bool OtrosAudios() const;
  bool Locuciones() const;
  void AsignaClases(bool comerciales, bool otrosAudios, bool locuciones);
  // Whether the clips of verified commercials are cut where their audio aired (the box beside
  // the margin); kept with the class boxes.
  bool AjustarAlAudio() const;
  void AsignaAjustarAlAudio(bool ajustar);

  // The actions and handlers.
  void actMostrarExecute();
  void actGenerarArchivosExecute();
  // "Verificar audio": the ticked commercials checked against their own audio, the states in
  // the grid's "Audio" column; nothing is cut.
  void actVerificarAudioExecute();
  void actEstacionesExecute();
  void actSalirExecute();
  void cbEstacionesPropertiesChange();
  void Fecha1Change();
  void Fecha2Change();
  // A date field's new value, taken when the clerk ends it (Enter, Tab, focus out, the
  // calendar, the arrows): the other field follows and the grid is emptied, once.
  void FechaTerminada(QDateEdit *f);
  void SeleccionaTodos(bool valor);

Q_SIGNALS:
  void ocupadoCambiado(bool ocupado);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void CreaControles();
  // Disables the window (only the progress window's Cancelar acts) while it lives.
  class Bloqueo;
  // Runs `trabajo` on the worker with the window disabled. With `etiqueta` a progress window
  // with Cancelar is opened for the whole action, and Cancelar abandons the work at once (a
  // server that never answers cannot hold the window); without it the work shows its own
  // progress and Cancelar asks it to stop and waits for what it made, as long as the work
  // answers: `atendida` (set by the work once only finite work is left) still unset a moment
  // later means that the work is held in a system call (a pipe or a dead network share in place
  // of a file), and it is abandoned so that the window, Salir included, is the user's again.
  // `textoAbandonado` is what the user is told then (empty: the batch's text).
  void IniciaTrabajo(const QString &etiqueta, TrabajoEnHilo::Trabajo trabajo,
                     std::shared_ptr<std::atomic<bool>> atendida = {},
                     const QString &textoAbandonado = {});
  void TerminaTrabajo();
  // The chosen station's data for a batch, read through the callbacks.
  DatosEstacion DatosDeEstacion() const;
  // The batch after its plans: the missing recordings' question asked here, then the cuts on
  // the worker.
  void CortaLoteEnTrabajo(const PeticionLote &p, std::shared_ptr<ResultadoLote> r,
                          std::shared_ptr<PreparacionLote> preparacion,
                          std::shared_ptr<std::atomic<bool>> atendida);
  // After Mostrar: the first row focused, the empty-grid text for a result without rows.
  void MuestraResultado();
  // The station, the dates or the filters changed: the rows shown no longer belong to them.
  void FiltrosCambiados();
  void ActualizaEncabezado();
  // The "Audio" column empties: its states belonged to the rows shown before.
  void LimpiaAudio();
  // What the grid says while it holds no rows read: how to begin, or how to add a station.
  QString TextoGrillaVacia() const;

  ListaEstaciones estaciones_;
  CallbacksFedatos callbacks_;
  TKvnMemTable *memReporte_;
  GrillaReporte *grilla_ = nullptr;
  int ocupado_ = 0;
  TrabajoEnHilo *trabajo_ = nullptr;
  std::unique_ptr<Bloqueo> bloqueo_;
  // EjecutaEnTrabajo's result, applied after the window was released.
  TrabajoEnHilo::Aplicacion alLiberar_;
  int barraTrabajo_ = -1;
  // What the rows shown were read for ("" before the first Mostrar).
  QString encabezado_;
  QLabel *lblEncabezado_ = nullptr;
  // Changes whenever the "Audio" column is emptied: a late state of an earlier check is dropped.
  quint64 generacionAudio_ = 0;

  QComboBox *cbEstaciones_ = nullptr;
  QToolButton *btnEstaciones_ = nullptr;
  QDateEdit *Fecha1_ = nullptr;
  QDateEdit *Fecha2_ = nullptr;
  QDate fecha1_, fecha2_; // the values last taken
  QLineEdit *edClave_ = nullptr;
  QCheckBox *chkComerciales_ = nullptr;
  QCheckBox *chkOtrosAudios_ = nullptr;
  QCheckBox *chkLocuciones_ = nullptr;
  QPushButton *btnAvanzado_ = nullptr;
  QToolButton *SpeedButton1_ = nullptr;
  QToolButton *SpeedButton2_ = nullptr;
  QPushButton *btnGenera_ = nullptr;
  QSpinBox *edSegundos_ = nullptr;
  QCheckBox *chkAjustarAlAudio_ = nullptr;
  QLabel *edRutaGrabalia_ = nullptr;
  QLabel *lblReporte_ = nullptr; // the grid's heading: station and days
  QPushButton *btnSalir_ = nullptr;
  QAction *actMostrar_ = nullptr;
  QAction *actGenerarArchivos_ = nullptr;
  QAction *actEstaciones_ = nullptr;
  QAction *actSalir_ = nullptr;
  QAction *Reproduciraudio1_ = nullptr;
  QAction *Verificaraudio1_ = nullptr;
};

// Creates the working window inside `principal` (its parent, filling its client area,
// borderless), with the station list, the margin and the callbacks, and shows it.
TfrmFedatos *CreaFrmFedatos(QWidget *principal, ListaEstaciones estaciones, int segundos,
                            CallbacksFedatos callbacks);
