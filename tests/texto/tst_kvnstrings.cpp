/*
 * Pins down the text helpers: SQL escaping and literals, version comparison, message formatting,
 * delimited lists, file names and extensions, and letter classes. Most tests come in pairs, a
 * _data slot that fills a table and a slot of the same name that QtTest runs once for each row.
 * The helpers that append to a text or list are called on one that already has content, to show
 * that it is kept. Errors are expected as EKvnError exceptions.
 */
#include <QTest>

#include "common/Errores.h"
#include "texto/Extension.h"
#include "texto/KvnStrings.h"

using namespace Qt::StringLiterals;

class TestKvnStrings : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void escapaSQL_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("comodines");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("comilla") << u"O'Brien"_s << false << u"O\\'Brien"_s;
    QTest::newRow("comilla doble") << u"di \"hola\""_s << false << u"di \\\"hola\\\""_s;
    QTest::newRow("barra") << u"C:\\Temp"_s << false << u"C:\\\\Temp"_s;
    // Each character is escaped once, so two become four. Escaping the quote first and the
    // backslashes in a second pass would double the backslash just added.
    QTest::newRow("barra antes de comilla") << u"\\'"_s << false << u"\\\\\\'"_s;
    // The length 13 is given because the text holds a NUL; without it fromUtf16 would stop after
    // the first letter.
    QTest::newRow("controles") << QString::fromUtf16(u"a\0b\bc\td\ne\rf\x1Ag", 13) << false
                               << u"a\\0b\\bc\\td\\ne\\rf\\Zg"_s;
    // The wildcards % and _ are escaped only when the flag is set; the next row passes the same
    // text without it and gets it back unchanged.
    QTest::newRow("comodines") << u"100%_done"_s << true << u"100\\%\\_done"_s;
    QTest::newRow("sin comodines") << u"100%_done"_s << false << u"100%_done"_s;
    QTest::newRow("acentos") << u"Canción Ñ"_s << false << u"Canción Ñ"_s;
  }
  void escapaSQL() {
    // QFETCH finds a column by its name and type, so both must match the addColumn calls, and the
    // values of each row must follow the order of those columns.
    QFETCH(QString, texto);
    QFETCH(bool, comodines);
    QFETCH(QString, esperado);
    QCOMPARE(EscapaSQL(texto, comodines), esperado);
  }

  void sqlTexto_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<QString>("esperado");
    // A maximum of 0 means no limit.
    QTest::newRow("comilla") << u"O'Brien"_s << 0 << u"'O\\'Brien'"_s;
    QTest::newRow("cr lf") << u"uno\r\ndos"_s << 0 << u"'uno\\r\\ndos'"_s;
    QTest::newRow("barra") << u"C:\\Temp"_s << 0 << u"'C:\\\\Temp'"_s;
    QTest::newRow("vacio") << u""_s << 0 << u"''"_s;
    // The two dots count towards the maximum but the enclosing quotes do not: 3 letters + 2 dots =
    // 5.
    QTest::newRow("acortado") << u"abcdefgh"_s << 5 << u"'abc..'"_s;
    QTest::newRow("cabe") << u"abc"_s << 3 << u"'abc'"_s;
    // The cut falls between a backslash and the quote it escapes: the literal must stay closed.
    QTest::newRow("corte en escape") << u"ab'cdef"_s << 5 << u"'ab..'"_s;
    // The cut is made on the escaped text. Its first three characters are a, the backslash and the
    // quote, a complete escape, so all three stay. In the row above the third one is a lone
    // backslash, which has to go or it would escape what follows.
    QTest::newRow("corte tras escape") << u"a'bcdef"_s << 5 << u"'a\\'..'"_s;
  }
  void sqlTexto() {
    QFETCH(QString, texto);
    QFETCH(int, maximo);
    QFETCH(QString, esperado);
    QCOMPARE(SQLTexto(texto, maximo), esperado);
  }

  void sqlFechas() {
    const FechaHora f = FechaHora::de(2024, 5, 31, 14, 3, 7, 250);
    // The 250 ms of the value do not appear in the literal.
    QCOMPARE(SQLFechaHora(f), u"'2024-05-31 14:03:07'"_s);
    QCOMPARE(SQLFecha(f), u"'2024-05-31'"_s);
    QCOMPARE(SQLFechaHora(FechaHora::de(2024, 1, 2)), u"'2024-01-02 00:00:00'"_s);
  }

  void comparaVersiones_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("limite");
    QTest::addColumn<int>("signo");
    // Parts are compared as numbers, 10 against 9; as text, 1.10 would come first.
    QTest::newRow("1.10 > 1.9") << u"1.10"_s << u"1.9"_s << 0 << 1;
    QTest::newRow("1.2.1 > 1.2") << u"1.2.1"_s << u"1.2"_s << 0 << 1;
    // The limit is the number of parts compared: with 2 only 3.4 counts on both sides, while with
    // 3 the last parts, 9 and 1, decide.
    QTest::newRow("limite 2 iguales") << u"3.4.9"_s << u"3.4.1"_s << 2 << 0;
    QTest::newRow("limite 3 distintos") << u"3.4.9"_s << u"3.4.1"_s << 3 << 1;
    QTest::newRow("5 < 12") << u"1.0.0.5"_s << u"1.0.0.12"_s << 0 << -1;
    // Missing parts are not taken as zeros: when the shared parts are equal, the version with more
    // parts is the greater.
    QTest::newRow("partes de sobra") << u"1.2"_s << u"1.2.0.0"_s << 0 << -1;
    QTest::newRow("blancos y mayusculas") << u"  2.a  "_s << u"2.A"_s << 0 << 0;
    QTest::newRow("contra vacio") << u"1.0"_s << u""_s << 0 << 1;
    QTest::newRow("iguales") << u"6.1.0.3"_s << u"6.1.0.3"_s << 0 << 0;
    QTest::newRow("blancos en partes") << u"1 . 2"_s << u"1.3"_s << 0 << -1;
    // Parts that are not numbers are compared as text.
    QTest::newRow("texto") << u"1.b"_s << u"1.a"_s << 0 << 1;
  }
  void comparaVersiones() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, limite);
    QFETCH(int, signo);
    const int r = ComparaVersiones(a, b, limite);
    // Only the sign is compared, since the table says nothing of the size of the result. Swapping
    // the arguments must then give the opposite sign.
    QCOMPARE((r > 0) - (r < 0), signo);
    const int inverso = ComparaVersiones(b, a, limite);
    QCOMPARE((inverso > 0) - (inverso < 0), -signo);
  }

  void comparaVersionesFueraDeRango() {
    // 2147483647 is the largest int and still accepted as a part; one more, as in the call below,
    // must throw instead of wrapping round to a negative number.
    QCOMPARE(ComparaVersiones(u"2147483647"_s, u"0"_s), 2147483647);
    try {
      ComparaVersiones(u"1.2147483648"_s, u"1.1"_s);
      // Reached only when nothing was thrown; without it a silent success would pass the test.
      QFAIL("se esperaba un error de conversión");
    } catch (const EKvnError &e) {
      QCOMPARE(e.Clase(), u"EConvertError"_s);
      QVERIFY(e.Mensaje().contains(u"2147483648"_s));
    }
  }

  void formateaOracion_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    // Text made only of blanks and line breaks gives an empty result, with no dash or full stop.
    QTest::newRow("vacio") << u"   \r\n "_s << u""_s;
    QTest::newRow("simple") << u"no se encontró el archivo"_s << u"- No se encontró el archivo."_s;
    QTest::newRow("minusculas") << u"  FALTA El Archivo  "_s << u"- Falta el archivo."_s;
    // Paths and quoted names keep their case; the words around them do not.
    QTest::newRow("ruta") << u"  Falta C:\\Datos\\Spot.M4A  "_s
                          << u"- Falta C:\\Datos\\Spot.M4A."_s;
    QTest::newRow("ruta entre parentesis")
        << u"No se encuentra la ruta (/tmp/Grabalia_NoExiste)"_s
        << u"- No se encuentra la ruta (/tmp/Grabalia_NoExiste)."_s;
    QTest::newRow("entre comillas")
        << u"No existe el directorio \"/srv/Radio Uno/2024 03\" AHORA"_s
        << u"- No existe el directorio \"/srv/Radio Uno/2024 03\" ahora."_s;
    // A line that is a path keeps its capitals even after a space, as in Con Espacios. The bare \n
    // comes out as \r\n and the second line is indented by two spaces.
    QTest::newRow("linea de ruta") << u"El archivo:\n/srv/Grabaciones Con Espacios/X.m4a"_s
                                   << u"- El archivo:\r\n  /srv/Grabaciones Con Espacios/X.m4a."_s;
    // A text that already starts with a dash is taken as formatted: its capitals stay and only the
    // full stop is added.
    QTest::newRow("ya con guion") << u"- Ya Formateado"_s << u"- Ya Formateado."_s;
    QTest::newRow("dos puntos") << u"errores:"_s << u"- Errores:"_s;
    QTest::newRow("punto") << u"listo."_s << u"- Listo."_s;
    // \r\n, \r and \n all separate lines, and each comes out as \r\n. Later lines get two spaces,
    // a capital and a full stop, but one that came indented keeps its small letter, and a final
    // colon takes no full stop.
    QTest::newRow("varias lineas") << u"primera\r\nsegunda  \rTercera\n  ya sangrada:"_s
                                   << u"- Primera.\r\n  Segunda.\r\n  Tercera.\r\n  ya sangrada:"_s;
    // An empty line stays empty, without indentation or full stop.
    QTest::newRow("linea vacia") << u"uno\r\n\r\ndos"_s << u"- Uno.\r\n\r\n  Dos."_s;
    // An accented first letter is not raised to a capital.
    QTest::newRow("acento inicial") << u"ésta queda"_s << u"- ésta queda."_s;
  }
  void formateaOracion() {
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(FormateaOracion(texto), esperado);
  }

  void agregaMensajeYLista() {
    QString texto;
    AgregaMensaje(u"primero"_s, texto);
    QCOMPARE(texto, u"- Primero."_s);
    // The separator goes in only when the text already has content: the first message went into an
    // empty string and got no line break before it.
    AgregaMensaje(u"segundo:"_s, texto);
    QCOMPARE(texto, u"- Primero.\r\n- Segundo:"_s);

    QString lista;
    // The \* mark at the start of an item is removed and the rest copied untouched, with its two
    // spaces and without dash, capital or full stop.
    ListaATexto({u"uno"_s, u"\\*  tal cual"_s, u"dos"_s}, lista);
    QCOMPARE(lista, u"- Uno.\r\n  tal cual\r\n- Dos."_s);
    ListaATexto({u"tres"_s}, lista);
    QCOMPARE(lista, u"- Uno.\r\n  tal cual\r\n- Dos.\r\n- Tres."_s);
  }

  void pruebasDeTexto() {
    QVERIFY(EsNumero(u"0123456789"_s));
    QVERIFY(!EsNumero(u""_s));
    QVERIFY(!EsNumero(u"12a"_s));
    QVERIFY(!EsNumero(u"-1"_s));
    QVERIFY(!EsNumero(u" 1"_s));
    QVERIFY(ParentesisBalanceados(u"(a (b) c)"_s));
    // Only the number of opening and closing signs matters here, not their order, so this text
    // passes as balanced.
    QVERIFY(ParentesisBalanceados(u")("_s));
    QVERIFY(ParentesisBalanceados(u""_s));
    QVERIFY(!ParentesisBalanceados(u"(()"_s));
  }

  void enListaDelimitada_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("delimitador");
    QTest::addColumn<QString>("lista");
    QTest::addColumn<bool>("recorta");
    QTest::addColumn<bool>("sensible");
    QTest::addColumn<bool>("esperado");
    // The whole item has to match, dot included; the next row differs only in that dot and is
    // found.
    QTest::newRow("sin punto") << u"mp3"_s << u";"_s << u".M4A;.MP3"_s << true << false << false;
    QTest::newRow("con punto") << u".mp3"_s << u";"_s << u".M4A;.MP3"_s << true << false << true;
    QTest::newRow("primero") << u".m4a"_s << u";"_s << u".M4A;.MP3"_s << true << false << true;
    QTest::newRow("sin delimitador") << u"M4A"_s << u";"_s << u"M4A"_s << true << false << true;
    // An empty list has no items, not even an empty one, whereas a;;b in the last row does contain
    // an empty item.
    QTest::newRow("lista vacia") << u""_s << u";"_s << u""_s << true << false << false;
    // Trimming applies to the value as well as to the items: both sides become b.
    QTest::newRow("recorta") << u" b "_s << u","_s << u"a , b ,c"_s << true << false << true;
    QTest::newRow("sin recortar") << u"b"_s << u","_s << u"a, b ,c"_s << false << false << false;
    QTest::newRow("sensible") << u"b"_s << u","_s << u"A,B"_s << true << true << false;
    QTest::newRow("sensible igual") << u"B"_s << u","_s << u"A,B"_s << true << true << true;
    QTest::newRow("delimitador largo")
        << u"dos"_s << u"::"_s << u"uno::dos::tres"_s << true << false << true;
    QTest::newRow("item vacio") << u""_s << u";"_s << u"a;;b"_s << true << false << true;
  }
  void enListaDelimitada() {
    QFETCH(QString, valor);
    QFETCH(QString, delimitador);
    QFETCH(QString, lista);
    QFETCH(bool, recorta);
    QFETCH(bool, sensible);
    QFETCH(bool, esperado);
    QCOMPARE(EnListaDelimitada(valor, delimitador, lista, recorta, sensible), esperado);
  }

  void separaPorDelimitadores_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("delimitadores");
    QTest::addColumn<QStringList>("esperado");
    QTest::newRow("mapa") << u" A=B_HINT , C=D; E=F "_s << QStringList{u","_s, u";"_s}
                          << QStringList{u"A=B_HINT"_s, u"C=D"_s, u"E=F"_s};
    // A blank text adds no piece at all, not an empty one.
    QTest::newRow("vacio") << u"   "_s << QStringList{u","_s} << QStringList{};
    QTest::newRow("sin delimitador") << u"uno"_s << QStringList{u","_s} << QStringList{u"uno"_s};
    QTest::newRow("adyacentes") << u"a,,b"_s << QStringList{u","_s}
                                << QStringList{u"a"_s, u""_s, u"b"_s};
    // When two delimiters match at the same place, the one listed first wins. With < ahead of <=,
    // as in the next row, the = is left at the start of the second piece.
    QTest::newRow("empate gana el primero")
        << u"a<=b"_s << QStringList{u"<="_s, u"<"_s} << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empate al reves")
        << u"a<=b"_s << QStringList{u"<"_s, u"<="_s} << QStringList{u"a"_s, u"=b"_s};
    // A delimiter at the end adds no empty piece, unlike two adjacent ones in the middle.
    QTest::newRow("delimitador al final") << u"a;"_s << QStringList{u";"_s} << QStringList{u"a"_s};
    // An empty delimiter has to be passed over: an empty string is found at any position, so it
    // would match without consuming text.
    QTest::newRow("delimitador vacio")
        << u"a;b"_s << QStringList{u""_s, u";"_s} << QStringList{u"a"_s, u"b"_s};
  }
  void separaPorDelimitadores() {
    QFETCH(QString, texto);
    QFETCH(QStringList, delimitadores);
    QFETCH(QStringList, esperado);
    // The list starts with one element to show that the pieces are appended and the earlier
    // content is kept.
    QStringList lista{u"previo"_s};
    SeparaPorDelimitadores(texto, delimitadores, &lista);
    QCOMPARE(lista, QStringList{u"previo"_s} + esperado);
  }

#ifdef QT_NO_DEBUG
  // Release builds have no assertion: the missing list becomes an error, not a crash.
  void separaSinLista() {
    QVERIFY_THROWS_EXCEPTION(EKvnError, SeparaPorDelimitadores(u"a,b"_s, {u","_s}, nullptr));
  }
#endif

  void nombres() {
    QCOMPARE(NombreDeURL(u"https://servidor/ruta/Fedatos_1.2.7z"_s), u"Fedatos_1.2.7z"_s);
    QCOMPARE(NombreDeURL(u"archivo.txt"_s), u"archivo.txt"_s);
    QCOMPARE(NombreDeURL(u"https://servidor/"_s), QString());
    QCOMPARE(NombreSinExtension(u"/datos/2024 05/20240531_140000.m4a"_s), u"20240531_140000"_s);
    // Only the last extension is removed, and in the next check the dot of the folder v1.2 must
    // not be mistaken for one.
    QCOMPARE(NombreSinExtension(u"/datos/v1.2/clip.tar.gz"_s), u"clip.tar"_s);
    QCOMPARE(NombreSinExtension(u"/datos/v1.2/sin_extension"_s), u"sin_extension"_s);
  }

  void extension_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("esperada");
    QTest::newRow("grabación") << u"/datos/2024 05/20240531_140000.m4a"_s << u".m4a"_s;
    QTest::newRow("solo el nombre") << u"20240531_140000.M4A"_s << u".M4A"_s;
    QTest::newRow("la última") << u"/datos/clip.tar.gz"_s << u".gz"_s;
    QTest::newRow("punto de la carpeta") << u"/datos/v1.2/sin_extension"_s << QString();
    QTest::newRow("sin punto") << u"sin_extension"_s << QString();
    // The dot belongs to the extension, so a name ending in one gives "." and not an empty string.
    QTest::newRow("termina en punto") << u"/datos/clip."_s << u"."_s;
    // A name whose only dot comes first is all extension.
    QTest::newRow("oculto") << u"/home/u/.fedatos"_s << u".fedatos"_s;
    QTest::newRow("vacía") << QString() << QString();
  }
  void extension() {
    QFETCH(QString, ruta);
    QFETCH(QString, esperada);
    QCOMPARE(Extension(ruta), esperada);
  }

  void terminaEnVocal_data() {
    QTest::addColumn<QString>("palabra");
    QTest::addColumn<bool>("vocal");
    QTest::newRow("estación") << u"Estación"_s << false;
    QTest::newRow("grabadora") << u"Grabadora"_s << true;
    QTest::newRow("mayúscula") << u"CLAVE"_s << true;
    QTest::newRow("acento") << u"Colibrí"_s << true;
    QTest::newRow("acento mayúscula") << u"COLIBRÍ"_s << true;
    QTest::newRow("diéresis") << u"Pingü"_s << true;
    QTest::newRow("y") << u"Rey"_s << false;
    QTest::newRow("vacía") << QString() << false;
  }
  void terminaEnVocal() {
    QFETCH(QString, palabra);
    QFETCH(bool, vocal);
    QCOMPARE(TerminaEnVocal(palabra), vocal);
  }

  void capitaliza_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("minusculas");
    QTest::addColumn<bool>("cadaPalabra");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("plural") << u"ESTACIONES"_s << true << false << u"Estaciones"_s;
    QTest::newRow("sin minusculas") << u"eSTACIONES"_s << false << false << u"ESTACIONES"_s;
    // A new word starts after a space, a parenthesis, a comma or a full stop. With the lowering
    // flag off, the other letters stay as they came.
    QTest::newRow("cada palabra") << u"nuevo estación(uno),dos.tres"_s << false << true
                                  << u"Nuevo Estación(Uno),Dos.Tres"_s;
    // Accented letters are left alone in both directions: the capitals Á and É survive the
    // lowering, and ñ is not raised.
    QTest::newRow("acentos intactos") << u"ÁRBOL ÉPOCA ñu"_s << true << true << u"Árbol Época ñu"_s;
    QTest::newRow("vacio") << u""_s << true << true << u""_s;
  }
  void capitaliza() {
    QFETCH(QString, texto);
    QFETCH(bool, minusculas);
    QFETCH(bool, cadaPalabra);
    QFETCH(QString, esperado);
    QCOMPARE(Capitaliza(texto, minusculas, cadaPalabra), esperado);
  }

  void clases_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<int>("caracter");
    QTest::addColumn<int>("letra");
    // For ClaseCaracter these rows expect 0 for letters, 1 for a digit, 3 for a full stop and 4
    // for a space; for ClaseLetra, 0 for vowels, 1 for consonants and 2 for the rest.
    QTest::newRow("A") << QChar(u'A') << 0 << 0;
    QTest::newRow("u") << QChar(u'u') << 0 << 0;
    QTest::newRow("b") << QChar(u'b') << 0 << 1;
    QTest::newRow("Z") << QChar(u'Z') << 0 << 1;
    QTest::newRow("É") << QChar(u'É') << 0 << 0;
    QTest::newRow("ú") << QChar(u'ú') << 0 << 0;
    QTest::newRow("Ñ") << QChar(u'Ñ') << 0 << 1;
    QTest::newRow("ñ") << QChar(u'ñ') << 0 << 1;
    // ü falls outside the letters in both functions, yet TerminaEnVocal must count it as a vowel,
    // so ClaseLetra alone cannot decide that answer.
    QTest::newRow("ü") << QChar(u'ü') << 4 << 2;
    QTest::newRow("7") << QChar(u'7') << 1 << 2;
    QTest::newRow("punto") << QChar(u'.') << 3 << 2;
    QTest::newRow("espacio") << QChar(u' ') << 4 << 2;
  }
  void clases() {
    QFETCH(QChar, c);
    QFETCH(int, caracter);
    QFETCH(int, letra);
    QCOMPARE(ClaseCaracter(c), caracter);
    QCOMPARE(ClaseLetra(c), letra);
  }
};

QTEST_GUILESS_MAIN(TestKvnStrings)
#include "tst_kvnstrings.moc"
