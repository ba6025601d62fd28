// The booth's audio library: a master found by the last component of the log's `Archivo`,
// written on Windows or elsewhere, without regard to case, anywhere under the folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "verificacionaudio/BibliotecaAudios.h"

using namespace Qt::StringLiterals;

// Builds a tree of one-byte files once and checks which of them a BibliotecaAudios over it returns
// for the paths a log may carry. The lookups go by name alone, so the files hold no real audio.
// The tree in dir_ is shared by the test slots, so one that adds a file takes it away again, which
// keeps the name count expected in busca true whatever the order of the slots.
class TestBibliotecaAudios : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  void Crea(const QString &relativa) {
    const QString ruta = dir_.filePath(relativa);
    QVERIFY(QDir().mkpath(QFileInfo(ruta).absolutePath()));
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
  }

private Q_SLOTS:
  void initTestCase() {
    Crea(u"Comerciales/2024/BM2002.mp3"_s);
    Crea(u"Comerciales/Ñandú Mueblería.WAV"_s);
    Crea(u"Promos/z/promo 1.m4a"_s);
    // Made before its twin in a/, yet a/ is the one expected, so the choice can't rest on the
    // order of creation.
    Crea(u"b/duplicado.mp3"_s);
    Crea(u"a/duplicado.mp3"_s);
  }

  void busca_data() {
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QString>("encontrado"); // relative to the library, empty for none
    QTest::addRow("letra de unidad y diagonales invertidas")
        << uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s << u"Comerciales/2024/BM2002.mp3"_s;
    QTest::addRow("mayúsculas distintas")
        << uR"(C:\VOXETA\bm2002.MP3)"_s << u"Comerciales/2024/BM2002.mp3"_s;
    // Ñ and Í check that case is folded beyond ASCII.
    QTest::addRow("ruta de red") << uR"(\\CABINA\Audios\ñandú mueblería.wav)"_s
                                 << u"Comerciales/Ñandú Mueblería.WAV"_s;
    QTest::addRow("diagonales normales")
        << u"/mnt/audios/promos/promo 1.m4a"_s << u"Promos/z/promo 1.m4a"_s;
    QTest::addRow("separadores mezclados")
        << uR"(C:/Voxeta\Promos/PROMO 1.M4A)"_s << u"Promos/z/promo 1.m4a"_s;
    QTest::addRow("sólo el nombre") << u"BM2002.mp3"_s << u"Comerciales/2024/BM2002.mp3"_s;
    QTest::addRow("espacios alrededor")
        << u"  C:\\x\\BM2002.mp3 "_s << u"Comerciales/2024/BM2002.mp3"_s;
    QTest::addRow("el mismo nombre en dos carpetas") << u"duplicado.mp3"_s << u"a/duplicado.mp3"_s;
    QTest::addRow("no está") << uR"(C:\Voxeta\BM2003.mp3)"_s << QString();
    QTest::addRow("otra extensión") << uR"(C:\Voxeta\BM2002.wav)"_s << QString();
    // The trailing separator leaves an empty last component, which must match nothing.
    QTest::addRow("una carpeta") << uR"(C:\Voxeta\Comerciales\)"_s << QString();
    QTest::addRow("vacío") << QString() << QString();
  }
  void busca() {
    QFETCH(QString, archivo);
    QFETCH(QString, encontrado);
    const BibliotecaAudios b(dir_.path());
    QVERIFY(b.existe());
    QCOMPARE(b.nombres(), 4); // the duplicate counts once
    // filePath of an empty name gives the directory itself, so "none" has to be turned into an
    // empty string apart.
    QCOMPARE(b.Busca(archivo), encontrado.isEmpty() ? QString() : dir_.filePath(encontrado));
  }

  // The library is indexed when made: a file added later is not seen by it.
  void indiceDeUnaVez() {
    const BibliotecaAudios b(dir_.path());
    Crea(u"Nuevos/NUEVO.mp3"_s);
    QCOMPARE(b.Busca(u"NUEVO.mp3"_s), QString());
    QCOMPARE(BibliotecaAudios(dir_.path()).Busca(u"nuevo.mp3"_s),
             dir_.filePath(u"Nuevos/NUEVO.mp3"_s));
    QFile::remove(dir_.filePath(u"Nuevos/NUEVO.mp3"_s));
  }

  void sinCarpeta() {
    // Braces are needed: with parentheses this would declare a function.
    const BibliotecaAudios vacia{QString()};
    QVERIFY(!vacia.existe());
    QCOMPARE(vacia.Busca(u"BM2002.mp3"_s), QString());
    // A folder that is named but missing behaves like no folder at all: lookups come back empty.
    const BibliotecaAudios falta(dir_.filePath(u"no-existe"_s));
    QVERIFY(!falta.existe());
    QCOMPARE(falta.Busca(u"BM2002.mp3"_s), QString());
  }
};

QTEST_GUILESS_MAIN(TestBibliotecaAudios)
#include "tst_biblioteca.moc"
