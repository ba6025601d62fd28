#pragma once

#include <QString>

#include <optional>

// Every message box, question and prompt of the program goes through this interface. The
// desktop program installs the Qt implementation, the command line a terminal one, and tests a
// scripted responder that records what was shown and answers as told.
enum class IconoDialogo { Error, Advertencia, Informacion, Pregunta };

class DialogosUsuario {
public:
  virtual ~DialogosUsuario() = default;

  virtual void Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) = 0;
  // A yes/no question; true for "Sí".
  virtual bool Pregunta(const QString &titulo, const QString &texto) = 0;
  // Prompts return nothing when the user cancels.
  virtual std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) = 0;
  virtual std::optional<QString> PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                                    const QString &filtro) = 0;
  virtual std::optional<QString> PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                                  const QString &filtro) = 0;
  // A masked text prompt (passwords); the answer is never logged.
  virtual std::optional<QString> PideContrasena(const QString &titulo, const QString &texto) = 0;
  // A read-only text under a prompt line (release notes, error lists, server answers); true
  // when closed with OK. Until a viewer window is installed it is an information box.
  virtual bool MuestraTexto(const QString &titulo, const QString &indicacion, const QString &texto,
                            bool mostrarCancelar);
  // A yes/no question before something that cannot be undone (a deletion): "No" is the default
  // answer, so Enter does not confirm it. By default asked as Pregunta.
  virtual bool PreguntaNoPorDefecto(const QString &titulo, const QString &texto) {
    return Pregunta(titulo, texto);
  }
  // A message with the buttons OK and Cancel; true for OK. By default asked as a yes/no question.
  virtual bool Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) {
    Q_UNUSED(icono);
    return Pregunta(titulo, texto);
  }
  // Shows a folder in the desktop's file manager; false when it could not (always without a
  // desktop, as on the terminal).
  virtual bool AbreCarpeta(const QString &carpeta) {
    Q_UNUSED(carpeta);
    return false;
  }
};

// The installed implementation; the terminal one when nothing was installed. Called from
// work on another thread it answers through the main thread (the caller waits for the user);
// once that work was abandoned nothing is shown: messages go to the log, prompts and
// questions are answered as cancelled.
DialogosUsuario &Dialogos();
// Installs `dialogos` (not owned; nullptr goes back to the terminal one).
void InstalaDialogos(DialogosUsuario *dialogos);

// Shortcuts for the two boxes every action ends with.
void MuestraError(const QString &texto, const QString &titulo = {});
void MuestraInformacion(const QString &texto, const QString &titulo = {});

// Answers on standard error / standard input: prompts are cancelled, questions answered "No"
// unless standard input is a terminal.
class DialogosTerminal : public DialogosUsuario {
public:
  void Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) override;
  bool Pregunta(const QString &titulo, const QString &texto) override;
  std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) override;
  std::optional<QString> PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                            const QString &filtro) override;
  std::optional<QString> PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                          const QString &filtro) override;
  std::optional<QString> PideContrasena(const QString &titulo, const QString &texto) override;
};
