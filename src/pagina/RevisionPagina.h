#pragma once

#include <QList>
#include <QString>

#include "firma/FirmaPaquete.h"

// The check of a package's pages (`verificar`): each index.html of the folder must say what its
// manifest says. Its data must be the manifest's own JSON, name and SHA-256, with the
// signature's fingerprint and the stamp's time that the folder's .p7s and .tsr give, and the
// rest of the page must be the page this program writes for that data, so that neither a row
// edited in the data nor a script edited to show something else passes. A folder without a
// page is checked as before.

struct RevisionPagina {
  QString pagina;     // the page's file name
  QString manifiesto; // the manifest its data names (empty when it names none)
  bool alterada = false;
  QString motivo; // what differs; empty when it checks
  // "pagina ok NOMBRE" or "pagina alterada NOMBRE", the name as TextoVisible shows it.
  QString Linea() const;
};

// Every page of `carpeta` (index.html, "index (2).html"...), in name order.
// The signature and stamp are checked with `opciones`, as `verificar` checks them.
QList<RevisionPagina> RevisaPaginasCarpeta(const QString &carpeta,
                                           const OpcionesRevisionFirma &opciones = {});
