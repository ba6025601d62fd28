#pragma once

#include <QString>

// What the log says of an event beside its start and aired length: what a clip proves and
// what the batch's manifest and the clip's tags record. Gap rows ("LOCUCIÓN") carry ID -1.
struct EventoFedato {
  qint64 idLog = -1;
  QString clave;
  QString descripcion; // for commercials, the advertiser
  QString titulo;
  QString fuente;
  int tipoAudio = 0;
};

// The class of a TipoAudio as the class boxes of the window name it: "Comerciales" (2 and 7),
// "Locuciones" (gap rows, -1), "Canciones y otros audios" (the rest).
QString ClaseTipoAudio(int tipoAudio);
