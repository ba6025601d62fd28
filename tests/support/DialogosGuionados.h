#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <optional>

#include "hilos/Dialogos.h"

// A scripted DialogosUsuario for tests. Records every call and answers from queued answers:
// questions take the next queued yes/no (none queued: "No"); folder, file and password prompts
// take the next queued text (none queued: cancelled); OK/Cancel messages take the next queued
// yes/no as OK/Cancel (none queued: Cancel). Installed while it lives.
class DialogosGuionados : public DialogosUsuario {
public:
  enum class Tipo {
    Mensaje,
    Pregunta,
    PideCarpeta,
    PideArchivoGuardar,
    PideArchivoAbrir,
    PideContrasena,
    MuestraTexto,
    Confirma,
    AbreCarpeta
  };
  struct Llamada {
    Tipo tipo;
    IconoDialogo icono;
    QString titulo;
    QString texto;     // the message, question or prompt text; the initial value for file prompts
    QString filtro;    // file prompts only
    QString contenido; // MuestraTexto only: the text shown under the prompt
  };

  DialogosGuionados();
  ~DialogosGuionados() override;
  DialogosGuionados(const DialogosGuionados &) = delete;
  DialogosGuionados &operator=(const DialogosGuionados &) = delete;

  void ResponderPregunta(bool si) { preguntas_.enqueue(si); }
  // std::nullopt answers "cancelled".
  void ResponderTexto(std::optional<QString> texto) { textos_.enqueue(std::move(texto)); }

  const QList<Llamada> &llamadas() const { return llamadas_; }
  // Calls of one kind, and texts of the messages shown with one icon.
  QList<Llamada> llamadasDe(Tipo tipo) const;
  QStringList mensajes(IconoDialogo icono) const;
  int respuestasPendientes() const { return int(preguntas_.size() + textos_.size()); }
  void Limpia();

  void Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) override;
  bool Pregunta(const QString &titulo, const QString &texto) override;
  std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) override;
  std::optional<QString> PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                            const QString &filtro) override;
  std::optional<QString> PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                          const QString &filtro) override;
  std::optional<QString> PideContrasena(const QString &titulo, const QString &texto) override;
  // Recorded with the prompt as `texto`; answers OK.
  bool MuestraTexto(const QString &titulo, const QString &indicacion, const QString &texto,
                    bool mostrarCancelar) override;
  bool Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) override;
  // Recorded with the folder as `texto`; answers that it opened.
  bool AbreCarpeta(const QString &carpeta) override;

private:
  std::optional<QString> SiguienteTexto();

  QList<Llamada> llamadas_;
  QQueue<bool> preguntas_;
  QQueue<std::optional<QString>> textos_;
};
