#pragma once

#include "hilos/Dialogos.h"

// The desktop program's dialogs: Qt message boxes and file dialogs, parented to the active window.
// Boxes without a title of their own take the application's title ("Reportes Voxeta" in the
// desktop program), which is not set as Qt's display name so that window captions stay as the
// forms set them.
class DialogosQt : public DialogosUsuario {
public:
  explicit DialogosQt(QString tituloAplicacion = {})
      : tituloAplicacion_(std::move(tituloAplicacion)) {}

  void Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) override;
  bool Pregunta(const QString &titulo, const QString &texto) override;
  bool PreguntaNoPorDefecto(const QString &titulo, const QString &texto) override;
  std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) override;
  std::optional<QString> PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                            const QString &filtro) override;
  std::optional<QString> PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                          const QString &filtro) override;
  std::optional<QString> PideContrasena(const QString &titulo, const QString &texto) override;
  bool Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) override;
  bool AbreCarpeta(const QString &carpeta) override;

private:
  QString Titulo(const QString &titulo) const;
  QString tituloAplicacion_;
};
