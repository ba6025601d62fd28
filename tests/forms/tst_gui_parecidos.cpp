// The similar-names check of new records, on a MariaDB table of the test's own with an editor
// class of its own: no dialog without similar names, the names that contain the new one or
// sound like it (live rows only), and the user's answer.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include "Modales.h"
#include "datos/TKVNZQuery.h"
#include "forms/ui/ItemFrm.h"
#include "forms/ui/NombresParecidosFrm.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

class TFrmClientePrueba : public TFrmItem {
  Q_OBJECT

public:
  explicit TFrmClientePrueba(const TClaseItem &clase) : TFrmItem(clase) {
    // The field is linked to the Nombre column, so the text that a test puts in edNombre is what
    // the editor checks and saves.
    edNombre = new QLineEdit(tsDatosGenerales());
    EnlazaCampo(edNombre, u"Nombre"_s);
  }
  QLineEdit *edNombre;
};

// Describes the Clientes table to TFrmItem: Nuevo() gets the editor window, the table and the name
// field from here, and the similar-names dialog speaks of "clientes".
class TClaseCliente : public TClaseItem {
public:
  // Returns a new window on each call and keeps no pointer to it.
  TFrmItem *CreaVentana() const override { return new TFrmClientePrueba(*this); }
  QString NombreClase() const override { return u"TFrmClientePrueba"_s; }
  QString Tabla() const override { return u"Clientes"_s; }
  QString Sustantivo() const override { return u"cliente"_s; }
  QString CampoNombre() const override { return u"Nombre"_s; }
  bool RegistraActividades() const override { return false; }
  void Columnas(TColumnDefinitionArray &d) const override {
    AgregaColumna(d, u"Nombre"_s, u"Cliente"_s, TipoColumna::Texto, 100, true);
  }
};

} // namespace

class TstGuiParecidos : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor;
  QSqlDatabase db;
  TClaseCliente cliente;
  std::unique_ptr<DialogosGuionados> dialogos;

  // Reads the table directly and does not filter by Borrado, so rows marked as deleted appear too.
  QStringList Nombres() {
    QSqlQuery q(db);
    q.exec(u"SELECT Nombre FROM Clientes ORDER BY Nombre"_s);
    QStringList l;
    while (q.next())
      l << q.value(0).toString();
    return l;
  }

  // Adds a client through the editor typing `nombre`, answering the similar-names dialog with
  // `si` when it appears. The names listed in the dialog go to `listados`.
  int Agrega(const QString &nombre, bool si, QStringList *listados = nullptr,
             bool *quedoAbierto = nullptr) {
    // Each handler is set up before the call that opens its window, because that call does not
    // return until the window closes: the editor's before Nuevo(), the question's before the click
    // on Accept.
    auto editor = AlAparecer<TFrmClientePrueba>([&](TFrmClientePrueba *e) {
      e->edNombre->setText(nombre);
      auto pregunta = AlAparecer<TfrmNombresParecidos>([&](TfrmNombresParecidos *p) {
        if (listados) {
          const TKVNZQuery *q = p->qryParecidos();
          for (int i = 0; i < q->RecordCount(); ++i)
            *listados << q->ValorEn(i, 0).toString();
        }
        (si ? p->btnAceptar() : p->btnCancelar())->click();
      });
      e->btnAceptar()->click();
      // The click returns once the question is answered. After a No the editor is still open and
      // Nuevo() waits for it, so it is closed here; a caller that answers No must therefore pass
      // quedoAbierto.
      if (quedoAbierto) {
        *quedoAbierto = e->isVisible();
        if (e->isVisible()) {
          // Going back to the editor must not lose what the user typed.
          QCOMPARE(e->edNombre->text(), nombre);
          e->btnCancelar()->click();
        }
      }
    });
    // Gives the new record's ID, or -1 when the editor was cancelled.
    return TFrmItem::Nuevo(cliente);
  }

private Q_SLOTS:
  void initTestCase() {
    servidor = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor->activo(), qPrintable(servidor->error()));
    // The database has to exist before the connection that names it is opened.
    servidor->Ejecuta(u"CREATE DATABASE catalogos DEFAULT CHARACTER SET utf8mb4"_s);
    db = servidor->conexion(u"parecidos"_s, u"catalogos"_s, true);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    AsignaConexionGlobal(db);
  }

  // Both handles, the global one and db, are dropped before removeDatabase(), which expects the
  // connection not to be in use. The server goes last, after its client.
  void cleanupTestCase() {
    AsignaConexionGlobal(QSqlDatabase());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"parecidos"_s);
    servidor.reset();
  }

  // Runs before each case, and before each row of parecidos, so a name saved by one does not turn
  // up as similar in the next.
  void init() {
    servidor->Ejecuta(u"DROP TABLE IF EXISTS catalogos.Clientes"_s);
    servidor->Ejecuta(u"CREATE TABLE catalogos.Clientes (ID int NOT NULL AUTO_INCREMENT PRIMARY "
                      "KEY, Nombre varchar(50), Extra text, Borrado int DEFAULT 0, TS datetime)"_s);
    // "Radio Vieja" is marked as deleted, so a search for "Radio" must list three names and not
    // four.
    servidor->Ejecuta(
        u"INSERT INTO catalogos.Clientes (Nombre, Borrado) VALUES ('Radio Uno', 0), "
        "('Radio Dos', 0), ('Radio Vieja', 1), ('Smith', 0), ('O''Brien Radio', 0)"_s);
    dialogos = std::make_unique<DialogosGuionados>();
  }

  void cleanup() { dialogos.reset(); }

  void sinParecidosNoPregunta() {
    bool pregunto = false;
    auto hecho = AlAparecer<TFrmClientePrueba>([&](TFrmClientePrueba *e) {
      e->edNombre->setText(u"Zacatecas"_s);
      // Set up just to notice the question: pregunto stays false if it does not appear.
      auto pregunta = AlAparecer<TfrmNombresParecidos>([&](TfrmNombresParecidos *w) {
        pregunto = true;
        w->btnCancelar()->click();
      });
      e->btnAceptar()->click();
    });
    const int id = TFrmItem::Nuevo(cliente);
    // Shows that the editor's handler really ran; without it, pregunto being false would prove
    // nothing.
    QVERIFY(*hecho);
    QVERIFY(!pregunto);
    QVERIFY(id > 0);
    QVERIFY(Nombres().contains(u"Zacatecas"_s));
  }

  void parecidos_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QStringList>("listados");
    // The lists are compared in order, so the names are expected alphabetically. "Smyth" is
    // contained in no name and can match by sound alone, and "O'Brien" takes a quote through the
    // search.
    QTest::newRow("contenido en varios")
        << u"Radio"_s << QStringList{u"O'Brien Radio"_s, u"Radio Dos"_s, u"Radio Uno"_s};
    QTest::newRow("suena igual") << u"Smyth"_s << QStringList{u"Smith"_s};
    QTest::newRow("con comilla") << u"O'Brien"_s << QStringList{u"O'Brien Radio"_s};
  }
  void parecidos() {
    QFETCH(QString, nombre);
    QFETCH(QStringList, listados);
    // The dialog is read while it is open and the values are copied out, to be compared once
    // Nuevo() has returned.
    QStringList vistos;
    QString mensaje, titulo, encabezado;
    auto editor = AlAparecer<TFrmClientePrueba>([&](TFrmClientePrueba *e) {
      e->edNombre->setText(nombre);
      auto pregunta = AlAparecer<TfrmNombresParecidos>([&](TfrmNombresParecidos *p) {
        mensaje = p->lblMensaje()->text();
        titulo = p->windowTitle();
        encabezado = p->dbtvCatalog()->model()->headerData(0, Qt::Horizontal).toString();
        for (int i = 0; i < p->qryParecidos()->RecordCount(); ++i)
          vistos << p->qryParecidos()->ValorEn(i, 0).toString();
        QCOMPARE(p->btnAceptar()->text(), u"&Sí"_s);
        QCOMPARE(p->btnCancelar()->text(), u"&No"_s);
        p->btnAceptar()->click();
      });
      e->btnAceptar()->click();
    });
    const int id = TFrmItem::Nuevo(cliente);
    QCOMPARE(vistos, listados);
    QCOMPARE(mensaje, u"Se encontraron los siguientes clientes con nombres parecidos, ¿Aún así "
                      "desea agregar uno nuevo?"_s);
    QCOMPARE(titulo, u"Posibles clientes repetidos."_s);
    // The heading is the plural with a capital, not the "Cliente" that Columnas() gives as title.
    QCOMPARE(encabezado, u"Clientes"_s);
    // "&Sí" saves the record.
    QVERIFY(id > 0);
    // Counts names equal to the new one, not those containing it: for "Radio" the three similar
    // rows do not count, and the saved one makes 1.
    QCOMPARE(Nombres().count(nombre), 1);
    QVERIFY(dialogos->mensajes(IconoDialogo::Error).isEmpty());
  }

  void noDejaElEditorAbierto() {
    bool abierto = false;
    QStringList listados;
    const int id = Agrega(u"Radio"_s, false, &listados, &abierto);
    QVERIFY(abierto);
    QCOMPARE(listados.size(), 3);
    QCOMPARE(id, -1);
    QVERIFY(!Nombres().contains(u"Radio"_s));
    // The similar-names window is not among the calls recorded here, so an empty list means that
    // no other message was shown.
    QVERIFY(dialogos->llamadas().isEmpty());
  }

  void sinNombreNoConsulta() {
    // With an empty name the check answers false, which lets the record be saved without a
    // question.
    QVERIFY(!TfrmNombresParecidos::RevisaNombresParecidos({}, u"Clientes"_s, u"clientes"_s,
                                                          u"Nombre"_s, false, {}, db));
    TfrmNombresParecidos w;
    w.Inicializa();
    w.AsignaTabla(u"Clientes"_s);
    QVERIFY(!w.qryParecidos()->Active());
    // The gender changes several words of the message, "los siguientes" to "las siguientes" and
    // "uno nuevo" to "una nueva", and the label follows the setters after Inicializa().
    w.AsignaFemenino(true);
    w.AsignaPlural(u"cabinas"_s);
    QCOMPARE(w.lblMensaje()->text(), u"Se encontraron las siguientes cabinas con nombres "
                                     "parecidos, ¿Aún así desea agregar una nueva?"_s);
  }
};

QTEST_MAIN(TstGuiParecidos)
#include "tst_gui_parecidos.moc"
