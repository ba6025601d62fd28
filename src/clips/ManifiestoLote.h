#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "clips/AudioFedato.h"
#include "clips/FedatosUtils.h"
#include "clips/HuellaArchivo.h"
#include "clips/Manifiesto.h"
#include "reportdb/EventoReporte.h"

// The proof package of a batch: beside the clips, a manifest (manifiesto_<yyyymmdd_hhnnss>.json
// and the same rows as .csv) with every clip's event, its recordings and cut offsets, and the
// SHA-256 of clip and recordings, so that a third party can check that nothing was edited.

struct PeticionLote;
struct ResultadoLote;

// A clip the batch wrote, with what it was made from.
struct FedatoLote {
  EventoReporte evento;
  int margen = 0;
  PlanFedato plan;   // the recordings, the cut and the clip's path
  CorteFedato corte; // tagged or not, and the clip's length as measured after the cut
  ResultadoAudio audio;
  // Cut around where its audio aired: the aired start (the logged one plus the offset).
  std::optional<FechaHora> inicioAire;
};

// A ticked row whose clip was not written, with its own messages.
struct FalloLote {
  EventoReporte evento;
  QString mensaje;
  ResultadoAudio audio;
};

// The hashes of a batch's recordings, computed on threads of their own while the batch goes on
// cutting: a recording is asked for as soon as a plan names it and read and hashed once per
// batch, however many clips it feeds. De() waits for its result. The destructor waits for what
// is still running. (A clip is hashed by the cut itself, before it takes its name.)
class HuellasArchivos {
public:
  // `huella` hashes one recording (empty: CalculaHuella); it may be called on several threads.
  explicit HuellasArchivos(std::function<HuellaArchivo(const QString &)> huella = {});
  ~HuellasArchivos();
  HuellasArchivos(const HuellasArchivos &) = delete;
  HuellasArchivos &operator=(const HuellasArchivos &) = delete;

  void Pide(const QString &archivo);
  HuellaArchivo De(const QString &archivo);

private:
  struct Datos;
  std::unique_ptr<Datos> d_;
};

// The batch's manifest: each clip under the name it took, with the size and SHA-256 of the bytes
// written there (CorteFedato), and its recordings' hashes.
Manifiesto ManifiestoDelLote(const PeticionLote &peticion, const ResultadoLote &resultado,
                             const QDateTime &generado, HuellasArchivos &huellas);

// Writes the manifest's two files into the batch's folder, each written whole under a
// temporary name and then given its name atomically, never over an existing file: a batch that
// meets another (in the same second, or at once) gets "_2", "_3"... Returns the JSON file's
// path; empty when it could not be written. `error` says what failed (the JSON, or only the
// CSV).
QString EscribeManifiesto(const QString &carpeta, const Manifiesto &manifiesto,
                          const QDateTime &generado, QString &error);
// The same for a JSON object as it stands (its CSV as Manifiesto::DeJson reads it).
QString EscribeManifiesto(const QString &carpeta, const QJsonObject &manifiesto,
                          const QDateTime &generado, QString &error);

// The package of a finished batch: the manifest, then the affidavits made from it. Called once
// the clips are written (also after a cancel, for the clips written until then); nothing when
// no row was tried. Returns the manifest's path; a failure is added to the batch's errors, so
// that the batch is not reported as complete.
QString GeneraPaquetePrueba(const PeticionLote &peticion, ResultadoLote &resultado,
                            HuellasArchivos &huellas);
