// The dataset layer's filter language: comparisons, AND/OR/NOT, LIKE, IS NULL, quoted texts,
// literals converted to the field's type, and errors that name their kind and place.
#include <QTest>

#include "common/Errores.h"
#include "datos/TKvnMemTable.h"

using IDs = QList<qint64>;

namespace {

// The text has no zone, so Qt reads it as local time.
FechaHora Momento(const char *texto) {
  return FechaHora::deQDateTime(QDateTime::fromString(QString::fromLatin1(texto), Qt::ISODate));
}

// Adds one row in the fixed order Append, SetValue, Post. An empty QVariant leaves its field null,
// which is what the IS NULL rows count on.
void Fila(TKvnMemTable &m, qint64 id, const QString &nombre, const QVariant &fecha, double monto,
          const QVariant &nota) {
  m.Append();
  m.FieldByName(QStringLiteral("ID"))->SetValue(id);
  m.FieldByName(QStringLiteral("Nombre"))->SetValue(nombre);
  m.FieldByName(QStringLiteral("Fecha"))->SetValue(fecha);
  m.FieldByName(QStringLiteral("Monto"))->SetValue(monto);
  m.FieldByName(QStringLiteral("Nota"))->SetValue(nota);
  m.Post();
}

// Walks the dataset's own cursor, so it gathers the rows the filter lets through, in dataset
// order, and leaves the cursor at the end.
IDs Visibles(TKvnMemTable &m) {
  IDs r;
  for (m.First(); !m.Eof(); m.Next())
    r << m.FieldByName(QStringLiteral("ID"))->AsInteger();
  return r;
}

} // namespace

// The table is filled once and shared by the tests, which change its filter but not its rows. Each
// expected list can therefore be read against the four rows of initTestCase.
class TestFiltro : public QObject {
  Q_OBJECT

  TKvnMemTable m_;

private Q_SLOTS:
  void initTestCase() {
    m_.setObjectName(QStringLiteral("memPrueba"));
    m_.DefineCampos({{QStringLiteral("ID"), TipoCampo::Entero},
                     {QStringLiteral("Nombre"), TipoCampo::Texto, 40},
                     {QStringLiteral("Fecha"), TipoCampo::FechaHora},
                     {QStringLiteral("Monto"), TipoCampo::Flotante},
                     {QStringLiteral("Nota"), TipoCampo::Texto, 10}});
    m_.Open();
    // The four rows differ on purpose: 1 has a null Nota, 2 an accent and a zero, 3 an apostrophe
    // and a negative amount, 4 a null date and a lower-case name.
    Fila(m_, 1, QStringLiteral("Anuncio Coca"), QVariant::fromValue(Momento("2026-01-05T10:00:00")),
         10.5, {});
    Fila(m_, 2, QStringLiteral("Canción"), QVariant::fromValue(Momento("2026-01-06T11:30:00")), 0,
         QStringLiteral("x"));
    Fila(m_, 3, QStringLiteral("O'Brien spot"), QVariant::fromValue(Momento("2026-02-01T00:00:00")),
         -3.25, QStringLiteral("y"));
    Fila(m_, 4, QStringLiteral("anuncio pepsi"), {}, 100, {});
  }

  void cleanup() {
    // Runs after a failed check too, so a filter left on cannot reach the next test.
    m_.SetFiltered(false);
    m_.SetFilter(QString());
  }

  void filtra_data() {
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<IDs>("esperados");
    QTest::newRow("vacío") << QString() << IDs{1, 2, 3, 4};
    QTest::newRow("igual") << "ID = 2" << IDs{2};
    QTest::newRow("distinto") << "ID <> 2" << IDs{1, 3, 4};
    QTest::newRow("distinto !=") << "ID != 2" << IDs{1, 3, 4};
    QTest::newRow("mayor o igual") << "ID >= 3" << IDs{3, 4};
    QTest::newRow("campo en minúsculas") << "id = 2" << IDs{2};
    QTest::newRow("texto sin mayúsculas") << "Nombre = 'canción'" << IDs{2};
    QTest::newRow("comillas dobles") << "Nombre = \"CANCIÓN\"" << IDs{2};
    // Inside single quotes a doubled quote stands for one, so this compares with O'Brien spot.
    QTest::newRow("comilla dentro") << "Nombre = 'O''Brien spot'" << IDs{3};
    QTest::newRow("like al inicio") << "Nombre LIKE 'anuncio%'" << IDs{1, 4};
    // Case is ignored but accents count: the ó of Canción is not an o, so row 2 is the one without
    // a match.
    QTest::newRow("not like") << "Nombre NOT LIKE '%o%'" << IDs{2};
    // The underscore takes exactly one character: C, then "anci", then the rest of Canción.
    QTest::newRow("like con _") << "[Nombre] like '_anci%'" << IDs{2};
    QTest::newRow("flotante") << "Monto = 10.5" << IDs{1};
    QTest::newRow("negativo") << "Monto < -1" << IDs{3};
    // The bare date means midnight, so row 2, at 11:30 that day, is out. Row 4 has no date and
    // fails the comparison.
    QTest::newRow("fecha ISO, nulo fuera") << "Fecha < '2026-01-06'" << IDs{1};
    // The day comes first: this is 6 January, the exact time of row 2, which >= includes.
    QTest::newRow("fecha como la grilla") << "Fecha >= '06/01/2026 11:30:00'" << IDs{2, 3};
    QTest::newRow("is null") << "Nota IS NULL" << IDs{1, 4};
    QTest::newRow("is not null") << "Nota IS NOT NULL" << IDs{2, 3};
    // Rows 1 and 4 are null and fail even <>; row 2 equals 'x', so 3 is left.
    QTest::newRow("nulo nunca es igual") << "Nota <> 'x'" << IDs{3};
    QTest::newRow("and not") << "Monto > 0 AND NOT (ID = 4)" << IDs{1};
    // Read as ID = 1 OR (ID = 3 AND Monto < 0). The parentheses of the next row drop row 1, whose
    // Monto is 10.5.
    QTest::newRow("and antes que or") << "ID = 1 OR ID = 3 AND Monto < 0" << IDs{1, 3};
    QTest::newRow("paréntesis") << "(ID = 1 OR ID = 3) AND Monto < 0" << IDs{3};
    // Row by row: 1 > 10.5 fails, 2 > 0 and 3 > -3.25 hold, 4 > 100 fails.
    QTest::newRow("campo con campo") << "ID > Monto" << IDs{2, 3};
    // A number against a text field is no error; it just matches no row.
    QTest::newRow("número contra texto") << "Nombre = 12" << IDs{};
  }
  void filtra() {
    QFETCH(QString, filtro);
    QFETCH(IDs, esperados);
    m_.SetFilter(filtro);
    QCOMPARE(m_.Filter(), filtro);
    m_.SetFiltered(true);
    QCOMPARE(Visibles(m_), esperados);
    m_.SetFiltered(false);
    // The filter hides rows without removing them, so the four come back.
    QCOMPARE(m_.RecordCount(), 4);
  }

  // The message column holds a fragment. Positions count from 1: "ID = " has five characters, so
  // the missing value is at 6.
  void errores_data() {
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("clase");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("falta valor") << "ID = "
                                 << "EDatabaseError"
                                 << "posición 6: falta un valor";
    QTest::newRow("and al final") << "ID = 1 AND"
                                  << "EDatabaseError"
                                  << "falta un valor";
    QTest::newRow("texto sin cerrar") << "Nombre = 'abierto"
                                      << "EDatabaseError"
                                      << "posición 10: texto sin cerrar";
    QTest::newRow("campo que no existe") << "Nada = 1"
                                         << "EDatabaseError"
                                         << "El campo 'Nada' del filtro no existe";
    QTest::newRow("sin operador") << "ID 2"
                                  << "EDatabaseError"
                                  << "se esperaba un operador de comparación";
    QTest::newRow("paréntesis sin cerrar") << "(ID = 1"
                                           << "EDatabaseError"
                                           << "se esperaba \")\"";
    QTest::newRow("sobra texto") << "ID = 1 ID"
                                 << "EDatabaseError"
                                 << "se esperaba el final";
    QTest::newRow("carácter extraño") << "ID # 1"
                                      << "EDatabaseError"
                                      << "carácter inesperado";
    // The syntax is right and the literal fails to convert, hence a different error class from the
    // rows above.
    QTest::newRow("valor que el tipo no admite") << "ID = 'abc'"
                                                 << "EConvertError"
                                                 << "abc";
    QTest::newRow("fecha imposible") << "Fecha = '31/02/2026'"
                                     << "EConvertError"
                                     << "31/02";
  }
  void errores() {
    QFETCH(QString, filtro);
    QFETCH(QString, clase);
    QFETCH(QString, mensaje);
    // A filter in force stays in force when a bad one is rejected.
    m_.SetFilter(QStringLiteral("ID = 2"));
    m_.SetFiltered(true);
    // SetFilter itself must raise the error, before a row is read. QFAIL leaves the method, so the
    // checks below run only after the exception was caught.
    try {
      m_.SetFilter(filtro);
      QFAIL("sin error");
    } catch (const EKvnError &e) {
      QCOMPARE(e.Clase(), clase);
      QVERIFY2(e.Mensaje().contains(mensaje), qPrintable(e.Mensaje()));
    }
    QCOMPARE(m_.Filter(), QStringLiteral("ID = 2"));
    QVERIFY(m_.Filtered());
    QCOMPARE(Visibles(m_), IDs{2});
  }

  // Rows posted while filtered follow the filter text like any other filter.
  void filaNuevaFiltrada() {
    // A table of its own, because the other tests count on m_ having four rows.
    TKvnMemTable m;
    m.DefineCampos({{QStringLiteral("ID"), TipoCampo::Entero}});
    m.Open();
    m.SetFilter(QStringLiteral("ID > 10"));
    m.SetFiltered(true);
    m.Append();
    m.FieldByName(QStringLiteral("ID"))->SetValue(5);
    m.Post();
    m.Append();
    m.FieldByName(QStringLiteral("ID"))->SetValue(50);
    m.Post();
    // The row with 5 fails ID > 10 and is hidden, but it was stored: the count goes from 1 to 2
    // once the filter is off.
    QCOMPARE(m.RecordCount(), 1);
    m.SetFiltered(false);
    QCOMPARE(m.RecordCount(), 2);
  }
};

QTEST_GUILESS_MAIN(TestFiltro)
#include "tst_filtro.moc"
