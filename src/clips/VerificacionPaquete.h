#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "pagina/RevisionPagina.h"

// The check of a proof package: every manifest of a folder, and for each of its clips that the
// file is there as a file of the folder (not a link), that its size and SHA-256 are the
// manifest's, and (for a tagged clip) that its tags are the ones its manifest row gives. What
// fedatos-cli verificar prints. The manifest's rows without a clip are given back as they are
// recorded; a manifest without a single clip proves nothing and fails the check.

enum class EstadoFedato { Ok, Alterado, Falta };

struct RevisionFedato {
  EstadoFedato estado = EstadoFedato::Ok;
  QString archivo;    // the clip's name (or the manifest's, when the manifest cannot be read)
  QString manifiesto; // the manifest's name
  QString motivo;     // what differs; empty when ok
  // "ok NOMBRE", "alterado NOMBRE", "falta NOMBRE", the name as TextoVisible shows it.
  QString Linea() const;
};

// A row of a manifest whose clip the batch could not write, as the manifest records it.
struct FallidoManifiesto {
  QString manifiesto;
  QString inicio; // the event's aired start as recorded ("2024-03-15T10:30:00")
  QString clave;
  QString descripcion;
  QString mensaje; // why, as the batch said it
  // "fallido MANIFIESTO: INICIO CLAVE DESCRIPCION: MENSAJE" on one line, every text shown by
  // TextoVisible.
  QString Linea() const;
};

struct ResultadoVerificacion {
  QList<RevisionFedato> fedatos; // in the manifests' order (by name), then the rows' order
  QList<FallidoManifiesto> fallidos;
  QStringList sinFedatos; // manifests read that hold no clip
  // Manifests of a batch that was cancelled: the package is incomplete.
  QStringList cancelados;
  // Files of the folder that no manifest names and that are no part of a package (a clip put
  // there by hand): listed, they fail nothing.
  QStringList ajenos;
  QList<RevisionPagina> paginas; // the folder's pages (index.html) against their manifests
  int manifiestos = 0;
  // The check stopped on an interruption signal: what is listed is what was checked by then.
  bool interrumpida = false;
  // Whether every clip is ok, there was at least one manifest, each holds a clip, none is of a
  // cancelled batch and every page says what its manifest says.
  bool Correcto() const;
  // "Resumen: N fedatos en M manifiestos: A ok, B alterados, C faltan; D eventos sin fedato."
  QString Resumen() const;
};

// Checks every manifiesto_*.json in `carpeta`. A manifest that cannot be read, is not one of
// ours, is a link, is not a regular file or is larger than kLimiteManifiesto is a row
// "alterado" of its own name. An interruption signal (SenalRecibida) stops the check between
// reads and inside the hashing of a clip.
// `alLeer`, when given, receives each manifest's bytes as read (its signature is checked on them).
ResultadoVerificacion VerificaCarpeta(
    const QString &carpeta,
    const std::function<void(const QString &nombre, const QByteArray &bytes)> &alLeer = {},
    const OpcionesRevisionFirma &opcionesFirma = {});
// A manifest of ours is far smaller: anything larger is not read.
constexpr qint64 kLimiteManifiesto = 64 * 1024 * 1024;
