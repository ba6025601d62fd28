#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include "hilos/KvnProgreso.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The shared progress window: a stack of labelled bars, one per nested operation, and a
// Cancelar button that, once pressed, stays disabled while the window lives. It never
// shrinks; it widens for a long label and stays centred on the screen. It is not modal, so
// the rest of the program stays usable.
class TKvnfrmProgress : public QDialog {
  Q_OBJECT

public:
  explicit TKvnfrmProgress(QWidget *parent = nullptr);

  // Brings the bars, labels, caption and button in line with the progress state.
  void Sincroniza(const EstadoProgreso &estado);

  int Barras() const { return int(barras_.size()); }
  QProgressBar *Barra(int i) const { return barras_.at(i); }
  QLabel *Etiqueta(int i) const { return etiquetas_.at(i); }
  QPushButton *BotonCancelar() const { return btnCancelar_; }

private:
  void AgregaBarra(const BarraProgreso &barra);
  void QuitaUltimaBarra();
  void AjustaTamano();

  QList<QProgressBar *> barras_;
  QList<QLabel *> etiquetas_;
  QPushButton *btnCancelar_;
};

// The desktop program's side of the progress API: the window above and the override cursor.
// Remembers the focused control when the window appears and gives the focus back when it goes.
class ProgresoVentana : public InterfazProgreso {
public:
  ProgresoVentana() = default;
  ~ProgresoVentana() override;

  void Abre(const EstadoProgreso &estado) override;
  void Actualiza(const EstadoProgreso &estado, int indice) override;
  void Refresca(const EstadoProgreso &estado) override;
  void Cierra() override;
  void CursorOcupado(bool ocupado) override;

  TKvnfrmProgress *Ventana() const { return ventana_; }

private:
  QPointer<TKvnfrmProgress> ventana_;
  QPointer<QWidget> formaEnfocada_;
  QPointer<QWidget> controlEnfocado_;
  bool cursorPuesto_ = false;
};
