#pragma once

#include "forms/ui/OkCancelFrm.h"

class QLabel;
class QTextEdit;
class QToolButton;

// A read-only text window with a prompt line and a save button: error lists, answers of the
// update server and notes of an update.
class TFrmViewStringList : public TFrmOKCancel {
  Q_OBJECT

public:
  explicit TFrmViewStringList(QWidget *owner = nullptr);

  // With the Cancel button, OK stands 87 pixels to its left; without it, OK takes its place.
  void MuestraCancelar(bool v);
  void AsignaMensaje(const QString &texto);
  void AsignaLineas(const QStringList &lineas);

  QLabel *lblPrompt() const { return lblPrompt_; }
  QTextEdit *MemStrings() const { return memStrings_; }
  QAction *actGuardar() const { return actGuardar_; }
  void actGuardarExecute();

private:
  QLabel *lblPrompt_;
  QTextEdit *memStrings_;
  QToolButton *btnGuardar_;
  QAction *actGuardar_;
};

// Installs the window as the program's text viewer (MuestraTexto).
void InstalaVisorVentana();
