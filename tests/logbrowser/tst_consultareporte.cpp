// The show action of the broadcast log against a private MariaDB server with the booth's
// exact table schema: the SQL texts, the month walk, the class boxes, the key filter, the
// announcer gaps and the failure of a missing monthly table.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "hilos/KvnProgreso.h"
#include "logbrowser/ConsultaReporte.h"
#include "reportdb/ConexionCabina.h"
#include "support/DialogosGuionados.h"
#include "support/ProgresoGrabado.h"
#include "support/ServidorMariaDB.h"

namespace {

// Runs the booth report end to end: events are inserted into monthly tables of a real server,
// MuestraReporte loads them into an in-memory table, and the rows, gaps and messages are read back
// from there. A few tests check only the SQL text or the early refusals and need no rows. The
// server, its program folder and memReporte_ live through the whole run, while the recorded
// dialogs are made anew before each test. Inserted rows are not removed between tests, so each
// test keeps to days or a key of its own; a new one must do the same or it will change the counts
// of others.
FechaHora FH(int a, int m, int d, int h = 0, int n = 0, int s = 0) {
  return FechaHora::de(a, m, d, h, n, s);
}

// Both dates are included, so one day is asked for by passing it twice. The three flags are
// commercials, other audio and announcer gaps, in that order. With clave left out the rows are not
// narrowed by key: huecos passes none and gets its K1 events.
OpcionesReporte Opciones(QDate desde, QDate hasta, bool com, bool otros, bool loc,
                         const QString &clave = {}) {
  OpcionesReporte o;
  o.desde = desde;
  o.hasta = hasta;
  o.comerciales = com;
  o.otrosAudios = otros;
  o.locuciones = loc;
  o.clave = clave;
  return o;
}

} // namespace

class TestConsultaReporte : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void sqlDeUnMes();
  void recorridoDeMeses_data();
  void recorridoDeMeses();
  void clases_data();
  void clases();
  void sinTipoSeleccionado();

  void cargaComerciales();
  void medianocheEnUnSoloDia();
  void anioNuevo();
  void claveConComillaYBarra_data();
  void claveConComillaYBarra();
  void huecoSembrado_data();
  void huecoSembrado();
  void huecos();
  void huecoYEventoConLaMismaFecha();
  void sinHuecosDentroDeUnEventoLargo();
  void soloLocuciones();
  void huecosSinMesesNiDiasVacios();
  void ultimoDiaSinTablaSiguiente();
  void tablaMensualFaltante();
  void claveQueLaCabinaNoGuarda_data();
  void claveQueLaCabinaNoGuarda();
  void cabinaDetenidaALaMitad();

private:
  // Makes a new connection at each call and hands it to the caller. The lambda gives the same
  // local address for whatever number it is asked, which is why the message expected in
  // cabinaDetenidaALaMitad names 127.0.0.1.
  std::unique_ptr<TKvnConexion> Conecta() {
    return ConectaServer(QStringLiteral("Estación de prueba"), 1,
                         [](int) { return QStringLiteral("127.0.0.1"); });
  }
  // Inserts one event and returns its ID, which the tests compare with the loaded rows. A nullopt
  // stands for a NULL column. The defaults for fuente and tipo make an event that the gap search
  // counts, so a test overrides just the value it wants to see ignored. The start must fall in a
  // month whose table initTestCase creates.
  qint64 Evento(FechaHora inicio, std::optional<FechaHora> fin, std::optional<int> tipoAudio,
                std::optional<QString> fuente = QStringLiteral("PAUTA"),
                std::optional<QString> clave = QStringLiteral("K1"), std::optional<int> tipo = 1,
                std::optional<double> duracion = {}) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = fin;
    e.TipoAudio = tipoAudio;
    e.Fuente = fuente;
    e.Clave = clave;
    e.Tipo = tipo;
    e.Duracion = duracion;
    // The title follows the key, K2 giving "Título K2", so a row can be recognised by either. A
    // null key leaves just the prefix.
    e.Titulo = QStringLiteral("Título ") + clave.value_or(QString());
    e.Interprete = QStringLiteral("Intérprete");
    e.Comando = QStringLiteral("comando");
    return servidor_->InsertaEvento(e);
  }
  QList<HuecoLocucion> HuecosEnMemoria() const;

  QTemporaryDir programa_;
  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  // Shared by the tests: a successful MuestraReporte replaces its rows, while a refused one leaves
  // them as they were.
  TKvnMemTable memReporte_;
};

void TestConsultaReporte::initTestCase() {
  QVERIFY(programa_.isValid());
  // The folder is set before anything connects, and the server must be running before its settings
  // are written there.
  AsignaCarpetaPrograma(programa_.path());
  servidor_ = std::make_unique<ServidorMariaDB>();
  // When this fails QtTest runs none of the tests, so they can use servidor_ without checking it
  // again.
  QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  servidor_->EscribeCabinaCnf(programa_.path());
  // Five months in a row, across a change of year. May and June 2024 must stay without a table:
  // ultimoDiaSinTablaSiguiente and tablaMensualFaltante depend on it.
  for (FechaHora mes :
       {FH(2023, 12, 1), FH(2024, 1, 1), FH(2024, 2, 1), FH(2024, 3, 1), FH(2024, 4, 1)})
    servidor_->CreaTablaReporte(mes);
  memReporte_.setObjectName(QStringLiteral("memReporte"));
}

void TestConsultaReporte::cleanupTestCase() {
  // Lets go of the server here, while the temporary folder still exists.
  servidor_.reset();
}

void TestConsultaReporte::init() {
  dialogos_ = std::make_unique<DialogosGuionados>();
}

void TestConsultaReporte::sqlDeUnMes() {
  const QString sql =
      SQLReporte(Opciones(QDate(2024, 3, 2), QDate(2024, 3, 2), true, false, false));
  // The whole text is compared, spaces and line breaks included. The range is half open: 2 March
  // alone becomes from '2024-03-02' up to but not including '2024-03-03', so no time of that day
  // is lost and the next midnight stays out. ORDER BY stands outside the parentheses, where it
  // sorts the joined rows when there are several months.
  const QString esperado =
      QStringLiteral("(SELECT ") + ListaSelectReporte() +
      QStringLiteral("\n FROM REPORTES_VOXETA_2024.R03\n"
                     " WHERE (Fecha >= '2024-03-02' AND Fecha < '2024-03-03') AND \n"
                     "       (Tipo = 1) AND \n"
                     "       (TipoAudio IN (2,7)))\n"
                     "ORDER BY Fecha, ID");
  QCOMPARE(sql, esperado);
  QVERIFY(ListaSelectReporte().startsWith(QStringLiteral(
      "1 as Seleccionado, Fecha, Clave, Titulo, Tipo, ID, TipoAudio, fechafin, Fuente")));
  // TIMEDIFF gives NULL when fechafin is NULL, and IFNULL then falls back to the stored duration.
  QVERIFY(ListaSelectReporte().endsWith(
      QStringLiteral("IFNULL(TIMEDIFF(fechafin,fecha),SEC_TO_TIME(duracion)) as DurAire")));
}

void TestConsultaReporte::recorridoDeMeses_data() {
  QTest::addColumn<QDate>("desde");
  QTest::addColumn<QDate>("hasta");
  QTest::addColumn<QStringList>("tablas");
  QTest::newRow("un día") << QDate(2024, 3, 2) << QDate(2024, 3, 2)
                          << QStringList{QStringLiteral("REPORTES_VOXETA_2024.R03")};
  // The range ends before the next day's midnight: next month's table is not read.
  QTest::newRow("fin de mes") << QDate(2024, 2, 28) << QDate(2024, 3, 31)
                              << QStringList{QStringLiteral("REPORTES_VOXETA_2024.R02"),
                                             QStringLiteral("REPORTES_VOXETA_2024.R03")};
  QTest::newRow("último día") << QDate(2024, 3, 31) << QDate(2024, 3, 31)
                              << QStringList{QStringLiteral("REPORTES_VOXETA_2024.R03")};
  // The year is in the database name and the month in the table name, so this two-day range
  // changes both, from 2023.R12 to 2024.R01.
  QTest::newRow("año nuevo") << QDate(2023, 12, 31) << QDate(2024, 1, 1)
                             << QStringList{QStringLiteral("REPORTES_VOXETA_2023.R12"),
                                            QStringLiteral("REPORTES_VOXETA_2024.R01")};
}

void TestConsultaReporte::recorridoDeMeses() {
  QFETCH(QDate, desde);
  QFETCH(QDate, hasta);
  QFETCH(QStringList, tablas);
  const OpcionesReporte o = Opciones(desde, hasta, true, true, true);
  QCOMPARE(TablasDelRango(InicioRango(o), FinRango(o)), tablas);
  const QString sql = SQLReporte(o);
  // Joining n tables takes n - 1 joins. The second count, of UNION by itself, must give the same
  // number: a plain UNION among them would drop equal rows and would make it larger.
  QCOMPARE(sql.count(QStringLiteral(" UNION ALL ")), tablas.size() - 1);
  QCOMPARE(sql.count(QStringLiteral("UNION")), tablas.size() - 1);
  QCOMPARE(SQLLocuciones(o).count(QStringLiteral(" UNION ALL ")), tablas.size() - 1);
  QCOMPARE(SQLLocuciones(o).count(QStringLiteral("UNION")), tablas.size() - 1);
  for (const QString &t : tablas) {
    // The line break after the name limits the count to the FROM clause, where the table ends its
    // line.
    QCOMPARE(sql.count(QStringLiteral(" FROM ") + t + u'\n'), 1);
    QCOMPARE(SQLLocuciones(o).count(QStringLiteral(" FROM ") + t + u'\n'), 1);
  }
  // Each month in calendar order.
  for (int i = 1; i < tablas.size(); ++i)
    QVERIFY(sql.indexOf(tablas[i - 1]) < sql.indexOf(tablas[i]));
}

void TestConsultaReporte::clases_data() {
  QTest::addColumn<bool>("comerciales");
  QTest::addColumn<bool>("otros");
  QTest::addColumn<QString>("condicion");
  QTest::newRow("comerciales") << true << false << QStringLiteral("(TipoAudio IN (2,7))");
  // With both boxes the commercial codes go first and the others are appended, so the list is not
  // in numeric order.
  QTest::newRow("ambas") << true << true << QStringLiteral("(TipoAudio IN (2,7,1,3,4,5,6,8))");
  QTest::newRow("otros") << false << true << QStringLiteral("(TipoAudio IN (1,3,4,5,6,8))");
  // No event has the code -2, so the statement remains valid and returns its columns without rows.
  // It also differs from -1, which marks the gap rows.
  QTest::newRow("solo locuciones") << false << false << QStringLiteral("(TipoAudio IN (-2))");
}

void TestConsultaReporte::clases() {
  QFETCH(bool, comerciales);
  QFETCH(bool, otros);
  QFETCH(QString, condicion);
  // Gaps are switched on so that the last case, with neither class box, is a request that
  // MuestraReporte would accept. Only the end of the condition is checked, since the dates are
  // covered by sqlDeUnMes.
  const QString c =
      CondicionesReporte(Opciones(QDate(2024, 3, 2), QDate(2024, 3, 2), comerciales, otros, true));
  QVERIFY2(c.endsWith(QStringLiteral("(Tipo = 1) AND \n       ") + condicion), qPrintable(c));
}

void TestConsultaReporte::sinTipoSeleccionado() {
  bool conecto = false;
  TKvnMemTable mem;
  QList<AvisoUsuario> mensajes;
  // The refusal comes before the connection is asked for, which conecto shows, and before the
  // table is opened.
  QVERIFY(!MuestraReporte(
      mem, Opciones(QDate(2024, 3, 2), QDate(2024, 3, 2), false, false, false),
      [&] {
        conecto = true;
        return Conecta();
      },
      nullptr, &mensajes));
  QVERIFY(!conecto);
  // Given back for the window to show; nothing is shown from here.
  QVERIFY(dialogos_->llamadas().isEmpty());
  QCOMPARE(mensajes, (QList<AvisoUsuario>{
                         {IconoDialogo::Error,
                          QStringLiteral("No se ha seleccionado el tipo de audio a desplegar.")}}));
  QVERIFY(!mem.Active());
}

void TestConsultaReporte::cargaComerciales() {
  const qint64 a = Evento(FH(2024, 3, 2, 10, 0, 0), FH(2024, 3, 2, 10, 0, 30), 2);
  // Inserted after the 10:00 event but an hour earlier on air, so its higher ID must still come
  // first. It has no end, which makes DurAire come from the duration: 15.5 seconds are shown as
  // 00:00:15, the fraction dropped.
  const qint64 b = Evento(FH(2024, 3, 2, 9, 0, 0), std::nullopt, 7, QStringLiteral("PAUTA"),
                          QStringLiteral("K2"), 1, 15.5);
  Evento(FH(2024, 3, 2, 11, 0, 0), FH(2024, 3, 2, 11, 3, 0), 1); // a song: not selected
  Evento(FH(2024, 3, 2, 12, 0, 0), FH(2024, 3, 2, 12, 0, 30), 2, QStringLiteral("PAUTA"),
         QStringLiteral("K3"), 2); // Tipo 2: not an aired audio event
  Evento(FH(2024, 3, 4, 12, 0, 0), FH(2024, 3, 4, 12, 0, 30), 2); // outside the range

  ProgresoGrabado progreso;
  QVERIFY(MuestraReporte(memReporte_,
                         Opciones(QDate(2024, 3, 2), QDate(2024, 3, 2), true, false, false),
                         [this] { return Conecta(); }));
  QVERIFY(dialogos_->llamadas().isEmpty());
  QStringList nombres;
  for (const auto &f : memReporte_.Fields())
    nombres << f->FieldName();
  QCOMPARE(nombres,
           (QStringList{QStringLiteral("Seleccionado"), QStringLiteral("Fecha"),
                        QStringLiteral("Clave"), QStringLiteral("Titulo"), QStringLiteral("Tipo"),
                        QStringLiteral("ID"), QStringLiteral("TipoAudio"),
                        QStringLiteral("fechafin"), QStringLiteral("Fuente"),
                        QStringLiteral("Descripcion"), QStringLiteral("DurAire")}));
  // The in-memory columns keep real types and sizes: DurAire is a time, not the text the server
  // prints for it.
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("Fecha"))->DataType(), TipoCampo::FechaHora);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("DurAire"))->DataType(), TipoCampo::Hora);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("Titulo"))->Size(), 255);

  QCOMPARE(memReporte_.RecordCount(), 2);
  // The load leaves the table on its first row, counted from zero, so the fields can be read
  // without calling First.
  QCOMPARE(memReporte_.RecNo(), 0);
  // Looks the field up at each use and reads the current row, so the same lambda serves before and
  // after Next.
  auto campo = [this](const char *n) { return memReporte_.FieldByName(QString::fromLatin1(n)); };
  QCOMPARE(campo("ID")->AsInteger(), b); // ordered by Fecha
  QCOMPARE(campo("Seleccionado")->AsInteger(), 1);
  QVERIFY(campo("fechafin")->IsNull());
  QCOMPARE(campo("DurAire")->AsString(), QStringLiteral("00:00:15"));
  QCOMPARE(campo("Descripcion")->AsString(), QStringLiteral("Intérprete"));
  QCOMPARE(campo("Titulo")->AsString(), QStringLiteral("Título K2"));
  memReporte_.Next();
  QCOMPARE(campo("ID")->AsInteger(), a);
  QCOMPARE(campo("Fecha")->AsFechaHora(), FH(2024, 3, 2, 10, 0, 0));
  QCOMPARE(campo("fechafin")->AsFechaHora(), FH(2024, 3, 2, 10, 0, 30));
  QCOMPARE(campo("DurAire")->AsString(), QStringLiteral("00:00:30"));
  QCOMPARE(campo("TipoAudio")->AsInteger(), 2);
  QCOMPARE(campo("Fuente")->AsString(), QStringLiteral("PAUTA"));

  // One progress bar over the rows, removed at the end; the busy cursor back to normal.
  QCOMPARE(progreso.abiertas, 1);
  QCOMPARE(progreso.MasBarras(), 1);
  // The bar is drawn at 0 and then once for each of the two rows.
  QCOMPARE(progreso.Posiciones(0), (QList<int>{0, 1, 2}));
  QCOMPARE(progreso.cerradas, 1);
  QVERIFY(!progreso.CursorOcupadoAhora());
  QVERIFY(!ProgresoEstado().ventana);
}

// An event at exactly midnight belongs to the day it starts, not to the day before.
void TestConsultaReporte::medianocheEnUnSoloDia() {
  // Both events share the key MN, which keeps the rows of other tests out of the two searches.
  const qint64 medianoche = Evento(FH(2024, 4, 1, 0, 0, 0), FH(2024, 4, 1, 0, 0, 30), 2,
                                   QStringLiteral("PAUTA"), QStringLiteral("MN"));
  const qint64 ultimo = Evento(FH(2024, 3, 31, 23, 0, 0), FH(2024, 3, 31, 23, 0, 30), 2,
                               QStringLiteral("PAUTA"), QStringLiteral("MN"));
  // For 31 March the limit is Fecha < '2024-04-01', so the event at 00:00:00 is left out here and
  // appears in the next search. An inclusive limit would list it on both days.
  QVERIFY(MuestraReporte(
      memReporte_,
      Opciones(QDate(2024, 3, 31), QDate(2024, 3, 31), true, false, false, QStringLiteral("MN")),
      [this] { return Conecta(); }));
  QCOMPARE(memReporte_.RecordCount(), 1);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger(), ultimo);
  QVERIFY(MuestraReporte(
      memReporte_,
      Opciones(QDate(2024, 4, 1), QDate(2024, 4, 1), true, false, false, QStringLiteral("MN")),
      [this] { return Conecta(); }));
  QCOMPARE(memReporte_.RecordCount(), 1);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger(), medianoche);
}

void TestConsultaReporte::anioNuevo() {
  const qint64 viejo = Evento(FH(2023, 12, 31, 23, 59, 0), FH(2023, 12, 31, 23, 59, 30), 2,
                              QStringLiteral("PAUTA"), QStringLiteral("AN"));
  const qint64 nuevo = Evento(FH(2024, 1, 1, 0, 1, 0), FH(2024, 1, 1, 0, 1, 30), 7,
                              QStringLiteral("PAUTA"), QStringLiteral("AN"));
  // The two events are two minutes apart but in tables of different databases, so their order
  // comes from the sort over the joined rows.
  QVERIFY(MuestraReporte(
      memReporte_,
      Opciones(QDate(2023, 12, 31), QDate(2024, 1, 1), true, false, false, QStringLiteral("AN")),
      [this] { return Conecta(); }));
  QCOMPARE(memReporte_.RecordCount(), 2);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger(), viejo);
  memReporte_.Next();
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger(), nuevo);
}

void TestConsultaReporte::claveConComillaYBarra_data() {
  QTest::addColumn<QString>("modo");
  QTest::addColumn<int>("dia");
  // Each mode has its own day. The rows of the first run are still there in the second, and on a
  // shared day every key would be found twice.
  QTest::newRow("modo por omisión") << QString() << 5;
  QTest::newRow("NO_BACKSLASH_ESCAPES") << QStringLiteral("NO_BACKSLASH_ESCAPES") << 6;
}

// The key matches literally whatever the server's mode: quotes and backslashes are text, and
// a key written to break out of the literal finds nothing.
void TestConsultaReporte::claveConComillaYBarra() {
  QFETCH(QString, modo);
  QFETCH(int, dia);
  // The keys are near misses of each other, so a wrong escape finds a neighbour or nothing. If \1
  // lost its backslash, O'K\1 would match O'K1; if the doubled quote of O''K\1 were collapsed, it
  // would match O'K\1. The last key ends in a backslash, which could swallow the closing quote of
  // a literal.
  const QStringList claves{QStringLiteral("O'K\\1"),  QStringLiteral("O'K1"),
                           QStringLiteral("O''K\\1"), QStringLiteral("OK\\\\1"),
                           QStringLiteral("O'Brien"), QStringLiteral("fin\\")};
  QList<qint64> ids;
  for (int i = 0; i < claves.size(); ++i)
    ids << Evento(FH(2024, 3, dia, 8, i, 0), FH(2024, 3, dia, 8, i, 20), 2, QStringLiteral("PAUTA"),
                  claves[i]);

  QSqlDatabase raiz = servidor_->conexion(QStringLiteral("modo"));
  QSqlQuery q(raiz);
  QVERIFY(q.exec(QStringLiteral("SELECT @@GLOBAL.sql_mode")) && q.next());
  const QString anterior = q.value(0).toString();
  // A global mode reaches only sessions opened afterwards. It works here because busca makes a new
  // connection for each search.
  QVERIFY(q.exec(QStringLiteral("SET GLOBAL sql_mode = '") + modo + u'\''));
  // Restores the mode even when a check returns early, so the later tests run under the server's
  // own setting.
  const auto restaura = qScopeGuard(
      [&] { QSqlQuery(raiz).exec(QStringLiteral("SET GLOBAL sql_mode = '") + anterior + u'\''); });

  auto busca = [&](const QString &clave) {
    // On failure QVERIFY does a plain return, which a lambda that returns a list cannot contain.
    // The inner lambda takes that return; the failure is recorded and the rows are still read.
    [&] {
      QVERIFY(MuestraReporte(
          memReporte_, Opciones(QDate(2024, 3, dia), QDate(2024, 3, dia), true, true, false, clave),
          [this] { return Conecta(); }));
    }();
    QList<qint64> encontrados;
    for (memReporte_.First(); !memReporte_.Eof(); memReporte_.Next())
      encontrados << memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger();
    return encontrados;
  };
  for (int i = 0; i < claves.size(); ++i) {
    QCOMPARE(busca(claves[i]), QList<qint64>{ids[i]});
    // The loop in busca has run to the end, and the fields still give the last row, which here is
    // the only one.
    QCOMPARE(memReporte_.FieldByName(QStringLiteral("Clave"))->AsString(), claves[i]);
  }
  QCOMPARE(busca(QStringLiteral("' OR 1=1) AND #")), QList<qint64>());
  // The leading backslash tests the case where quotes are merely doubled: in a mode where
  // backslashes escape, \'' reads as an escaped quote followed by one that closes the literal.
  QCOMPARE(busca(QStringLiteral("\\' OR 1=1) AND #")), QList<qint64>());
  QVERIFY(dialogos_->llamadas().isEmpty());
}

// Collects the start and end of each row marked with TipoAudio -1, in table order. It leaves the
// table at its end, so a caller that reads fields afterwards must call First. The cast is needed
// because moving through the table is not const, and it is valid because memReporte_ itself is not
// a const object.
QList<HuecoLocucion> TestConsultaReporte::HuecosEnMemoria() const {
  QList<HuecoLocucion> h;
  TKvnMemTable &m = const_cast<TKvnMemTable &>(memReporte_);
  for (m.First(); !m.Eof(); m.Next())
    if (m.FieldByName(QStringLiteral("TipoAudio"))->AsInteger() == -1)
      h.append({m.FieldByName(QStringLiteral("Fecha"))->AsFechaHora(),
                m.FieldByName(QStringLiteral("fechafin"))->AsFechaHora()});
  return h;
}

void TestConsultaReporte::huecos() {
  // 10 and 11 March 2024, events of every kind the gap search must weigh.
  auto h = [](int hh, int mm, int ss) { return FH(2024, 3, 10, hh, mm, ss); };
  Evento(h(6, 0, 0), h(6, 0, 30), 2);  // first of the day: gap from 00:00
  Evento(h(6, 0, 34), h(6, 1, 0), 1);  // 4 s after: no gap
  Evento(h(6, 1, 5), h(6, 2, 0), 1);   // 5 s after: gap
  Evento(h(6, 1, 50), h(6, 1, 55), 4); // inside the one before: no gap, its end stays
  Evento(h(6, 2, 0), h(6, 3, 0), 7);   // right at the latest end (06:02:00): no gap
  Evento(h(6, 3, 10), h(6, 3, 20), 2, QStringLiteral("BOTONES")); // cart wall: ignored
  Evento(h(6, 3, 30), h(6, 4, 0), 1);                             // gap over the cart-wall play
  Evento(h(6, 4, 10), std::nullopt, 1, QStringLiteral("PAUTA"), QStringLiteral("K1"), 1, 20);
  Evento(h(6, 4, 20), h(6, 5, 0), 1);                // a null end kept the earlier end
  Evento(h(6, 5, 30), h(6, 5, 35), 0);               // TipoAudio 0: ignored
  Evento(h(6, 5, 40), h(6, 5, 45), std::nullopt);    // null TipoAudio: ignored
  Evento(h(6, 5, 45), h(6, 5, 50), 1, std::nullopt); // null Fuente: ignored
  Evento(h(6, 5, 46), h(6, 5, 51), 1, QStringLiteral("PAUTA"), QStringLiteral("K1"), 2); // Tipo 2
  Evento(h(6, 6, 0), h(23, 59, 50), 1);
  Evento(FH(2024, 3, 11, 0, 0, 10), FH(2024, 3, 11, 0, 1, 0), 2); // across midnight
  // (no gap after the last event)

  const QList<HuecoLocucion> esperados{{h(0, 0, 0), h(6, 0, 0)},
                                       {h(6, 1, 0), h(6, 1, 5)},
                                       {h(6, 3, 0), h(6, 3, 30)},
                                       {h(6, 4, 0), h(6, 4, 10)},
                                       {h(6, 4, 0), h(6, 4, 20)},
                                       {h(6, 5, 0), h(6, 6, 0)},
                                       {h(23, 59, 50), FH(2024, 3, 11, 0, 0, 10)}};

  QVERIFY(MuestraReporte(memReporte_,
                         Opciones(QDate(2024, 3, 10), QDate(2024, 3, 11), true, true, true),
                         [this] { return Conecta(); }));
  QCOMPARE(HuecosEnMemoria(), esperados);
  // Events (Tipo 1, TipoAudio 1..8, any source: the cart-wall play and the null source are
  // listed) and gaps, all in Fecha, ID order.
  QCOMPARE(memReporte_.RecordCount(), 12 + esperados.size());
  FechaHora anterior;
  qint64 idAnterior = -2;
  for (memReporte_.First(); !memReporte_.Eof(); memReporte_.Next()) {
    const FechaHora f = memReporte_.FieldByName(QStringLiteral("Fecha"))->AsFechaHora();
    const qint64 id = memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger();
    QVERIFY(anterior < f || (anterior == f && idAnterior <= id));
    anterior = f;
    idAnterior = id;
  }

  // The values of a gap row.
  memReporte_.First();
  auto campo = [this](const char *n) { return memReporte_.FieldByName(QString::fromLatin1(n)); };
  // Six hours: listed, not ticked; the next gap, of 5 s, is ticked.
  QCOMPARE(campo("Seleccionado")->AsInteger(), 0);
  QCOMPARE(campo("TipoAudio")->AsInteger(), -1);
  QCOMPARE(campo("ID")->AsInteger(), -1);
  QVERIFY(campo("Tipo")->IsNull());
  QVERIFY(!campo("Clave")->IsNull());
  QCOMPARE(campo("Clave")->AsString(), QString());
  QCOMPARE(campo("Titulo")->AsString(), QStringLiteral("LOCUCIÓN"));
  QCOMPARE(campo("Descripcion")->AsString(), QStringLiteral("LOCUCIÓN"));
  QCOMPARE(campo("Fuente")->AsString(), QStringLiteral("LOCUCIÓN"));
  QCOMPARE(campo("DurAire")->AsString(), QStringLiteral("06:00:00"));
  QCOMPARE(campo("fechafin")->AsFechaHora(), h(6, 0, 0));
}

// A ten-hour event with shorter ones aired over it: the gaps between the short ones are not
// silences, the air is taken until the long one ends.
void TestConsultaReporte::sinHuecosDentroDeUnEventoLargo() {
  // Measuring from the event just before would report silences such as 09:01:00 to 12:00:00.
  // Measured from the latest end, 18:00:00, every start up to 17:59:58 falls inside the long
  // event.
  auto h = [](int hh, int mm, int ss) { return FH(2024, 3, 22, hh, mm, ss); };
  Evento(h(8, 0, 0), h(18, 0, 0), 1);
  Evento(h(9, 0, 0), h(9, 1, 0), 2);
  Evento(h(12, 0, 0), h(12, 3, 0), 4);
  Evento(h(12, 2, 0), h(12, 2, 30), 2);
  Evento(h(17, 59, 58), h(18, 0, 2), 7); // runs past the long one: its end is now the latest
  Evento(h(18, 0, 12), h(18, 1, 0), 1);
  QVERIFY(MuestraReporte(memReporte_,
                         Opciones(QDate(2024, 3, 22), QDate(2024, 3, 22), true, true, true),
                         [this] { return Conecta(); }));
  // The second gap starts at 18:00:02, where the overrunning event ends, and not at 18:00:00.
  // Nothing is reported from 18:01:00 to the end of the day, since a gap needs an event after it.
  QCOMPARE(HuecosEnMemoria(),
           (QList<HuecoLocucion>{{h(0, 0, 0), h(8, 0, 0)}, {h(18, 0, 2), h(18, 0, 12)}}));
  QCOMPARE(memReporte_.RecordCount(), 6 + 2);
}

// Needs no server: the table is built by hand with just five columns, so AgregaFilasLocucion must
// also work where fechafin, Clave and the rest are absent. The event is posted first and the gap
// added later, yet the gap is read first, because equal dates are ordered by ID and -1 comes
// before 7.
void TestConsultaReporte::huecoYEventoConLaMismaFecha() {
  TKvnMemTable mem;
  mem.DefineCampos({{QStringLiteral("Seleccionado"), TipoCampo::Entero},
                    {QStringLiteral("Fecha"), TipoCampo::FechaHora},
                    {QStringLiteral("ID"), TipoCampo::Entero},
                    {QStringLiteral("TipoAudio"), TipoCampo::Entero},
                    {QStringLiteral("Titulo"), TipoCampo::Texto, 255}});
  mem.Open();
  mem.Append();
  mem.FieldByName(QStringLiteral("Fecha"))->SetValue(QVariant::fromValue(FH(2024, 3, 1, 8)));
  mem.FieldByName(QStringLiteral("ID"))->SetValue(7);
  mem.Post();
  AgregaFilasLocucion(mem, {{FH(2024, 3, 1, 8), FH(2024, 3, 1, 8, 0, 9)}});
  QCOMPARE(mem.RecordCount(), 2);
  mem.First();
  QCOMPARE(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), -1);
  QCOMPARE(mem.FieldByName(QStringLiteral("Titulo"))->AsString(), QStringLiteral("LOCUCIÓN"));
  mem.Next();
  QCOMPARE(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 7);
}

void TestConsultaReporte::soloLocuciones() {
  auto h = [](int hh, int mm, int ss) { return FH(2024, 3, 20, hh, mm, ss); };
  Evento(h(1, 0, 0), h(1, 0, 30), 2);
  Evento(h(1, 0, 40), h(1, 1, 0), 1);
  // With both class boxes off the two events are not listed, but the gap search still weighs them.
  QVERIFY(MuestraReporte(memReporte_,
                         Opciones(QDate(2024, 3, 20), QDate(2024, 3, 20), false, false, true),
                         [this] { return Conecta(); }));
  // The columns are complete even though no event row was returned, so the gap rows have all their
  // fields to fill.
  QCOMPARE(memReporte_.FieldCount(), 11);
  QCOMPARE(HuecosEnMemoria(),
           (QList<HuecoLocucion>{{h(0, 0, 0), h(1, 0, 0)}, {h(1, 0, 30), h(1, 0, 40)}}));
  QCOMPARE(memReporte_.RecordCount(), 2);
}

// A year of days whose booth kept tables only for December and January, and two days of
// December without a single event: no gap runs over the months without a table or over the
// empty days (it ends at the first one's start, and starts again at the next day's), the
// empty days are named with the missing months, and gaps over an hour are listed unticked.
void TestConsultaReporte::huecosSinMesesNiDiasVacios() {
  servidor_->CreaTablaReporte(FH(2026, 12, 1));
  servidor_->CreaTablaReporte(FH(2027, 1, 1));
  const auto finDelDia = [](QDate d) { return FechaHora::de(d).masSegundos(86399); };
  for (QDate d(2026, 12, 1); d <= QDate(2027, 1, 31); d = d.addDays(1)) {
    const FechaHora dia = FechaHora::de(d);
    if (d == QDate(2026, 12, 11) || d == QDate(2026, 12, 12))
      continue; // nothing logged
    if (d == QDate(2026, 12, 10)) {
      Evento(dia, FH(2026, 12, 10, 20), 1); // the log stops at 20:00...
    } else if (d == QDate(2026, 12, 13)) {
      Evento(FH(2026, 12, 13, 6), finDelDia(d), 1); // ...and starts again at 06:00 of the 13th
    } else if (d == QDate(2026, 12, 20)) {
      Evento(dia, FH(2026, 12, 20, 12), 2);
      Evento(FH(2026, 12, 20, 12, 0, 10), finDelDia(d), 1); // an announcer's 10 s
    } else {
      Evento(dia, finDelDia(d), 1);
    }
  }
  QList<AvisoUsuario> mensajes;
  QVERIFY(MuestraReporte(
      memReporte_, Opciones(QDate(2026, 11, 4), QDate(2027, 11, 4), false, false, true),
      [this] { return Conecta(); }, nullptr, &mensajes));
  QCOMPARE(HuecosEnMemoria(),
           (QList<HuecoLocucion>{{FH(2026, 12, 10, 20), FH(2026, 12, 11)},
                                 {FH(2026, 12, 13), FH(2026, 12, 13, 6)},
                                 {FH(2026, 12, 20, 12), FH(2026, 12, 20, 12, 0, 10)}}));
  // Ticked only the gap of less than an hour.
  QList<qint64> marcados;
  for (memReporte_.First(); !memReporte_.Eof(); memReporte_.Next())
    marcados << memReporte_.FieldByName(QStringLiteral("Seleccionado"))->AsInteger();
  QCOMPARE(marcados, (QList<qint64>{0, 0, 1}));
  QCOMPARE(mensajes.size(), 1);
  const QStringList lineas = mensajes[0].texto.split(u'\n');
  QCOMPARE(lineas.first(), MensajeMesSinTabla(FH(2026, 11, 1)));
  QCOMPARE(lineas.size(), 1 + 10 + 1); // November 2026, February to November 2027, the days
  QCOMPARE(lineas.last(),
           QStringLiteral("No hay eventos al aire en el registro de la cabina del 11/12/2026 al "
                          "12/12/2026: en esos días no se buscaron huecos de locución."));
}

// The gap search starts where the audio on air when the range began ends: the event that
// started before the range, in the range's month or the month before.
void TestConsultaReporte::huecoSembrado_data() {
  QTest::addColumn<QDate>("dia");
  QTest::newRow("mismo mes") << QDate(2024, 3, 25);
  // The event on air began on 31 January and is stored in January's table, although the range
  // itself covers only February.
  QTest::newRow("mes anterior") << QDate(2024, 2, 1);
}

void TestConsultaReporte::huecoSembrado() {
  QFETCH(QDate, dia);
  const FechaHora d = FechaHora::de(dia);
  // Seconds from the first midnight of the range: -10 is 23:59:50 of the day before.
  auto t = [d](int segundos) { return d.masSegundos(segundos); };
  // This one ends at 20 and sets the start of the search, so the event at 30 leaves the gap 20 to
  // 30 and the one at 70 leaves 60 to 70. Were any of the next three counted, with ends at 40, 50
  // and 58, the air would look taken at 30 and the first gap would vanish.
  Evento(t(-10), t(20), 2);                           // on air across midnight
  Evento(t(-5), t(40), 2, QStringLiteral("BOTONES")); // cart wall: not counted
  Evento(t(-3), t(50), 0);                            // TipoAudio 0: not counted
  Evento(t(-2), std::nullopt, 1, QStringLiteral("PAUTA"), QStringLiteral("K1"), 1, 60); // no end
  Evento(t(30), t(60), 1);
  Evento(t(70), t(80), 1);
  QVERIFY(MuestraReporte(memReporte_, Opciones(dia, dia, false, false, true),
                         [this] { return Conecta(); }));
  QCOMPARE(HuecosEnMemoria(), (QList<HuecoLocucion>{{t(20), t(30)}, {t(60), t(70)}}));
}

// The last day of a month reads no table of the next month, which may not exist yet.
void TestConsultaReporte::ultimoDiaSinTablaSiguiente() {
  const qint64 id = Evento(FH(2024, 4, 30, 12, 0, 0), FH(2024, 4, 30, 12, 0, 30), 2,
                           QStringLiteral("PAUTA"), QStringLiteral("UD"));
  // The range ends at the midnight of 1 May, which is excluded, so May's missing table gives
  // neither an error nor a message.
  QVERIFY(MuestraReporte(
      memReporte_,
      Opciones(QDate(2024, 4, 30), QDate(2024, 4, 30), true, false, true, QStringLiteral("UD")),
      [this] { return Conecta(); }));
  QVERIFY(dialogos_->llamadas().isEmpty());
  memReporte_.First();
  bool hallado = false;
  // Gaps were asked for too, so the event need not be the first row and is looked for by its ID.
  for (; !memReporte_.Eof(); memReporte_.Next())
    hallado = hallado || memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger() == id;
  QVERIFY(hallado);
}

// A month without its table: one Spanish message naming it, the other months still shown,
// no SQL dump.
void TestConsultaReporte::tablaMensualFaltante() {
  // Empties the folder first, so that whatever is found in it at the end was written by this test.
  QDir(programa_.filePath(QStringLiteral("DEBUG"))).removeRecursively();
  const qint64 id = Evento(FH(2024, 4, 29, 9, 0, 0), FH(2024, 4, 29, 9, 0, 30), 2,
                           QStringLiteral("PAUTA"), QStringLiteral("TF"));
  QList<AvisoUsuario> mensajes;
  // The range reaches 1 May and so needs May's table. A missing month is not a failure: the call
  // returns true and the message is given back beside the rows.
  QVERIFY(MuestraReporte(
      memReporte_,
      Opciones(QDate(2024, 4, 29), QDate(2024, 5, 1), true, false, false, QStringLiteral("TF")),
      [this] { return Conecta(); }, nullptr, &mensajes));
  QCOMPARE(memReporte_.RecordCount(), 1);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("ID"))->AsInteger(), id);
  QVERIFY(dialogos_->llamadas().isEmpty());
  QCOMPARE(mensajes, (QList<AvisoUsuario>{
                         {IconoDialogo::Error,
                          QStringLiteral("No hay registro de transmisiones de mayo de 2024 en la "
                                         "cabina.")}}));

  // Only missing months: no rows, one line per month.
  mensajes.clear();
  // Even with no table at all the call succeeds, and the row of the previous search is gone. Both
  // months go into one message, a line for each, not into two.
  QVERIFY(MuestraReporte(
      memReporte_, Opciones(QDate(2024, 5, 30), QDate(2024, 6, 2), true, true, true),
      [this] { return Conecta(); }, nullptr, &mensajes));
  QCOMPARE(memReporte_.RecordCount(), 0);
  QCOMPARE(mensajes, (QList<AvisoUsuario>{
                         {IconoDialogo::Error,
                          QStringLiteral("No hay registro de transmisiones de mayo de 2024 en la "
                                         "cabina.\nNo hay registro de transmisiones de junio de "
                                         "2024 en la cabina.")}}));
  // Each request for the busy cursor has been matched by its release, also on the paths with
  // missing tables.
  QCOMPARE(ProgresoEstado().contadorCursor, 0);
  QVERIFY(!QDir(programa_.filePath(QStringLiteral("DEBUG"))).exists() ||
          QDir(programa_.filePath(QStringLiteral("DEBUG"))).isEmpty());
  QCOMPARE(MensajeMesSinTabla(FH(2024, 3, 1)),
           QStringLiteral("No hay registro de transmisiones de marzo de 2024 en la cabina."));
}

void TestConsultaReporte::claveQueLaCabinaNoGuarda_data() {
  QTest::addColumn<QString>("clave");
  QTest::newRow("emoji") << QStringLiteral("C1😀");
  QTest::newRow("sólo un emoji") << QStringLiteral("🎵");
  // An ideogram beside the emojis, because what counts is the character's position beyond U+FFFF
  // and not its kind. In a QString each of these takes two code units.
  QTest::newRow("ideograma fuera del plano básico") << QStringLiteral("K𠀀");
}

// The booth's tables hold no character beyond the Basic Multilingual Plane, so such a key
// matches nothing and the server could not even compare it: it is refused with a message, and
// the rows already shown stay.
void TestConsultaReporte::claveQueLaCabinaNoGuarda() {
  QFETCH(QString, clave);
  // Static, so the event is inserted once for the three data rows. A new one at each pass would
  // make the count of 1 below fail from the second row on.
  static const qint64 id = Evento(FH(2024, 3, 27, 9, 0, 0), FH(2024, 3, 27, 9, 0, 30), 2,
                                  QStringLiteral("PAUTA"), QStringLiteral("Ñandú"));
  QVERIFY(id > 0);
  const OpcionesReporte sinClave =
      Opciones(QDate(2024, 3, 27), QDate(2024, 3, 27), true, true, false);
  // Fills the table first, so that the refusal has rows to leave untouched.
  QVERIFY(MuestraReporte(memReporte_, sinClave, [this] { return Conecta(); }));
  QCOMPARE(memReporte_.RecordCount(), 1);
  OpcionesReporte o = sinClave;
  o.clave = clave;
  int conexiones = 0;
  QList<AvisoUsuario> mensajes;
  QVERIFY(!MuestraReporte(
      memReporte_, o,
      [&] {
        ++conexiones;
        return Conecta();
      },
      nullptr, &mensajes));
  // The key is checked before connecting, so the refusal needs no booth at all.
  QCOMPARE(conexiones, 0);
  const QString esperado = QStringLiteral("La clave «") + clave +
                           QStringLiteral("» tiene caracteres que la cabina no guarda, como los "
                                          "emojis: ningún evento puede tenerla. Escríbala sin "
                                          "ellos.");
  QVERIFY(dialogos_->llamadas().isEmpty());
  QCOMPARE(mensajes, (QList<AvisoUsuario>{{IconoDialogo::Error, esperado}}));
  QCOMPARE(memReporte_.RecordCount(), 1);
  // Without a dialog (the command line) the same text is thrown.
  auto c = Conecta();
  QVERIFY(c);
  // LeeReporte gets an open database and has no list for messages, so it makes the same check
  // itself and throws. If nothing is thrown, QFAIL ends the test.
  try {
    LeeReporte(memReporte_, o, c->db());
    QFAIL("a key the booth cannot compare was sent");
  } catch (const EKvnError &e) {
    QCOMPARE(e.Mensaje(), esperado);
  }
  // A key with accents and eñes is text the booth keeps: it is looked up.
  o.clave = QStringLiteral("Ñandú");
  QVERIFY(MuestraReporte(memReporte_, o, [this] { return Conecta(); }));
  QCOMPARE(memReporte_.RecordCount(), 1);
  QCOMPARE(memReporte_.FieldByName(QStringLiteral("Clave"))->AsString(), QStringLiteral("Ñandú"));
}

// The booth freezes after the connection was made (SIGSTOP of the server): the statement
// fails at the read timeout, and the user is told that the booth did not answer, not whatever
// the driver made of the cut.
void TestConsultaReporte::cabinaDetenidaALaMitad() {
  // The shorter waits are set before Conecta, so the connection that will be frozen is made under
  // them and the test does not take long.
  AsignaEsperaLectura(2);
  AsignaEsperaCabina(1);
  // Puts the waits back on every way out, including a failed check, because they apply to the
  // whole program and not to this connection alone.
  const auto restaura = qScopeGuard([] {
    AsignaEsperaLectura(30);
    AsignaEsperaCabina(5);
  });
  auto c = Conecta();
  QVERIFY(c);
  // Inserted while the server still runs; once stopped, it could not answer the insert.
  Evento(FH(2024, 3, 28, 9, 0, 0), FH(2024, 3, 28, 9, 0, 30), 2);
  QVERIFY(::kill(pid_t(servidor_->pid()), SIGSTOP) == 0);
  {
    // Wakes the server at the end of this block, also when a check returns early. Left stopped, it
    // could answer neither the search below nor anything that follows.
    const auto continua = qScopeGuard([this] { ::kill(pid_t(servidor_->pid()), SIGCONT); });
    // kill returns once the signal is sent, so the test waits until the server is really seen
    // stopped before it reads.
    QTRY_VERIFY_WITH_TIMEOUT(servidor_->Detenido(), 5000);
    // Stays empty if nothing is thrown, and then fails the match below.
    QString mensaje;
    try {
      LeeReporte(memReporte_, Opciones(QDate(2024, 3, 28), QDate(2024, 3, 28), true, true, true),
                 c->db());
    } catch (const EKvnError &e) {
      mensaje = e.Mensaje();
    }
    // The number of seconds is left open because it depends on how long the wait took, and the
    // final s is optional for the singular.
    static const QRegularExpression esperado(
        QStringLiteral("^La cabina 127\\.0\\.0\\.1 no respondió en [0-9]+ segundos?\\.$"));
    QVERIFY2(esperado.match(mensaje).hasMatch(), qPrintable(mensaje));
  }
  // Once it runs again, the booth answers as before.
  QVERIFY(MuestraReporte(memReporte_,
                         Opciones(QDate(2024, 3, 28), QDate(2024, 3, 28), true, false, false),
                         [this] { return Conecta(); }));
  // This search used a connection of its own, so the count shows that the server recovered and not
  // that the interrupted connection did.
  QCOMPARE(memReporte_.RecordCount(), 1);
}

// Runs with a core application and no windows, which is enough because the dialogs and the
// progress are recorded. The moc include below is needed because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TestConsultaReporte)
#include "tst_consultareporte.moc"
