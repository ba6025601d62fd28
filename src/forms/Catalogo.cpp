/*
 * Builds the SELECT behind a catalogue list, and its search, from the answers of an editor class,
 * or from neutral answers when there is none. Sentencia joins table, columns and conditions, and
 * asks CondicionBusqueda for the search part. That one gets its column names from CamposBusqueda,
 * which reads them off the SELECT and FROM lines that Sentencia stored in `ultimaSentencia_`.
 * Those lines must therefore be stored before the search is requested. IDActual later reads the
 * key back from the opened dataset.
 */
#include "forms/Catalogo.h"

#include "datos/TDataSet.h"
#include "forms/ClaseItem.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "texto/KvnStrings.h"

namespace {

const QString finLinea = QStringLiteral("\r\n");

// "e" and "e." both give "e.", and an empty alias stays empty, so the result can be put before a
// field name without a test.
QString ConPunto(const QString &alias) {
  return alias.isEmpty() || alias.endsWith(u'.') ? alias : alias + u'.';
}

} // namespace

namespace {

// What the search folds: each accented letter and what it becomes.
struct Pliegue {
  // Null-terminated strings and not single characters, because QString::fromUtf16 reads up to the
  // terminator.
  const char16_t *de;
  const char16_t *a;
};
// Both folding functions walk this one table; a pair added here reaches the typed text and the SQL
// together. No result is itself the source of another pair, so the order of the pairs does not
// matter.
constexpr Pliegue kPliegues[] = {{u"á", u"a"}, {u"é", u"e"}, {u"í", u"i"}, {u"ó", u"o"},
                                 {u"ú", u"u"}, {u"ü", u"u"}, {u"Á", u"a"}, {u"É", u"e"},
                                 {u"Í", u"i"}, {u"Ó", u"o"}, {u"Ú", u"u"}, {u"Ü", u"u"},
                                 {u"Ñ", u"ñ"}};

} // namespace

// "CAÑÓN" becomes "CAñoN": plain capitals are left for LIKE to fold.
QString TextoPlegado(const QString &texto) {
  QString r = texto;
  for (const Pliegue &p : kPliegues)
    r.replace(QString::fromUtf16(p.de), QString::fromUtf16(p.a));
  return r;
}

// Each pass wraps the previous result: "nombre" becomes "REPLACE(nombre, 'á', 'a')", that becomes
// the argument of the REPLACE for "é", and so on. A searched column thus costs one nested call per
// pair.
QString ExpresionPlegada(const QString &expresion) {
  QString r = expresion;
  for (const Pliegue &p : kPliegues)
    r = QStringLiteral("REPLACE(") + r + QStringLiteral(", '") + QString::fromUtf16(p.de) +
        QStringLiteral("', '") + QString::fromUtf16(p.a) + QStringLiteral("')");
  return r;
}

QString PatronContiene(const QString &texto) {
  QString t = texto;
  // "!" is doubled first; done later, it would also double the marks that the other two
  // replacements add. "50%!" ends as "%50!%!!%".
  t.replace(u'!', QStringLiteral("!!"))
      .replace(u'%', QStringLiteral("!%"))
      .replace(u'_', QStringLiteral("!_"));
  return u'%' + t + u'%';
}

// `clase` may be null and is not owned: it has to outlive the catalogue.
TCatalogo::TCatalogo(const TClaseItem *clase, QString filtro, QString nombreForma)
    : clase_(clase), filtro_(std::move(filtro)), nombreForma_(std::move(nombreForma)) {}

int TCatalogo::Genero() const {
  return clase_ ? clase_->Genero() : 0;
}

QString TCatalogo::Sustantivo() const {
  return clase_ ? clase_->Sustantivo()
                : QStringLiteral("objeto (") + nombreForma_ + QStringLiteral(")");
}

QString TCatalogo::SustantivoEnOracion() const {
  return SustantivoEnMinuscula(Sustantivo());
}

QString TCatalogo::Plural() const {
  if (clase_)
    return clase_->Plural();
  // Goes through the virtual Sustantivo, so a catalogue without an editor class that overrides the
  // noun gets a plural to match.
  const QString s = Sustantivo();
  return s + (TerminaEnVocal(s) ? QStringLiteral("s") : QStringLiteral("es"));
}

QString TCatalogo::Titulo() const {
  return clase_ ? clase_->TituloCatalogo() : Capitaliza(Plural(), true, false);
}

QString TCatalogo::ArticuloDefinido() const {
  return Genero() == 0 ? QStringLiteral("el") : QStringLiteral("la");
}

QString TCatalogo::ArticuloIndefinido() const {
  return Genero() == 0 ? QStringLiteral("un") : QStringLiteral("una");
}

QString TCatalogo::NingunoSeleccionado() const {
  return Genero() == 0 ? QStringLiteral("ninguno seleccionado")
                       : QStringLiteral("ninguna seleccionada");
}

QString TCatalogo::CampoLlave() const {
  return clase_ ? clase_->CampoLlave() : QStringLiteral("ID");
}

QString TCatalogo::TablaCatalogo() const {
  return clase_ ? clase_->TablaCatalogo() : QString();
}

QString TCatalogo::CondicionCatalogo() const {
  return clase_ ? clase_->CondicionCatalogo() : QString();
}

QString TCatalogo::AgrupaCatalogo() const {
  return clase_ ? clase_->AgrupaCatalogo() : QString();
}

QString TCatalogo::OrdenCatalogo() const {
  return clase_ ? clase_->OrdenCatalogo() : QString();
}

QString TCatalogo::AliasTabla() const {
  return clase_ ? clase_->AliasTabla() : QString();
}

TColumnDefinitionArray TCatalogo::Columnas() const {
  TColumnDefinitionArray columnas;
  if (clase_)
    clase_->Columnas(columnas);
  // The comparison is with the captions, not the SQL expressions, and ignores capitals and outer
  // spaces.
  const QString llave = CampoLlave().toUpper();
  for (const TColumnDefinition &c : std::as_const(columnas))
    if (c.Encabezado.trimmed().toUpper() == llave)
      return columnas;
  // The column is in the SELECT even while hidden, because IDActual looks for the key among the
  // dataset's fields. If the class lists no columns, this is the only one, and Sentencia then
  // selects "*".
  InsertaColumna(columnas, ConPunto(AliasTabla()) + CampoLlave(), QStringLiteral("ID(Debug)"),
                 TipoColumna::Entero, 0, ModoDebug(), 0);
  return columnas;
}

QStringList TCatalogo::CamposBusqueda() {
  if (!camposCalculados_) {
    // Called just to fill `ultimaSentencia_`. The empty search text makes CondicionBusqueda return
    // before it asks for the fields, so the two do not call each other endlessly.
    if (ultimaSentencia_.isEmpty())
      Sentencia({});
    camposBusqueda_ = NombresDeColumnas(ultimaSentencia_);
    // "*" names no column to search, so the names are taken from the table itself through a query
    // that returns no rows.
    if (camposBusqueda_ == QStringList{QStringLiteral("*")} && !TablaCatalogo().isEmpty()) {
      camposBusqueda_.clear();
      auto q = AbreQuery(ConexionGlobal(), QStringLiteral("SELECT * FROM ") + TablaCatalogo() +
                                               QStringLiteral(" WHERE 1 = 0"));
      for (const auto &f : q->Fields())
        camposBusqueda_ << f->FieldName();
    }
    // Nothing resets this flag: columns that change after the first call are not seen by this
    // object's searches.
    camposCalculados_ = true;
  }
  return camposBusqueda_;
}

QString TCatalogo::CondicionBusqueda(const QString &texto, QVariantList &parametros) {
  if (texto.isEmpty())
    return {};
  QStringList alternativas;
  const QString patron = PatronContiene(TextoPlegado(texto));
  for (const QString &campo : CamposBusqueda()) {
    // One "?" and one value per field, added in the same order. Fields "nombre" and "clave" with
    // the text "sur" give two alternatives and two values "%sur%".
    alternativas << u'(' + ExpresionPlegada(campo) + QStringLiteral(" LIKE ? ESCAPE '!')");
    parametros << patron;
  }
  if (clase_)
    if (const QString extra = clase_->CondicionBusqueda(texto); !extra.isEmpty())
      alternativas << u'(' + extra + u')';
  // Joined with OR like the others, so it widens a search; without a search text it is not used at
  // all.
  if (const QString extra = CondicionExtra(); !extra.isEmpty())
    alternativas << u'(' + extra + u')';
  return alternativas.join(QStringLiteral(" OR") + finLinea + QString(7, u' '));
}

SentenciaCatalogo TCatalogo::Sentencia(const QString &textoBusqueda) {
  const QString tabla = TablaCatalogo();
  // Leaves before `ultimaSentencia_` is touched.
  if (tabla.isEmpty())
    return {};
  const QString alias = ConPunto(AliasTabla());
  const TColumnDefinitionArray columnas = Columnas();
  QString lista;
  if (columnas.size() < 2) {
    lista = QStringLiteral("*");
  } else {
    QStringList expresiones;
    for (const TColumnDefinition &c : columnas)
      expresiones << c.Expresion;
    lista = expresiones.join(u',' + finLinea + QString(16, u' '));
  }
  QStringList lineas{QStringLiteral("SELECT DISTINCT ") + lista, QStringLiteral("FROM ") + tabla};
  // Stored here, without WHERE, because CondicionBusqueda below may need it to find the columns.
  ultimaSentencia_ = lineas.join(finLinea);

  QStringList condiciones;
  // The parentheses keep an OR inside one condition from escaping the ANDs around it.
  for (const QString &c : {CondicionCatalogo(), filtro_})
    if (!c.isEmpty())
      condiciones << u'(' + c + u')';
  // Added unconditionally, so the WHERE below is never empty.
  condiciones << u'(' + alias + QStringLiteral("Borrado = 0)");

  SentenciaCatalogo s;
  const QString agrupa = AgrupaCatalogo();
  const QString busqueda = CondicionBusqueda(textoBusqueda, s.parametros);
  // Without grouping the search filters rows in WHERE, which every database treats as a row
  // filter; a grouped catalogue searches its groups in HAVING.
  if (!busqueda.isEmpty() && agrupa.isEmpty())
    condiciones << u'(' + busqueda + u')';
  lineas << QStringLiteral("WHERE ") +
                condiciones.join(QStringLiteral(" AND") + finLinea + QString(6, u' '));
  if (!agrupa.isEmpty()) {
    lineas << QStringLiteral("GROUP BY ") + agrupa;
    if (!busqueda.isEmpty())
      lineas << QStringLiteral("HAVING ") + busqueda;
  }
  if (const QString orden = OrdenCatalogo(); !orden.isEmpty())
    lineas << QStringLiteral("ORDER BY ") + orden;
  s.sql = lineas.join(finLinea);
  return s;
}

int TCatalogo::IDActual(const TDataSet &datos) const {
  const TField *campo = datos.FindField(CampoLlave());
  // The key field may be absent from the dataset, so its pointer is tested before use.
  if (!campo || datos.IsEmpty() || campo->IsNull())
    return -1;
  switch (campo->DataType()) {
  case TipoCampo::Entero:
    return int(campo->AsInteger());
  case TipoCampo::Texto: {
    bool ok = false;
    // " 12 " gives 12; "A12", or a number too large for an int, gives -1.
    const int id = campo->AsString().trimmed().toInt(&ok);
    return ok ? id : -1;
  }
  default:
    return -1;
  }
}
