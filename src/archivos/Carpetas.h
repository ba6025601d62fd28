#pragma once

#include <QString>

// Why the program's temporary folder could not be had: the path tried and the system's reason.
struct FallaCarpetaTemporal {
  QString ruta;
  QString motivo;
};

// The temporary folder of the user who runs the program: under the system's temporary folder
// (TMPDIR), named after the product, its major version and the user's id (/tmp/FEDATOS1-1000),
// made by this user with mode 0700; with a final separator when asked. A folder of that name
// that is not the user's own private folder (another user's, a link, open to others) is never
// used: a fresh private folder beside it (/tmp/FEDATOS1-1000-XXXXXX) serves this run instead.
// Empty when no private folder can be made; `falla` then names the path and the reason.
QString CarpetaTemporal(bool conSeparadorFinal = false, FallaCarpetaTemporal *falla = nullptr);

// The user's desktop folder, with a final separator.
QString CarpetaEscritorio();

// Puts on the desktop a launcher for `destino` (a freedesktop .desktop file named after the
// target's file name, starting in the target's folder). Returns whether it was written; false
// when such a launcher is already there.
bool CreaAccesoDirecto(const QString &destino);

// Whether the file or folder `ruta` is, or would be once made, in the recordings' folder
// `rutaGrabalia` or under it (symbolic links resolved): nothing of ours is written there.
bool EnCarpetaDeGrabaciones(const QString &ruta, const QString &rutaGrabalia);
