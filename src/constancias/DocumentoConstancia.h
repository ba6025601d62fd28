#pragma once

#include <QIODevice>
#include <QString>

#include "constancias/ComercialesManifiesto.h"

// One advertiser's affidavit as a Letter PDF (Mexico's paper) drawn with QPainter on a QPdfWriter:
// the station, period and advertiser on top, the table of its airings (repeated heading on every
// page), a place to sign after the last row, and on every page a footer naming the manifest by file
// name and SHA-256, the station's signing certificate, the page number and when and where the paper
// was issued.

struct PieConstancia {
  QString manifiesto; // the manifest's file name
  QString sha256;     // SHA-256 of the manifest's bytes, lower-case hex
  QString emision;    // "Emitida el ... en el equipo ..."
  QString firma;      // SHA-256 fingerprint of the station's signing certificate; empty: unsigned
};

// Writes the document to `destino`, open for writing. False when the PDF could not be made.
// Needs a QGuiApplication (fonts); may run on any thread.
bool EscribeConstanciaPdf(QIODevice &destino, const ComercialesManifiesto &lote,
                          const AnuncianteManifiesto &anunciante, const PieConstancia &pie);
