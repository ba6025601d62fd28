// A finished file takes its name in the folder without ever replacing what is there: real files
// in a temporary folder, taken names of every kind (a file, a link to a file that does not
// exist yet, a folder).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "archivos/NombreReclamado.h"

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray Contenido(const QString &archivo) {
  QFile f(archivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Escribe(const QString &archivo, const QByteArray &datos) {
  QFile f(archivo);
  QVERIFY(f.open(QIODevice::NewOnly));
  f.write(datos);
}

} // namespace

class TestNombreReclamado : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void numerado_data() {
    QTest::addColumn<QString>("deseado");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("primero") << "/a/Radio 98.5_20240315_101000.m4a" << 1
                             << "/a/Radio 98.5_20240315_101000.m4a";
    QTest::newRow("segundo") << "/a/Radio 98.5_20240315_101000.m4a" << 2
                             << "/a/Radio 98.5_20240315_101000 (2).m4a";
    QTest::newRow("sin extensión") << "/a.b/clip" << 3 << "/a.b/clip (3)";
    QTest::newRow("oculto") << "/a/.clip" << 2 << "/a/.clip (2)";
  }
  void numerado() {
    QFETCH(QString, deseado);
    QFETCH(int, n);
    QFETCH(QString, nombre);
    QCOMPARE(NombreNumerado(deseado, n), nombre);
  }

  // The wanted name and the next are taken in three ways; the file takes the first free one,
  // and everything that held a name is as it was: the file, the link (its target still does
  // not exist) and the folder.
  void nuncaReemplaza() {
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    Escribe(d + u"clip.m4a"_s, "primero");
    QVERIFY(QFile::link(d + u"destino-que-no-existe"_s, d + u"clip (2).m4a"_s));
    QVERIFY(QDir().mkdir(d + u"clip (3).m4a"_s));
    const QString temporal = d + u".temporal"_s;
    Escribe(temporal, "nuevo");
    QString error;
    const QString ruta = ReclamaNombreLibre(temporal, d + u"clip.m4a"_s, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(ruta, d + u"clip (4).m4a"_s);
    QCOMPARE(Contenido(ruta), QByteArray("nuevo"));
    QVERIFY(!QFileInfo::exists(temporal));
    QCOMPARE(Contenido(d + u"clip.m4a"_s), QByteArray("primero"));
    QVERIFY(QFileInfo(d + u"clip (2).m4a"_s).isSymLink());
    QVERIFY(!QFileInfo::exists(d + u"destino-que-no-existe"_s));
    QVERIFY(QFileInfo(d + u"clip (3).m4a"_s).isDir());
  }

  // A list of candidates that runs out: nothing is replaced, the temporary file stays for its
  // owner and the error names the name wanted.
  void sinNombreLibre() {
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    Escribe(d + u"m.csv"_s, "otro");
    Escribe(d + u"t"_s, "nuevo");
    QString error;
    const QString ruta = ReclamaNombre(
        d + u"t"_s, [&d](int n) { return n == 1 ? d + u"m.csv"_s : QString(); }, error);
    QVERIFY(ruta.isEmpty());
    QVERIFY2(error.contains(d + u"m.csv"_s), qPrintable(error));
    QCOMPARE(Contenido(d + u"m.csv"_s), QByteArray("otro"));
    QCOMPARE(Contenido(d + u"t"_s), QByteArray("nuevo"));
  }

  // A name that cannot be claimed for another reason than being taken (here: another file
  // system, where a rename or a link cannot reach): the error says which name and why, and the
  // temporary file is left as it was.
  void otroSistemaDeArchivos() {
    QTemporaryDir dir;
    QTemporaryDir otro(u"/dev/shm/fedatos-XXXXXX"_s);
    struct stat a {
    }, b{};
    if (!otro.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(otro.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
      QSKIP("no second file system at hand");
    const QString temporal = dir.path() + u"/t"_s;
    Escribe(temporal, "nuevo");
    const QString pedido = otro.path() + u"/clip.m4a"_s;
    QString error;
    const QString ruta = ReclamaNombreLibre(temporal, pedido, error);
    QVERIFY(ruta.isEmpty());
    QVERIFY2(error.startsWith(u"No fue posible guardar el archivo \""_s + pedido + u"\" ("_s),
             qPrintable(error));
    QCOMPARE(Contenido(temporal), QByteArray("nuevo"));
    QVERIFY(QDir(otro.path()).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestNombreReclamado)
#include "tst_nombre_reclamado.moc"
