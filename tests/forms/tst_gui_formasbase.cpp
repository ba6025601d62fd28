// The base forms: connection and query binding, form counters, grid layouts kept per user and
// erased, Enter as a double-click in data grids, and the OK/Cancel validation flow.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "archivos/kvnUtils.h"
#include "common/Errores.h"
#include "datos/ModeloDataSet.h"
#include "datos/TKVNZQuery.h"
#include "datos/TKvnMemTable.h"
#include "forms/ui/OkCancelFrm.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"

using namespace Qt::StringLiterals;

namespace {

// A catalogue-like form: a query bound by Tag, a grid inside a panel and one straight on it.
class TFrmPrueba : public TFrmBtnPanelBase {
  Q_OBJECT
public:
  // Builds the whole form by hand, with nothing bound yet: qry carries Tag 0, which Inicializa()
  // later binds and opens, while mem carries Tag 3 and is opened right here with three rows, A =
  // 0, 1 and 2, and B left unset.
  explicit TFrmPrueba(QWidget *owner = nullptr) : TFrmBtnPanelBase(owner) {
    qry = new TKVNZQuery(this);
    qry->setObjectName(QStringLiteral("qryPrueba"));
    qry->setProperty("Tag", 0);
    qry->SetSQL(QStringLiteral("SELECT 1 AS Uno"));
    // The object names matter: the path under which a grid's layout is stored is made of them, so
    // renaming the panel or the grid changes the keys that nombreDeVista and
    // disenoGuardadoYBorrado expect.
    auto *panel = new QWidget(Contenido());
    panel->setObjectName(QStringLiteral("pnlGrilla"));
    new QVBoxLayout(panel);
    vistaEnPanel = new QTableView(panel);
    vistaEnPanel->setObjectName(QStringLiteral("dbtvLista"));
    panel->layout()->addWidget(vistaEnPanel);
    // Its parent is the form itself and not Contenido(), so its stored name is plain "dbtvOtra",
    // without container names in front.
    vistaDirecta = new QTableView(this);
    vistaDirecta->setObjectName(QStringLiteral("dbtvOtra"));
    mem = new TKvnMemTable(this);
    mem->setProperty("Tag", 3);
    mem->DefineCampos(
        {{QStringLiteral("A"), TipoCampo::Entero}, {QStringLiteral("B"), TipoCampo::Texto, 20}});
    mem->Open();
    for (int i = 0; i < 3; ++i) {
      mem->Append();
      mem->FieldByName(QStringLiteral("A"))->SetValue(i);
      mem->Post();
    }
    // Two models over one dataset: an Edit() on mem concerns both grids, whichever has the focus.
    vistaEnPanel->setModel(new ModeloDataSet(mem, this));
    vistaDirecta->setModel(new ModeloDataSet(mem, this));
    auto *l = new QVBoxLayout(Contenido());
    l->addWidget(panel);
    resize(400, 300);
  }
  int alCrear = 0;
  bool conexionAlCrear = false;
  TKVNZQuery *qry;
  TKvnMemTable *mem;
  QTableView *vistaEnPanel;
  QTableView *vistaDirecta;

protected:
  // Records the state at the moment of the hook, because after Inicializa() returns qry is already
  // open and the order could no longer be seen.
  void AlCrear() override {
    ++alCrear;
    conexionAlCrear = Conexion().isValid() && !qry->Active();
  }
};

// The hooks answer from public fields that a test changes between clicks, so one dialog can go
// through a failed validation, a veto and an acceptance.
class TFrmDialogoPrueba : public TFrmOKCancel {
  Q_OBJECT
public:
  bool valida = true;
  QStringList motivos;
  bool aceptar = true;
  bool cancelar = true;
  int antesDeAceptar = 0;

protected:
  // The reasons are appended whatever the verdict. The return value decides: aceptarYCancelar
  // leaves motivos filled when it sets valida to true, and the dialog still accepts.
  bool Valida(QStringList &m) override {
    m << motivos;
    return valida;
  }
  void AntesDeAceptar(bool &continuar) override {
    ++antesDeAceptar;
    continuar = aceptar;
  }
  void AntesDeCancelar(bool &continuar) override { continuar = cancelar; }
};

} // namespace

class TestFormasBase : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString nombreDb_ = QStringLiteral("global");

private Q_SLOTS:
  void initTestCase() {
    // Must come before any QSettings is created, since the path applies to objects made
    // afterwards. It keeps the column widths stored by these forms inside the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombreDb_);
    db.setDatabaseName(dir_.path() + QStringLiteral("/global.db"));
    QVERIFY(db.open());
  }
  // QtTest runs this after each case, so a case that needs the global connection has to assign it
  // itself.
  void cleanup() { AsignaConexionGlobal(QSqlDatabase()); }

  void conexionYConsultas() {
    AsignaConexionGlobal(QSqlDatabase::database(nombreDb_));
    TFrmPrueba f;
    QCOMPARE(f.Conexion().connectionName(), nombreDb_);
    QVERIFY(!f.qry->Active());
    f.Inicializa();
    QCOMPARE(f.alCrear, 1);
    QVERIFY(f.conexionAlCrear); // connection set, queries not yet bound
    QVERIFY(f.qry->Active());   // Tag 0: bound and opened
    QVERIFY(f.mem->Active());
    // A second call must not run the creation hook again: alCrear stays at 1.
    f.Inicializa();
    QCOMPARE(f.alCrear, 1);
    QSqlDatabase otra =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otra"));
    otra.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(otra.open());
    // On a form already initialised, a new connection also reaches its queries: qry moves from
    // "global" to "otra".
    f.AsignaConexion(otra);
    QCOMPARE(f.qry->Connection().connectionName(), QStringLiteral("otra"));
  }

  void sinConexion() {
    AsignaConexionGlobal(QSqlDatabase());
    try {
      TFrmBase::AbreConsulta(QStringLiteral("SELECT 1"));
      QFAIL("sin error");
    } catch (const std::exception &e) {
      // The two calls fail with different texts: opening a query mentions the database, running a
      // statement does not.
      QCOMPARE(MensajeDeError(e),
               QStringLiteral("No se ha asignado la conexión a la base de datos"));
    }
    try {
      TFrmBase::EjecutaSentencia(QStringLiteral("SELECT 1"));
      QFAIL("sin error");
    } catch (const std::exception &e) {
      QCOMPARE(MensajeDeError(e), QStringLiteral("No se ha asignado la conexión"));
    }
    AsignaConexionGlobal(QSqlDatabase::database(nombreDb_));
    // With the connection back, the same static call works without a form and returns a query
    // already open on its first row.
    auto q = TFrmBase::AbreConsulta(QStringLiteral("SELECT 7 AS Siete"));
    QCOMPARE(q->FieldByName(QStringLiteral("Siete"))->AsInteger(), 7);
  }

  void contadores() {
    {
      TFrmPrueba a, b;
      // One form is initialised without being shown and the other is shown without an explicit
      // Inicializa(): both count as created, one as shown.
      a.Inicializa();
      b.show();
      // The name is found in any case and stored in capitals. The pointer leads to the live
      // counter, not to a snapshot: after b.close() the same c reads 0 shown.
      const TFormCounter *c = ContadorForma(QStringLiteral("TFrmPrueba"));
      QVERIFY(c);
      QCOMPARE(c->Clase, QStringLiteral("TFRMPRUEBA"));
      QCOMPARE(c->Creadas, 2);
      QCOMPARE(c->Mostradas, 1);
      b.close();
      QCOMPARE(c->Mostradas, 0);
    }
    // Both forms are destroyed by now, but their counter remains, with Creadas back at 0.
    QCOMPARE(ContadorForma(QStringLiteral("tfrmprueba"))->Creadas, 0);
  }

  void nombreDeVista() {
    TFrmPrueba f;
    QCOMPARE(f.NombreVista(f.vistaEnPanel), QStringLiteral("pnlContenido_pnlGrilla_dbtvLista"));
    QCOMPARE(f.NombreVista(f.vistaDirecta), QStringLiteral("dbtvOtra"));
    // The key keeps the class name as written, unlike the counters, which turn it into capitals.
    QCOMPARE(f.ClaveVistas(), ClaveConfiguracion(false) + u"/CONFVISUAL/TFrmPrueba"_s);
  }

  // Each block leaves its stored width to the next one, so their order matters: designed width,
  // 177, 150, erased, designed width again. The braces destroy each form before the next is built.
  void disenoGuardadoYBorrado() {
    int disenado = 0;
    {
      TFrmPrueba f;
      f.show();
      // Read before this case changes any width, and kept outside the block for the last
      // comparison.
      disenado = f.vistaEnPanel->columnWidth(1);
      f.vistaEnPanel->setColumnWidth(1, 177);
      f.close();
    }
    {
      QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"KORVAN"_s, NombreProducto());
      QVERIFY(s.contains(ClaveConfiguracion(false) +
                         u"/CONFVISUAL/TFrmPrueba/pnlContenido_pnlGrilla_dbtvLista/Columnas"_s));
    }
    // Two forms of the class share the key: the one closed last wins.
    {
      TFrmPrueba a, b;
      a.show();
      b.show();
      QCOMPARE(a.vistaEnPanel->columnWidth(1), 177);
      a.vistaEnPanel->setColumnWidth(1, 150);
      b.vistaEnPanel->setColumnWidth(1, 160);
      // b stores 160 first and a then overwrites it with 150, the width that the next form reads.
      b.close();
      a.close();
    }
    {
      TFrmPrueba f;
      f.show();
      QCOMPARE(f.vistaEnPanel->columnWidth(1), 150);
      // Erased: the grid keeps what it shows, closing stores nothing.
      f.ReiniciaColumnas(&f);
      QVERIFY(f.ColumnasReiniciadas());
      QCOMPARE(f.vistaEnPanel->columnWidth(1), 150);
      f.close();
    }
    // A new form finds nothing stored and falls back to the designed width. Getting 150 here would
    // mean that closing f had written the layout again.
    TFrmPrueba g;
    g.show();
    QCOMPARE(g.vistaEnPanel->columnWidth(1), disenado);
  }

  void enterComoDobleClic() {
    TFrmPrueba f;
    f.show();
    // A widget gets the keyboard focus only in the active window, so without this the setFocus()
    // calls below might not take effect.
    QApplication::setActiveWindow(&f);
    int dobles = 0;
    connect(f.vistaEnPanel, &QTableView::doubleClicked, &f, [&] { ++dobles; });
    f.vistaEnPanel->setFocus();
    f.vistaEnPanel->setCurrentIndex(f.vistaEnPanel->model()->index(1, 0));
    QTest::keyClick(f.vistaEnPanel, Qt::Key_Return);
    QCOMPARE(dobles, 1);
    // Enter with Shift is not taken as a double-click, so the count stays at 1.
    QTest::keyClick(f.vistaEnPanel, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(dobles, 1);
    // While the dataset is being edited Enter does not count as a double-click; after Cancel() it
    // does again.
    f.mem->Edit();
    QTest::keyClick(f.vistaEnPanel, Qt::Key_Enter);
    QCOMPARE(dobles, 1);
    f.mem->Cancel();
    // The keypad's Enter arrives with a modifier of its own, which must not block it as Shift
    // does: the count goes from 1 to 2.
    QTest::keyClick(f.vistaEnPanel, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(dobles, 2);
    // A view without a double-click handler: nothing.
    f.vistaDirecta->setFocus();
    QTest::keyClick(f.vistaDirecta, Qt::Key_Return);
    QCOMPARE(dobles, 2);
  }

  void aceptarYCancelar() {
    DialogosGuionados dialogos;
    TFrmDialogoPrueba d;
    QCOMPARE(d.actOK()->text(), QStringLiteral("&Aceptar"));
    QCOMPARE(d.actCancel()->text(), QStringLiteral("&Cancelar"));
    QCOMPARE(d.btnAceptar()->size(), QSize(81, 28));
    // By default a failed validation leaves the dialog open; cancelaSiNoValida covers the opposite
    // setting.
    QVERIFY(!d.CancelaSiNoValida());
    d.show();
    // Failed validation, no reasons: stays open, nothing shown.
    d.valida = false;
    d.btnAceptar()->click();
    QVERIFY(d.isVisible());
    QVERIFY(dialogos.llamadas().isEmpty());
    // With reasons: the header and one line per reason.
    d.motivos = {QStringLiteral("falta el nombre"), QStringLiteral("\\*tal cual")};
    d.btnAceptar()->click();
    QVERIFY(d.isVisible());
    // A plain reason gets a dash, a capital and a final period: "falta el nombre" becomes "- Falta
    // el nombre.". One that starts with \* loses that mark and is shown as it is.
    QCOMPARE(dialogos.mensajes(IconoDialogo::Error),
             QStringList{u"No es posible aceptar por las siguientes causas:\n\n"
                         u"- Falta el nombre.\ntal cual"_s});
    // A veto before cancelling keeps it open; Esc goes through the same path.
    d.cancelar = false;
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    // Valid, but vetoed before accepting.
    d.valida = true;
    d.aceptar = false;
    d.btnAceptar()->click();
    QVERIFY(d.isVisible());
    // The count is 1 after three clicks on the button: the two that failed validation never
    // reached AntesDeAceptar.
    QCOMPARE(d.antesDeAceptar, 1);
    d.aceptar = true;
    d.btnAceptar()->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }

  // With this setting a failed validation closes the dialog as rejected, and the reason "no" is
  // dropped without a message.
  void cancelaSiNoValida() {
    DialogosGuionados dialogos;
    TFrmDialogoPrueba d;
    d.AsignaCancelaSiNoValida(true);
    d.valida = false;
    d.motivos = {QStringLiteral("no")};
    d.show();
    d.btnAceptar()->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(dialogos.llamadas().isEmpty());
  }
};

// The Q_OBJECT classes are defined in this .cpp, so the moc output has to be included here, after
// them.
QTEST_MAIN(TestFormasBase)
#include "tst_gui_formasbase.moc"
