/*
 * Turns the results of the audio check into the texts and figures that are stored or shown: state
 * names and their reading back, the median offset, the heard part and the note on a shifted
 * search. The functions share no state and depend only on their arguments. TextoEstado and
 * EstadoDeTexto form a pair, the second searching the output of the first.
 */
#include "clips/AudioFedato.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

QString TextoEstado(EstadoAudio estado) {
  switch (estado) {
  case EstadoAudio::Verificado:
    return QStringLiteral("verificado");
  case EstadoAudio::NoCoincide:
    return QStringLiteral("no_coincide");
  case EstadoAudio::SinAudio:
    return QStringLiteral("sin_audio");
  case EstadoAudio::Incompleto:
    return QStringLiteral("incompleto");
  case EstadoAudio::OtraVersion:
    return QStringLiteral("otra_version");
  // Shares the final return, so a value outside the enumeration also reads as "error".
  case EstadoAudio::Error:
    break;
  }
  return QStringLiteral("error");
}

std::optional<EstadoAudio> EstadoDeTexto(const QString &texto) {
  // A state missing from this list would still be written by TextoEstado but not read back.
  for (const EstadoAudio e :
       {EstadoAudio::Verificado, EstadoAudio::NoCoincide, EstadoAudio::SinAudio, EstadoAudio::Error,
        EstadoAudio::Incompleto, EstadoAudio::OtraVersion})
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
  // Returns before the indexing below, which needs at least one element.
  if (desfases.isEmpty())
    return 0;
  std::sort(desfases.begin(), desfases.end());
  const qsizetype mitad = desfases.size() / 2;
  if (desfases.size() % 2 == 1)
    return desfases[mitad];
  const qint64 suma = desfases[mitad - 1] + desfases[mitad];
  // Division in C++ truncates towards zero, so a negative sum is rounded down by hand: -5 gives
  // -((5 + 1) / 2) = -3, where -5 / 2 would give -2.
  return suma >= 0 ? suma / 2 : -((-suma + 1) / 2);
}

QString TextoSinCarpetaAudios() {
  return QStringLiteral("No se ha indicado la carpeta de audios de la cabina.");
}

QString TextoOido(const QList<QPair<qint64, qint64>> &oidoMs, qint64 duracionMs) {
  if (duracionMs <= 0)
    return {};
  const auto segundos = [](qint64 ms) {
    return QString::number(std::llround(double(ms) / 1000.0));
  };
  QStringList tramos;
  qint64 oido = 0;
  for (const auto &[desde, hasta] : oidoMs) {
    tramos << segundos(desde) + QStringLiteral("–") + segundos(hasta) + QStringLiteral(" s");
    // Added in milliseconds, before any rounding to seconds; overlapping stretches would count
    // twice.
    oido += hasta - desde;
  }
  QString texto;
  if (tramos.isEmpty())
    texto = QStringLiteral("nada");
  else if (tramos.size() == 1)
    texto = tramos.first();
  else
    texto = tramos.mid(0, tramos.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") +
            tramos.last();
  // Rounded down, so that a part not heard never reads as 100 %.
  const qint64 porciento = oido * 100 / duracionMs;
  // The seconds are rounded to the nearest but the percentage down: 0 to 17960 ms of 30000 reads
  // "0–18 s de 30 s (59 %)".
  return texto + QStringLiteral(" de ") + segundos(duracionMs) + QStringLiteral(" s (") +
         QString::number(porciento) + QStringLiteral(" %)");
}

ResultadoAudio ResultadoNoComercial() {
  ResultadoAudio r;
  r.estado = EstadoAudio::SinAudio;
  r.mensaje = QStringLiteral("No es un comercial: solo los comerciales se verifican con su audio.");
  return r;
}

QString TextoCentrado(const QList<ResultadoAudio> &resultados) {
  int cuantos = 0;
  qint64 centro = 0;
  for (const ResultadoAudio &r : resultados)
    if (r.centroMs != 0) {
      ++cuantos;
      // The text gives one distance only, that of the last shifted result.
      centro = r.centroMs;
    }
  if (cuantos == 0)
    return {};
  const qint64 absoluto = centro < 0 ? -centro : centro;
  return QStringLiteral("La búsqueda se centró ") +
         QString::number(double(absoluto) / 1000.0, 'f', 1) +
         (centro < 0 ? QStringLiteral(" s antes") : QStringLiteral(" s después")) +
         QStringLiteral(" de la hora del registro en ") + QString::number(cuantos) +
         (cuantos == 1 ? QStringLiteral(" comercial") : QStringLiteral(" comerciales")) +
         QStringLiteral(": el reloj del grabador no coincide con el de la cabina.");
}
