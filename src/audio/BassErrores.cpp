/*
 * Turns a numeric audio error code into its symbolic name. Code 0 and the codes the table lacks
 * leave from inside the switch with a result of their own; the rest only choose a suffix there,
 * and the last line joins it to the common prefix.
 */
#include "audio/BassErrores.h"

QString BassErrorName(int codigo) {
  const char *nombre = nullptr;
  switch (codigo) {
  case 0:
    return QStringLiteral("BASS_OK");
  case -1:
    nombre = "UNKNOWN";
    break;
  case 1:
    nombre = "MEM";
    break;
  case 2:
    nombre = "FILEOPEN";
    break;
  case 3:
    nombre = "DRIVER";
    break;
  case 4:
    nombre = "BUFLOST";
    break;
  case 5:
    nombre = "HANDLE";
    break;
  case 6:
    nombre = "FORMAT";
    break;
  case 7:
    nombre = "POSITION";
    break;
  case 8:
    nombre = "INIT";
    break;
  case 9:
    nombre = "START";
    break;
  case 10:
    nombre = "SSL";
    break;
  case 14:
    nombre = "ALREADY";
    break;
  case 18:
    nombre = "NOCHAN";
    break;
  case 19:
    nombre = "ILLTYPE";
    break;
  case 20:
    nombre = "ILLPARAM";
    break;
  case 21:
    nombre = "NO3D";
    break;
  case 22:
    nombre = "NOEAX";
    break;
  case 23:
    nombre = "DEVICE";
    break;
  case 24:
    nombre = "NOPLAY";
    break;
  case 25:
    nombre = "FREQ";
    break;
  case 27:
    nombre = "NOTFILE";
    break;
  case 29:
    nombre = "NOHW";
    break;
  case 31:
    nombre = "EMPTY";
    break;
  case 32:
    nombre = "NONET";
    break;
  case 33:
    nombre = "CREATE";
    break;
  case 34:
    nombre = "NOFX";
    break;
  case 37:
    nombre = "NOTAVAIL";
    break;
  case 38:
    nombre = "DECODE";
    break;
  case 39:
    nombre = "DX";
    break;
  case 40:
    nombre = "TIMEOUT";
    break;
  case 41:
    nombre = "FILEFORM";
    break;
  case 42:
    nombre = "SPEAKER";
    break;
  case 43:
    nombre = "VERSION";
    break;
  case 44:
    nombre = "CODEC";
    break;
  case 45:
    nombre = "ENDED";
    break;
  case 46:
    nombre = "BUSY";
    break;
  default:
    // Gaps in the numbering, such as 11 or 26, end here too, so a caller can test the result with
    // isEmpty().
    return {};
  }
  // `nombre` cannot be null here: each case that reaches this line has set it. A new case must do
  // the same or return by itself. For example, 41 gives "BASS_ERROR_FILEFORM".
  return QStringLiteral("BASS_ERROR_") + QLatin1String(nombre);
}
