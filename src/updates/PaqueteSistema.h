#pragma once

#include <QString>

// Whether a folder belongs to the system's package manager. The Debian package installs, beside
// its executables, the marker file kMarcaPaquete ("paquete=NAME" and "carpeta=/opt/fedatos",
// the folder as the package lists it). A folder is the package's when it, or a folder above it,
// holds that marker and dpkg's file list of that package (under the same root, so a package
// unpacked with dpkg --root=DIR counts too) names the marker: a copy of the folder made by hand
// keeps its marker but is no longer the package's.

inline constexpr char kMarcaPaquete[] = "paquete-del-sistema";

// The name of the package that owns `carpeta` (or a folder above it); empty when none does.
QString PaqueteDeCarpeta(const QString &carpeta);

// What the user is told instead of installing into the package's folder.
QString MensajeGestorPaquetes(const QString &paquete);
