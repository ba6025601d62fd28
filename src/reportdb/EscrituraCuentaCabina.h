#pragma once

#include <QString>

#include <optional>

// Writes the booth server account to `cabina.cnf` in the program folder (the file that
// LeeCuentaCabina reads): an option file in MySQL's format, group [cabina] with user=,
// password= and port=. Other groups, other keys of [cabina] and comments are kept as they are.
//
// The password never leaves this file in clear: no log line, error text or exception names
// it. The file is written under a fresh name in the same folder, created 0600 (owner only)
// before anything is written to it, flushed to disk and renamed over the old one, so that
// nobody ever reads it half written or with wider permissions.

struct CambioCuentaCabina {
  QString usuario;
  // Nothing keeps the stored password as it is.
  std::optional<QString> contrasena;
  int puerto = 3306;
};

// The text of the file after the change, from its current text (empty when there is none).
QString TextoCuentaCabina(const QString &actual, const CambioCuentaCabina &cambio);

// Writes the change to ArchivoCuentaCabina(). Throws EKvnError when it cannot; the old file is
// then left as it was.
void GuardaCuentaCabina(const CambioCuentaCabina &cambio);
