#include "texto/FormatosProceso.h"

#include <QLocale>

#include <clocale>

void EstableceFormatosProceso() {
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
  // QCoreApplication adopts the user's locale for the C library; libraries that print numbers
  // with printf (FFmpeg, the database clients) must keep using ".".
  std::setlocale(LC_NUMERIC, "C");
}
