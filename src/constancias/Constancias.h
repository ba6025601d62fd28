#pragma once

#include <QString>
#include <QStringList>

// The affidavits of a batch ("Constancia de transmisión"): for every advertiser whose
// commercials the batch cut, a PDF beside the manifest that lists each airing with its clip and
// the clip's SHA-256, and names the manifest by file name and SHA-256 on every page.
//
// Reads the manifest once and hashes the very bytes it read. Each PDF is
// constancia_<manifest stamp>_<advertiser>.pdf, where the stamp is what follows "manifiesto_"
// in the manifest's name; a name the folder already holds gets " (2)", " (3)"... Each file is
// written under a temporary name and renamed when complete, never over an existing file.
// Returns the paths written, in advertiser order; none when the batch has no commercials. On
// failure `error` (may be null) gets a message in Spanish and no partial file is left. One
// advertiser's affidavit that cannot be written (a full disk) does not stop the others: those
// that can be are written and returned, and `error` counts and names the ones that were not,
// with the system's reason.
// Needs a QGuiApplication (the PDF's fonts); may run on a worker thread.
QStringList GeneraConstancias(const QString &rutaManifiestoJson, QString *error);
