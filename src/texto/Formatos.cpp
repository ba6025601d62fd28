/*
 * Converts date-times, numbers and durations to text and back by fixed conventions, whatever the
 * user's locale. The date-time writer and reader both walk the pattern left to right in runs of
 * one character and share the helpers that measure a run and look ahead for seconds, so the
 * surroundings of an "m" decide between month and minutes. The writer takes its calendar fields
 * from a FechaHora; the reader collects them from the text and builds one at the end. Readers
 * report bad input as an empty optional, and no state outlives a call.
 */
#include "texto/Formatos.h"

#include <QLocale>

namespace Formatos {
namespace {

const char *const kMesesCortos[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                    "jul", "ago", "sep", "oct", "nov", "dic"};
const char *const kMesesLargos[] = {"enero",      "febrero", "marzo",     "abril",
                                    "mayo",       "junio",   "julio",     "agosto",
                                    "septiembre", "octubre", "noviembre", "diciembre"};
// Monday comes first because QDate::dayOfWeek() gives 1 for Monday and the writer indexes with
// that number less one.
const char *const kDiasCortos[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
const char *const kDiasLargos[] = {"lunes",   "martes", "miércoles", "jueves",
                                   "viernes", "sábado", "domingo"};

// Length of the run that starts at i, ignoring case, so "YYyy" counts as 4. i must be inside the
// pattern; the result is at least 1, which keeps the pattern loops moving.
int CuentaIguales(const QString &p, qsizetype i) {
  const QChar c = p.at(i).toLower();
  int n = 1;
  while (i + n < p.size() && p.at(i + n).toLower() == c)
    ++n;
  return n;
}

// The width is a minimum: 7 with width 2 gives "07", while 123 stays "123".
QString Ceros(int valor, int ancho) {
  return QStringLiteral("%1").arg(valor, ancho, 10, QLatin1Char('0'));
}

// True when the next pattern letter after position i (skipping literals and separators)
// is a seconds specifier, which makes a preceding "m" mean minutes.
bool SiguenSegundos(const QString &p, qsizetype i) {
  for (qsizetype j = i; j < p.size(); ++j) {
    const QChar c = p.at(j).toLower();
    if (c == QLatin1Char('s'))
      return true;
    if (c.isLetter())
      return false;
  }
  return false;
}

} // namespace

QString FormateaFechaHora(const QString &patron, FechaHora valor) {
  const QDate f = valor.fecha();
  const QTime t = valor.hora();
  QString r;
  // Set by an hour and kept across separators and quoted text, so the "mm" of "hh:mm" means
  // minutes; the next field clears it, and in "hh:mm dd/mm" the last "mm" is the month.
  bool trasHora = false;
  for (qsizetype i = 0; i < patron.size();) {
    const QChar c = patron.at(i);
    const QChar lc = c.toLower();
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // Only the same quote character closes the literal, so the other kind may appear inside it.
      // Without a closing quote the rest of the pattern is copied.
      const qsizetype fin = patron.indexOf(c, i + 1);
      const qsizetype hasta = fin < 0 ? patron.size() : fin;
      r += patron.mid(i + 1, hasta - i - 1);
      i = hasta + 1;
      continue;
    }
    const int n = CuentaIguales(patron, i);
    if (lc == QLatin1Char('y')) {
      r += n >= 3 ? Ceros(f.year(), 4) : Ceros(f.year() % 100, 2);
    } else if (lc == QLatin1Char('m')) {
      if (n <= 2 && (trasHora || SiguenSegundos(patron, i + n)))
        r += n == 2 ? Ceros(t.minute(), 2) : QString::number(t.minute());
      else if (n == 1)
        r += QString::number(f.month());
      else if (n == 2)
        r += Ceros(f.month(), 2);
      else
        r += QString::fromUtf8(n == 3 ? kMesesCortos[f.month() - 1] : kMesesLargos[f.month() - 1]);
      trasHora = false;
    } else if (lc == QLatin1Char('d')) {
      if (n == 1)
        r += QString::number(f.day());
      else if (n == 2)
        r += Ceros(f.day(), 2);
      else
        r += QString::fromUtf8(n == 3 ? kDiasCortos[f.dayOfWeek() - 1]
                                      : kDiasLargos[f.dayOfWeek() - 1]);
    } else if (lc == QLatin1Char('h')) {
      r += n >= 2 ? Ceros(t.hour(), 2) : QString::number(t.hour());
      trasHora = true;
      i += n;
      continue;
    } else if (lc == QLatin1Char('n')) {
      r += n >= 2 ? Ceros(t.minute(), 2) : QString::number(t.minute());
    } else if (lc == QLatin1Char('s')) {
      r += n >= 2 ? Ceros(t.second(), 2) : QString::number(t.second());
    } else if (lc == QLatin1Char('z')) {
      r += n >= 3 ? Ceros(t.msec(), 3) : QString::number(t.msec());
    } else {
      r += patron.mid(i, n);
      i += n;
      continue; // separators do not end the "m after h" context
    }
    if (lc != QLatin1Char('m'))
      trasHora = false;
    i += n;
  }
  return r;
}

std::optional<FechaHora> LeeFechaHora(const QString &patron, const QString &texto) {
  // The defaults are FechaHora's origin, so a pattern with only a time yields the time of day
  // alone: "14:30" read with "hh:nn" is 52,200,000 ms.
  int anio = 1899, mes = 12, dia = 30, hora = 0, minuto = 0, segundo = 0, ms = 0;
  bool tieneFecha = false;
  bool trasHora = false;
  qsizetype pos = 0;
  for (qsizetype i = 0; i < patron.size();) {
    const QChar lc = patron.at(i).toLower();
    const int n = CuentaIguales(patron, i);
    // Takes exactly `ancho` digits at pos, whatever the run length in the pattern, so "yyyymmdd"
    // splits "20240531" without separators and "d" needs "05", not "5". The digit test refuses
    // signs and blanks that toInt would accept.
    auto leeNumero = [&](int ancho, int &destino) {
      if (pos + ancho > texto.size())
        return false;
      bool ok = false;
      const QStringView trozo = QStringView(texto).mid(pos, ancho);
      for (QChar ch : trozo)
        if (!ch.isDigit() || ch.unicode() > 127)
          return false;
      destino = trozo.toInt(&ok);
      pos += ancho;
      return ok;
    };
    bool ok = true;
    if (lc == QLatin1Char('y')) {
      int v = 0;
      ok = leeNumero(n >= 3 ? 4 : 2, v);
      // Two-digit years always fall in 2000-2099: "99" is 2099.
      anio = n >= 3 ? v : 2000 + v;
      tieneFecha = true;
    } else if (lc == QLatin1Char('m')) {
      if (trasHora || SiguenSegundos(patron, i + n))
        ok = leeNumero(2, minuto);
      else {
        ok = leeNumero(2, mes);
        tieneFecha = true;
      }
    } else if (lc == QLatin1Char('d')) {
      ok = leeNumero(2, dia);
      tieneFecha = true;
    } else if (lc == QLatin1Char('h')) {
      ok = leeNumero(2, hora);
      trasHora = true;
      i += n;
      if (!ok)
        return std::nullopt;
      continue;
    } else if (lc == QLatin1Char('n')) {
      ok = leeNumero(2, minuto);
    } else if (lc == QLatin1Char('s')) {
      ok = leeNumero(2, segundo);
    } else if (lc == QLatin1Char('z')) {
      ok = leeNumero(3, ms);
    } else {
      // Separators must match exactly, case included; text that ends early gives a shorter piece
      // and fails here.
      if (texto.mid(pos, n) != patron.mid(i, n))
        return std::nullopt;
      pos += n;
      i += n;
      continue;
    }
    if (!ok)
      return std::nullopt;
    if (lc != QLatin1Char('m'))
      trasHora = false;
    i += n;
  }
  // Text left over after the pattern is a mismatch, not something to ignore.
  if (pos != texto.size())
    return std::nullopt;
  const QDate fecha(anio, mes, dia);
  const QTime t(hora, minuto, segundo, ms);
  if ((tieneFecha && !fecha.isValid()) || !t.isValid())
    return std::nullopt;
  return FechaHora::de(fecha, t);
}

QString FormateaNumero(double valor, int decimales) {
  const QLocale c = QLocale::c();
  // In the C locale no thousands separators are written, and the shortest form still reads back as
  // the same double.
  if (decimales < 0)
    return c.toString(valor, 'g', QLocale::FloatingPointShortest);
  return c.toString(valor, 'f', decimales);
}

QString FormateaMiles(qint64 valor) {
  QString digitos = QString::number(valor < 0 ? -valor : valor);
  // Working from the right keeps the positions still to be visited unshifted: 1234567 becomes
  // 1234,567 and then 1,234,567. Stopping at 0 avoids a leading comma.
  for (qsizetype i = digitos.size() - 3; i > 0; i -= 3)
    digitos.insert(i, QLatin1Char(','));
  return valor < 0 ? QLatin1Char('-') + digitos : digitos;
}

std::optional<double> LeeNumero(const QString &texto) {
  bool ok = false;
  const double v = QLocale::c().toDouble(texto.trimmed(), &ok);
  if (!ok)
    return std::nullopt;
  return v;
}

QString FormateaDuracion(qint64 segundos) {
  const bool negativo = segundos < 0;
  // The sign is set aside first, because division and remainder would give each part its own
  // minus: -3725 becomes "-01:02:05".
  if (negativo)
    segundos = -segundos;
  return (negativo ? QStringLiteral("-") : QString()) + Ceros(int(segundos / 3600), 2) +
         QLatin1Char(':') + Ceros(int(segundos / 60 % 60), 2) + QLatin1Char(':') +
         Ceros(int(segundos % 60), 2);
}

} // namespace Formatos
