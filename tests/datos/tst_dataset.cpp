// The dataset layer: the in-memory table (cursor, states, filter, sort, suspended display
// updates), value normalisation, the view adapter, and TKVNZQuery on a real SQLite file
// (open, edit, append and delete posted back, failed statements dumped).
#include <QDirIterator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "datos/TKVNZQuery.h"
#include "datos/TKvnMemTable.h"
#include "support/DialogosGuionados.h"

namespace {

// Fills the fixture most of the tests start from: four fields and three rows stored in the order
// 3, 1, 2, so insertion order differs from ID order. IDs 3 and 2 share the instant 2 March 10:00,
// which gives the sort a tie to break and the filter two rows to keep. Dur is never written and so
// stays null in every row.
void Llena(TKvnMemTable &m) {
  m.DefineCampos({{QStringLiteral("ID"), TipoCampo::Entero},
                  {QStringLiteral("Nombre"), TipoCampo::Texto, 255},
                  {QStringLiteral("Fecha"), TipoCampo::FechaHora},
                  {QStringLiteral("Dur"), TipoCampo::Hora}});
  m.Open();
  const QList<std::tuple<int, QString, FechaHora>> filas{
      {3, QStringLiteral("c"), FechaHora::de(2024, 3, 2, 10)},
      {1, QStringLiteral("a"), FechaHora::de(2024, 3, 1, 10)},
      {2, QStringLiteral("b"), FechaHora::de(2024, 3, 2, 10)}};
  for (const auto &[id, nombre, fecha] : filas) {
    m.Append();
    // The field was defined as "ID", so this lowercase lookup also relies on names being matched
    // without regard to case.
    m.FieldByName(QStringLiteral("id"))->SetValue(id);
    m.FieldByName(QStringLiteral("nombre"))->SetValue(nombre);
    m.FieldByName(QStringLiteral("fecha"))->SetValue(QVariant::fromValue(fecha));
    m.Post();
  }
}

// Walks the rows the dataset currently shows, in their current order, so filter and sort results
// can be compared as plain lists. It moves the cursor and leaves it at Eof, so callers reposition
// before editing a particular row.
QList<qint64> Ids(TDataSet &d) {
  QList<qint64> ids;
  for (d.First(); !d.Eof(); d.Next())
    ids << d.FieldByName(QStringLiteral("ID"))->AsInteger();
  return ids;
}

// Collects the contents of every SQLERROR_* file directly under DEBUG in the given folder. A
// missing folder yields an empty list, so the size of the result counts the failures dumped so
// far.
QStringList Dumps(const QString &carpeta) {
  QStringList textos;
  QDirIterator it(carpeta + QStringLiteral("/DEBUG"), {QStringLiteral("SQLERROR_*")}, QDir::Files);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    textos << QString::fromUtf8(f.readAll());
  }
  return textos;
}

// The value a row and a field of `valoresGuardados` hold: every type in turn, and a null
// wherever (row + field) is a multiple of 3.
QVariant ValorDePrueba(int fila, int campo, TipoCampo tipo) {
  if ((fila + campo) % 3 == 0)
    return {};
  switch (tipo) {
  case TipoCampo::Entero:
    // Too large for 32 bits and of either sign: row 1, field 7 holds -9000000000116, while an even
    // row holds the positive counterpart plus the field number.
    return QVariant(qint64(-9000000000123) * (fila % 2 ? 1 : -1) + campo);
  case TipoCampo::Flotante:
    // Eighths are exact in binary, so the value can be compared for equality after storage: row 1,
    // field 1 is 1.125.
    return QVariant(fila + campo / 8.0);
  case TipoCampo::Texto:
    return QVariant(QStringLiteral("Título %1 ñandú").arg((fila * campo) % 5));
  case TipoCampo::Fecha:
    // Counts days either way from a leap day, so the dates cross the ends of February.
    return QVariant::fromValue(FechaHora::de(2024, 2, 29).masDias(fila - campo));
  case TipoCampo::FechaHora:
    // Starts two seconds before midnight at the end of March with 7 ms to spare, so from row 2 on
    // the value falls in April and the milliseconds must survive.
    return QVariant::fromValue(FechaHora::de(2024, 3, 31, 23, 59, 58, 7).masSegundos(fila));
  case TipoCampo::Hora:
    // Even rows get -62000 ms, a negative duration; odd rows get 107943000 ms, which is 29:59:03
    // and so longer than a day.
    return QVariant::fromValue(FechaHora::deMs(-62000 + 108005000 * (fila % 2)));
  case TipoCampo::Blob:
    // The explicit length of 4 keeps the zero byte inside the blob; without it the array would end
    // after the "a".
    return QVariant(QByteArray("a\0\xC3\xB1", 4) + QByteArray::number(fila));
  }
  return {};
}

} // namespace

// Qt Test runs the private slots in declaration order, initTestCase() first, and calls a slot once
// per row when a _data partner exists. Each test builds its own table, so only the program folder
// is shared between them.
class TestDataSet : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cursorYEstados();
  void filtro();
  void orden();
  void controlesSuspendidos();
  void valoresGuardados_data();
  void valoresGuardados();
  void normaliza_data();
  void normaliza();
  void modelo();
  void edicionRechazada();
  void queryEnSQLite();
  void queryFallidaDejaVolcado();

private:
  // Removed with its contents when the test object is destroyed. It holds the SQLite file of
  // queryEnSQLite() and the DEBUG dumps of queryFallidaDejaVolcado().
  QTemporaryDir programa_;
};

void TestDataSet::initTestCase() {
  QVERIFY(programa_.isValid());
  // Must come before any failing statement, since the dumps are looked for under this folder.
  AsignaCarpetaPrograma(programa_.path());
}

void TestDataSet::cursorYEstados() {
  TKvnMemTable m;
  QVERIFY(!m.Active());
  Llena(m);
  QCOMPARE(m.RecordCount(), 3);
  QCOMPARE(m.State(), EstadoDataSet::Consulta);
  QCOMPARE(Ids(m), (QList<qint64>{3, 1, 2}));
  // Ids() stopped because Next() ran past the last row, and the cursor stays in that state until
  // it is moved.
  QVERIFY(m.Eof());
  m.First();
  QVERIFY(m.Bof());
  // Moving back from the first row stays on it; record numbers start at 0, so three rows run from
  // 0 to 2.
  m.Prior();
  QVERIFY(m.Bof());
  QCOMPARE(m.RecNo(), 0);
  m.Last();
  QCOMPARE(m.RecNo(), 2);

  // Cancel keeps the stored value; Post writes it.
  m.First();
  m.Edit();
  QCOMPARE(m.State(), EstadoDataSet::Edicion);
  m.FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("cambiado"));
  QCOMPARE(m.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("cambiado"));
  m.Cancel();
  QCOMPARE(m.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("c"));
  m.Edit();
  m.FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("cambiado"));
  m.Next(); // moving posts the edit
  QCOMPARE(m.State(), EstadoDataSet::Consulta);
  m.First();
  QCOMPARE(m.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("cambiado"));
  QVERIFY(m.FieldByName(QStringLiteral("Dur"))->IsNull());

  // Writing outside edit state and unknown fields are errors.
  QVERIFY_THROWS_EXCEPTION(EKvnError, m.FieldByName(QStringLiteral("Nombre"))->SetValue(1));
  QVERIFY_THROWS_EXCEPTION(EKvnError, m.FieldByName(QStringLiteral("NoExiste")));
  // FindField() is the lookup for a field that may be absent: it returns null where FieldByName()
  // throws.
  QVERIFY(!m.FindField(QStringLiteral("NoExiste")));

  // Position 1 is the second row stored, the one with ID 1, so 3 and 2 remain.
  m.SetRecNo(1);
  m.Delete();
  QCOMPARE(Ids(m), (QList<qint64>{3, 2}));
  // Emptying drops the rows but leaves the table open; closing it below still keeps the four field
  // definitions.
  m.EmptyTable();
  QVERIFY(m.IsEmpty());
  QVERIFY(m.Active());
  m.Close();
  QVERIFY(!m.Active());
  QCOMPARE(m.FieldCount(), 4);
}

void TestDataSet::filtro() {
  TKvnMemTable m;
  Llena(m);
  // The limit is midnight of 2 March, so IDs 3 and 2, at 10:00 that day, pass and ID 1 does not.
  // The predicate receives the dataset itself and reads the fields of the row under evaluation.
  m.SetFilter([](const TDataSet &d) {
    return d.FieldByName(QStringLiteral("Fecha"))->AsFechaHora() >= FechaHora::de(2024, 3, 2);
  });
  QCOMPARE(m.RecordCount(), 3); // not filtered yet
  m.SetFiltered(true);
  QCOMPARE(Ids(m), (QList<qint64>{3, 2}));
  // A row edited out of the filter leaves the view but stays in the table.
  m.First();
  // The first visible row is ID 3; moving its date to February makes it fail the filter as soon as
  // it is posted.
  m.Edit();
  m.FieldByName(QStringLiteral("Fecha"))->SetValue(QVariant::fromValue(FechaHora::de(2024, 2, 1)));
  m.Post();
  QCOMPARE(Ids(m), (QList<qint64>{2}));
  // An appended row that does not pass is stored but not shown.
  m.Append();
  // Fecha is left null, and a null date does not reach the limit.
  m.FieldByName(QStringLiteral("ID"))->SetValue(9);
  m.Post();
  QCOMPARE(Ids(m), (QList<qint64>{2}));
  m.SetFiltered(false);
  // With the filter off, the edited row is still in its original place and the appended one is at
  // the end.
  QCOMPARE(Ids(m), (QList<qint64>{3, 1, 2, 9}));
}

void TestDataSet::orden() {
  TKvnMemTable m;
  Llena(m);
  m.Append(); // null date sorts first
  m.FieldByName(QStringLiteral("ID"))->SetValue(7);
  m.Post();
  m.Ordena({QStringLiteral("Fecha"), QStringLiteral("ID")});
  // ID 7 leads with its null date, then ID 1 on 1 March; IDs 2 and 3 share a date, so the second
  // key decides between them.
  QCOMPARE(Ids(m), (QList<qint64>{7, 1, 2, 3}));
  m.Ordena({QStringLiteral("Nombre")}); // texts ignoring case; null first
  // The names run null, a, b, c for IDs 7, 1, 2, 3, which is the same order as before.
  QCOMPARE(Ids(m), (QList<qint64>{7, 1, 2, 3}));
  QVERIFY_THROWS_EXCEPTION(EKvnError, m.Ordena({QStringLiteral("Nada")}));
}

void TestDataSet::controlesSuspendidos() {
  TKvnMemTable m;
  Llena(m);
  QSignalSpy cambios(&m, &TDataSet::datosCambiados);
  QSignalSpy filas(&m, &TDataSet::filaCambiada);
  {
    // Suspends notifications until the end of the block, also when a failed check returns early
    // from the test.
    ControlesSuspendidos s(m);
    m.DisableControls(); // nested
    for (m.First(); !m.Eof(); m.Next()) {
      m.Edit();
      m.FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("x"));
      m.Post();
    }
    m.Append();
    m.Post();
    // Ends only the nested suspension. The outer one still holds, so three edits and an append
    // have produced no signal so far.
    m.EnableControls();
    QCOMPARE(cambios.count(), 0);
  }
  // Leaving the block sends a single general change for the whole batch, and none of the row
  // changes are replayed.
  QCOMPARE(cambios.count(), 1);
  QCOMPARE(filas.count(), 0);
  m.First();
  m.Edit();
  m.FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("y"));
  m.Post();
  // With nothing suspended, posting an edit announces just that row.
  QCOMPARE(filas.count(), 1);
}

// Every type and null reads back as it was written, through appends, edits, a sort and a
// delete, however many fields a row has (the nulls of a row are kept in 64-bit words).
void TestDataSet::valoresGuardados_data() {
  // Seven fields cover each type once. 64 fills one null word exactly, 65 needs a second word for
  // a single field, and 130 needs a third, since two words hold 128.
  QTest::addColumn<int>("campos");
  QTest::newRow("1") << 1;
  QTest::newRow("7") << 7;
  QTest::newRow("64") << 64;
  QTest::newRow("65") << 65;
  QTest::newRow("130") << 130;
}

void TestDataSet::valoresGuardados() {
  QFETCH(int, campos);
  const TipoCampo tipos[] = {TipoCampo::Entero, TipoCampo::Flotante,  TipoCampo::Texto,
                             TipoCampo::Fecha,  TipoCampo::FechaHora, TipoCampo::Hora,
                             TipoCampo::Blob};
  // Types repeat every seven fields, so field 8 is Flotante again and wide rows mix all of them in
  // each null word.
  auto tipo = [&tipos](int c) { return tipos[c % 7]; };
  QList<TFieldDef> definiciones{{QStringLiteral("ID"), TipoCampo::Entero}};
  for (int c = 1; c < campos; ++c)
    definiciones.append({QStringLiteral("C%1").arg(c), tipo(c), 255});
  TKvnMemTable m;
  m.DefineCampos(definiciones);
  m.Open();
  constexpr int filas = 40;
  for (int f = filas - 1; f >= 0; --f) { // backwards: the sort below reverses them
    m.Append();
    m.Field(0)->SetValue(f);
    for (int c = 1; c < campos; ++c)
      m.Field(c)->SetValue(ValorDePrueba(f, c, tipo(c)));
    m.Post();
  }
  m.Ordena({QStringLiteral("ID")});
  // Row 5 edited to the values of row 6 (nulls become values and values nulls), row 10 deleted.
  m.SetRecNo(5);
  m.Edit();
  for (int c = 1; c < campos; ++c)
    m.Field(c)->SetValue(ValorDePrueba(6, c, tipo(c)));
  m.Post();
  // Deleting moves every later row up one position, so its values and its null bits have to move
  // together.
  m.SetRecNo(10);
  m.Delete();
  QCOMPARE(m.RecordCount(), filas - 1);

  // Compares one stored row with freshly computed values, using the values of row 6 for ID 5. A
  // failed check returns only from this lambda, but the test is still marked as failed.
  auto comprueba = [&](int posicion, int id) {
    const int origen = id == 5 ? 6 : id;
    QCOMPARE(m.ValorEn(posicion, 0).toLongLong(), qint64(id));
    for (int c = 1; c < campos; ++c) {
      const QVariant esperado = ValorDePrueba(origen, c, tipo(c));
      const QVariant v = m.ValorEn(posicion, c);
      // Null is represented by an invalid QVariant, so validity is compared before any value, and
      // the message names the ID and the field.
      QVERIFY2(v.isValid() == esperado.isValid(),
               qPrintable(QStringLiteral("%1/%2").arg(id).arg(c)));
      if (!esperado.isValid())
        continue;
      // Fecha, FechaHora and Hora all travel as FechaHora, so this branch serves the three types.
      if (esperado.metaType() == QMetaType::fromType<FechaHora>())
        QCOMPARE(v.value<FechaHora>(), esperado.value<FechaHora>());
      else
        QCOMPARE(v, esperado);
    }
  };
  // Advances only for rows that still exist: ID 9 is expected at position 9 and ID 11 at position
  // 10.
  int posicion = 0;
  for (int id = 0; id < filas; ++id)
    if (id != 10)
      comprueba(posicion++, id);
  // Through the fields too, on the cursor.
  m.SetRecNo(3);
  QCOMPARE(m.Field(0)->AsInteger(), 3);
  for (int c = 1; c < campos; ++c)
    QCOMPARE(m.Field(c)->IsNull(), !ValorDePrueba(3, c, tipo(c)).isValid());
}

// Each row gives a field type, a raw value as a driver or the user might supply it, and the text
// it must show once normalised. An empty text stands for a null result.
void TestDataSet::normaliza_data() {
  QTest::addColumn<int>("tipo");
  QTest::addColumn<QVariant>("entrada");
  QTest::addColumn<QString>("texto");
  QTest::newRow("entero de texto")
      << int(TipoCampo::Entero) << QVariant(QStringLiteral("12")) << QStringLiteral("12");
  // Reals are rounded to the nearest integer; cutting the fraction would give 2.
  QTest::newRow("entero de real") << int(TipoCampo::Entero) << QVariant(2.6) << QStringLiteral("3");
  QTest::newRow("real") << int(TipoCampo::Flotante) << QVariant(QStringLiteral("1.5"))
                        << QStringLiteral("1.5");
  QTest::newRow("fecha y hora de QDateTime")
      << int(TipoCampo::FechaHora) << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))
      << QStringLiteral("05/03/2024 14:07:09");
  // A Fecha field drops the time of day that came with the text.
  QTest::newRow("fecha de texto") << int(TipoCampo::Fecha)
                                  << QVariant(QStringLiteral("2024-03-05 14:07:09"))
                                  << QStringLiteral("05/03/2024");
  // The half second is left out of the text, not rounded up to 16.
  QTest::newRow("hora MySQL con fracción")
      << int(TipoCampo::Hora) << QVariant(QStringLiteral("00:00:15.500000"))
      << QStringLiteral("00:00:15");
  // Durations do not wrap at 24 hours, which would turn this one into 06:00:05.
  QTest::newRow("hora de más de un día")
      << int(TipoCampo::Hora) << QVariant(QStringLiteral("30:00:05")) << QStringLiteral("30:00:05");
  // The sign has to be kept apart from the hours, because an hour part of zero cannot carry it.
  QTest::newRow("hora negativa") << int(TipoCampo::Hora) << QVariant(QStringLiteral("-00:00:05"))
                                 << QStringLiteral("-00:00:05");
  QTest::newRow("texto de fecha y hora")
      << int(TipoCampo::Texto) << QVariant::fromValue(FechaHora::de(2024, 3, 5, 14, 7, 9))
      << QStringLiteral("05/03/2024 14:07:09");
  // This QVariant has a type but no value, so isValid() is true on the way in; normalising must
  // turn it into an invalid one.
  QTest::newRow("nulo") << int(TipoCampo::Entero) << QVariant(QMetaType(QMetaType::Int))
                        << QString();
}

void TestDataSet::normaliza() {
  QFETCH(int, tipo);
  QFETCH(QVariant, entrada);
  QFETCH(QString, texto);
  // The enum travels through the data table as an int and is cast back here.
  const QVariant v = NormalizaValor(TipoCampo(tipo), entrada);
  QCOMPARE(TextoDeValor(TipoCampo(tipo), v), texto);
  QCOMPARE(v.isValid(), !texto.isEmpty());
}

namespace {

// A table whose store refuses edits once filled, as a server refuses a row.
class TablaQueRechaza : public TKvnMemTable {
public:
  // Stays false while Llena() posts the fixture rows; a test turns it on afterwards.
  bool rechaza = false;

protected:
  // Hook called while posting, before the row is stored, so throwing here leaves the stored values
  // untouched.
  void AntesDePost(Fila &, bool, const Fila *) override {
    if (rechaza)
      throw EKvnError(QStringLiteral("EDatabaseError"), QStringLiteral("Cambio rechazado."));
  }
};

} // namespace

// A refused edit leaves the row as it was and is handed to the window to show: the model
// itself shows nothing.
void TestDataSet::edicionRechazada() {
  DialogosGuionados dialogos;
  TablaQueRechaza m;
  Llena(m);
  m.rechaza = true;
  ModeloDataSet modelo(&m);
  modelo.AsignaCamposEditables({QStringLiteral("nombre")});
  const QString antes = modelo.index(0, 1).data().toString();
  QSignalSpy rechazos(&modelo, &ModeloDataSet::edicionRechazada);
  // Column 1 is Nombre and is editable, so the false result comes from the refused post and not
  // from the column's flags.
  QVERIFY(!modelo.setData(modelo.index(0, 1), QStringLiteral("otro")));
  QCOMPARE(rechazos.count(), 1);
  QCOMPARE(rechazos.at(0).at(0).toString(), QStringLiteral("Cambio rechazado."));
  QVERIFY(dialogos.llamadas().isEmpty());
  QCOMPARE(modelo.index(0, 1).data().toString(), antes);
  // The model has to cancel the edit it began: a Post() that throws by itself leaves a dataset in
  // Edicion, as queryEnSQLite() shows.
  QCOMPARE(m.State(), EstadoDataSet::Consulta);
}

void TestDataSet::modelo() {
  DialogosGuionados dialogos;
  TKvnMemTable m;
  Llena(m);
  ModeloDataSet modelo(&m);
  modelo.AsignaCamposEditables({QStringLiteral("nombre")});
  QCOMPARE(modelo.rowCount(), 3);
  QCOMPARE(modelo.columnCount(), 4);
  QCOMPARE(modelo.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
  // Row 1 is the second row stored, ID 1, and column 2 is its Fecha, shown in the same form that
  // TextoDeValor() gives.
  QCOMPARE(modelo.data(modelo.index(1, 2)).toString(), QStringLiteral("01/03/2024 10:00:00"));
  QVERIFY(!(modelo.flags(modelo.index(0, 0)) & Qt::ItemIsEditable));
  QVERIFY(modelo.flags(modelo.index(0, 1)) & Qt::ItemIsEditable);
  // ID is not among the editable fields, so the model refuses the change itself, whatever the
  // flags tell a view.
  QVERIFY(!modelo.setData(modelo.index(0, 0), 5));
  QSignalSpy datos(&modelo, &QAbstractItemModel::dataChanged);
  QVERIFY(modelo.setData(modelo.index(2, 1), QStringLiteral("nuevo")));
  QCOMPARE(datos.count(), 1);
  // The model edits and posts in one go, so the new name is read from the table with no further
  // Post().
  m.SetRecNo(2);
  QCOMPARE(m.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("nuevo"));

  QSignalSpy reinicios(&modelo, &QAbstractItemModel::modelReset);
  {
    ControlesSuspendidos s(m);
    m.Append();
    m.Post();
    QCOMPARE(modelo.rowCount(), 4); // the data is there; the view hears of it once
    QCOMPARE(reinicios.count(), 0);
  }
  QCOMPARE(reinicios.count(), 1);
}

void TestDataSet::queryEnSQLite() {
  const QString nombre = QStringLiteral("dataset_sqlite");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    db.setDatabaseName(programa_.filePath(QStringLiteral("prueba.db")));
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE Estaciones (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "Nombre TEXT, Extra TEXT)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO Estaciones (Nombre) VALUES ('Uno'), ('Dos')")));

    TKVNZQuery qry;
    qry.SetConnection(db);
    qry.SetSQL(QStringLiteral("SELECT ID, Nombre, Extra FROM Estaciones ORDER BY ID"));
    qry.Open();
    QCOMPARE(qry.RecordCount(), 2);
    qry.Next();
    qry.Edit();
    // A quote and backslashes would break or alter a statement that did not escape them, so the
    // value must come back character for character.
    qry.FieldByName(QStringLiteral("Extra"))->SetValue(QStringLiteral("O'Brien \\ ok"));
    qry.Post();
    qry.Append();
    qry.FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("Tres"));
    qry.Post();
    // The key is assigned by the database, so the query has to read it back into the current row
    // after the insert.
    QCOMPARE(qry.FieldByName(QStringLiteral("ID"))->AsInteger(), 3); // the new key comes back
    qry.First();
    qry.Delete();

    // Reads through a separate query, so it sees what reached the file and not what the dataset
    // holds. Row 1 is gone, and the Extra never set in row 3 is NULL, shown as "-".
    QVERIFY(q.exec(
        QStringLiteral("SELECT ID, Nombre, IFNULL(Extra, '-') FROM Estaciones ORDER BY ID")));
    QStringList filas;
    while (q.next())
      filas << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
    QCOMPARE(filas,
             (QStringList{QStringLiteral("2|Dos|O'Brien \\ ok"), QStringLiteral("3|Tres|-")}));

    // A query of two tables cannot post.
    TKVNZQuery dos;
    dos.SetConnection(db);
    dos.SetSQL(QStringLiteral("SELECT a.ID, b.Nombre FROM Estaciones a, Estaciones b"));
    dos.Open();
    dos.Edit();
    dos.FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(EKvnError, dos.Post());
    // A failed Post() keeps the edit open so the values can be corrected, which is why Cancel() is
    // needed to leave it.
    QCOMPARE(dos.State(), EstadoDataSet::Edicion);
    dos.Cancel();
  }
  QSqlDatabase::removeDatabase(nombre);
}

void TestDataSet::queryFallidaDejaVolcado() {
  const QString nombre = QStringLiteral("dataset_falla");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    // Starts from no dumps, so the counts below include only the failures of this test.
    QDir(programa_.filePath(QStringLiteral("DEBUG"))).removeRecursively();

    TKVNZQuery qry;
    qry.SetConnection(db);
    const QString sql = QStringLiteral("SELECT * FROM NoExiste WHERE Clave = 'x'");
    qry.SetSQL(sql);
    // Caught by hand, as the class and the message of the error are both examined; QFAIL covers
    // the case where nothing is thrown.
    try {
      qry.Open();
      QFAIL("no error");
    } catch (const EKvnError &e) {
      QCOMPARE(e.Clase(), QStringLiteral("EZSQLException"));
      QVERIFY(e.Mensaje().contains(QStringLiteral("NoExiste")));
    }
    QVERIFY(!qry.Active());
    QCOMPARE(Dumps(programa_.path()).size(), 1);
    // The dump must carry the statement in full, quotes included, beside the error class.
    QVERIFY(Dumps(programa_.path()).first().contains(sql));
    QVERIFY(Dumps(programa_.path()).first().contains(QStringLiteral("EZSQLException")));

    QTest::qWait(2); // dump files are named to the millisecond
    qry.SetSQL(QStringLiteral("UPDATE NoExiste SET a = 1"));
    // ExecSQL() takes the same failure path as Open(): it throws and leaves one more dump.
    QVERIFY_THROWS_EXCEPTION(EKvnError, qry.ExecSQL());
    QCOMPARE(Dumps(programa_.path()).size(), 2);
  }
  QSqlDatabase::removeDatabase(nombre);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
