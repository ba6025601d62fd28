/*
 * Maps an audio type number to its class label; unlisted numbers share the default.
 */
#include "clips/EventoFedato.h"

QString ClaseTipoAudio(int tipoAudio) {
  switch (tipoAudio) {
  case 2:
  case 7:
    return QStringLiteral("Comerciales");
  case -1:
    return QStringLiteral("Locuciones");
  default:
    return QStringLiteral("Canciones y otros audios");
  }
}
