#pragma once

#include <QString>
#include <QStringList>

// The package in one file to send: a .zip with one folder holding the page, the clips, the
// manifests (JSON and CSV) with their signatures and stamps, the station's certificate and the
// affidavits, so that the page works from the unpacked folder as it does from the package's.

// The files of `carpeta` that make its package, in name order: every manifiesto_*.json with its
// .csv, .p7s and .tsr, every clip its manifests name, the pages, estacion*.crt and the
// constancia_*.pdf. Only regular files of the folder count (a link is not followed). A clip that
// a manifest names and the folder lacks is named in `faltan`.
QStringList ArchivosDelPaquete(const QString &carpeta, QStringList &faltan);

// Writes `archivos` (names in `carpeta`) into a zip under the folder `raiz` inside it, whole
// under a temporary name and then given the first free of `deseado`, "deseado (2)"... (never
// over a file). Every file is stored as it is (the clips are compressed audio already).
// Returns the zip's path; empty, with `error` set, on failure.
QString EscribeZipPaquete(const QString &carpeta, const QStringList &archivos, const QString &raiz,
                          const QString &deseado, QString &error);
