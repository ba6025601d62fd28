#pragma once

#include <QAnyStringView>
#include <QString>

// A count as the user reads it: the number, a space and the singular form for 1, the plural
// form for any other number (0 too): Plural(1, "fedato generado", "fedatos generados") is
// "1 fedato generado". The forms may go on with the rest of the phrase ("falta", "faltan") so
// that its verb agrees as well. Every count the program writes goes through here.
QString Plural(qint64 n, QAnyStringView uno, QAnyStringView varios);
