// The ways into the debug window (the hidden corner of the button panels and of the main
// window, Ctrl+Alt+Shift+D), its warning, its commands, and the dataset viewer it opens.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/FedatosFrm.h"
#include "app/ui/FedatosMainFrm.h"
#include "archivos/kvnUtils.h"
#include "datos/ModeloDataSet.h"
#include "datos/TKVNZQuery.h"
#include "datos/TKvnMemTable.h"
#include "diagnostics/ClaveDebug.h"
#include "diagnostics/ui/DebugFrm.h"
#include "diagnostics/ui/ViewDatasetFrm.h"
#include "forms/ui/BtnPanelBaseFrm.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using Tipo = DialogosGuionados::Tipo;

namespace {

// The mixed case matters: clave_data also tries this text with a small first letter and expects it
// to be refused.
const QString kClave = QStringLiteral("Kvn2026!");

// Builds an open table with IDs 1 to `filas` and names "Fila 1", "Fila 2" and so on. `dueno`
// becomes its parent, so it frees the table, and the table's place below a form decides the name
// the viewer lists.
TKvnMemTable *Tabla(QObject *dueno, const char *nombre, int filas) {
  auto *m = new TKvnMemTable(dueno);
  m->setObjectName(QString::fromLatin1(nombre));
  m->DefineCampos({{QStringLiteral("ID"), TipoCampo::Entero},
                   {QStringLiteral("Nombre"), TipoCampo::Texto, 20}});
  m->Open();
  for (int i = 1; i <= filas; ++i) {
    m->Append();
    m->FieldByName(QStringLiteral("ID"))->SetValue(i);
    m->FieldByName(QStringLiteral("Nombre"))->SetValue(QStringLiteral("Fila %1").arg(i));
    m->Post();
  }
  return m;
}

// A catalogue-like form: one grid over an in-memory table.
class TFrmPrueba : public TFrmBtnPanelBase {
  Q_OBJECT
public:
  // The form is parent, directly or through its content panel, of the table, the grid and the
  // model, so the tests can create it on the stack and free nothing by hand.
  TFrmPrueba() {
    setWindowTitle(QStringLiteral("Forma de prueba"));
    mem = Tabla(this, "memPrueba", 3);
    vista = new QTableView(Contenido());
    // This name is part of the settings key in reiniciaColumnas and of the message in
    // controlEnfocado; change them together.
    vista->setObjectName(QStringLiteral("dbtvPrueba"));
    // A view does not own its model, so the form is given as the parent.
    vista->setModel(new ModeloDataSet(mem, this));
    (new QVBoxLayout(Contenido()))->addWidget(vista);
    resize(400, 300);
  }
  TKvnMemTable *mem;
  QTableView *vista;
};

// Runs `accion` on the debug window once it is shown modally; counts the windows seen.
struct VigilaDebug {
  int vistas = 0;
  // The default action presses Cancel. An action has to end with the window closed, or the call
  // that opened it would not return.
  std::function<void(TFrmDebug *)> accion = [](TFrmDebug *d) { d->btnCancelar()->click(); };
  QTimer timer;
  VigilaDebug() {
    // The debug window is modal: the click that opens it blocks in a nested event loop. A timer
    // goes on firing inside that loop, so it can reach the window while the test's own code waits.
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto *d = qobject_cast<TFrmDebug *>(QApplication::activeModalWidget());
          d && d->isVisible()) {
        // The mark sits on the window, so one window is counted once and a later one is counted
        // again. It is set before the action runs, because an action may process events and let
        // this timer fire again.
        if (d->property("visto").toBool())
          return;
        d->setProperty("visto", true);
        ++vistas;
        accion(d);
      }
    });
    timer.start();
  }
};

void DobleClic(QWidget *panel, QPoint p) {
  QTest::mouseDClick(panel, Qt::LeftButton, {}, p);
}

// Presses Ctrl+Alt+Shift with the given letter, after waiting for the window to be active so that
// focus and shortcuts work as they do for a user.
void TeclasDebug(QWidget *w, Qt::Key tecla) {
  w->window()->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w->window()));
  QTest::keyClick(w, tecla, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
}

} // namespace

// Dialogues are scripted: a test queues the replies first, triggers the action, and then reads
// from `dialogos_` which dialogues were asked for. The debug window itself is real and is driven
// by VigilaDebug, whose action must be set before the window opens.
class TestDebug : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<DialogosGuionados> dialogos_;

private Q_SLOTS:
  void initTestCase() {
    // Sends the stored column widths to a temporary folder. It must come before the first
    // QSettings is created, since existing objects keep their path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    InstalaDebugEnFormas();
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    dialogos_ = std::make_unique<DialogosGuionados>();
    AsignaModoDebug(false);
  }
  void cleanup() {
    // Debug mode and the parameters belong to the whole process. Without this, the /DEBUG of
    // debugAlArrancar would stay on for later tests and silence the prompts they expect.
    AsignaModoDebug(false);
    AsignaParametros({});
    dialogos_.reset();
    programa_.reset();
  }

  // The corner reaches to 10 on both axes, inclusive. The two rows with an 11 go over the limit on
  // one axis at a time, so each axis is tested by itself.
  void esquina_data() {
    QTest::addColumn<QPoint>("punto");
    QTest::addColumn<bool>("pide");
    QTest::newRow("esquina") << QPoint(1, 1) << true; // (0, 0) is the centre to QTest
    QTest::newRow("10, 10") << QPoint(10, 10) << true;
    QTest::newRow("11, 5") << QPoint(11, 5) << false;
    QTest::newRow("5, 11") << QPoint(5, 11) << false;
    QTest::newRow("lejos") << QPoint(200, 20) << false;
  }
  void esquina() {
    QFETCH(QPoint, punto);
    QFETCH(bool, pide);
    // Without a stored password the corner does nothing, as sinClaveGuardada shows, so even the
    // rows that expect a prompt need this.
    GuardaClaveDebug(kClave, 1000);
    TFrmPrueba f;
    f.show();
    DobleClic(f.pnlBotones(), punto);
    QCOMPARE(dialogos_->llamadasDe(Tipo::PideContrasena).size(), pide ? 1 : 0);
  }

  // Another panel wired to the corner is measured against pnlBotones.
  void otroPanelMideContraPnlBotones() {
    GuardaClaveDebug(kClave, 1000);
    TFrmPrueba f;
    auto *pnlBuscar = new QWidget(f.Contenido());
    pnlBuscar->setGeometry(0, 0, 100, 30);
    // pnlBotones reacts without being connected by the test; another panel has to be wired by this
    // call.
    f.ConectaEsquinaDebug(pnlBuscar);
    f.show();
    DobleClic(pnlBuscar, QPoint(2, 2)); // far above pnlBotones: y < 0 there, x 2
    QCOMPARE(dialogos_->llamadasDe(Tipo::PideContrasena).size(), 1);
  }

  // An empty optional stands for a cancelled prompt. A wrong password and a cancelled prompt must
  // end the same way: no warning, no window.
  void clave_data() {
    QTest::addColumn<std::optional<QString>>("respuesta");
    QTest::addColumn<int>("ventanas");
    QTest::newRow("correcta") << std::optional<QString>(kClave) << 1;
    QTest::newRow("incorrecta") << std::optional<QString>(QStringLiteral("kvn2026!")) << 0;
    QTest::newRow("cancelada") << std::optional<QString>() << 0;
  }
  void clave() {
    QFETCH(std::optional<QString>, respuesta);
    QFETCH(int, ventanas);
    GuardaClaveDebug(kClave, 1000);
    TFrmPrueba f;
    f.show();
    // Both replies are queued before the double click, because the click does not return until the
    // dialogues and the window are done.
    dialogos_->ResponderTexto(respuesta);
    dialogos_->ResponderPregunta(true); // OK on the warning
    VigilaDebug vigia;
    DobleClic(f.pnlBotones(), QPoint(3, 3));
    // The double click has returned, so the debug window has already closed and the count is
    // final.
    QCOMPARE(vigia.vistas, ventanas);
    // The warning comes after the right password, so it is expected exactly as often as the
    // window.
    QCOMPARE(dialogos_->llamadasDe(Tipo::Confirma).size(), ventanas);
    // A wrong password is turned down without an error message.
    QVERIFY(dialogos_->mensajes(IconoDialogo::Error).isEmpty());
  }

  void sinClaveGuardada() {
    TFrmPrueba f;
    f.show();
    dialogos_->ResponderTexto(QString());
    VigilaDebug vigia;
    DobleClic(f.pnlBotones(), QPoint(3, 3));
    // The queued reply is left unused: with no password stored, the corner does not even ask.
    QVERIFY(dialogos_->llamadas().isEmpty());
    QCOMPARE(vigia.vistas, 0);
  }

  // /DEBUG at start: the corner opens the window with neither prompt nor warning.
  void debugAlArrancar() {
    // The parameters go first, because IniciaRegistro is what turns /DEBUG into debug mode.
    AsignaParametros({QStringLiteral("/DEBUG")});
    IniciaRegistro();
    QVERIFY(ModoDebug());
    TFrmPrueba f;
    f.show();
    QString titulo;
    VigilaDebug vigia;
    // The caption is copied while the window exists; after Cancel the pointer should not be used.
    vigia.accion = [&titulo](TFrmDebug *d) {
      titulo = d->btnToogleDebug()->text();
      d->btnCancelar()->click();
    };
    DobleClic(f.pnlBotones(), QPoint(10, 10));
    QCOMPARE(vigia.vistas, 1);
    QVERIFY(dialogos_->llamadas().isEmpty());
    QCOMPARE(titulo, QStringLiteral("Desactivar el modo de depuración"));
  }

  void apagarDebugYVolverConTeclas() {
    AsignaModoDebug(true);
    TFrmPrueba f;
    f.show();
    VigilaDebug vigia;
    // No Cancel is needed here: the toggle button closes the window as well, otherwise the key
    // press below would not return.
    vigia.accion = [](TFrmDebug *d) { d->btnToogleDebug()->click(); };
    // The key goes to the grid, not to the form, which shows that the shortcut works from a child
    // control.
    TeclasDebug(f.vista, Qt::Key_D);
    QCOMPARE(vigia.vistas, 1);
    QVERIFY(!ModoDebug());
    QVERIFY(dialogos_->llamadas().isEmpty());

    // Again: the warning, word for word, with the error icon; Cancel closes without the window.
    TeclasDebug(f.vista, Qt::Key_D);
    // No reply was queued, and the scripted dialogue then counts as Cancel: the warning was shown
    // once and the window count stays at 1.
    const auto avisos = dialogos_->llamadasDe(Tipo::Confirma);
    QCOMPARE(avisos.size(), 1);
    QCOMPARE(avisos[0].icono, IconoDialogo::Error);
    QVERIFY(avisos[0].texto.startsWith(
        QStringLiteral("P E L I G R O - - - - P E L I G R O - - - - P E L I G R O\n\nEsta es")));
    QVERIFY(avisos[0].texto.endsWith(
        QStringLiteral("CANCELAR\n\npara regresar al sistema de manera segura.\n\nGracias.")));
    QVERIFY2(avisos[0].texto.contains(QStringLiteral("debe ser utilizada única y exclusivamente")),
             qPrintable(avisos[0].texto));
    QCOMPARE(vigia.vistas, 1);
    QVERIFY(dialogos_->llamadasDe(Tipo::PideContrasena).isEmpty()); // the keys need no password

    // OK on the warning shows the window, now offering to switch debug mode on.
    QString titulo;
    // The same watcher goes on with a new action, so its count continues from 1 to 2.
    vigia.accion = [&titulo](TFrmDebug *d) {
      titulo = d->btnToogleDebug()->text();
      d->btnCancelar()->click();
    };
    dialogos_->ResponderPregunta(true);
    TeclasDebug(f.vista, Qt::Key_D);
    QCOMPARE(vigia.vistas, 2);
    QCOMPARE(titulo, QStringLiteral("Activar el modo de depuración"));
  }

  void reiniciaColumnas() {
    AsignaModoDebug(true);
    // The key is the form's class, then the grid's container and name joined by an underscore.
    const QString clave = TFrmBase::ClaveVistas(QStringLiteral("TFrmPrueba")) +
                          QStringLiteral("/pnlContenido_dbtvPrueba/Columnas");
    {
      // The first form exists to write the setting: closing it stores the width. The second one,
      // further down, reads it back.
      TFrmPrueba f;
      f.show();
      f.vista->setColumnWidth(1, 211);
      f.close();
    }
    // Format, scope, organisation and product must match those the forms use, or this object would
    // look into another store.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KORVAN"),
                NombreProducto());
    QVERIFY(s.contains(clave));
    TFrmPrueba f;
    f.show();
    // The width set on the first form comes back on the second, which proves that the stored value
    // is read and not just written.
    QCOMPARE(f.vista->columnWidth(1), 211);
    VigilaDebug vigia;
    vigia.accion = [](TFrmDebug *d) { d->BtnResetIniGrid()->click(); };
    TeclasDebug(f.vista, Qt::Key_D);
    QCOMPARE(vigia.vistas, 1);
    // The key was removed through another QSettings object; sync makes this one take in that
    // change before it is asked.
    s.sync();
    QVERIFY(!s.contains(clave));
    // The reset leaves a mark on the form. Closing would otherwise store the current 211 again and
    // undo the reset.
    QVERIFY(f.ColumnasReiniciadas());
    QCOMPARE(f.vista->columnWidth(1), 211); // kept until the form closes
    f.close();
    s.sync();
    QVERIFY(!s.contains(clave)); // closing stores nothing
  }

  // Ctrl+Alt+Shift+F names the focused control, but only in debug mode: the first press gives
  // nothing, the second the message.
  void controlEnfocado() {
    TFrmPrueba f;
    f.show();
    f.vista->setFocus();
    TeclasDebug(f.vista, Qt::Key_F);
    QVERIFY(dialogos_->llamadas().isEmpty());
    AsignaModoDebug(true);
    TeclasDebug(f.vista, Qt::Key_F);
    // The text is the object name with the class in brackets, and the trailing space is part of
    // it.
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
             QStringList{QStringLiteral("Control con el foco: dbtvPrueba(QTableView) ")});
  }

  // The main window's corner takes a single click on the working window's button panel.
  void esquinaVentanaPrincipal() {
    GuardaClaveDebug(kClave, 1000);
    TFrmFedatosMain m;
    m.show();
    QVERIFY(m.frmFedatos());
    auto *panel = m.frmFedatos()->findChild<QWidget *>(QStringLiteral("pnlBotones"));
    QVERIFY(panel);
    VigilaDebug vigia;
    // Both are read inside the action, as the debug window's fields can be used only while that
    // window exists.
    QPointer<QObject> depurada, conexion;
    vigia.accion = [&](TFrmDebug *d) {
      depurada = d->FormaDepurada.data();
      conexion = d->FormaConexion.data();
      d->btnCancelar()->click();
    };
    // At x = 40 the click is outside the corner and nothing is asked. The replies are queued after
    // it, so this miss could not use them up.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, 1));
    QVERIFY(dialogos_->llamadas().isEmpty());
    dialogos_->ResponderTexto(kClave);
    dialogos_->ResponderPregunta(true);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(3, 1));
    QCOMPARE(dialogos_->llamadasDe(Tipo::PideContrasena).size(), 1);
    QCOMPARE(vigia.vistas, 1);
    // The form under inspection is the inner working frame, while the connection is taken from the
    // main window around it.
    QCOMPARE(depurada.data(), m.frmFedatos());
    QCOMPARE(conexion.data(), &m);
  }

  // From the debug window of the working window: the viewer lists memReporte and outlives it.
  void visorDesdeDebug() {
    AsignaModoDebug(true);
    TFrmFedatosMain m;
    m.show();
    QPointer<TFrmViewDataset> visor;
    VigilaDebug vigia;
    bool debugCerrada = false;
    vigia.accion = [&](TFrmDebug *d) {
      d->btnViewDataset()->click();
      // The viewer is looked up below the main window, not below the debug window: that parent
      // lets it live on after the debug window has gone.
      visor = m.findChild<TFrmViewDataset *>();
      // The modal debug window steps aside, so that it neither covers nor blocks the viewer.
      debugCerrada = !d->isVisible() && QApplication::activeModalWidget() != d;
    };
    // Blocks until the debug window closes. Opening the viewer ends it with Rejected, the same
    // result as a cancel.
    QCOMPARE(MuestraVentanaDebug(m.frmFedatos()), int(QDialog::Rejected));
    QVERIFY(debugCerrada);
    QVERIFY(visor);
    QVERIFY(visor->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(visor->NoModal());
    // memReporte is expected twice: by its plain name and with the path of object names in front.
    QStringList items;
    for (int i = 0; i < visor->cboDebug()->count(); ++i)
      items << visor->cboDebug()->itemText(i);
    QVERIFY2(items.contains(QStringLiteral("memReporte")), qPrintable(items.join(u',')));
    QVERIFY(items.contains(QStringLiteral("FrmFedatosMain.frmFedatos.memReporte")));
    // The frame has no caption of its own: it is named by its object name, never left blank.
    QCOMPARE(m.frmFedatos()->windowTitle(), QString());
    QCOMPARE(visor->windowTitle(), QStringLiteral("Ver los datos de la forma «frmFedatos»"));
    // Modeless: closing frees it.
    visor->close();
    // The deletion waits for the event loop, so the pointer is polled rather than checked at once.
    QTRY_VERIFY(!visor);
  }

  void visorUnDataset() {
    // The form is declared before the viewer, so the viewer is destroyed first, while the dataset
    // it shows still exists.
    TFrmPrueba f;
    TFrmViewDataset v;
    v.AsignaForma(&f);
    // With a single dataset there is nothing to choose, so it is shown at once; compare
    // visorMarcoYQuery, where three are listed and none is shown.
    QCOMPARE(v.cboDebug()->count(), 1);
    QCOMPARE(v.cboDebug()->itemText(0), QStringLiteral("memPrueba"));
    QCOMPARE(v.DatasetMostrado(), f.mem);
    QCOMPARE(v.dbtvDebug()->model()->rowCount(), 3);
    QCOMPARE(v.dbtvDebug()->model()->columnCount(), 2);
    QCOMPARE(v.windowTitle(), QStringLiteral("Ver los datos de la forma «Forma de prueba»"));
    QVERIFY(v.chkActive()->isChecked());
    // While read-only is ticked the dataset cannot be opened or closed from here, but its filter
    // can be typed.
    QVERIFY(!v.chkActive()->isEnabled());
    QVERIFY(!v.edFilter()->isReadOnly());
    QVERIFY(v.memSQL()->toPlainText().isEmpty());
    QVERIFY(dialogos_->llamadas().isEmpty());
  }

  void visorSinDatasets() {
    QWidget vacia;
    vacia.setWindowTitle(QStringLiteral("Vacía"));
    new QLabel(QStringLiteral("nada"), &vacia);
    TFrmViewDataset v;
    v.AsignaForma(&vacia);
    QCOMPARE(v.cboDebug()->count(), 0);
    QCOMPARE(v.DatasetMostrado(), nullptr);
    // The grid has a model even with nothing to show; it simply has no columns.
    QCOMPARE(v.dbtvDebug()->model()->columnCount(), 0);
  }

  void visorMarcoYQuery() {
    // The names come from the object tree: the named ancestors below the form, joined by dots.
    // memDentro sits in an unnamed widget inside frBusqueda, so it is listed as
    // frBusqueda.memDentro, without the name of the form.
    QWidget forma;
    forma.setObjectName(QStringLiteral("FrmCatalogo"));
    auto *marco = new QWidget(&forma);
    marco->setObjectName(QStringLiteral("frBusqueda"));
    auto *sinNombre = new QWidget(marco); // a layout helper adds nothing to the name
    Tabla(sinNombre, "memDentro", 2);
    Tabla(&forma, "memFuera", 1);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("visor"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    auto *qry = new TKVNZQuery(&forma);
    // The query has a connection and a text but is left closed, to reach the warning below.
    qry->setObjectName(QStringLiteral("qryCerrada"));
    qry->SetConnection(db);
    qry->SetSQL(QStringLiteral("SELECT 1 AS Uno"));
    TFrmViewDataset v;
    v.AsignaForma(&forma);
    QStringList items;
    for (int i = 0; i < v.cboDebug()->count(); ++i)
      items << v.cboDebug()->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("frBusqueda.memDentro"), QStringLiteral("memFuera"),
                                 QStringLiteral("qryCerrada")}));
    // With several datasets the viewer waits for a choice.
    QCOMPARE(v.DatasetMostrado(), nullptr);

    // A closed dataset is bound and said to be closed.
    v.cboDebug()->setCurrentIndex(2);
    v.SeleccionaDataset();
    QCOMPARE(
        dialogos_->mensajes(IconoDialogo::Advertencia),
        QStringList{QStringLiteral("El conjunto de datos no está abierto: ábralo con «Activo».")});
    QCOMPARE(v.DatasetMostrado(), qry);

    // The query is opened behind the viewer's back. Going to another dataset and returning binds
    // it again, now with its row, SQL text and connection data.
    qry->Open();
    v.cboDebug()->setCurrentIndex(0);
    v.SeleccionaDataset();
    v.cboDebug()->setCurrentIndex(2);
    v.SeleccionaDataset();
    QCOMPARE(v.memSQL()->toPlainText(), QStringLiteral("SELECT 1 AS Uno"));
    QCOMPARE(v.lblConnection()->text(), QStringLiteral("visor"));
    QCOMPARE(v.lblBD()->text(), QStringLiteral(":memory:"));
    QCOMPARE(v.dbtvDebug()->model()->rowCount(), 1);
    // The query goes before its connection is closed, so it does not outlive the database it reads
    // from.
    delete qry;
    // The false keeps this lookup from opening the connection again.
    QSqlDatabase::database(QStringLiteral("visor"), false).close();
  }

  void visorFiltro() {
    TFrmPrueba f;
    TFrmViewDataset v;
    v.AsignaForma(&f);
    // Unticking read-only is what enables the Active box; the filter field could be edited before
    // as well.
    v.chkReadOnly()->setChecked(false);
    QVERIFY(!v.edFilter()->isReadOnly());
    QVERIFY(v.chkActive()->isEnabled());
    v.edFilter()->setText(QStringLiteral("ID >= 2"));
    // Return passes the text to the dataset; ticking the Filtered box afterwards puts it in force,
    // leaving IDs 2 and 3.
    QTest::keyClick(v.edFilter(), Qt::Key_Return);
    QCOMPARE(f.mem->Filter(), QStringLiteral("ID >= 2"));
    v.chkFiltered()->setChecked(true);
    QVERIFY(f.mem->Filtered());
    QCOMPARE(v.dbtvDebug()->model()->rowCount(), 2);

    // A syntax error: its message shown (no class name), Filtered switched off, the check box
    // follows.
    v.edFilter()->setText(QStringLiteral("ID >= "));
    // The filter is in force at this point, so the bad text has something to switch off: the rows
    // go from 2 back to 3.
    QTest::keyClick(v.edFilter(), Qt::Key_Return);
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores[0].startsWith(QStringLiteral("Error de sintaxis en el filtro")),
             qPrintable(errores[0]));
    QVERIFY(!f.mem->Filtered());
    QVERIFY(!v.chkFiltered()->isChecked());
    QCOMPARE(v.dbtvDebug()->model()->rowCount(), 3);

    // Column type: none remembered, then the clicked header's.
    v.TipoDeDatoDeColumna();
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Advertencia).last(),
             QStringLiteral(
                 "No hay una columna elegida: haga clic en una de sus celdas o en su encabezado."));
    // Raises the signal of a header click directly. Column 1 is Nombre, hence the type Texto.
    Q_EMIT v.dbtvDebug()->horizontalHeader()->sectionClicked(1);
    v.TipoDeDatoDeColumna();
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion).last(), QStringLiteral("Texto"));
  }

  // "Solo lectura" keeps the data from being edited, not the rows from being filtered: what
  // is typed in the filter field applies while it is ticked, and the grid stays read-only.
  void visorFiltraEnSoloLectura() {
    TFrmPrueba f;
    TFrmViewDataset v;
    v.AsignaForma(&f);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QVERIFY(v.chkReadOnly()->isChecked());
    QCOMPARE(v.chkReadOnly()->text(), QStringLiteral("Solo lectura"));
    QCOMPARE(v.chkActive()->text(), QStringLiteral("Activo"));
    QCOMPARE(v.chkFiltered()->text(), QStringLiteral("Filtrado"));
    v.edFilter()->setFocus();
    // Typed key by key on purpose: setText would also work on a field that refuses typing, and the
    // test would prove nothing.
    QTest::keyClicks(v.edFilter(), QStringLiteral("ID <> 2"));
    QTest::keyClick(v.edFilter(), Qt::Key_Return);
    QCOMPARE(v.edFilter()->text(), QStringLiteral("ID <> 2"));
    QCOMPARE(f.mem->Filter(), QStringLiteral("ID <> 2"));
    QTest::mouseClick(v.chkFiltered(), Qt::LeftButton);
    QVERIFY(f.mem->Filtered());
    QAbstractItemModel *modelo = v.dbtvDebug()->model();
    QCOMPARE(modelo->rowCount(), 2);
    // With ID 2 filtered out, the second visible row is ID 3.
    QCOMPARE(modelo->index(1, 0).data().toInt(), 3);
    QVERIFY(!(modelo->flags(modelo->index(0, 1)) & Qt::ItemIsEditable));
    // The flag merely tells a view not to open an editor; the model must also refuse a direct
    // write.
    QVERIFY(!modelo->setData(modelo->index(0, 1), QStringLiteral("editado")));
    // Removes the filter and reads the first row from the dataset itself, past the model, to see
    // that the refused edit left no trace.
    f.mem->SetFiltered(false);
    f.mem->First();
    QCOMPARE(f.mem->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Fila 1"));
  }

  // The viewer restores the Filtered it found when it shows another dataset or closes.
  void visorRestauraFiltrado() {
    TFrmPrueba f;
    // It has to exist before AsignaForma collects the datasets. With two in the list none is
    // chosen beforehand, so they are picked by name below.
    auto *otra = Tabla(&f, "memOtra", 1);
    Q_UNUSED(otra);
    {
      TFrmViewDataset v;
      v.AsignaForma(&f);
      v.cboDebug()->setCurrentIndex(v.cboDebug()->findText(QStringLiteral("memPrueba")));
      v.SeleccionaDataset();
      v.chkReadOnly()->setChecked(false);
      v.edFilter()->setText(QStringLiteral("ID = 1"));
      QTest::keyClick(v.edFilter(), Qt::Key_Return);
      v.chkFiltered()->setChecked(true);
      // Counted on the dataset: the viewer filters the form's own data, not a copy, so it has to
      // restore it.
      QCOMPARE(f.mem->RecordCount(), 1);
      v.cboDebug()->setCurrentIndex(v.cboDebug()->findText(QStringLiteral("memOtra")));
      v.SeleccionaDataset();
      // memPrueba was unfiltered when the viewer took it, so moving on to memOtra returns it to
      // that state.
      QVERIFY(!f.mem->Filtered());
    }
    // The viewer is gone here, and the form finds its three rows again.
    QCOMPARE(f.mem->RecordCount(), 3);
  }
};

// These tests create widgets, so they need the main that sets up a QApplication.
QTEST_MAIN(TestDebug)
#include "tst_gui_debug.moc"
