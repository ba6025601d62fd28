#include "texto/TextoHeredado.h"

#include <QStringDecoder>

QString TextoDeBytes(const QByteArray &bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString texto = utf8.decode(bytes);
  if (!utf8.hasError())
    return texto;
  QStringDecoder windows1252("Windows-1252", QStringDecoder::Flag::Stateless);
  if (windows1252.isValid())
    return windows1252.decode(bytes);
  // Without ICU Qt knows no Windows code page; Latin-1 agrees with it outside 0x80-0x9F.
  return QString::fromLatin1(bytes);
}
