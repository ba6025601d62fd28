// The log grid over a log read from a private MariaDB server, with gaps and every audio class:
// what the column filter shows and the count under the grid, for each filter and as the user
// types; a filter change works the rows out once and counts them once.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/CarpetaPrograma.h"
#include "datos/TKvnMemTable.h"
#include "logbrowser/ConsultaReporte.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "reportdb/ConexionCabina.h"
#include "support/DialogosGuionados.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora A(int h, int m, int s) {
  return FechaHora::de(2024, 3, 12, h, m, s);
}

} // namespace

class TestGrillaReporte : public QObject {
  Q_OBJECT

  QTemporaryDir programa_;
  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  std::unique_ptr<TKvnMemTable> mem_;
  std::unique_ptr<GrillaReporte> grilla_;

  void Filtra(const QString &columna, const QString &texto) {
    grilla_->cbFiltroColumna()->setCurrentIndex(grilla_->cbFiltroColumna()->findText(columna));
    grilla_->edFiltro()->setText(texto);
  }
  QString Celda(int fila, const char *campo) const {
    ProxyReporte *p = grilla_->Proxy();
    return p->index(fila, p->ColumnaDe(campo)).data().toString();
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(programa_.isValid());
    AsignaCarpetaPrograma(programa_.path());
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->EscribeCabinaCnf(programa_.path());
    servidor_->CreaTablaReporte(A(0, 0, 0));
    // Events of every class a minute apart, 30 s each: gaps from midnight and between them.
    // TipoAudio 0 (not aired) is neither listed nor weighed by the gap search.
    for (int k = 0; k <= 8; ++k) {
      RegistroCabina e;
      e.Fecha = A(6, k, 0);
      e.FechaFin = A(6, k, 30);
      e.TipoAudio = k;
      e.Clave = QStringLiteral("C%1").arg(k);
      e.Titulo = (k % 2 ? QStringLiteral("Canción %1") : QStringLiteral("Cuña %1")).arg(k);
      e.Interprete = QStringLiteral("Intérprete %1").arg(k);
      e.Fuente = QStringLiteral("PAUTA");
      servidor_->InsertaEvento(e);
    }
    dialogos_ = std::make_unique<DialogosGuionados>();
  }
  void cleanupTestCase() {
    grilla_.reset();
    mem_.reset();
    servidor_.reset();
  }

  void init() {
    mem_ = std::make_unique<TKvnMemTable>();
    mem_->setObjectName(QStringLiteral("memReporte"));
    OpcionesReporte o;
    o.desde = o.hasta = QDate(2024, 3, 12);
    o.comerciales = o.otrosAudios = o.locuciones = true;
    QVERIFY(MuestraReporte(*mem_, o, [] {
      return ConectaServer(QStringLiteral("Estación"), 1,
                           [](int) { return QStringLiteral("127.0.0.1"); });
    }));
    grilla_ = std::make_unique<GrillaReporte>(mem_.get());
    grilla_->resize(900, 400);
    grilla_->show();
    // 8 events (TipoAudio 1 to 8) and 8 gaps: from midnight to 06:01, then 30 s between each.
    QCOMPARE(grilla_->Proxy()->rowCount(), 16);
    QCOMPARE(Celda(0, "Titulo"), QStringLiteral("LOCUCIÓN"));
    QCOMPARE(Celda(1, "Clave"), QStringLiteral("C1"));
    QCOMPARE(Celda(15, "Clave"), QStringLiteral("C8"));
    // Unticked: C2, C5 and the gap after C3 (grid rows 3, 9 and 6).
    ProxyReporte *p = grilla_->Proxy();
    for (int fila : {3, 9, 6})
      QVERIFY(p->setData(p->index(fila, p->ColumnaDe("Seleccionado")), Qt::Unchecked,
                         Qt::CheckStateRole));
    QCOMPARE(Celda(3, "Clave"), QStringLiteral("C2"));
    QCOMPARE(Celda(9, "Clave"), QStringLiteral("C5"));
    QCOMPARE(Celda(6, "Titulo"), QStringLiteral("LOCUCIÓN"));
    // The gap from midnight, of six hours, is listed but left unticked by the search.
    QTRY_COMPARE(grilla_->Pie()->text(),
                 QStringLiteral("16 eventos, 12 marcados, 1 hueco de más de una hora sin marcar"));
  }
  void cleanup() {
    grilla_.reset();
    mem_.reset();
  }

  void filtros_data() {
    QTest::addColumn<QString>("columna");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("claves"); // Clave of each row shown, empty for a gap
    QTest::addColumn<QString>("pie");
    const QStringList todasLasClaves{u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s,
                                     u"C5"_s, u"C6"_s, u"C7"_s, u"C8"_s};
    QTest::newRow("clave, todos los eventos")
        << u"Clave"_s << u"c"_s << todasLasClaves << u"8 eventos, 6 marcados"_s;
    QTest::newRow("clave, uno") << u"Clave"_s << u" C3 "_s << QStringList{u"C3"_s}
                                << u"1 evento, 1 marcado"_s;
    QTest::newRow("clave, desmarcado")
        << u"Clave"_s << u"c5"_s << QStringList{u"C5"_s} << u"1 evento, 0 marcados"_s;
    QTest::newRow("título sin acento")
        << u"Título"_s << u"CANCION"_s << QStringList{u"C1"_s, u"C3"_s, u"C5"_s, u"C7"_s}
        << u"4 eventos, 3 marcados"_s;
    QTest::newRow("título con eñe")
        << u"Título"_s << u"cuña"_s << QStringList{u"C2"_s, u"C4"_s, u"C6"_s, u"C8"_s}
        << u"4 eventos, 3 marcados"_s;
    QTest::newRow("huecos por título")
        << u"Título"_s << u"locucion"_s << QStringList(8, QString())
        << u"8 eventos, 6 marcados, 1 hueco de más de una hora sin marcar"_s;
    QTest::newRow("descripción") << u"Descripción"_s << u"interprete 7"_s << QStringList{u"C7"_s}
                                 << u"1 evento, 1 marcado"_s;
    QTest::newRow("fuente") << u"Fuente"_s << u"Locución"_s << QStringList(8, QString())
                            << u"8 eventos, 6 marcados, 1 hueco de más de una hora sin marcar"_s;
    QTest::newRow("sin coincidencias")
        << u"Clave"_s << u"zz"_s << QStringList{} << u"0 eventos, 0 marcados"_s;
    QStringList todas;
    for (const QString &c : todasLasClaves)
      todas << QString() << c;
    QTest::newRow("vacío") << u"Clave"_s << u""_s << todas
                           << u"16 eventos, 12 marcados, 1 hueco de más de una hora sin marcar"_s;
    QTest::newRow("sólo espacios")
        << u"Título"_s << u"   "_s << todas
        << u"16 eventos, 12 marcados, 1 hueco de más de una hora sin marcar"_s;
  }
  void filtros() {
    QFETCH(QString, columna);
    QFETCH(QString, texto);
    QFETCH(QStringList, claves);
    QFETCH(QString, pie);
    QSignalSpy reinicios(grilla_->Proxy(), &QAbstractItemModel::modelReset);
    QSignalSpy quitadas(grilla_->Proxy(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy cuentas(grilla_.get(), &GrillaReporte::filasCambiadas);
    Filtra(columna, texto);
    QStringList mostradas;
    for (int r = 0; r < grilla_->Proxy()->rowCount(); ++r)
      mostradas << Celda(r, "Clave");
    QCOMPARE(mostradas, claves);
    QCOMPARE(grilla_->Pie()->text(), pie);
    // The rows shown are worked out in one pass, and counted once, at the moment of the change.
    QCOMPARE(quitadas.size(), 0);
    QVERIFY(reinicios.size() <= 1);
    QCOMPARE(cuentas.size(), reinicios.size());
    if (!cuentas.isEmpty())
      QCOMPARE(cuentas.first().first().toInt(), claves.size());
    // memReporte keeps every row.
    QCOMPARE(mem_->RecordCount(), 16);
    QCoreApplication::processEvents();
    QCOMPARE(grilla_->Pie()->text(), pie);
  }

  // Typing one letter after another narrows the rows ("c" is in LOCUCIÓN and Cuña too),
  // deleting widens them again; each keystroke is counted once; a tick while filtered is counted
  // once the model settles, the current row stays current while it is shown.
  void tecleo() {
    ProxyReporte *p = grilla_->Proxy();
    QTableView *v = grilla_->dbtvReportes();
    v->setCurrentIndex(p->index(13, p->ColumnaDe("Clave"))); // C7
    QCOMPARE(Celda(13, "Clave"), QStringLiteral("C7"));
    grilla_->cbFiltroColumna()->setCurrentIndex(
        grilla_->cbFiltroColumna()->findText(QStringLiteral("Título")));
    QSignalSpy cuentas(grilla_.get(), &GrillaReporte::filasCambiadas);
    const QList<QPair<QString, int>> pasos{{u"c"_s, 16},   {u"ca"_s, 4},        {u"can"_s, 4},
                                           {u"canc"_s, 4}, {u"cancion 7"_s, 1}, {u"canc"_s, 4},
                                           {u"c"_s, 16},   {u""_s, 16}};
    for (const auto &[texto, filas] : pasos) {
      grilla_->edFiltro()->setText(texto);
      QCOMPARE(p->rowCount(), filas);
      QCOMPARE(Celda(v->currentIndex().row(), "Clave"), QStringLiteral("C7"));
    }
    QCOMPARE(cuentas.size(), int(pasos.size()));
    grilla_->edFiltro()->setText(QStringLiteral("canción"));
    QCOMPARE(grilla_->Pie()->text(), QStringLiteral("4 eventos, 3 marcados"));
    QVERIFY(
        p->setData(p->index(0, p->ColumnaDe("Seleccionado")), Qt::Unchecked, Qt::CheckStateRole));
    QTRY_COMPARE(grilla_->Pie()->text(), QStringLiteral("4 eventos, 2 marcados"));
    // A tick does not change the text the filter compares: the row stays.
    QCOMPARE(p->rowCount(), 4);
  }

  void sinAcentos_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("ascii") << u"Canal K-12 OK"_s << u"canal k-12 ok"_s;
    QTest::newRow("acentos y eñe") << u"ÀÉÎÕÜ ñandú Canción"_s << u"aeiou nandu cancion"_s;
    QTest::newRow("dos marcas") << u"Ǖ ǘ"_s << u"u u"_s;
    QTest::newRow("marca suelta") << u"cancio\u0301n"_s << u"cancion"_s;
    QTest::newRow("signo de ohm") << u"\u2126"_s << u"ω"_s;
    QTest::newRow("ligadura") << u"ﬁn"_s << u"ﬁn"_s;
    QTest::newRow("fuera del plano básico") << u"A😀b"_s << u"a😀b"_s;
    QTest::newRow("hangul") << u"한"_s << u"\u1112\u1161\u11AB"_s;
    QTest::newRow("vacío") << QString() << QString();
  }
  // What the filter and the incremental search compare: no accents, no case.
  void sinAcentos() {
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(TextoSinAcentos(texto), esperado);
  }

  // New rows read into the table are filtered with their own texts, not the old rows'.
  void nuevaLectura() {
    Filtra(QStringLiteral("Clave"), QStringLiteral("c8"));
    QCOMPARE(grilla_->Proxy()->rowCount(), 1);
    OpcionesReporte o;
    o.desde = o.hasta = QDate(2024, 3, 12);
    o.comerciales = true; // C2 and C7 only
    QVERIFY(MuestraReporte(*mem_, o, [] {
      return ConectaServer(QStringLiteral("Estación"), 1,
                           [](int) { return QStringLiteral("127.0.0.1"); });
    }));
    QCOMPARE(grilla_->Proxy()->rowCount(), 0);
    grilla_->edFiltro()->setText(QStringLiteral("c"));
    QCOMPARE(grilla_->Proxy()->rowCount(), 2);
    QCOMPARE(Celda(0, "Clave"), QStringLiteral("C2"));
    QCOMPARE(Celda(1, "Clave"), QStringLiteral("C7"));
    QCOMPARE(grilla_->Pie()->text(), QStringLiteral("2 eventos, 2 marcados"));
  }
};

QTEST_MAIN(TestGrillaReporte)
#include "tst_gui_grillareporte.moc"
