// The program's file dialogs (DialogosQt) speak Mexico's Spanish: Qt's own words through our
// translator ("archivo" and "carpeta", never Spain's "fichero" nor English "Folder") and dates as
// dd/MM/yyyy. Read back from the dialog's widgets, as a clerk reads them.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "Modales.h"
#include "forms/ui/DialogosQt.h"
#include "texto/TraduccionMexicana.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// What the dialog shows: its labels, buttons (text and tip), menu entries, file types, and the
// detail view's headings and cells of its first rows.
struct Vista {
  QStringList textos;
  QString etiquetaNombre;
  QStringList tipos;
  QStringList encabezados;
  QList<QStringList> filas; // name, size, type, date
};

// The row of the entry named `nombre` (empty when it is not listed).
QStringList Fila(const Vista &v, const QString &nombre) {
  for (const QStringList &f : v.filas)
    if (f.value(0) == nombre)
      return f;
  return {};
}

Vista Lee(QFileDialog *d) {
  Vista v;
  for (const QLabel *l : d->findChildren<QLabel *>()) {
    v.textos << l->text();
    if (l->objectName() == u"fileNameLabel"_s)
      v.etiquetaNombre = l->text();
  }
  for (const QAbstractButton *b : d->findChildren<QAbstractButton *>())
    v.textos << b->text() << b->toolTip();
  for (const QAction *a : d->findChildren<QAction *>())
    v.textos << a->text();
  if (const auto *tipos = d->findChild<QComboBox *>(u"fileTypeCombo"_s))
    for (int i = 0; i < tipos->count(); ++i)
      v.tipos << tipos->itemText(i);
  v.textos << v.tipos;
  const auto *arbol = d->findChild<QTreeView *>(u"treeView"_s);
  const QAbstractItemModel *m = arbol->model();
  for (int c = 0; c < m->columnCount(arbol->rootIndex()); ++c)
    v.encabezados << m->headerData(c, Qt::Horizontal).toString();
  v.textos << v.encabezados;
  for (int r = 0; r < m->rowCount(arbol->rootIndex()); ++r) {
    QStringList fila;
    for (int c = 0; c < m->columnCount(arbol->rootIndex()); ++c)
      fila << m->index(r, c, arbol->rootIndex()).data().toString();
    v.filas << fila;
    v.textos << fila;
  }
  return v;
}

} // namespace

class TestDialogosQt : public QObject {
  Q_OBJECT

  QTemporaryDir carpeta_;
  const QDateTime fecha_ = QDateTime(QDate(2027, 1, 4), QTime(10, 30));

  // Opens the prompt, reads the dialog once its folder is listed, then cancels it.
  Vista Abre(const std::function<std::optional<QString>()> &pide, int entradas) {
    Vista v;
    bool listado = false;
    auto visto = AlAparecer<QFileDialog>([&v, &listado, entradas](QFileDialog *d) {
      const auto *arbol = d->findChild<QTreeView *>(u"treeView"_s);
      // The folder is listed in the background.
      listado = QTest::qWaitFor(
          [arbol, entradas] { return arbol->model()->rowCount(arbol->rootIndex()) >= entradas; },
          60000);
      v = Lee(d);
      d->reject();
    });
    const std::optional<QString> respuesta = pide();
    [&] {
      QVERIFY(*visto);
      QVERIFY(listado);
      QVERIFY(!respuesta);
    }();
    return v;
  }

private Q_SLOTS:
  void initTestCase() {
    InstalaTraduccionMexicana();
    QVERIFY(QDir(carpeta_.path()).mkdir(u"Grabaciones"_s));
    QFile f(carpeta_.filePath(u"reporte.xlsx"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Both entries modified at a known time, set by path (QFile opens files only).
    const timespec veces[2] = {{0, UTIME_OMIT}, {time_t(fecha_.toSecsSinceEpoch()), 0}};
    for (const QString &nombre : {u"Grabaciones"_s, u"reporte.xlsx"_s})
      QCOMPARE(
          ::utimensat(AT_FDCWD, QFile::encodeName(carpeta_.filePath(nombre)).constData(), veces, 0),
          0);
  }

  // The save prompt of "Exportar reporte a Excel": Spanish labels, "Carpeta" for a folder's
  // type, the date as dd/MM/yyyy.
  void guardar() {
    DialogosQt dialogos;
    const Vista v = Abre(
        [&] {
          return dialogos.PideArchivoGuardar(u"Exportar reporte a Excel"_s,
                                             carpeta_.filePath(u"reporte.xlsx"_s),
                                             u"Libro de Excel (*.xlsx)"_s);
        },
        2);
    QVERIFY2(QString(v.etiquetaNombre).remove(u'&') == u"Nombre de archivo:"_s,
             qPrintable(v.etiquetaNombre));
    QCOMPARE(v.tipos, QStringList{u"Libro de Excel (*.xlsx)"_s});
    QCOMPARE(v.encabezados,
             QStringList({u"Nombre"_s, u"Tamaño"_s, u"Tipo"_s, u"Última modificación"_s}));
    QCOMPARE(v.filas.size(), 2);
    QCOMPARE(Fila(v, u"Grabaciones"_s).value(2), u"Carpeta"_s);
    QCOMPARE(Fila(v, u"Grabaciones"_s).value(3), u"04/01/2027 10:30"_s);
    QCOMPARE(Fila(v, u"reporte.xlsx"_s).value(3), u"04/01/2027 10:30"_s);
    QVERIFY2(v.textos.contains(u"Cancelar"_s), qPrintable(v.textos.join(u" | ")));
    QVERIFY2(v.textos.contains(u"Mostrar los arc&hivos ocultos"_s),
             qPrintable(v.textos.join(u" | ")));
    for (const QString &palabra : {u"fichero"_s, u"Folder"_s, u"directorio"_s, u"Jan"_s})
      QVERIFY2(!v.textos.join(u" | ").contains(palabra, Qt::CaseInsensitive),
               qPrintable(palabra + u": "_s + v.textos.join(u" | ")));
  }

  // The folder prompt (the station's output folder): "Carpeta:", "Carpeta superior".
  void carpeta() {
    DialogosQt dialogos;
    const Vista v = Abre(
        [&] {
          return dialogos.PideCarpeta(u"Carpeta donde se generan los fedatos"_s, carpeta_.path());
        },
        1);
    QCOMPARE(v.etiquetaNombre, u"Carpeta:"_s);
    QVERIFY2(v.textos.contains(u"Carpeta superior"_s), qPrintable(v.textos.join(u" | ")));
    QVERIFY2(v.textos.contains(u"Crear nueva carpeta"_s), qPrintable(v.textos.join(u" | ")));
    for (const QString &palabra : {u"fichero"_s, u"Folder"_s, u"directorio"_s, u"Jan"_s})
      QVERIFY2(!v.textos.join(u" | ").contains(palabra, Qt::CaseInsensitive),
               qPrintable(palabra + u": "_s + v.textos.join(u" | ")));
  }

  // The open prompt: every file type named with "archivos".
  void abrir() {
    DialogosQt dialogos;
    const Vista v =
        Abre([&] { return dialogos.PideArchivoAbrir(u"Cargar"_s, carpeta_.path(), {}); }, 2);
    QCOMPARE(v.tipos, QStringList{u"Todos los archivos (*)"_s});
    QVERIFY2(v.textos.contains(u"Archivos de tipo:"_s), qPrintable(v.textos.join(u" | ")));
  }
};

QTEST_MAIN(TestDialogosQt)
#include "tst_gui_dialogosqt.moc"
