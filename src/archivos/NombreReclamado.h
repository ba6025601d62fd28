#pragma once

#include <QString>

#include <QByteArray>
#include <QFileDevice>

#include <functional>

// A file the user keeps is never replaced: a finished file, written under a temporary name of
// our own on the same file system, is given its final name atomically, and when that name is
// taken the next candidate is tried. Two runs writing into one folder at once both come out
// whole, whatever the other (or anyone) put there meanwhile.

// Gives `temporal` the first of `candidato(1)`, `candidato(2)`... that no file holds (an empty
// candidate ends the list). Each name
// is claimed in one step (renameat2 with RENAME_NOREPLACE; where the file system lacks it, a
// hard link and then the removal of the temporary name). Returns the path claimed; empty, with
// `error` set, when none could be (the temporary file is then still there, for its owner).
QString ReclamaNombre(const QString &temporal, const std::function<QString(int n)> &candidato,
                      QString &error);

// Moves `de` to `a` in one step unless a file holds `a` (renameat2 with RENAME_NOREPLACE; where
// the file system lacks it, a hard link and then the removal of `de`). 0 when moved, otherwise
// the system's error: EEXIST when `a` is taken.
int MueveSinReemplazar(const QString &de, const QString &a);

// `deseado` for n = 1, otherwise " (n)" before its extension: "Radio_20240315_101000 (2).m4a".
QString NombreNumerado(const QString &deseado, int n);

// ReclamaNombre over `deseado`, "deseado (2)"... as NombreNumerado gives them.
QString ReclamaNombreLibre(const QString &temporal, const QString &deseado, QString &error);

// Writes all of `datos` to the open file `f` (straight to its descriptor, past Qt's buffer) and
// flushes it to the disk. False, with `motivo` the system's reason ("No space left on device"),
// when it could not: a write cut short by a full disk says why, where QFile would say nothing.
bool EscribeCompleto(QFileDevice &f, const QByteArray &datos, QString &motivo);
