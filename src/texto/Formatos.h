#pragma once

#include <QString>

#include <optional>

#include "texto/FechaHora.h"

// The process-wide formats: Delphi-style date-time patterns and numbers with "." as the decimal
// separator, whatever the user's locale.
//
// Date-time patterns (letters are case-insensitive, as in Delphi):
//   yyyy, yy   year (four or two digits)
//   m, mm      month; minutes when it follows an h/hh (or precedes an s/ss)
//   mmm, mmmm  short and long Spanish month name
//   d, dd      day;  ddd, dddd short and long Spanish day name
//   h, hh      hour (24-hour)
//   n, nn      minutes
//   s, ss      seconds
//   z, zzz     milliseconds
//   "..." or '...'  literal text; any other character is copied
namespace Formatos {

QString FormateaFechaHora(const QString &patron, FechaHora valor);

// Parses text written with a numeric pattern (yyyy, yy, mm, dd, hh, nn, ss, zzz and literal
// separators). Returns nothing when the text does not match or the date is not valid.
std::optional<FechaHora> LeeFechaHora(const QString &patron, const QString &texto);

// Decimal number with "." as separator; `decimales` < 0 gives the shortest exact form.
QString FormateaNumero(double valor, int decimales = -1);
// Integer with "," as thousands separator.
QString FormateaMiles(qint64 valor);
// Parses a number written with "." as decimal separator.
std::optional<double> LeeNumero(const QString &texto);

// Seconds as "hh:nn:ss" (hours may exceed 23).
QString FormateaDuracion(qint64 segundos);

} // namespace Formatos
