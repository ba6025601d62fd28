#include "texto/KvnStrings.h"

#include "common/Errores.h"
#include "texto/Formatos.h"

#include <QtGlobal>

#include <algorithm>

namespace {

const QString kSaltoLinea = QStringLiteral("\r\n");

// Blanks are spaces and control characters, the characters the trims below remove.
bool EsBlanco(QChar c) {
  // Differs from QString::trimmed: a NUL is removed too, while a no-break space stays.
  return c.unicode() <= u' ';
}

QString RecortaIzquierda(const QString &texto) {
  qsizetype i = 0;
  while (i < texto.size() && EsBlanco(texto.at(i)))
    ++i;
  return texto.mid(i);
}

QString RecortaDerecha(const QString &texto) {
  qsizetype n = texto.size();
  while (n > 0 && EsBlanco(texto.at(n - 1)))
    --n;
  return texto.left(n);
}

QString Recorta(const QString &texto) {
  return RecortaDerecha(RecortaIzquierda(texto));
}

bool EsMinusculaAscii(QChar c) {
  return c >= u'a' && c <= u'z';
}
bool EsMayusculaAscii(QChar c) {
  return c >= u'A' && c <= u'Z';
}
QChar AMayuscula(QChar c) {
  return EsMinusculaAscii(c) ? QChar(c.unicode() - 32) : c;
}
QChar AMinuscula(QChar c) {
  return EsMayusculaAscii(c) ? QChar(c.unicode() + 32) : c;
}

// Cuts the next dotted part off `resto`: the trimmed text before the first "." and leaves the
// trimmed text after it.
QString CortaParte(QString &resto) {
  // With no period left the whole rest is the last part and `resto` becomes empty, which is how
  // ComparaVersiones knows that a version has run out. "1.10.3" gives "1" and leaves "10.3".
  const qsizetype punto = resto.indexOf(u'.');
  if (punto < 0) {
    QString parte = resto;
    resto.clear();
    return parte;
  }
  QString parte = Recorta(resto.left(punto));
  resto = Recorta(resto.mid(punto + 1));
  return parte;
}

// ComparaVersiones calls this only for parts made of digits, so there it throws only above
// 2147483647.
int ValorEntero(const QString &parte) {
  bool ok = false;
  const int valor = parte.toInt(&ok);
  if (!ok)
    throw EKvnError(QStringLiteral("EConvertError"),
                    QStringLiteral("'%1' no es un valor entero válido").arg(parte));
  return valor;
}

int Signo(int valor) {
  return (valor > 0) - (valor < 0);
}

bool EsSeparadorRuta(QChar c) {
  return c == u'/' || c == u'\\';
}

// A line that is a path by itself: "/srv/...", "\\servidor\..." or "C:\...".
bool EsLineaDeRuta(const QString &linea) {
  return !linea.isEmpty() &&
         (EsSeparadorRuta(linea.at(0)) ||
          (linea.size() > 2 && linea.at(1) == u':' && EsSeparadorRuta(linea.at(2))));
}

// A-Z to a-z, except what a message quotes: text between double quotes, words holding a path
// separator and lines that are a path, so that the paths and names a message names keep
// their case.
QString MinusculasSinCitas(const QString &linea) {
  if (EsLineaDeRuta(linea))
    return linea;
  QString r = linea;
  // Kept from word to word, because quoted text may contain spaces; it starts afresh on each line.
  // The line `Falla "Mi Base" en /srv/Datos` becomes `falla "Mi Base" en /srv/Datos`.
  bool enCita = false;
  for (qsizetype inicio = 0; inicio < r.size();) {
    qsizetype fin = r.indexOf(u' ', inicio);
    if (fin < 0)
      fin = r.size();
    const QStringView palabra = QStringView(linea).mid(inicio, fin - inicio);
    const bool ruta = std::any_of(palabra.begin(), palabra.end(), EsSeparadorRuta);
    for (qsizetype j = inicio; j < fin; ++j) {
      if (r.at(j) == u'"')
        enCita = !enCita;
      else if (!enCita && !ruta)
        r[j] = AMinuscula(r.at(j));
    }
    inicio = fin + 1;
  }
  return r;
}

// One line of a list item: capitalised after its leading blanks are removed.
QString CapitalizaLinea(const QString &linea) {
  // The blanks go first so that an indented path is recognised as one. Capitaliza is told not to
  // lower-case, which would undo the case kept for quotes and paths.
  return Capitaliza(MinusculasSinCitas(RecortaIzquierda(linea)), false, false);
}

} // namespace

QString EscapaSQL(const QString &texto, bool comodines) {
  QString r;
  r.reserve(texto.size() + texto.size() / 8 + 2);
  for (const QChar c : texto) {
    switch (c.unicode()) {
    case u'\\':
      r += QStringLiteral("\\\\");
      break;
    case 0:
      r += QStringLiteral("\\0");
      break;
    case 8:
      r += QStringLiteral("\\b");
      break;
    case 9:
      r += QStringLiteral("\\t");
      break;
    case 10:
      r += QStringLiteral("\\n");
      break;
    case 13:
      r += QStringLiteral("\\r");
      break;
    case 26:
      r += QStringLiteral("\\Z");
      break;
    case u'"':
      r += QStringLiteral("\\\"");
      break;
    case u'\'':
      r += QStringLiteral("\\'");
      break;
    // Escaped only for LIKE: in an ordinary literal MySQL keeps the backslash of "\%" as part of
    // the text.
    case u'%':
      r += comodines ? QStringLiteral("\\%") : QStringLiteral("%");
      break;
    case u'_':
      r += comodines ? QStringLiteral("\\_") : QStringLiteral("_");
      break;
    default:
      r += c;
    }
  }
  return r;
}

QString SQLTexto(const QString &texto, int longitudMaxima) {
  QString escapado = EscapaSQL(texto);
  if (longitudMaxima > 0 && longitudMaxima < texto.size()) {
    // The limit is compared with the original length but the cut is made in the escaped text. With
    // limit 5, "ab'cdef" is cut to "ab\", loses the lone backslash below and ends as 'ab..'.
    escapado.truncate(qMax(0, longitudMaxima - 2));
    // A cut through an escape pair would leave a lone backslash that escapes the closing
    // quote; drop it so the literal stays closed.
    qsizetype barras = 0;
    while (barras < escapado.size() && escapado.at(escapado.size() - 1 - barras) == u'\\')
      ++barras;
    // An even count means complete pairs, each an escaped backslash, and nothing is dropped.
    if (barras % 2 == 1)
      escapado.chop(1);
    escapado += QStringLiteral("..");
  }
  return u'\'' + escapado + u'\'';
}

QString SQLFecha(FechaHora fecha) {
  return u'\'' + Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), fecha) + u'\'';
}

QString SQLFechaHora(FechaHora fechaHora) {
  // "nn" always means minutes, while the "mm" here is the month because a day follows it.
  return u'\'' + Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"), fechaHora) +
         u'\'';
}

int ComparaVersiones(const QString &a, const QString &b, int limitePartes) {
  QString restoA = Recorta(a).toUpper();
  QString restoB = Recorta(b).toUpper();
  if (restoA == restoB)
    return 0;
  int resultado = 0;
  int rondas = 0;
  for (;;) {
    ++rondas;
    const QString parteA = CortaParte(restoA);
    const QString parteB = CortaParte(restoB);
    // Numbers compare by value, so "1.2" is older than "1.10" (2 - 10 = -8). If either part is not
    // all digits, both compare as upper-cased text.
    if (EsNumero(parteA) && EsNumero(parteB))
      // Both values are non-negative 32-bit integers, so the difference cannot overflow.
      resultado = ValorEntero(parteA) - ValorEntero(parteB);
    else
      resultado = Signo(QString::compare(parteA, parteB, Qt::CaseSensitive));
    if (resultado != 0 || restoA.isEmpty() || restoB.isEmpty() ||
        (limitePartes > 0 && rondas >= limitePartes))
      break;
  }
  // Equal so far and the limit not reached: the version with parts left is the newer one, so "1.2"
  // against "1.2.0" gives -1. With a limit of 2 the same pair gives 0.
  if (resultado == 0 && (limitePartes <= 0 || rondas < limitePartes)) {
    if (!restoA.isEmpty())
      return 1;
    if (!restoB.isEmpty())
      return -1;
    return 0;
  }
  return resultado;
}

QString FormateaOracion(const QString &texto) {
  const QString recortado = Recorta(texto);
  if (recortado.isEmpty())
    return {};
  QString unificado = recortado;
  // CR LF is replaced before a lone CR; the other way round each CR LF would become two line
  // breaks.
  unificado.replace(kSaltoLinea, QStringLiteral("\n")).replace(u'\r', u'\n');
  QStringList lineas = unificado.split(u'\n');
  for (qsizetype i = 0; i < lineas.size(); ++i) {
    QString &linea = lineas[i];
    // Lines that already carry their "- " or two-space prefix keep their wording, so a formatted
    // item can pass through again. "no ABRE" followed by "ver Log:" gives "- No abre." and "  Ver
    // log:".
    if (i == 0) {
      if (!linea.startsWith(QStringLiteral("- ")))
        linea = QStringLiteral("- ") + CapitalizaLinea(linea);
    } else if (!linea.isEmpty() && !linea.startsWith(QStringLiteral("  "))) {
      linea = QStringLiteral("  ") + CapitalizaLinea(linea);
    }
    if (!linea.isEmpty() && !linea.endsWith(u'.') && !linea.endsWith(u':'))
      linea = RecortaDerecha(linea) + u'.';
  }
  return Recorta(lineas.join(kSaltoLinea));
}

void AgregaMensaje(const QString &mensaje, QString &texto) {
  if (!texto.isEmpty())
    texto += kSaltoLinea;
  texto += FormateaOracion(mensaje);
}

void ListaATexto(const QStringList &lista, QString &texto) {
  for (const QString &linea : lista) {
    // Tested against the text built so far, so the list also continues whatever the caller had
    // there.
    if (!texto.isEmpty())
      texto += kSaltoLinea;
    if (linea.startsWith(QStringLiteral("\\*")))
      texto += linea.mid(2);
    else
      texto += FormateaOracion(linea);
  }
}

bool EsNumero(const QString &texto) {
  if (texto.isEmpty())
    return false;
  for (const QChar c : texto)
    if (c < u'0' || c > u'9')
      return false;
  return true;
}

bool ParentesisBalanceados(const QString &texto) {
  return texto.count(u'(') == texto.count(u')');
}

bool EnListaDelimitada(const QString &valor, const QString &delimitador, const QString &lista,
                       bool recorta, bool sensibleMayusculas) {
  QString v = sensibleMayusculas ? valor : valor.toUpper();
  const QString d = sensibleMayusculas ? delimitador : delimitador.toUpper();
  const QString l = sensibleMayusculas ? lista : lista.toUpper();
  if (recorta)
    v = Recorta(v);
  // An empty list has no items, so not even an empty value is found in it.
  if (l.isEmpty())
    return false;
  if (d.isEmpty() || !l.contains(d))
    return v == l;
  // Whole items are compared, so "b" is not found in "ab,c". A trailing delimiter leaves an empty
  // last item, which an empty value matches.
  qsizetype inicio = 0;
  for (;;) {
    const qsizetype fin = l.indexOf(d, inicio);
    QString item = fin < 0 ? l.mid(inicio) : l.mid(inicio, fin - inicio);
    if (recorta)
      item = Recorta(item);
    if (item == v)
      return true;
    if (fin < 0)
      return false;
    inicio = fin + d.size();
  }
}

void SeparaPorDelimitadores(const QString &texto, const QStringList &delimitadores,
                            QStringList *lista) {
  // The assertion disappears in release builds; the exception below still stops a null list there.
  Q_ASSERT_X(lista, "SeparaPorDelimitadores", "sin lista donde dejar las partes");
  if (!lista)
    throw EKvnError(QStringLiteral("EAssertionFailed"),
                    QStringLiteral("SeparaPorDelimitadores: falta la lista de destino"));
  QString resto = Recorta(texto);
  while (!resto.isEmpty()) {
    qsizetype posicion = -1;
    qsizetype largo = 0;
    for (const QString &d : delimitadores) {
      // An empty delimiter would cut nothing and never end the loop.
      if (d.isEmpty())
        continue;
      const qsizetype p = resto.indexOf(d);
      // The earliest delimiter wins, and on a tie the one listed first. For "a;;b", the order ";",
      // ";;" gives "a", "" and "b", while ";;", ";" gives "a" and "b".
      if (p >= 0 && (posicion < 0 || p < posicion)) {
        posicion = p;
        largo = d.size();
      }
    }
    QString pieza;
    if (posicion < 0) {
      pieza = resto;
      resto.clear();
    } else {
      pieza = resto.left(posicion);
      // Trimming the rest makes repeated blank delimiters count as one. A delimiter at the very
      // end adds no empty piece, because the loop ends with nothing left.
      resto = Recorta(resto.mid(posicion + largo));
    }
    lista->append(Recorta(pieza));
  }
}

QString NombreDeURL(const QString &url) {
  // Without a "/" lastIndexOf gives -1 and the cut starts at 0. A URL ending in "/" gives an empty
  // name.
  return url.mid(url.lastIndexOf(u'/') + 1);
}

QString NombreSinExtension(const QString &ruta) {
#ifdef Q_OS_WIN
  const qsizetype separador =
      qMax(qMax(ruta.lastIndexOf(u'/'), ruta.lastIndexOf(u'\\')), ruta.lastIndexOf(u':'));
#else
  const qsizetype separador = ruta.lastIndexOf(u'/');
#endif
  const QString nombre = ruta.mid(separador + 1);
  // Searched in the name alone, so periods in folder names do not count. "a.tar.gz" gives "a.tar",
  // and ".env" gives an empty name.
  const qsizetype punto = nombre.lastIndexOf(u'.');
  return punto < 0 ? nombre : nombre.left(punto);
}

bool TerminaEnVocal(const QString &texto) {
  static const QString vocales = QStringLiteral("aeiouáéíóúäëïöü");
  return !texto.isEmpty() && vocales.contains(texto.back().toLower());
}

QString Capitaliza(const QString &texto, bool minusculas, bool cadaPalabra) {
  QString r = texto;
  if (minusculas)
    for (QChar &c : r)
      c = AMinuscula(c);
  if (!r.isEmpty())
    r[0] = AMayuscula(r.at(0));
  if (cadaPalabra) {
    static const QString separadores = QStringLiteral(" (),.");
    // Starts at 1 because each letter is judged by the character before it: "juan (pedro)" becomes
    // "Juan (Pedro)".
    for (qsizetype i = 1; i < r.size(); ++i)
      if (separadores.contains(r.at(i - 1)))
        r[i] = AMayuscula(r.at(i));
  }
  return r;
}

int ClaseCaracter(QChar c) {
  // Both cases are listed because the search is case-sensitive; a letter outside the list, such as
  // "ü", falls through to 4.
  static const QString acentuadas = QStringLiteral("ÁÉÍÑÓÚáéíñóú");
  if (EsMayusculaAscii(c) || EsMinusculaAscii(c) || acentuadas.contains(c))
    return 0;
  if (c >= u'0' && c <= u'9')
    return 1;
  if (c == u'.')
    return 3;
  return 4;
}

int ClaseLetra(QChar c) {
  static const QString vocales = QStringLiteral("AEIOUaeiouÁÉÍÓÚáéíóú");
  // Digits and signs leave here, so what remains is a letter and anything not listed as a vowel,
  // "ñ" included, is a consonant.
  if (ClaseCaracter(c) != 0)
    return 2;
  return vocales.contains(c) ? 0 : 1;
}
