#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The check of a proof package: every manifest of a folder, and for each of its clips that the
// file is there, that its size and SHA-256 are the manifest's, and (for a tagged clip) that its
// tags are the ones its manifest row gives. What fedatos-cli verificar prints.

enum class EstadoFedato { Ok, Alterado, Falta };

struct RevisionFedato {
  EstadoFedato estado = EstadoFedato::Ok;
  QString archivo;    // the clip's name (or the manifest's, when the manifest cannot be read)
  QString manifiesto; // the manifest's name
  QString motivo;     // what differs; empty when ok
  // "ok NOMBRE", "alterado NOMBRE", "falta NOMBRE".
  QString Linea() const;
};

struct ResultadoVerificacion {
  QList<RevisionFedato> fedatos; // in the manifests' order (by name), then the rows' order
  int manifiestos = 0;
  // Whether every clip is ok and there was at least one manifest.
  bool Correcto() const;
};

// Checks every manifiesto_*.json in `carpeta`. A manifest that cannot be read or is not one of
// ours is a row "alterado" of its own name.
ResultadoVerificacion VerificaCarpeta(const QString &carpeta);
