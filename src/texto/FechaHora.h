#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

// A naive wall-clock date-time: no time zone and no daylight-saving shifts, as the booth's
// DATETIME columns and the recordings' names are local wall time. Kept as whole milliseconds
// since 30 December 1899 00:00, so arithmetic is exact; the day-number form (days since that
// date, the fraction being the time of day) is produced only where a value is shown or stored
// as such.
class FechaHora {
public:
  static constexpr qint64 msPorSegundo = 1000;
  static constexpr qint64 msPorDia = 86'400'000;

  constexpr FechaHora() = default;
  static constexpr FechaHora deMs(qint64 ms) { return FechaHora(ms); }
  static FechaHora de(const QDate &fecha, const QTime &hora = QTime(0, 0));
  static FechaHora de(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0,
                      int ms = 0);
  // The day-number value, rounded to the nearest millisecond.
  static FechaHora deDias(double dias);
  // Wall-clock fields of a QDateTime, whatever its time spec.
  static FechaHora deQDateTime(const QDateTime &dt);

  constexpr qint64 ms() const { return ms_; }
  double dias() const { return double(ms_) / double(msPorDia); }
  QDate fecha() const;
  QTime hora() const;

  constexpr FechaHora masMs(qint64 ms) const { return FechaHora(ms_ + ms); }
  constexpr FechaHora masSegundos(qint64 s) const { return FechaHora(ms_ + s * msPorSegundo); }
  FechaHora masDias(int dias) const { return FechaHora(ms_ + qint64(dias) * msPorDia); }
  FechaHora inicioDelDia() const;
  constexpr qint64 msHasta(FechaHora otra) const { return otra.ms_ - ms_; }

  friend constexpr auto operator<=>(FechaHora, FechaHora) = default;

private:
  constexpr explicit FechaHora(qint64 ms) : ms_(ms) {}
  qint64 ms_ = 0;
};

// Rounding of a millisecond span to whole seconds, the two ways the clip arithmetic needs.
constexpr qint64 SegundosHaciaArriba(qint64 ms) {
  return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}
constexpr qint64 SegundosHaciaAbajo(qint64 ms) {
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
