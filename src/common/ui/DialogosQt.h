/*
 * Declares the Qt version of the DialogosUsuario interface, so that code can ask the user through
 * the base class.
 */
#pragma once

#include "common/Dialogos.h"

// The desktop program's dialogs: Qt message boxes and file dialogs, parented to the active window.
class DialogosQt : public DialogosUsuario {
public:
  void Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) override;
  bool Pregunta(const QString &titulo, const QString &texto) override;
  // Nothing when the user cancels; a returned path is never empty.
  std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) override;
  std::optional<QString> PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                            const QString &filtro) override;
  std::optional<QString> PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                          const QString &filtro) override;
  // May return an empty text, which differs from the nothing of a cancel.
  std::optional<QString> PideContrasena(const QString &titulo, const QString &texto) override;
};
