#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

#include "clips/DuracionFedato.h"

struct PlanFedato;

// What kind of problem kept a clip from being written.
enum class TipoErrorFedato {
  Ninguno,
  Plan,         // the event or the recordings do not allow the clip (lookup, lengths, gaps)
  Herramienta,  // the clip tool could not be started, or failed
  Verificacion, // the clip written does not last what was asked
  Destino,      // the output folder or the clip's name
  Cancelado     // the work was stopped while the clip was being made
};

// How a cut went: on success, the length declared by what it was cut from (to check the clip
// against); otherwise the kind and the message for the user (without list formatting).
struct CorteHecho {
  TipoErrorFedato error = TipoErrorFedato::Ninguno;
  QString mensaje;
  DuracionContenedor origen;
  // What the clip decoded to, when the cutter decoded it in this process (our library does
  // before the clip gets its name); nothing when the clip is still to be measured.
  std::optional<DuracionContenedor> decodificado;
  bool Correcto() const { return error == TipoErrorFedato::Ninguno; }
};

class CacheGrabaciones;

// Writes the clip of a plan. `salida` is where the clip goes (a private folder; the name is the
// clip's), `destino` the clip's final path (for the messages), `temporal` a private folder of the
// run for anything else the tool writes.
class CortadorFedato {
public:
  virtual ~CortadorFedato() = default;
  virtual CorteHecho Corta(const PlanFedato &plan, const QString &salida, const QString &destino,
                           const QString &temporal, const QMap<QString, QString> &etiquetas,
                           CacheGrabaciones &grabaciones) = 0;
  // Whether the clips it writes carry the tags it is given.
  virtual bool Etiqueta() const = 0;
};

// The cutter the setting names: the default tool path means our own library, in this process;
// any other path (GPAC's MP4Box) is run as a process through the command templates, joining the
// recordings first when the clip runs over more than one.
std::unique_ptr<CortadorFedato> CortadorConfigurado();
// Each of the two, whatever the setting says (the path is the tool the templates run).
std::unique_ptr<CortadorFedato> CortadorPropio();
std::unique_ptr<CortadorFedato> CortadorPlantillas(const QString &exe);
