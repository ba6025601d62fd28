/*
 * Converts audio check states to their texts and back, and summarises the verified offsets of a
 * batch as a median.
 */
#include "clips/AudioFedato.h"

#include <algorithm>

QString TextoEstado(EstadoAudio estado) {
  switch (estado) {
  case EstadoAudio::Verificado:
    return QStringLiteral("verificado");
  case EstadoAudio::NoCoincide:
    return QStringLiteral("no_coincide");
  case EstadoAudio::SinAudio:
    return QStringLiteral("sin_audio");
  case EstadoAudio::Error:
    // Leaves the switch for the final return, so a value outside the enum also reads "error".
    break;
  }
  return QStringLiteral("error");
}

std::optional<EstadoAudio> EstadoDeTexto(const QString &texto) {
  // Tries each state against TextoEstado, so the texts are written in one place only.
  for (const EstadoAudio e : {EstadoAudio::Verificado, EstadoAudio::NoCoincide,
                              EstadoAudio::SinAudio, EstadoAudio::Error})
    if (texto == TextoEstado(e))
      return e;
  return std::nullopt;
}

qint64 MedianaDesfase(const QList<ResultadoAudio> &resultados, int *cuantos) {
  QList<qint64> desfases;
  for (const ResultadoAudio &r : resultados)
    if (r.estado == EstadoAudio::Verificado)
      desfases.append(r.desfaseMs);
  if (cuantos)
    *cuantos = int(desfases.size());
  if (desfases.isEmpty())
    return 0;
  std::sort(desfases.begin(), desfases.end());
  const qsizetype mitad = desfases.size() / 2;
  if (desfases.size() % 2 == 1)
    return desfases[mitad];
  // Division truncates towards zero, so negative sums are rounded apart: -3 and 0 add up to -3 and
  // give -2, not -1.
  const qint64 suma = desfases[mitad - 1] + desfases[mitad];
  return suma >= 0 ? suma / 2 : -((-suma + 1) / 2);
}

QString TextoSinCarpetaAudios() {
  return QStringLiteral("No se ha indicado la carpeta de audios de la cabina.");
}
