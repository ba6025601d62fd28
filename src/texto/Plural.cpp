/*
 * Puts the number before the form chosen; -1 takes the plural.
 */
#include "texto/Plural.h"

QString Plural(qint64 n, QAnyStringView uno, QAnyStringView varios) {
  return QString::number(n) + u' ' + (n == 1 ? uno : varios).toString();
}
