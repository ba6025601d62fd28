#pragma once

#include <QString>

// The debug password. Kept in the ini file, section [DEBUG], never in clear: a PBKDF2-HMAC-SHA256
// hash (key Hash, hex) of the password with a random salt (key Sal, hex) and its iteration count
// (key Iteraciones). `fedatos-cli clave-debug` sets it. With no hash stored no password opens
// the debug window.

// Iterations of a newly stored hash.
inline constexpr int kIteracionesClaveDebug = 100000;

bool HayClaveDebug();
// Stores the hash of `clave` with a new salt. Throws EKvnError when the ini cannot be written
// or the password is empty.
void GuardaClaveDebug(const QString &clave, int iteraciones = kIteracionesClaveDebug);
// True when `intento` is the stored password (compared in constant time); false without one.
bool ClaveDebugCorrecta(const QString &intento);

// The guard of the password ways in: in debug mode it lets in at once; otherwise it asks with
// the masked prompt ("Contraseña de depuración" / "Escriba el código:") and lets in only on the
// right password. Without a stored password it does not ask and keeps the way closed. A wrong
// answer is logged, never the text typed; a cancelled prompt does nothing.
bool AutorizaDebug();

// The hidden corner of the button panels: a point (in pnlBotones coordinates) within 10 pixels
// of its top-left corner.
inline bool EnEsquinaDebug(int x, int y) {
  return x <= 10 && y <= 10;
}
