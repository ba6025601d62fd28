#include "texto/FechaHora.h"

#include <cmath>

namespace {
// 30 December 1899 as a Julian day: constant-initialised, so global values built from
// FechaHora in other files never see it unset.
constexpr QDate kOrigen = QDate::fromJulianDay(2415019);
} // namespace

FechaHora FechaHora::de(const QDate &fecha, const QTime &hora) {
  const qint64 dias = kOrigen.daysTo(fecha);
  const qint64 msDelDia = hora.isValid() ? hora.msecsSinceStartOfDay() : 0;
  return FechaHora(dias * msPorDia + msDelDia);
}

FechaHora FechaHora::de(int anio, int mes, int dia, int hora, int minuto, int segundo, int ms) {
  return de(QDate(anio, mes, dia), QTime(hora, minuto, segundo, ms));
}

FechaHora FechaHora::deDias(double dias) {
  return FechaHora(qint64(std::llround(dias * double(msPorDia))));
}

FechaHora FechaHora::deQDateTime(const QDateTime &dt) {
  return de(dt.date(), dt.time());
}

QDate FechaHora::fecha() const {
  // Floor division, so that values before the origin still name the right day.
  qint64 dias = ms_ / msPorDia;
  if (ms_ % msPorDia < 0)
    --dias;
  return kOrigen.addDays(dias);
}

QTime FechaHora::hora() const {
  qint64 resto = ms_ % msPorDia;
  if (resto < 0)
    resto += msPorDia;
  return QTime::fromMSecsSinceStartOfDay(int(resto));
}

FechaHora FechaHora::inicioDelDia() const {
  return de(fecha());
}
