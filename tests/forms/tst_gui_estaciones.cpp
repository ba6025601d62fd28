// The station catalogue and editor on a real Config.db: listing, search, new / edit / show /
// delete with their checks and captions, the folder pickers, the printed listing as a PDF, the
// spreadsheet export, the debug key column, and the working window after a deletion.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Modales.h"
#include "app/ui/FedatosFrm.h"
#include "datos/TKVNZQuery.h"
#include "forms/ui/CatalogGridFrm.h"
#include "forms/ui/DialogosQt.h"
#include "forms/ui/EstacionFrm.h"
#include "forms/ui/ListadoCatalogo.h"
#include "forms/ui/ModeloCatalogo.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

// The catalogue is created without a parent, so the returned pointer is its only owner. Tests keep
// it in a local variable, which destroys it before cleanup() takes the connection away.
std::unique_ptr<TFrmCatalogGrid> NuevoCatalogo() {
  return std::unique_ptr<TFrmCatalogGrid>(
      TFrmCatalog::CreaCatalogo<TFrmCatalogGrid>(nullptr, &ClaseEstacion()));
}

// Runs a command-line tool and returns what it printed, waiting up to 60 seconds. Neither the exit
// code nor the error output is looked at: a tool that cannot start gives an empty string, and the
// caller's search for a text in it then fails.
QString Salida(const QString &programa, const QStringList &argumentos) {
  QProcess p;
  p.start(programa, argumentos);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each test works on its own temporary program folder, open connection and scripted dialogs, built
// in init() and dropped in cleanup(). The tests trigger the catalogue's actions and register an
// AlAparecer callback beforehand for the window that the action will open, because the code after
// the trigger runs once that window has closed. Results are then read straight from the table with
// Guardado and Cuenta, not from the widgets alone.
class TstGuiEstaciones : public QObject {
  Q_OBJECT

  QTemporaryDir preferencias;
  std::unique_ptr<ProgramaTemporal> programa;
  std::unique_ptr<TKvnConexion> conexion;
  std::unique_ptr<DialogosGuionados> dialogos;

  // Column `columna` of the station `id`, as stored.
  QVariant Guardado(int id, const QString &columna) {
    // The column name is pasted into the SQL text, since a name cannot be a bound value; callers
    // pass literals.
    QSqlQuery q(conexion->db());
    q.exec(u"SELECT %1 FROM Estaciones WHERE ID = %2"_s.arg(columna).arg(id));
    // The marker tells a missing row from a stored empty or null value, which would also read as
    // an empty string. A query that fails gives the marker too.
    return q.next() ? q.value(0) : QVariant(u"(no existe)"_s);
  }
  // Counts every row of the table with no filter on Borrado, so a station that was merely marked
  // as deleted would still be counted.
  int Cuenta() {
    QSqlQuery q(conexion->db());
    q.exec(u"SELECT COUNT(*) FROM Estaciones"_s);
    q.next();
    return q.value(0).toInt();
  }

private Q_SLOTS:
  void initTestCase() {
    // Sends the user's preferences to a temporary folder, so that a run neither reads nor changes
    // the real ones. It has to come before any window opens its settings. The folder lasts for the
    // whole run, unlike the program folder, which is new for each test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferencias.path());
  }

  void init() {
    AsignaModoDebug(false);
    // The order matters: the connection needs the path of the Config.db that the temporary program
    // provides, and it must be open before it is handed out as the global one.
    programa = std::make_unique<ProgramaTemporal>();
    conexion = std::make_unique<TKvnConexion>(u"QSQLITE"_s);
    // This is a handle to the same connection, not a second one, so naming the file and opening it
    // here also opens it for `conexion`.
    QSqlDatabase db = conexion->db();
    db.setDatabaseName(programa->archivoConfigDb());
    QVERIFY(db.open());
    AsignaConexionGlobal(db);
    dialogos = std::make_unique<DialogosGuionados>();
  }

  void cleanup() {
    AsignaModoDebug(false);
    // Resetting is harmless in the tests that have already dropped the scripted dialogs
    // themselves.
    dialogos.reset();
    // Undone in the reverse order of init(): the global handle is emptied first so that it does
    // not outlive the connection, and the folder goes last because the database file is inside it.
    AsignaConexionGlobal(QSqlDatabase());
    conexion.reset();
    programa.reset();
  }

  void listaLasEstacionesVivas() {
    programa->AgregaEstacion(u"Radio Norte"_s, u"cabina-norte"_s, u"/srv/norte/"_s);
    programa->AgregaEstacion(u"Radio Sur"_s, u"10.0.0.8"_s, u"/srv/sur/"_s, u"/home/a/"_s);
    programa->AgregaEstacion(u"Retirada"_s, {}, {}, {}, 1);
    auto f = NuevoCatalogo();
    f->show();
    QCOMPARE(f->windowTitle(), u"Estaciones"_s);
    QTableView *v = f->dbtvCatalog();
    // Three stations were added but two are listed: the one added with 1 as its last argument is
    // left out.
    QCOMPARE(v->model()->rowCount(), 2);
    QStringList visibles;
    for (int i = 0; i < v->model()->columnCount(); ++i)
      if (!v->isColumnHidden(i))
        visibles << v->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(visibles,
             (QStringList{u"Estación"_s, u"Computadora"_s, u"Ruta Grabalia"_s, u"Ruta Guardar"_s}));
    // The key column is hidden, not absent: it stays at index 0 of the model, which is why the
    // name is column 1 in the tests that use column numbers.
    QVERIFY(v->isColumnHidden(0));
    QCOMPARE(v->model()->headerData(0, Qt::Horizontal).toString(), u"ID(Debug)"_s);
    QVERIFY(f->actEditItem()->isEnabled());
    QVERIFY(f->actDeleteItem()->isEnabled());
    QCOMPARE(f->IDActual(), 1);
  }

  void columnaLlaveEnModoDebug() {
    AsignaModoDebug(true);
    programa->AgregaEstacion(u"Radio Norte"_s);
    auto f = NuevoCatalogo();
    f->show();
    QTableView *v = f->dbtvCatalog();
    QVERIFY(!v->isColumnHidden(0));
    // Checks the position on screen as well: the key column has to be the leftmost one, not just
    // visible.
    QCOMPARE(v->horizontalHeader()->logicalIndex(0), 0);
    QCOMPARE(v->model()->headerData(0, Qt::Horizontal).toString(), u"ID(Debug)"_s);
  }

  void busca() {
    // Each name is a trap for a search built on SQL text: an apostrophe that would end the
    // literal, a percent sign that LIKE takes as a wildcard, its twin without the sign, and an
    // accented letter.
    programa->AgregaEstacion(u"O'Brien FM"_s);
    programa->AgregaEstacion(u"Radio 100% Hits"_s);
    programa->AgregaEstacion(u"Radio 100 Hits"_s);
    programa->AgregaEstacion(u"Radio Estéreo"_s);
    auto f = NuevoCatalogo();
    f->show();
    f->edBuscarCatalogo()->setText(u"O'Brien"_s);
    QTest::keyClick(f->edBuscarCatalogo(), Qt::Key_Return);
    QCOMPARE(f->qryCatalog()->RecordCount(), 1);
    QCOMPARE(f->qryCatalog()->FieldByName(u"Nombre"_s)->AsString(), u"O'Brien FM"_s);
    // As a wildcard, "100%" would match both "Radio 100% Hits" and "Radio 100 Hits" and give 2
    // records. Getting 1 shows that the sign is searched for literally.
    f->edBuscarCatalogo()->setText(u"100%"_s);
    f->actBuscar()->trigger();
    QCOMPARE(f->qryCatalog()->RecordCount(), 1);
    // Accents and capitals do not count.
    f->edBuscarCatalogo()->setText(u"ESTEREO"_s);
    f->actBuscar()->trigger();
    QCOMPARE(f->qryCatalog()->RecordCount(), 1);
    QCOMPARE(f->qryCatalog()->FieldByName(u"Nombre"_s)->AsString(), u"Radio Estéreo"_s);
    f->edBuscarCatalogo()->setText(u"Ninguna"_s);
    f->actBuscar()->trigger();
    // With no rows there is nothing to act on, so editing and deleting must be switched off as
    // soon as the search comes back empty.
    QCOMPARE(f->qryCatalog()->RecordCount(), 0);
    QVERIFY(!f->actEditItem()->isEnabled());
    QVERIFY(!f->actDeleteItem()->isEnabled());
  }

  void nuevaEstacion() {
    programa->AgregaEstacion(u"Radio Sur"_s);
    auto f = NuevoCatalogo();
    f->show();
    QStringList titulos;
    // Only one answer is queued for the two pickers opened below. The first takes it, and the
    // second finds none left and counts as cancelled.
    dialogos->ResponderTexto(u"/srv/grabalia/norte"_s);
    auto hecho = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      // The title is noted before and after typing to show that it follows the name field while
      // the clerk writes, without waiting for a save.
      titulos << e->windowTitle();
      QTest::keyClicks(e->cxDBTextEdit1(), u"Radio Norte"_s);
      titulos << e->windowTitle();
      QTest::keyClicks(e->cxDBTextEdit2(), u"cabina-norte"_s);
      e->btnRutaGrabalia()->click();
      QCOMPARE(e->edRutaGrabalia()->text(), u"/srv/grabalia/norte"_s);
      // A cancelled picker leaves the field as it was.
      e->btnRutaFedatos()->click();
      QCOMPARE(e->edRutaFedatos()->text(), QString());
      e->btnAceptar()->click();
    });
    f->actNewItem()->trigger();
    QVERIFY(*hecho);
    QCOMPARE(titulos, (QStringList{u"Nueva estación"_s, u"Nueva estación: Radio Norte"_s}));
    const auto carpetas = dialogos->llamadasDe(DialogosGuionados::Tipo::PideCarpeta);
    QCOMPARE(carpetas.size(), 2);
    QCOMPARE(carpetas.at(0).titulo,
             u"Seleccione la carpeta que contiene las grabaciones de Korvan Grabalia."_s);
    QCOMPARE(carpetas.at(1).titulo,
             u"Seleccione la carpeta donde se generarán los archivos de fedatos."_s);
    const int id = f->IDEditado();
    QVERIFY(id > 0);
    QCOMPARE(Guardado(id, u"Nombre"_s).toString(), u"Radio Norte"_s);
    QCOMPARE(Guardado(id, u"CabinaIP"_s).toString(), u"cabina-norte"_s);
    // The final slash is added on saving: the field showed "/srv/grabalia/norte" and the table
    // holds "/srv/grabalia/norte/".
    QCOMPARE(Guardado(id, u"RutaGrabalia"_s).toString(), u"/srv/grabalia/norte/"_s);
    // An empty output folder stays empty: never the root folder.
    QCOMPARE(Guardado(id, u"RutaGuardar"_s).toString(), QString());
    QCOMPARE(Guardado(id, u"Borrado"_s).toInt(), 0);
    QVERIFY(!Guardado(id, u"TS"_s).toString().isEmpty());
    QCOMPARE(f->qryCatalog()->RecordCount(), 2);
    // After the save the catalogue stands on the new station, not on the one selected before. The
    // row and RecNo are compared directly, so RecNo counts from 0 here.
    QCOMPARE(f->IDActual(), id);
    QCOMPARE(f->dbtvCatalog()->currentIndex().row(), f->qryCatalog()->RecNo());
    QVERIFY(dialogos->mensajes(IconoDialogo::Error).isEmpty());
  }

  // An output folder among the recordings is refused when it is chosen, with the reason, and
  // one typed there is refused at Aceptar: the batch would refuse it only at "Generar archivos".
  void carpetaDeFedatosFueraDeLasGrabaciones() {
    QTemporaryDir dir;
    const QString grabaciones = dir.filePath(u"grabalia"_s);
    QVERIFY(QDir().mkpath(grabaciones + u"/2024 03"_s));
    const int id = programa->AgregaEstacion(u"Radio Norte"_s, u"cabina"_s, grabaciones);
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    // The answers are used in order. The first click on the picker gets the folder inside the
    // recordings, which is refused; the second click, made after Aceptar has also been refused,
    // gets the valid one that is finally stored.
    dialogos->ResponderTexto(grabaciones + u"/2024 03"_s);
    dialogos->ResponderTexto(dir.filePath(u"fedatos"_s));
    QString trasElegir, trasTeclear;
    auto editor = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      e->btnRutaFedatos()->click();
      trasElegir = e->edRutaFedatos()->text();
      e->edRutaFedatos()->setText(grabaciones + u"/fedatos"_s);
      e->btnAceptar()->click(); // refused: the window stays
      trasTeclear = e->edRutaFedatos()->text();
      e->btnRutaFedatos()->click();
      e->btnAceptar()->click();
    });
    f->actEditItem()->trigger();
    QVERIFY(*editor);
    // A refused choice never reaches the field, whereas a typed path stays there after the refusal
    // so that the clerk can correct it.
    QCOMPARE(trasElegir, QString());
    QCOMPARE(trasTeclear, grabaciones + u"/fedatos"_s);
    const QStringList errores = dialogos->mensajes(IconoDialogo::Error);
    // One error for the choice and one for the typed path. The last Aceptar adds none.
    QCOMPARE(errores.size(), 2);
    for (const QString &e : errores)
      QVERIFY2(e.startsWith(u"Los fedatos no pueden guardarse en la carpeta de las grabaciones"_s),
               qPrintable(e));
    QCOMPARE(Guardado(id, u"RutaGuardar"_s).toString(), dir.filePath(u"fedatos"_s) + u'/');
  }

  void rechazosAlGuardar_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("vacío") << QString()
                           << u"No es posible guardar la estación por las siguientes causas:\n\n"
                              "- No se ha especificado el nombre de la estación."_s;
    QTest::newRow("repetido") << u"Radio Sur"_s
                              << u"No es posible guardar la estación por las siguientes causas:\n\n"
                                 "- Ya existe la estación 'Radio Sur'."_s;
    // Two stations cannot share a name, whatever its capitals.
    QTest::newRow("repetido en minúsculas")
        << u"radio sur"_s
        << u"No es posible guardar la estación por las siguientes causas:\n\n"
           "- Ya existe la estación 'radio sur'."_s;
  }
  void rechazosAlGuardar() {
    QFETCH(QString, nombre);
    QFETCH(QString, mensaje);
    programa->AgregaEstacion(u"Radio Sur"_s);
    auto f = NuevoCatalogo();
    f->show();
    // Starts as false, so the check below also fails when the editor never opens.
    bool siguioAbierta = false;
    auto editor = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      QTest::keyClicks(e->cxDBTextEdit1(), nombre);
      e->btnAceptar()->click();
      siguioAbierta = e->isVisible();
      // The refused editor is still open and has to be closed here, or the action that opened it
      // would not return.
      e->btnCancelar()->click();
    });
    f->actNewItem()->trigger();
    QVERIFY(siguioAbierta);
    // The message quotes the name as it was typed: 'radio sur' in the third case, although the
    // stored one is "Radio Sur".
    QCOMPARE(dialogos->mensajes(IconoDialogo::Error), QStringList{mensaje});
    QCOMPARE(Cuenta(), 1);
    // After a cancelled edit there is no edited station, and -1 says so; a successful save leaves
    // the station's ID instead.
    QCOMPARE(f->IDEditado(), -1);
  }

  // Saving a station under its own unchanged name must not count as a repetition, so the first
  // part changes other fields and expects no error. The second part takes another station's name
  // and must be refused.
  void editaConSuMismoNombreYOtroRepetido() {
    const int id = programa->AgregaEstacion(u"Radio Norte"_s, u"viejo"_s, u"D:\\Grabaciones\\"_s);
    programa->AgregaEstacion(u"Radio Sur"_s);
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    QString titulo;
    auto editor = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      titulo = e->windowTitle();
      QCOMPARE(e->cxDBTextEdit1()->text(), u"Radio Norte"_s);
      e->cxDBTextEdit2()->setText(u"cabina-norte"_s);
      e->edRutaFedatos()->setText(u"/home/clips"_s);
      e->btnAceptar()->click();
    });
    f->actEditItem()->trigger();
    QCOMPARE(titulo, u"Editando estación: Radio Norte"_s);
    QVERIFY(dialogos->mensajes(IconoDialogo::Error).isEmpty());
    QCOMPARE(Guardado(id, u"CabinaIP"_s).toString(), u"cabina-norte"_s);
    QCOMPARE(Guardado(id, u"RutaGuardar"_s).toString(), u"/home/clips/"_s);
    // A stored Windows-style ending is kept as it is.
    QCOMPARE(Guardado(id, u"RutaGrabalia"_s).toString(), u"D:\\Grabaciones\\"_s);
    QCOMPARE(f->IDActual(), id);

    auto renombrado = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      e->cxDBTextEdit1()->setText(u"Radio Sur"_s);
      e->btnAceptar()->click();
      e->btnCancelar()->click();
    });
    f->actEditItem()->trigger();
    QCOMPARE(dialogos->mensajes(IconoDialogo::Error),
             QStringList{u"No es posible guardar la estación por las siguientes causas:\n\n"
                         "- Ya existe la estación 'Radio Sur'."_s});
    QCOMPARE(Guardado(id, u"Nombre"_s).toString(), u"Radio Norte"_s);
    QCOMPARE(f->IDEditado(), -1);
  }

  // The booth account on its page of the station editor: the stored password never comes back
  // to the screen, an untouched page writes nothing, an empty password field keeps the stored
  // one, and the file stays private to its owner.
  void cuentaDeCabina() {
    const int id = programa->AgregaEstacion(u"Radio Norte"_s);
    const QString archivo = ArchivoCuentaCabina();
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    // Opens the editor on the located station, shows the account page, runs `accion` and accepts.
    // A failed check inside a lambda returns from that lambda only: the test is marked as failed,
    // but Aceptar is still clicked and the editor closes.
    auto edita = [&](std::function<void(TfrmEstacion *)> accion) {
      auto hecho = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
        e->PageControl()->setCurrentWidget(e->tsCuentaCabina());
        accion(e);
        e->btnAceptar()->click();
      });
      f->actEditItem()->trigger();
      QVERIFY(*hecho);
    };
    // No file yet: the defaults, and a page that says why.
    edita([&](TfrmEstacion *e) {
      QCOMPARE(e->PageControl()->tabText(e->PageControl()->indexOf(e->tsCuentaCabina())),
               u"Cuenta de cabina"_s);
      QCOMPARE(e->edUsuarioCabina()->text(), u"korvan"_s);
      QCOMPARE(e->edPuertoCabina()->value(), 3306);
      QVERIFY(e->lblAvisoCabina()->text().startsWith(u"No existe el archivo"_s));
      QCOMPARE(e->edContrasenaCabina()->echoMode(), QLineEdit::Password);
    });
    QVERIFY(!QFile::exists(archivo)); // nothing changed, nothing written
    edita([&](TfrmEstacion *e) {
      // The field already holds the default user, so it is selected first for the typed text to
      // replace it instead of being added to it.
      e->edUsuarioCabina()->selectAll();
      QTest::keyClicks(e->edUsuarioCabina(), u"lector"_s);
      QTest::keyClicks(e->edContrasenaCabina(), u"S3creta#1"_s);
      e->edPuertoCabina()->setValue(3310);
    });
    QVERIFY(QFile::exists(archivo));
    // Reading and writing for the owner and nobody else. Qt reports the owner's rights a second
    // time as those of the current user, who is the same one here, hence four flags.
    QCOMPARE(QFile::permissions(archivo), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser);
    auto cuenta = LeeCuentaCabina();
    QVERIFY(cuenta);
    QCOMPARE(cuenta->usuario, u"lector"_s);
    QCOMPARE(cuenta->contrasena, u"S3creta#1"_s);
    QCOMPARE(cuenta->puerto, 3310);

    // Opened again: the password field is empty; changing only the port keeps the password.
    edita([&](TfrmEstacion *e) {
      QCOMPARE(e->edUsuarioCabina()->text(), u"lector"_s);
      QVERIFY(e->edContrasenaCabina()->text().isEmpty());
      QCOMPARE(e->edContrasenaCabina()->placeholderText(), u"(sin cambios)"_s);
      // Every line edit in the window is searched, also those inside other controls such as the
      // port's spin box, so the password cannot show up in an unexpected field.
      for (QWidget *w : e->findChildren<QWidget *>())
        if (auto *l = qobject_cast<QLineEdit *>(w))
          QVERIFY(!l->text().contains(u"S3creta"_s));
      e->edPuertoCabina()->setValue(3311);
    });
    cuenta = LeeCuentaCabina();
    QVERIFY(cuenta);
    QCOMPARE(cuenta->contrasena, u"S3creta#1"_s);
    QCOMPARE(cuenta->puerto, 3311);
    QVERIFY(dialogos->llamadas().isEmpty());
  }

  // A file that cannot be written keeps the editor open with an error, and the station as it was.
  void cuentaDeCabinaNoSePuedeEscribir() {
    const int id = programa->AgregaEstacion(u"Radio Norte"_s);
    // A folder takes the place of the account file, so opening it for writing fails whoever runs
    // the test. Removing permissions would not stop an administrator.
    QVERIFY(QDir(programa->carpeta()).mkdir(u"cabina.cnf"_s));
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    bool siguioAbierta = false;
    auto hecho = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      e->cxDBTextEdit2()->setText(u"otra-cabina"_s);
      QTest::keyClicks(e->edContrasenaCabina(), u"Nueva#2"_s);
      e->btnAceptar()->click();
      siguioAbierta = e->isVisible();
      e->btnCancelar()->click();
    });
    f->actEditItem()->trigger();
    QVERIFY(*hecho);
    QVERIFY(siguioAbierta);
    const QStringList errores = dialogos->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    // The error must name the file, so the clerk knows what could not be written, but never repeat
    // the password just typed.
    QVERIFY(errores.first().contains(ArchivoCuentaCabina()));
    QVERIFY(!errores.first().contains(u"Nueva#2"_s));
    // The booth was changed in the same window and is still empty in the table: when the account
    // cannot be written, the station is not saved either.
    QCOMPARE(Guardado(id, u"CabinaIP"_s).toString(), QString());
  }

  // "No" is the default answer of the deletion question: Enter deletes nothing.
  void borrarConNoPorDefecto() {
    programa->AgregaEstacion(u"Uno"_s);
    const int id = programa->AgregaEstacion(u"Dos"_s);
    // The scripted dialogs never show a window, so the real ones take their place here: the
    // default button can only be read from a real message box.
    dialogos.reset();
    DialogosQt qt;
    InstalaDialogos(&qt);
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    QString porDefecto, texto;
    auto caja = AlAparecer<QMessageBox>([&](QMessageBox *m) {
      texto = m->text();
      porDefecto = m->defaultButton() ? m->defaultButton()->text() : QString();
      QTest::keyClick(m, Qt::Key_Return);
    });
    f->actDeleteItem()->trigger();
    // Removed before the checks, because a failing one leaves the function at once and `qt` is a
    // local object that must not stay installed after it.
    InstalaDialogos(nullptr);
    QVERIFY(*caja);
    QCOMPARE(texto, u"¿Está seguro de querer borrar la estación: Dos?"_s);
    QCOMPARE(porDefecto, u"&No"_s);
    QCOMPARE(Cuenta(), 2);
  }

  void teclaQueCierraNoLlegaAtras_data() {
    QTest::addColumn<QString>("caja");
    // The row's name is also its value, since the test picks the box to open by comparing this
    // text.
    for (const char *c : {"información", "error", "advertencia", "pregunta", "pregunta con No",
                          "confirmación", "contraseña", "exportar a Excel"})
      QTest::newRow(c) << QString::fromUtf8(c);
  }

  // Enter closes a box on its press; its release (and the keys after it) never reach the grid
  // behind, where Enter opens the station's editor. The next Enter does.
  void teclaQueCierraNoLlegaAtras() {
    QFETCH(QString, caja);
    programa->AgregaEstacion(u"Radio Norte"_s);
    dialogos.reset();
    DialogosQt qt;
    InstalaDialogos(&qt);
    // Declared after `qt` so that it runs before `qt` is destroyed, also when a check fails
    // halfway.
    const auto restaura = qScopeGuard([] { InstalaDialogos(nullptr); });
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    // A widget only holds the focus in the active window, so the window is exposed and activated
    // before the grid asks for it.
    QApplication::setActiveWindow(f.get());
    QTableView *vista = f->dbtvCatalog();
    QVERIFY(vista);
    vista->setFocus();
    // Column 1, because the key column at 0 is hidden.
    vista->setCurrentIndex(vista->model()->index(0, 1));
    QTRY_VERIFY(vista->hasFocus());
    QTemporaryDir dir;
    // The box closes on Enter's press, as a real one does; the release comes after it.
    QStringList vistas;
    // Closes whichever box appears. The file dialog is accepted directly, through QDialog because
    // QFileDialog makes accept() protected. Any other box gets the press of Enter without its
    // release, which the test delivers to the grid later.
    auto cierra = [&](QDialog *d) {
      if (auto *archivo = qobject_cast<QFileDialog *>(d)) {
        archivo->selectFile(dir.filePath(u"estaciones.xlsx"_s));
        static_cast<QDialog *>(archivo)->accept();
        return;
      }
      vistas << QString::fromLatin1(d->metaObject()->className());
      QTest::keyPress(d, Qt::Key_Return);
    };
    std::shared_ptr<bool> vigia = AlAparecer<QDialog>(cierra);
    if (caja == u"exportar a Excel"_s) {
      // The save prompt first, then "El reporte fue generado.".
      auto segunda = AlAparecer<QMessageBox>([&](QMessageBox *m) {
        vistas << m->text();
        QTest::keyPress(m, Qt::Key_Return);
      });
      f->actExportToExcel()->trigger();
      QVERIFY(*segunda);
      QCOMPARE(vistas.last(), u"El reporte fue generado."_s);
    } else if (caja == u"información"_s) {
      MuestraInformacion(u"Listo."_s);
    } else if (caja == u"error"_s) {
      MuestraError(u"Falló."_s);
    } else if (caja == u"advertencia"_s) {
      Dialogos().Mensaje(IconoDialogo::Advertencia, {}, u"Cuidado."_s);
    } else if (caja == u"pregunta"_s) {
      Dialogos().Pregunta({}, u"¿Sigue?"_s);
    } else if (caja == u"pregunta con No"_s) {
      Dialogos().PreguntaNoPorDefecto({}, u"¿Borra?"_s);
    } else if (caja == u"confirmación"_s) {
      Dialogos().Confirma(IconoDialogo::Advertencia, {}, u"¿Sigue?"_s);
    } else if (caja == u"contraseña"_s) {
      Dialogos().PideContrasena({}, u"Contraseña:"_s);
    }
    QVERIFY(*vigia);
    vigia.reset();
    // The window behind is active again, its grid with the focus, when the release comes.
    QApplication::setActiveWindow(f.get());
    vista->setFocus();
    QTRY_VERIFY(vista->hasFocus());
    // The editor, if anything opens it, is noted and closed.
    bool editor = false;
    // One watcher serves both halves of the test: `editor` must still be false after the leftover
    // keys and become true after the full Enter that follows.
    auto abierto = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      editor = true;
      e->btnCancelar()->click();
    });
    // This release belongs to the press that closed the box, and reaches the grid as it would when
    // the clerk lifts the finger after the window has gone. The "x" stands for keys that follow
    // it.
    QTest::keyRelease(vista, Qt::Key_Return);
    QTest::keyClicks(vista, u"x"_s);
    QVERIFY2(!editor, qPrintable(caja));
    // The next Enter is the clerk's own: it opens the editor.
    QTest::keyClick(vista, Qt::Key_Return);
    QTRY_VERIFY(editor);
  }

  // The name column is as wide as the longest name, also one far down the list or one added
  // after the catalogue opened.
  void nombreSinCortar() {
    // Forty short names come first, so the long one is well below the rows on screen: a width
    // measured from the visible rows alone would cut it.
    for (int i = 1; i <= 40; ++i)
      programa->AgregaEstacion(u"R%1"_s.arg(i));
    const QString largo = u"Radio Fórmula 103.3 FM Estéreo de la Ciudad de México"_s;
    programa->AgregaEstacion(largo);
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    QTableView *v = f->dbtvCatalog();
    const QFontMetrics fm(v->font());
    // Strictly wider than the text, because the cell also needs room for its margins.
    QVERIFY2(v->columnWidth(1) > fm.horizontalAdvance(largo),
             qPrintable(QString::number(v->columnWidth(1))));
    // Longer than the previous longest name, so the width set on opening is not enough to rely on
    // and Refresca has to measure again.
    const QString otro = largo + u" y su Zona Metropolitana"_s;
    programa->AgregaEstacion(otro);
    f->Refresca();
    QVERIFY2(v->columnWidth(1) > fm.horizontalAdvance(otro),
             qPrintable(QString::number(v->columnWidth(1))));
  }

  void muestraSoloLectura() {
    const int id = programa->AgregaEstacion(u"Radio Norte"_s, u"cabina"_s);
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    auto editor = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      QCOMPARE(e->windowTitle(), u"Mostrando estación: Radio Norte"_s);
      // The editor is the same window used for editing, with Aceptar hidden, Cancelar turned into
      // "Cerrar" and the fields read-only. The text can still be selected, but the folder picker
      // is disabled because it would change a field.
      QVERIFY(e->btnAceptar()->isHidden());
      QCOMPARE(e->btnCancelar()->text(), u"&Cerrar"_s);
      QVERIFY(e->btnCancelar()->isEnabled());
      QVERIFY(e->cxDBTextEdit1()->isReadOnly());
      QVERIFY(e->edRutaGrabalia()->isReadOnly());
      QVERIFY(!e->btnRutaGrabalia()->isEnabled());
      e->btnCancelar()->click();
    });
    f->actShowItem()->trigger();
    QCOMPARE(Guardado(id, u"Nombre"_s).toString(), u"Radio Norte"_s);
  }

  void sinEstaciones() {
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(!f->actEditItem()->isEnabled());
    QVERIFY(!f->actDeleteItem()->isEnabled());
    // Showing can be triggered with an empty list, and answers with an explanation instead of
    // opening an empty editor.
    f->actShowItem()->trigger();
    QCOMPARE(dialogos->mensajes(IconoDialogo::Error),
             QStringList{u"No se puede mostrar una estación porque no hay ninguna seleccionada. "
                         u"Haga clic en una "
                         "fila de la lista y vuelva a intentarlo."_s});
  }

  void borraConPregunta_data() {
    QTest::addColumn<bool>("respuesta");
    QTest::newRow("sí") << true;
    QTest::newRow("no") << false;
  }
  void borraConPregunta() {
    QFETCH(bool, respuesta);
    programa->AgregaEstacion(u"Uno"_s);
    const int id = programa->AgregaEstacion(u"Dos"_s);
    programa->AgregaEstacion(u"Tres"_s);
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(f->Localiza(id));
    dialogos->ResponderPregunta(respuesta);
    f->actDeleteItem()->trigger();
    const auto preguntas = dialogos->llamadasDe(DialogosGuionados::Tipo::Pregunta);
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.first().texto, u"¿Está seguro de querer borrar la estación: Dos?"_s);
    // The row really leaves the table when the answer is yes: Cuenta would still give 3 if it were
    // only marked.
    QCOMPARE(Cuenta(), respuesta ? 2 : 3);
    QCOMPARE(f->qryCatalog()->RecordCount(), respuesta ? 2 : 3);
    // The focus stays on the same row position.
    QCOMPARE(f->dbtvCatalog()->currentIndex().row(), 1);
    QVERIFY(dialogos->mensajes(IconoDialogo::Error).isEmpty());
  }

  void listadoEnPdf() {
    QStringList nombres;
    for (int i = 1; i <= 70; ++i) {
      // Padded to three digits so that no name is part of another: "número 1" would also be found
      // inside "número 10", while "número 001" is found only for its own station. Seventy rows are
      // needed to fill more than one page.
      nombres << u"Estación número %1"_s.arg(i, 3, 10, QChar(u'0'));
      programa->AgregaEstacion(
          nombres.last(), u"cabina-%1"_s.arg(i),
          u"/srv/grabaciones/estacion-con-un-nombre-de-carpeta-largo-%1/"_s.arg(i),
          u"/home/clips/"_s);
    }
    programa->AgregaEstacion(u"Borrada"_s, {}, {}, {}, 1);
    auto f = NuevoCatalogo();
    f->show();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"listado.pdf"_s);
    {
      // The printer lives in its own block so that the PDF is finished and closed before the tools
      // below read it.
      QPrinter printer(QPrinter::HighResolution);
      ConfiguraImpresoraListado(printer);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      f->Imprime(printer);
    }
    const QString info = Salida(u"pdfinfo"_s, {pdf});
    // US letter paper, 8.5 by 11 inches, at 72 points an inch.
    QVERIFY2(info.contains(u"612 x 792 pts (letter)"_s), qPrintable(info));
    const QString texto = Salida(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QVERIFY(texto.contains(u"Catálogo de Estaciones"_s));
    for (const QString &n : std::as_const(nombres))
      QVERIFY2(texto.contains(n), qPrintable(n));
    QVERIFY(!texto.contains(u"Borrada"_s));
    QVERIFY(texto.contains(u"Ruta Grabalia"_s));
    QVERIFY(!texto.contains(u"ID(Debug)"_s));
    QVERIFY(texto.contains(u"Impreso el "_s + QDate::currentDate().toString(u"dd/MM/yyyy"_s)));
    // pdftotext ends each page with a form feed, so counting them gives the number of pages.
    const int paginas = int(texto.count(u'\f'));
    QVERIFY2(paginas >= 2, qPrintable(QString::number(paginas)));
    // The same number fills both places, so this looks for the footer of the last page: with 3
    // pages, "Página 3 de 3".
    QVERIFY(texto.contains(u"Página %1 de %1"_s.arg(paginas)));
  }

  void exportaAExcel() {
    programa->AgregaEstacion(u"Radio Norte"_s);
    auto f = NuevoCatalogo();
    f->show();
    QTemporaryDir dir;
    // The name is given with the old .xls ending, and the file must come out as .xlsx.
    dialogos->ResponderTexto(dir.filePath(u"estaciones.xls"_s));
    f->actExportToExcel()->trigger();
    QVERIFY(QFile::exists(dir.filePath(u"estaciones.xlsx"_s)));
    QCOMPARE(dialogos->mensajes(IconoDialogo::Informacion),
             QStringList{u"El reporte fue generado."_s});
    const auto pedidos = dialogos->llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(pedidos.first().titulo, u"Exportar reporte a Excel"_s);
  }

  // Three catalogues are opened one after another, each destroyed before the next, so that the
  // layout passes between them only through the saved preferences. The first hides a column, the
  // second finds it hidden and resets the layout, and the third must show it again.
  void restaurarColumnas() {
    programa->AgregaEstacion(u"Radio Norte"_s);
    {
      auto f = NuevoCatalogo();
      f->show();
      f->dbtvCatalog()->setColumnHidden(3, true);
      f->close();
    }
    {
      auto f = NuevoCatalogo();
      f->show();
      QVERIFY(f->dbtvCatalog()->isColumnHidden(3));
      f->ReiniciaColumnas(f.get());
      // The reset also closes the window. The third catalogue then proves that this closing did
      // not save the hidden column again.
      QVERIFY(!f->isVisible());
    }
    auto f = NuevoCatalogo();
    f->show();
    QVERIFY(!f->dbtvCatalog()->isColumnHidden(3));
    // Going back to the initial layout does not reveal the key column, which stays hidden outside
    // debug mode.
    QVERIFY(f->dbtvCatalog()->isColumnHidden(0));
  }

  void ventanaDeTrabajoTrasBorrarLaEstacionElegida() {
    const int norte = programa->AgregaEstacion(u"Radio Norte"_s, {}, u"/srv/norte/"_s);
    const int sur = programa->AgregaEstacion(u"Radio Sur"_s, {}, u"/srv/sur/"_s);
    const QSqlDatabase db = conexion->db();
    // The window calls this again after the station catalogue closes, so it queries the table each
    // time instead of returning a list prepared beforehand.
    auto lista = [db] {
      QList<QPair<int, QString>> l;
      QSqlQuery q(db);
      q.exec(u"SELECT ID, Nombre FROM Estaciones ORDER BY Nombre"_s);
      while (q.next())
        l.append({q.value(0).toInt(), q.value(1).toString()});
      return l;
    };
    CallbacksFedatos c;
    c.ObtenerRutaGrabalia = [this](int id) {
      const QVariant v = Guardado(id, u"RutaGrabalia"_s);
      // Turns the marker for a missing row into an empty path, so that it never appears in the
      // window as if it were a folder.
      return v.toString() == u"(no existe)"_s ? QString() : v.toString();
    };
    // Takes the place of the station catalogue: it deletes the chosen station while the working
    // window waits, with the confirmation already answered.
    c.MuestraEstaciones = [&](TfrmFedatos *) {
      dialogos->ResponderPregunta(true);
      QVERIFY(ClaseEstacion().Borra(norte, nullptr, true, true));
    };
    TfrmFedatos w(lista, c);
    // The window is never shown in this test, so isVisible() would be false for all its controls.
    // isVisibleTo() tells whether the button would appear along with it.
    QVERIFY(w.findChild<QToolButton *>(u"btnEstaciones"_s)->isVisibleTo(&w));
    QVERIFY(w.EligeEstacion(norte));
    QCOMPARE(w.findChild<QLabel *>(u"edRutaGrabalia"_s)->text(), u"/srv/norte/"_s);
    w.actEstacionesExecute();
    auto *cb = w.findChild<QComboBox *>(u"cbEstaciones"_s);
    // Only Radio Sur is left, and it must not be chosen on the clerk's behalf: the list has no
    // selection, the ID goes back to 0 and the deleted station's path disappears.
    QCOMPARE(cb->count(), 1);
    QCOMPARE(cb->currentIndex(), -1);
    QCOMPARE(w.IdEstacion(), 0);
    QCOMPARE(w.findChild<QLabel *>(u"edRutaGrabalia"_s)->text(), QString());
    QVERIFY(w.EligeEstacion(sur));
  }
};

QTEST_MAIN(TstGuiEstaciones)
#include "tst_gui_estaciones.moc"
