/*
 * Compiles a text filter such as Precio >= 10 AND Nombre LIKE 'a%' into a function that tests one
 * row of a dataset. Separa first cuts the whole text into tokens, then Compilador walks them by
 * recursive descent, one method per precedence level, from OR down to a single operand. Each level
 * returns a closure that wraps those of the level below, so parsing, field lookup and constant
 * conversion happen once and only evaluation is repeated per row. Syntax errors and unknown fields
 * throw EKvnError during compilation, with a 1-based position.
 */
#include "datos/FiltroExpresion.h"

#include <QRegularExpression>

#include <optional>

#include "common/Errores.h"

namespace {

// The words AND, OR, NOT, IS, NULL and LIKE have no token of their own: they arrive as Nombre and
// Compilador recognises them by context.
enum class Token { Fin, Nombre, Texto, Numero, Operador, Abre, Cierra };

// A default-built one is the end mark, which Separa relies on for its last element.
struct Simbolo {
  Token tipo = Token::Fin;
  QString texto;
  qsizetype posicion = 0; // 1-based, for messages
};

// Being noreturn lets callers carry on without a return or break after it, as the last cases of
// LeeOperando do.
[[noreturn]] void ErrorSintaxis(qsizetype posicion, const QString &que) {
  throw EKvnError(
      QStringLiteral("EDatabaseError"),
      QStringLiteral("Error de sintaxis en el filtro, posición %1: %2").arg(posicion).arg(que));
}

// The list always ends in a Fin token, so it is never empty and the parser can look at the current
// token without a bounds check.
QList<Simbolo> Separa(const QString &s) {
  QList<Simbolo> r;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    Simbolo t;
    t.posicion = i + 1;
    // Both kinds of quote delimit a value, not a field name. A doubled delimiter stands for one:
    // 'O''Brien' gives O'Brien, while the other kind of quote needs no doubling.
    if (c == u'\'' || c == u'"') {
      ++i;
      bool cerrado = false;
      while (i < n) {
        if (s[i] == c) {
          if (i + 1 < n && s[i + 1] == c) {
            t.texto += c;
            i += 2;
            continue;
          }
          ++i;
          cerrado = true;
          break;
        }
        t.texto += s[i++];
      }
      if (!cerrado)
        ErrorSintaxis(t.posicion, QStringLiteral("texto sin cerrar"));
      t.tipo = Token::Texto;
    } else if (c == u'[') {
      // Everything up to the first ] is the name, spaces included, so fields whose names are not
      // plain identifiers can be written.
      const qsizetype fin = s.indexOf(u']', i);
      if (fin < 0)
        ErrorSintaxis(t.posicion, QStringLiteral("nombre de campo sin cerrar"));
      t.texto = s.mid(i + 1, fin - i - 1);
      i = fin + 1;
      t.tipo = Token::Nombre;
    } else if (c.isDigit() ||
               (c == u'-' && i + 1 < n && (s[i + 1].isDigit() || s[i + 1] == u'.')) ||
               (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
      // The first character is taken unconditionally because it may be a minus sign, which the
      // loop below does not accept. Something like 1.2.3 passes here as one token and is rejected
      // in LeeOperando.
      t.texto += s[i++];
      while (i < n && (s[i].isDigit() || s[i] == u'.'))
        t.texto += s[i++];
      t.tipo = Token::Numero;
    } else if (c.isLetter() || c == u'_') {
      // A dot is part of the name, so tabla.campo stays a single token.
      while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'.'))
        t.texto += s[i++];
      t.tipo = Token::Nombre;
    } else if (c == u'(' || c == u')') {
      t.tipo = c == u'(' ? Token::Abre : Token::Cierra;
      t.texto = c;
      ++i;
    } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
      t.texto = c;
      ++i;
      if (i < n && (s[i] == u'=' || (c == u'<' && s[i] == u'>')))
        t.texto += s[i++];
      if (t.texto == QStringLiteral("!"))
        ErrorSintaxis(t.posicion, QStringLiteral("operador desconocido \"!\""));
      t.tipo = Token::Operador;
    } else {
      ErrorSintaxis(t.posicion, QStringLiteral("carácter inesperado \"%1\"").arg(c));
    }
    r.append(t);
  }
  Simbolo fin;
  // One past the last character, so an error about a missing piece points just after the text.
  fin.posicion = n + 1;
  r.append(fin);
  return r;
}

// A value of the row: a field, or a constant in the storage form of its type.
struct Operando {
  // Yields an invalid QVariant when the field is null in that row.
  std::function<QVariant(const TDataSet &)> valor;
  TipoCampo tipo = TipoCampo::Texto;
  bool esCampo = false;
  // Meaningful only when esCampo is false. The closure in valor holds its own copy, so changing
  // this alone has no effect on evaluation.
  QVariant constante;
  qsizetype posicion = 0;
};

bool EsNumero(TipoCampo t) {
  return t == TipoCampo::Entero || t == TipoCampo::Flotante;
}

bool EsFecha(TipoCampo t) {
  return t == TipoCampo::Fecha || t == TipoCampo::FechaHora || t == TipoCampo::Hora;
}

// -1, 0 or 1 for two non-null values of types ta and tb.
int Compara(const QVariant &a, TipoCampo ta, const QVariant &b, TipoCampo tb) {
  if (EsNumero(ta) && EsNumero(tb)) {
    // Integers skip the conversion to double, which would make 9007199254740993 and
    // 9007199254740992 compare equal.
    if (ta == TipoCampo::Entero && tb == TipoCampo::Entero) {
      const qint64 x = a.toLongLong(), y = b.toLongLong();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (EsFecha(ta) && EsFecha(tb)) {
    const qint64 x = a.value<FechaHora>().ms(), y = b.value<FechaHora>().ms();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ta == TipoCampo::Blob && tb == TipoCampo::Blob) {
    const QByteArray x = a.toByteArray(), y = b.toByteArray();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Any other pair of types, such as a number against a text, is ordered as text without regard to
  // case.
  const int c = QString::compare(TextoDeValor(ta, a), TextoDeValor(tb, b), Qt::CaseInsensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The literal characters are escaped one by one, so a.% becomes a\..* and the dot matches only a
// dot. The pattern must cover the whole text: ana does not match Mariana. No escape exists for %
// and _ themselves.
QRegularExpression PatronLike(const QString &patron) {
  QString re;
  for (const QChar c : patron) {
    if (c == u'%')
      re += QStringLiteral(".*");
    else if (c == u'_')
      re += u'.';
    else
      re += QRegularExpression::escape(QString(c));
  }
  return QRegularExpression(QRegularExpression::anchoredPattern(re),
                            QRegularExpression::CaseInsensitiveOption |
                                QRegularExpression::DotMatchesEverythingOption |
                                QRegularExpression::UseUnicodePropertiesOption);
}

// The index i_ moves only past a token already checked not to be Fin, which keeps Actual() within
// the list. The dataset reference is needed only while compiling, since the closures receive their
// dataset as an argument.
class Compilador {
public:
  Compilador(const TDataSet &ds, const QString &texto) : ds_(ds), simbolos_(Separa(texto)) {}

  TDataSet::Filtro Compila() {
    TDataSet::Filtro f = O();
    // Catches leftovers that no level consumed: A = 1 B fails at position 7.
    if (Actual().tipo != Token::Fin)
      ErrorSintaxis(
          Actual().posicion,
          QStringLiteral("se esperaba el final y se encontró \"%1\"").arg(Actual().texto));
    return f;
  }

private:
  const Simbolo &Actual() const { return simbolos_[i_]; }
  bool EsPalabra(const char *palabra) const {
    return Actual().tipo == Token::Nombre &&
           Actual().texto.compare(QLatin1String(palabra), Qt::CaseInsensitive) == 0;
  }
  // Advances only on a match, so callers can try one keyword after another.
  bool Toma(const char *palabra) {
    if (!EsPalabra(palabra))
      return false;
    ++i_;
    return true;
  }

  TDataSet::Filtro O() {
    TDataSet::Filtro izq = Y();
    while (Toma("OR")) {
      TDataSet::Filtro der = Y();
      // Captures the previous izq by copy before replacing it, so A OR B OR C groups from the left
      // and stops at the first true operand.
      izq = [izq, der](const TDataSet &d) { return izq(d) || der(d); };
    }
    return izq;
  }

  TDataSet::Filtro Y() {
    TDataSet::Filtro izq = No();
    while (Toma("AND")) {
      TDataSet::Filtro der = No();
      izq = [izq, der](const TDataSet &d) { return izq(d) && der(d); };
    }
    return izq;
  }

  // NOT binds tighter than AND: NOT A = 1 AND B = 2 negates only the first comparison. A
  // parenthesis here opens a condition, never a value, so (A) = 1 is a syntax error.
  TDataSet::Filtro No() {
    if (Toma("NOT")) {
      TDataSet::Filtro f = No();
      return [f](const TDataSet &d) { return !f(d); };
    }
    if (Actual().tipo == Token::Abre) {
      ++i_;
      TDataSet::Filtro f = O();
      if (Actual().tipo != Token::Cierra)
        ErrorSintaxis(Actual().posicion, QStringLiteral("se esperaba \")\""));
      ++i_;
      return f;
    }
    return Comparacion();
  }

  TDataSet::Filtro Comparacion() {
    Operando izq = LeeOperando();
    if (Toma("IS")) {
      const bool negado = Toma("NOT");
      if (!Toma("NULL"))
        ErrorSintaxis(Actual().posicion, QStringLiteral("se esperaba NULL"));
      auto v = izq.valor;
      // With IS NULL the test reads isValid() != true, with IS NOT NULL isValid() != false.
      return [v, negado](const TDataSet &d) { return v(d).isValid() != !negado; };
    }
    const bool negado = Toma("NOT");
    if (Toma("LIKE"))
      return Like(izq, LeeOperando(), negado);
    if (negado)
      ErrorSintaxis(Actual().posicion, QStringLiteral("se esperaba LIKE"));
    if (Actual().tipo != Token::Operador)
      ErrorSintaxis(Actual().posicion, QStringLiteral("se esperaba un operador de comparación"));
    const QString op = Actual().texto;
    ++i_;
    Operando der = LeeOperando();
    // At most one of the two calls acts, whichever side holds the constant. Both must precede the
    // copies of valor and tipo below.
    Ajusta(izq, der);
    Ajusta(der, izq);
    std::function<bool(int)> prueba;
    if (op == QStringLiteral("="))
      prueba = [](int c) { return c == 0; };
    else if (op == QStringLiteral("<>") || op == QStringLiteral("!="))
      prueba = [](int c) { return c != 0; };
    else if (op == QStringLiteral("<"))
      prueba = [](int c) { return c < 0; };
    else if (op == QStringLiteral("<="))
      prueba = [](int c) { return c <= 0; };
    else if (op == QStringLiteral(">"))
      prueba = [](int c) { return c > 0; };
    else
      prueba = [](int c) { return c >= 0; };
    auto va = izq.valor, vb = der.valor;
    const TipoCampo ta = izq.tipo, tb = der.tipo;
    return [va, vb, ta, tb, prueba](const TDataSet &d) {
      const QVariant a = va(d), b = vb(d);
      // Compara requires non-null values. A null on either side makes the comparison false, even
      // for <>, so a NOT around it gives true.
      if (!a.isValid() || !b.isValid())
        return false;
      return prueba(Compara(a, ta, b, tb));
    };
  }

  // The pattern is not passed through Ajusta, as converting 5% to a numeric field's type would
  // lose the wildcard. A null text fails both LIKE and NOT LIKE.
  TDataSet::Filtro Like(const Operando &texto, const Operando &patron, bool negado) {
    auto vt = texto.valor;
    const TipoCampo tt = texto.tipo;
    if (!patron.esCampo) {
      // A constant pattern is compiled once here; one read from a field has to be rebuilt for each
      // row.
      const QRegularExpression re = PatronLike(TextoDeValor(patron.tipo, patron.constante));
      return [vt, tt, re, negado](const TDataSet &d) {
        const QVariant v = vt(d);
        return v.isValid() && re.match(TextoDeValor(tt, v)).hasMatch() != negado;
      };
    }
    auto vp = patron.valor;
    const TipoCampo tp = patron.tipo;
    return [vt, tt, vp, tp, negado](const TDataSet &d) {
      const QVariant v = vt(d), p = vp(d);
      return v.isValid() && p.isValid() &&
             PatronLike(TextoDeValor(tp, p)).match(TextoDeValor(tt, v)).hasMatch() != negado;
    };
  }

  // A constant compared with a field takes the field's type, once, here.
  static void Ajusta(Operando &constante, const Operando &campo) {
    if (constante.esCampo || !campo.esCampo || constante.tipo == campo.tipo)
      return;
    constante.constante = NormalizaValor(campo.tipo, constante.constante);
    constante.tipo = campo.tipo;
    const QVariant v = constante.constante;
    // Replaces the closure too, because the old one still returns the unconverted value.
    constante.valor = [v](const TDataSet &) { return v; };
  }

  Operando LeeOperando() {
    const Simbolo s = Actual();
    Operando o;
    o.posicion = s.posicion;
    switch (s.tipo) {
    case Token::Nombre: {
      const TField *campo = ds_.FindField(s.texto);
      if (!campo)
        throw EKvnError(QStringLiteral("EDatabaseError"),
                        QStringLiteral("El campo '%1' del filtro no existe (posición %2)")
                            .arg(s.texto)
                            .arg(s.posicion));
      // The closure keeps the index, not the name, so the filter must run on a dataset with the
      // same field layout as the one used to compile it.
      const int indice = campo->Index();
      o.esCampo = true;
      o.tipo = campo->DataType();
      o.valor = [indice](const TDataSet &d) { return d.ValorActual(indice); };
      break;
    }
    case Token::Texto:
      o.tipo = TipoCampo::Texto;
      o.constante = s.texto;
      break;
    case Token::Numero: {
      bool ok = false;
      // Whole numbers stay integers; 1.5, or 9223372036854775808, which exceeds qint64, falls
      // through to double.
      const qint64 entero = s.texto.toLongLong(&ok);
      if (ok) {
        o.tipo = TipoCampo::Entero;
        o.constante = entero;
      } else {
        const double d = s.texto.toDouble(&ok);
        if (!ok)
          ErrorSintaxis(s.posicion, QStringLiteral("número mal escrito \"%1\"").arg(s.texto));
        o.tipo = TipoCampo::Flotante;
        o.constante = d;
      }
      break;
    }
    case Token::Fin:
      ErrorSintaxis(s.posicion, QStringLiteral("falta un valor al final"));
    default:
      ErrorSintaxis(
          s.posicion,
          QStringLiteral("se esperaba un campo o un valor y se encontró \"%1\"").arg(s.texto));
    }
    if (!o.esCampo) {
      const QVariant v = o.constante;
      o.valor = [v](const TDataSet &) { return v; };
    }
    ++i_;
    return o;
  }

  const TDataSet &ds_;
  QList<Simbolo> simbolos_;
  qsizetype i_ = 0;
};

} // namespace

// A blank expression is an error, not a filter that accepts every row: LeeOperando meets Fin at
// once and throws.
TDataSet::Filtro CompilaFiltro(const TDataSet &dataSet, const QString &expresion) {
  return Compilador(dataSet, expresion).Compila();
}
