// The catalogue's statement and search on a real Config.db, the station class's answers, the
// path endings, deleting with its question and the name checks of the record editor.
#include <QSqlDatabase>
#include <QTest>

#include "common/Errores.h"
#include "datos/TKVNZQuery.h"
#include "datos/TKvnMemTable.h"
#include "forms/Catalogo.h"
#include "forms/Estacion.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

// A class whose columns already hold the key, captioned "ID".
class TClaseConLlave : public TClaseEstacion {
public:
  void Columnas(TColumnDefinitionArray &d) const override {
    // The expression is the key's, while the caption "id" is in small letters so that columnaLlave
    // can tell this column from the "ID(Debug)" one the catalogue adds by itself.
    AgregaColumna(d, u"ID"_s, u"id"_s, TipoColumna::Entero, 0, true);
    TClaseEstacion::Columnas(d);
  }
};

// A grouped catalogue with an alias, a condition, an order and a search alternative of its own.
class TClaseAgrupada : public TClaseEstacion {
public:
  // Qualifies what the catalogue writes on its own: agrupadoBuscaEnHaving expects e.ID as the key
  // and e.Borrado in the condition. The table text below has to declare the same alias.
  QString AliasTabla() const override { return u"e"_s; }
  QString TablaCatalogo() const override { return u"Estaciones e"_s; }
  QString CondicionCatalogo() const override { return u"e.ID > 0"_s; }
  QString AgrupaCatalogo() const override { return u"e.ID"_s; }
  QString OrdenCatalogo() const override { return u"Nombre"_s; }
  // Ignores the text and brings no ? mark, so it adds an alternative to the search without adding
  // a parameter.
  QString CondicionBusqueda(const QString &) const override { return u"e.Extra IS NULL"_s; }
};

class TClaseFemenina : public TClaseEstacion {
public:
  int Genero() const override { return 1; }
  QString Sustantivo() const override { return u"Cabina"_s; }
  // Calls the rule of TClaseItem by name, past the station class, so that nombresYGenero checks
  // the general plural on "Cabina".
  QString Plural() const override { return TClaseItem::Plural(); }
};

} // namespace

// Each test works on its own temporary program and on a connection to that program's Config.db,
// both built in init() and dropped in cleanup(). The station class object is shared by the whole
// run.
class TstCatalogo : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa;
  // Declared after the program because it opens a file of it: members are destroyed in reverse
  // order, so the connection goes first here too.
  std::unique_ptr<TKvnConexion> conexion;
  TClaseEstacion estacion;

  // The names the catalogue lists for a search text.
  QStringList Listados(const QString &texto) {
    // Runs the catalogue's statement as it is, with its values bound, so the search tests judge
    // the rows found and not the SQL text.
    TCatalogo c(&estacion, {}, u"TFrmCatalogGrid"_s);
    const SentenciaCatalogo s = c.Sentencia(texto);
    TKVNZQuery q;
    q.SetConnection(conexion->db());
    q.SetSQL(s.sql);
    q.SetParams(s.parametros);
    q.Open();
    QStringList nombres;
    for (q.First(); !q.Eof(); q.Next())
      nombres << q.FieldByName(u"Nombre"_s)->AsString();
    // The station statement has no ORDER BY, so the names are sorted here. The order is by
    // character code, and expected lists must follow it: "Radio 100 Hits" before "Radio 100%
    // Hits", "RadioXUno" before "Radio_Uno".
    nombres.sort();
    return nombres;
  }

private Q_SLOTS:
  void init() {
    // The program comes first because it provides the path of the database that the connection
    // opens.
    programa = std::make_unique<ProgramaTemporal>();
    conexion = std::make_unique<TKvnConexion>(u"QSQLITE"_s);
    QSqlDatabase db = conexion->db();
    db.setDatabaseName(programa->archivoConfigDb());
    QVERIFY(db.open());
    // Borra() is called without a connection, so the global one has to point at this test's
    // database.
    AsignaConexionGlobal(db);
    // Debug mode is global and columnaLlave turns it on; without this reset the next test would
    // inherit it.
    AsignaModoDebug(false);
  }

  void cleanup() {
    // The reverse of init(): the global handle is let go first, then the connection itself, and
    // last the program whose database file was open.
    AsignaConexionGlobal(QSqlDatabase());
    conexion.reset();
    programa.reset();
  }

  void sentenciaDeEstaciones() {
    TCatalogo c(&estacion, {}, u"TFrmCatalogGrid"_s);
    const SentenciaCatalogo s = c.Sentencia({});
    // The key goes uncast and each text column is cast to its own width under its own name. Lines
    // end in CR LF, so a comparison with plain line feeds would fail.
    QCOMPARE(s.sql, u"SELECT DISTINCT ID,\r\n"
                    "                Cast(Nombre as Char(50)) as Nombre,\r\n"
                    "                Cast(CabinaIP as Char(50)) as CabinaIP,\r\n"
                    "                Cast(RutaGrabalia as Char(200)) as RutaGrabalia,\r\n"
                    "                Cast(RutaGuardar as Char(200)) as RutaGuardar\r\n"
                    "FROM Estaciones\r\n"
                    "WHERE (Borrado = 0)"_s);
    QVERIFY(s.parametros.isEmpty());
    QCOMPARE(c.Titulo(), u"Estaciones"_s);
    // "Estación" is feminine; inside a sentence it is written in small letters.
    QCOMPARE(c.Genero(), 1);
    QCOMPARE(c.UnItem(), u"una estación"_s);
    QCOMPARE(c.ElItem(), u"la estación"_s);
    QCOMPARE(c.NingunoSeleccionado(), u"ninguna seleccionada"_s);
  }

  void busquedaEnWhereConValorEnlazado() {
    TCatalogo c(&estacion, {}, u"TFrmCatalogGrid"_s);
    const SentenciaCatalogo s = c.Sentencia(u"21"_s);
    QCOMPARE(c.CamposBusqueda(), (QStringList{u"ID"_s, u"Nombre"_s, u"CabinaIP"_s,
                                              u"RutaGrabalia"_s, u"RutaGuardar"_s}));
    QVERIFY(s.sql.contains(u"WHERE (Borrado = 0) AND\r\n      (("_s));
    // Cuts the statement at the first AND that ends a line, then at each OR, which leaves one
    // piece for each searched column.
    const QStringList alternativas =
        s.sql.mid(s.sql.indexOf(u"AND\r\n"_s)).split(u" OR\r\n       "_s);
    QCOMPARE(alternativas.size(), 5);
    for (const QString &a : alternativas)
      QVERIFY2(a.contains(u" LIKE ? ESCAPE '!')"_s), qPrintable(a));
    // The searched text must appear only among the parameters, wrapped in % signs and repeated
    // once for each of the five ? marks.
    QVERIFY(!s.sql.contains(u"21"_s));
    QCOMPARE(s.parametros, QVariantList(5, u"%21%"_s));
  }

  void agrupadoBuscaEnHaving() {
    TClaseAgrupada agrupada;
    // The second argument is an extra condition from the caller. It joins the WHERE between the
    // class's own condition and the one on Borrado.
    TCatalogo c(&agrupada, u"e.CabinaIP <> ''"_s, {});
    const SentenciaCatalogo s = c.Sentencia(u"x"_s);
    const QStringList lineas = s.sql.split(u"\r\n"_s);
    QCOMPARE(lineas.first(), u"SELECT DISTINCT e.ID,"_s);
    QVERIFY(s.sql.contains(u"FROM Estaciones e\r\n"
                           "WHERE (e.ID > 0) AND\r\n"
                           "      (e.CabinaIP <> '') AND\r\n"
                           "      (e.Borrado = 0)\r\n"
                           "GROUP BY e.ID\r\n"
                           "HAVING ("_s));
    // The line after GROUP BY holds the first alternative, the one on the key. It ends in OR
    // because the other alternatives follow on their own lines.
    const QString having = lineas.at(lineas.indexOf(u"GROUP BY e.ID"_s) + 1);
    QVERIFY2(having.contains(u"e.ID, "_s) && having.endsWith(u" LIKE ? ESCAPE '!') OR"_s),
             qPrintable(having));
    QVERIFY(s.sql.endsWith(u"(e.Extra IS NULL)\r\nORDER BY Nombre"_s));
    // There are six alternatives but five values, since the class's own one has no ? mark.
    QCOMPARE(s.parametros.size(), 5);
    // It runs as it is on the configuration database.
    programa->AgregaEstacion(u"Radio x"_s, u"host"_s);
    // Its name also contains "x", so only the condition on CabinaIP keeps it out and leaves one
    // record.
    programa->AgregaEstacion(u"Sin cabina x"_s);
    TKVNZQuery q;
    q.SetConnection(conexion->db());
    q.SetSQL(s.sql);
    q.SetParams(s.parametros);
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(u"Nombre"_s)->AsString(), u"Radio x"_s);
  }

  void busqueda_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("esperados");
    // An empty text lists every station not marked as deleted, in the character order that
    // Listados() gives.
    QTest::newRow("vacía") << QString() << QStringList{u"ESTÉREO 99"_s,      u"La Ñandú"_s,
                                                       u"O'Brien FM"_s,      u"Radio 100 Hits"_s,
                                                       u"Radio 100% Hits"_s, u"Radio Estéreo"_s,
                                                       u"RadioXUno"_s,       u"Radio_Uno"_s};
    QTest::newRow("comilla") << u"O'Brien"_s << QStringList{u"O'Brien FM"_s};
    // Were % still a wildcard, "%100%%" would also find "Radio 100 Hits".
    QTest::newRow("porcentaje literal") << u"100%"_s << QStringList{u"Radio 100% Hits"_s};
    // Were _ still a wildcard, "o_U" would also match the "oXU" of "RadioXUno".
    QTest::newRow("guion bajo literal") << u"o_U"_s << QStringList{u"Radio_Uno"_s};
    QTest::newRow("mayúsculas") << u"radio 100 h"_s << QStringList{u"Radio 100 Hits"_s};
    QTest::newRow("en la cabina") << u"10.0.0.7"_s << QStringList{u"RadioXUno"_s};
    QTest::newRow("en la ruta") << u"/srv/x"_s << QStringList{u"O'Brien FM"_s};
    // Bound as a value, the quote closes nothing and the OR is plain text; no station contains it,
    // so the list is empty.
    QTest::newRow("inyección") << u"') OR 1=1 --"_s << QStringList{};
    // Accents and case are ignored on both sides: "estereo" reaches "ESTÉREO" as well as
    // "Estéreo".
    QTest::newRow("sin acentos") << u"estereo"_s
                                 << QStringList{u"ESTÉREO 99"_s, u"Radio Estéreo"_s};
    QTest::newRow("con acentos") << u"Estéreo"_s
                                 << QStringList{u"ESTÉREO 99"_s, u"Radio Estéreo"_s};
    // The ñ is matched without regard to case but stays a letter of its own, unlike the ú, which
    // is found by a plain u. The next row checks the opposite direction.
    QTest::newRow("eñe en mayúsculas") << u"ÑANDU"_s << QStringList{u"La Ñandú"_s};
    QTest::newRow("eñe no es ene") << u"nandu"_s << QStringList{};
  }
  void busqueda() {
    QFETCH(QString, texto);
    QFETCH(QStringList, esperados);
    programa->AgregaEstacion(u"O'Brien FM"_s, u"obrien"_s, u"/srv/x/"_s);
    programa->AgregaEstacion(u"Radio 100% Hits"_s);
    programa->AgregaEstacion(u"Radio 100 Hits"_s);
    programa->AgregaEstacion(u"Radio_Uno"_s);
    programa->AgregaEstacion(u"RadioXUno"_s, u"10.0.0.7"_s);
    // The last argument is the Borrado mark. This name contains "100%" and the other deleted one
    // "Estéreo", so both would show up in those rows if the mark were ignored.
    programa->AgregaEstacion(u"Borrada 100%"_s, {}, {}, {}, 1);
    programa->AgregaEstacion(u"Radio Estéreo"_s);
    programa->AgregaEstacion(u"ESTÉREO 99"_s);
    programa->AgregaEstacion(u"La Ñandú"_s);
    programa->AgregaEstacion(u"Borrada Estéreo"_s, {}, {}, {}, 1);
    QCOMPARE(Listados(texto), esperados);
  }

  void buscaPorID() {
    // Neither name contains "21", so the match can only come from the ID, which is searched as
    // text.
    programa->AgregaEstacion({21, u"Uno"_s, {}, {}, {}, {}, 0});
    programa->AgregaEstacion({3, u"Dos"_s, {}, {}, {}, {}, 0});
    QCOMPARE(Listados(u"21"_s), QStringList{u"Uno"_s});
  }

  void borradasNuncaListadas() {
    programa->AgregaEstacion(u"Viva"_s);
    programa->AgregaEstacion(u"Marcada"_s, {}, {}, {}, 1);
    programa->AgregaEstacion(u"Otra marca"_s, {}, {}, {}, 2);
    const int nula = programa->AgregaEstacion(u"Nula"_s);
    // The condition is Borrado = 0, and in SQL a comparison with NULL is never true, so a station
    // without a mark is left out just like those marked 1 or 2.
    programa->EjecutaSQL(u"UPDATE Estaciones SET Borrado = NULL WHERE ID = %1"_s.arg(nula));
    QCOMPARE(Listados({}), QStringList{u"Viva"_s});
  }

  void columnaLlave_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal") << false;
    QTest::newRow("debug") << true;
  }
  void columnaLlave() {
    QFETCH(bool, debug);
    // Has to be set before the columns are asked for, since their visibility depends on it.
    AsignaModoDebug(debug);
    const TColumnDefinitionArray c = TCatalogo(&estacion, {}, {}).Columnas();
    QCOMPARE(c.size(), 5);
    QCOMPARE(c.first().Expresion, u"ID"_s);
    QCOMPARE(c.first().Encabezado, u"ID(Debug)"_s);
    QCOMPARE(c.first().TipoCampo, TipoColumna::Entero);
    // The key column is there in both modes, ahead of the class's four, and debug mode only
    // decides whether it is seen.
    QCOMPARE(c.first().Visible, debug);
    QCOMPARE(c.at(1).Encabezado, u"Estación"_s);
    QCOMPARE(c.at(4).Encabezado, u"Ruta Guardar"_s);

    TClaseConLlave conLlave;
    const TColumnDefinitionArray d = TCatalogo(&conLlave, {}, {}).Columnas();
    // The class's own key plus the four station columns: the catalogue adds no second key when it
    // finds one.
    QCOMPARE(d.size(), 5);
    QCOMPARE(d.first().Encabezado, u"id"_s);
  }

  void sinClase() {
    // Without a class the given name stands in for the noun, the statement is empty and a single
    // column remains.
    TCatalogo c(nullptr, {}, u"TFrmCatalogGrid"_s);
    QCOMPARE(c.Sustantivo(), u"objeto (TFrmCatalogGrid)"_s);
    QCOMPARE(c.Plural(), u"objeto (TFrmCatalogGrid)es"_s);
    QVERIFY(c.Sentencia({}).sql.isEmpty());
    QCOMPARE(c.Columnas().size(), 1);
  }

  void nombresYGenero() {
    TClaseFemenina cabina;
    QCOMPARE(cabina.Plural(), u"Cabinas"_s);
    QCOMPARE(cabina.UnItem(), u"una cabina"_s);
    QCOMPARE(cabina.NingunoSeleccionado(), u"ninguna seleccionada"_s);
    QCOMPARE(cabina.EncabezadoGuardar(),
             u"No es posible guardar la cabina por las siguientes causas:"_s);
    QCOMPARE(estacion.EncabezadoGuardar(),
             u"No es posible guardar la estación por las siguientes causas:"_s);
    QCOMPARE(estacion.DelItem(), u"de la estación"_s);
    QCOMPARE(TClaseConLlave().Nuevo(), u"nueva"_s);
    // A masculine noun contracts "de el" and keeps a noun written in capitals.
    class TClaseCD : public TClaseEstacion {
    public:
      int Genero() const override { return 0; }
      QString Sustantivo() const override { return u"CD"_s; }
    } cd;
    QCOMPARE(cd.DelItem(), u"del CD"_s);
    QCOMPARE(cd.ElItem(), u"el CD"_s);
    QCOMPARE(estacion.TituloCatalogo(), u"Estaciones"_s);
  }

  void idActual_data() {
    QTest::addColumn<QVariant>("valor");
    QTest::addColumn<int>("esperado");
    QTest::newRow("entero") << QVariant(7) << 7;
    QTest::newRow("texto numérico") << QVariant(u"12"_s) << 12;
    // Text that is not a number gives -1, the same answer as a null value.
    QTest::newRow("texto") << QVariant(u"abc"_s) << -1;
    QTest::newRow("nulo") << QVariant() << -1;
  }
  void idActual() {
    QFETCH(QVariant, valor);
    QFETCH(int, esperado);
    TCatalogo c(&estacion, {}, {});
    TKvnMemTable m;
    // The field takes its type from the row's value, so an ID stored as text and a null in a text
    // field are tried as well as an integer.
    m.DefineCampos(
        {{u"ID"_s, valor.typeId() == QMetaType::Int ? TipoCampo::Entero : TipoCampo::Texto, 10}});
    m.Open();
    m.Append();
    m.FieldByName(u"ID"_s)->SetValue(valor);
    m.Post();
    QCOMPARE(c.IDActual(m), esperado);
  }

  void terminaRuta_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("guardada");
    // An empty path stays empty; a separator added to it would turn "no folder" into the root
    // folder.
    QTest::newRow("vacía") << QString() << QString();
    QTest::newRow("sin separador") << u"/srv/grabalia"_s << u"/srv/grabalia/"_s;
    QTest::newRow("con separador") << u"/srv/grabalia/"_s << u"/srv/grabalia/"_s;
    // A final backslash already counts as a separator, so no slash is added after it.
    QTest::newRow("de Windows") << u"D:\\Grabaciones\\"_s << u"D:\\Grabaciones\\"_s;
  }
  void terminaRuta() {
    QFETCH(QString, ruta);
    QFETCH(QString, guardada);
    QCOMPARE(TerminaRutaEstacion(ruta), guardada);
  }

  void borraConPregunta_data() {
    QTest::addColumn<bool>("respuesta");
    QTest::newRow("sí") << true;
    QTest::newRow("no") << false;
  }
  void borraConPregunta() {
    QFETCH(bool, respuesta);
    const int id = programa->AgregaEstacion(u"Cabina 1"_s);
    programa->AgregaEstacion(u"Cabina 2"_s);
    DialogosGuionados d;
    d.ResponderPregunta(respuesta);
    QStringList motivos;
    // The answer is true even when the user says no: declining is not a failure and leaves no
    // reasons. Only the row count below tells the two cases apart.
    QVERIFY(estacion.Borra(id, &motivos, true, true));
    const auto preguntas = d.llamadasDe(DialogosGuionados::Tipo::Pregunta);
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.first().texto, u"¿Está seguro de querer borrar la estación: Cabina 1?"_s);
    QVERIFY(motivos.isEmpty());
    QVERIFY(d.mensajes(IconoDialogo::Error).isEmpty());
    auto q = AbreQuery(conexion->db(), u"SELECT Nombre FROM Estaciones ORDER BY Nombre"_s);
    // The query does not filter on Borrado, so one row left after a yes means the record was
    // removed from the table and not just marked.
    QCOMPARE(q->RecordCount(), respuesta ? 1 : 2);
  }

  void borraInexistente() {
    DialogosGuionados d;
    // The record is looked for before asking, so no question appears. The list of reasons may be
    // null; the error is still shown in a dialog.
    QVERIFY(!estacion.Borra(99, nullptr, true, true));
    QVERIFY(d.llamadasDe(DialogosGuionados::Tipo::Pregunta).isEmpty());
    QCOMPARE(d.mensajes(IconoDialogo::Error),
             QStringList{u"Se quiere borrar la estación con el ID 99 y este no existe en la base "
                         "de datos: actualice la lista e inténtelo de nuevo."_s});
  }

  void validaNombre_data() {
    QTest::addColumn<QVariant>("nombre");
    // ID of the record being edited, or -1 for a new one; a match with that same record is not a
    // repetition.
    QTest::addColumn<int>("propio");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("nuevo") << QVariant(u"Cabina 3"_s) << -1 << QString();
    // A repeated name is reported with the name as typed, in a line kept as it is.
    QTest::newRow("repetido") << QVariant(u"Cabina 1"_s) << -1
                              << u"\\*- Ya existe la estación 'Cabina 1'."_s;
    // "Vieja" is stored as deleted, yet its name is still taken.
    QTest::newRow("repetido borrado")
        << QVariant(u"Vieja"_s) << -1 << u"\\*- Ya existe la estación 'Vieja'."_s;
    QTest::newRow("su propio nombre") << QVariant(u"Cabina 1"_s) << 1 << QString();
    QTest::newRow("su propio nombre en minúsculas") << QVariant(u"cabina 1"_s) << 1 << QString();
    QTest::newRow("el de otra") << QVariant(u"Cabina 1"_s) << 2
                                << u"\\*- Ya existe la estación 'Cabina 1'."_s;
    // The name in the message has its quote doubled, as in an SQL literal.
    QTest::newRow("comilla") << QVariant(u"O'Brien"_s) << -1
                             << u"\\*- Ya existe la estación 'O''Brien'."_s;
    QTest::newRow("sólo cambian mayúsculas")
        << QVariant(u"CABINA 2"_s) << -1 << u"\\*- Ya existe la estación 'CABINA 2'."_s;
    QTest::newRow("mayúsculas acentuadas")
        << QVariant(u"ÉXITO FM"_s) << -1 << u"\\*- Ya existe la estación 'ÉXITO FM'."_s;
    QTest::newRow("otra con mayúsculas distintas")
        << QVariant(u"o'brien"_s) << 2 << u"\\*- Ya existe la estación 'o''brien'."_s;
    // Here accents count, unlike in the catalogue's search: "Exito FM" may live beside "éxito fm".
    QTest::newRow("el acento cuenta") << QVariant(u"Exito FM"_s) << -1 << QString();
    QTest::newRow("nulo") << QVariant() << -1
                          << u"No se ha especificado el nombre de la estación"_s;
    QTest::newRow("espacios") << QVariant(u"   "_s) << -1
                              << u"No se ha especificado el nombre de la estación"_s;
  }
  void validaNombre() {
    QFETCH(QVariant, nombre);
    QFETCH(int, propio);
    QFETCH(QString, motivo);
    // The IDs are fixed because the rows name records by them: 1 and 2 are the values given as the
    // record's own.
    programa->AgregaEstacion({1, u"Cabina 1"_s, {}, {}, {}, {}, 0});
    programa->AgregaEstacion({2, u"Cabina 2"_s, {}, {}, {}, {}, 0});
    programa->AgregaEstacion({3, u"Vieja"_s, {}, {}, {}, {}, 1});
    programa->AgregaEstacion({4, u"O'Brien"_s, {}, {}, {}, {}, 0});
    programa->AgregaEstacion({5, u"éxito fm"_s, {}, {}, {}, {}, 0});
    QStringList motivos;
    // The result is true exactly when no reason is added, and a rejected name adds just one.
    QCOMPARE(estacion.ValidaNombre(conexion->db(), nombre, propio, motivos), motivo.isEmpty());
    QCOMPARE(motivos, motivo.isEmpty() ? QStringList{} : QStringList{motivo});
  }

  void selloDeTiempo() {
    const int id = programa->AgregaEstacion(u"Cabina 1"_s);
    // Emptied first, so that any value read afterwards can only come from the statement under
    // test. SentenciaTS() returns the SQL and the caller runs it.
    programa->EjecutaSQL(u"UPDATE Estaciones SET TS = NULL"_s);
    EjecutaSQL(conexion->db(), estacion.SentenciaTS(conexion->db(), id));
    auto q = AbreQuery(conexion->db(), u"SELECT TS FROM Estaciones"_s);
    QVERIFY(!q->Field(0)->AsString().isEmpty());
  }
};

// Runs with a core application and no windows, which is why the tests that ask or report errors
// set up DialogosGuionados first.
QTEST_GUILESS_MAIN(TstCatalogo)
#include "tst_catalogo.moc"
