#pragma once

#include <QObject>
#include <QSet>

#include "hilos/Dialogos.h"

// Held over a modal box or dialog: the keys pressed while it is open and still held when it
// closes (the Enter that closed it) are kept from every window until they are released, so that
// the window behind does not act on them. Every box of DialogosQt holds one; so must any other
// modal window closed by a key.
class VigiaTeclas : public QObject {
public:
  VigiaTeclas();
  ~VigiaTeclas() override;
  VigiaTeclas(const VigiaTeclas &) = delete;
  VigiaTeclas &operator=(const VigiaTeclas &) = delete;

protected:
  bool eventFilter(QObject *objeto, QEvent *event) override;

private:
  QSet<int> pulsadas_;
};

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
