#pragma once

#include <QList>
#include <QString>

#include "forms/ui/BtnPanelBaseFrm.h"
#include "updates/kvnActualizaciones.h"

class QAction;
class QLabel;
class QPushButton;
class QTableView;
class TKvnMemTable;

// The window that lists the program files with newer versions on the update server and
// installs them all ("&Actualizar") or none ("&Cerrar"). Shown only when something is pending.
class TFrmActualizaciones : public TFrmBtnPanelBase {
  Q_OBJECT

public:
  explicit TFrmActualizaciones(QWidget *owner = nullptr);

  // Registers a program (empty: this one) and version (-1: its major version) and adds the
  // files pending for it.
  void AgregarPrograma(const QString &programa, int version);
  // Fills the list and shows the window modally when it has rows; otherwise, when asked,
  // says that there are no updates.
  void MostrarActualizaciones(bool avisarSiNoHay);

  void actDesplegarNotasExecute();
  void btnAceptarClick();

  TKvnMemTable *memActualizaciones() const { return memActualizaciones_; }
  QTableView *dbtvActualizaciones() const { return dbtvActualizaciones_; }
  QAction *actDesplegarNotas() const { return actDesplegarNotas_; }
  QPushButton *btnAceptar() const { return btnAceptar_; }
  QPushButton *btnCancelar() const { return btnCancelar_; }
  // The line under the title: the question, or how the system's package is updated.
  QLabel *lblPregunta() const { return lblPregunta_; }
  const TArchivosActualizacion &Pendientes() const { return pendientes_; }

  // Layouts are not kept: the columns always fit the window.
  bool ConservaColumnas() const override { return false; }

private:
  struct TProgramaVersion {
    QString programa;
    int version;
  };

  void LlenaTabla();
  void ActualizaAccionNotas();
  void RegistraActividadSilenciosa(const QString &accion);
  // When files on the list belong to a system package, says how it is updated; with nothing
  // but such files there is nothing to install here.
  void AjustaAPaquetes();

  QList<TProgramaVersion> programas_;
  TArchivosActualizacion pendientes_;
  TKvnMemTable *memActualizaciones_;
  QTableView *dbtvActualizaciones_;
  QAction *actDesplegarNotas_;
  QPushButton *btnAceptar_;
  QPushButton *btnCancelar_;
  QLabel *lblPregunta_;
};

// The check when the program closes: this program and the maker's shared package ("korvan",
// version 0); the window appears only when something is pending. Without [ACTUALIZACIONES]
// URLBase nothing is asked of the network.
void RevisaActualizacionesAlCerrar(QWidget *owner = nullptr);
