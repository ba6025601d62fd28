/*
 * Reads a file's container tags straight through libavformat into a map.
 */
#include "support/EtiquetasLeidas.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

std::optional<QMap<QString, QString>> LeeEtiquetasConFfmpeg(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return std::nullopt;
  QMap<QString, QString> etiquetas;
  const AVDictionaryEntry *e = nullptr;
  // Handing back the previous entry continues the search after it; a repeated key keeps its last
  // value.
  while ((e = av_dict_get(fc->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
    etiquetas.insert(QString::fromUtf8(e->key), QString::fromUtf8(e->value));
  avformat_close_input(&fc);
  return etiquetas;
}
