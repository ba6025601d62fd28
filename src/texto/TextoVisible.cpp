/*
 * Rewrites a text one UTF-16 unit at a time into a form that fits one terminal line; doubling the
 * backslash keeps a written escape distinct from the same characters in the input.
 */
#include "texto/TextoVisible.h"

bool EsControlBidireccional(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
         (u >= 0x2066 && u <= 0x2069);
}

QString TextoVisible(const QString &texto) {
  QString r;
  r.reserve(texto.size());
  for (const QChar c : texto) {
    switch (c.unicode()) {
    case u'\\':
      r += QStringLiteral("\\\\");
      continue;
    case u'\n':
      r += QStringLiteral("\\n");
      continue;
    case u'\r':
      r += QStringLiteral("\\r");
      continue;
    case u'\t':
      r += QStringLiteral("\\t");
      continue;
    default:
      break;
    }
    const QChar::Category categoria = c.category();
    if (categoria == QChar::Other_Control || categoria == QChar::Separator_Line ||
        categoria == QChar::Separator_Paragraph || EsControlBidireccional(c))
      r += QStringLiteral("\\u") +
           QStringLiteral("%1").arg(uint(c.unicode()), 4, 16, QLatin1Char(u'0'));
    else
      r += c;
  }
  return r;
}
