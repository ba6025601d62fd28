#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What the query browser lets run while "Solo lectura" is ticked, decided before the statement
// reaches the engine. The engine's read-only modes do not stop everything that writes: SQLite's
// query_only lets ATTACH create a file and VACUUM INTO write one, and MariaDB's read-only
// transaction lets SELECT ... INTO OUTFILE write a file on the server and SET GLOBAL change the
// server. So a statement runs only when it is one of those that read and the engine agrees:
//   SQLite: the engine's own classification (sqlite3_stmt_readonly on the connection's handle),
//   and the statement begins with SELECT, WITH, VALUES or EXPLAIN, or is a PRAGMA that only
//   reads (no value given, or one of the schema queries with its argument); never ATTACH,
//   DETACH or VACUUM, which the engine counts as reading.
//   MariaDB/MySQL, which has no statement classifier: the statement begins with SELECT, WITH,
//   VALUES, SHOW, DESCRIBE, DESC or EXPLAIN, and holds no INTO OUTFILE or INTO DUMPFILE.
// In both, one statement only. The words are read as the engine reads them: comments and quoted
// text are skipped, MySQL's executable comments (/*! ... */) are read as code, and a
// backslash in a MySQL string is taken both as an escape and as a plain character (the server's
// sql_mode decides), a statement refused if either reading refuses it.

// Why the statement may not run read-only on that connection, as a clause ("la sentencia
// escribe un archivo en el servidor (INTO OUTFILE)"); empty when it may. A statement SQLite
// cannot compile, or an empty text, is let through: the engine then refuses it itself.
QString MotivoNoSoloLectura(const QSqlDatabase &conexion, const QString &sql);

// The statement's words, upper-cased, and its punctuation (each a word of one character), as
// the rules above read them. `mysql`: MySQL's comments (# and "-- ") and quoting;
// `barraEscapa`: a backslash in a string escapes the next character.
QStringList PalabrasSql(const QString &sql, bool mysql, bool barraEscapa);
