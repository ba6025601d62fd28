#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include "texto/FechaHora.h"

// Small text routines shared by the whole program: MySQL literals, dotted version numbers,
// tidy error-list items, and a few string tests and splitters. All are pure functions.

// ---- MySQL literals ----

// The text with MySQL's backslash escapes, without quotes. With `comodines` the LIKE pattern
// characters "%" and "_" are escaped too.
QString EscapaSQL(const QString &texto, bool comodines = false);
// The escaped text between single quotes. With a positive `longitudMaxima` smaller than the
// text, the escaped text is cut to `longitudMaxima` - 2 characters and ".." is appended.
QString SQLTexto(const QString &texto, int longitudMaxima = 0);
// '2024-05-31'
QString SQLFecha(FechaHora fecha);
// '2024-05-31 14:03:07'
QString SQLFechaHora(FechaHora fechaHora);

// ---- Versions ----

// Negative when `a` is older than `b`, 0 when equal, positive when newer. Compares at most
// `limitePartes` dot-separated parts (0 or less: all). Throws EKvnError("EConvertError") when
// a numeric part does not fit a 32-bit integer.
int ComparaVersiones(const QString &a, const QString &b, int limitePartes = 0);

// ---- Messages and error lists ----

// The text as a list item: "- " + first line capitalised, further lines indented by two
// spaces, every line ending in "." (or ":"); lines joined by CR LF. Lines are lower-cased
// before their first letter is raised, except what they quote: text between double quotes,
// words holding "/" or "\\", and a line that is a path by itself keep their case.
QString FormateaOracion(const QString &texto);
// Appends the formatted message to `texto`, on a new line (CR LF) when `texto` is not empty.
void AgregaMensaje(const QString &mensaje, QString &texto);
// Appends every line of the list to `texto`, separated by CR LF. A line starting with "\*"
// is taken as it is without those two characters; any other is passed through FormateaOracion.
void ListaATexto(const QStringList &lista, QString &texto);

// ---- String tests and splitters ----

// Not empty and only the digits 0-9.
bool EsNumero(const QString &texto);
// As many "(" as ")" (order is not checked).
bool ParentesisBalanceados(const QString &texto);
// Whether `valor` is one of the items of `lista` separated by `delimitador`.
bool EnListaDelimitada(const QString &valor, const QString &delimitador, const QString &lista,
                       bool recorta = true, bool sensibleMayusculas = false);
// Adds to `lista` the trimmed pieces of the text cut at any of the delimiters. `lista` must
// not be null.
void SeparaPorDelimitadores(const QString &texto, const QStringList &delimitadores,
                            QStringList *lista);
// The text after the last "/" (the whole text when there is none).
QString NombreDeURL(const QString &url);
// The file name of a path without its extension (the last period and what follows it).
QString NombreSinExtension(const QString &ruta);
// Whether the word ends in a vowel, accented or with diaeresis too (its plural takes "s",
// otherwise "es").
bool TerminaEnVocal(const QString &texto);
// With `minusculas` A-Z become a-z first; then a leading a-z is raised, and with
// `cadaPalabra` also every a-z after a space, "(", ")", "," or ".". Accented letters are
// never changed.
QString Capitaliza(const QString &texto, bool minusculas, bool cadaPalabra);
// 0 letter (A-Z, a-z, ÁÉÍÑÓÚ, áéíñóú), 1 digit, 3 ".", 4 anything else.
int ClaseCaracter(QChar c);
// 2 when not a letter; otherwise 0 for a vowel (accented ones too) and 1 for a consonant.
int ClaseLetra(QChar c);
