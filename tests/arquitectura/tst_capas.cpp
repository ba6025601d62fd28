// The folders of src/ are layers: the README's architecture table lists them from the bottom up,
// and a folder may include only folders above it in that table.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "TablaCapas.h"

namespace {

const QString kFuentes = QStringLiteral(FEDATOS_FUENTES_DIR);

// Every include of a folder of `capas` that goes to the same row or below it, as
// "file: folder/header". `carpetas` maps each layer to the folder that holds it.
QStringList Violaciones(const QStringList &capas, const QHash<QString, QString> &carpetas) {
  static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z0-9]+)/"),
                                          QRegularExpression::MultilineOption);
  QStringList r;
  for (qsizetype i = 0; i < capas.size(); ++i) {
    const QString raiz = carpetas.value(capas[i]);
    QDirIterator it(raiz, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString archivo = it.next();
      QFile f(archivo);
      if (!f.open(QIODevice::ReadOnly)) {
        r << archivo + QStringLiteral(": no se pudo leer");
        continue;
      }
      const QString texto = QString::fromUtf8(f.readAll());
      for (auto m = include.globalMatch(texto); m.hasNext();) {
        const QString destino = m.next().captured(1);
        const qsizetype j = capas.indexOf(destino);
        if (j >= 0 && j > i)
          r << QDir(raiz).relativeFilePath(archivo).prepend(capas[i] + u'/') +
                   QStringLiteral(": ") + destino + u'/';
      }
    }
  }
  return r;
}

void Escribe(const QString &ruta, const QByteArray &texto) {
  QDir().mkpath(QFileInfo(ruta).path());
  QFile f(ruta);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(texto);
}

} // namespace

class TestCapas : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The table names every folder of src/ (and the clip tool) once.
  void tablaCompleta() {
    const QStringList capas = CapasDelReadme(kFuentes + QStringLiteral("/README.md"));
    QVERIFY2(capas.size() > 10, "the README has no architecture table");
    QStringList carpetas = QDir(kFuentes + QStringLiteral("/src"))
                               .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    carpetas << QStringLiteral("mp4box");
    QStringList ordenadas = capas;
    ordenadas.sort();
    carpetas.sort();
    QCOMPARE(ordenadas, carpetas);
  }

  void ningunaIncludeBaja() {
    const QStringList capas = CapasDelReadme(kFuentes + QStringLiteral("/README.md"));
    QVERIFY(!capas.isEmpty());
    QHash<QString, QString> carpetas;
    for (const QString &c : capas)
      carpetas[c] = c == QStringLiteral("mp4box")
                        ? QString(kFuentes + QStringLiteral("/tools/mp4box"))
                        : QString(kFuentes + QStringLiteral("/src/") + c);
    const QStringList v = Violaciones(capas, carpetas);
    QVERIFY2(v.isEmpty(), qPrintable(v.join(u'\n')));
  }

  // The check itself: an include down the table and one sideways are found, one up is not.
  void detectaLasQueBajan() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString readme = dir.filePath(QStringLiteral("README.md"));
    Escribe(readme, "# X\n\n## Architecture\n\n| Folder | What |\n|---|---|\n| `base` | b |\n"
                    "| `medio` | m |\n| `alto` | a |\n\n## Next\n\n| `otro` | no |\n");
    const QStringList capas = CapasDelReadme(readme);
    QCOMPARE(capas, QStringList(
                        {QStringLiteral("base"), QStringLiteral("medio"), QStringLiteral("alto")}));
    Escribe(dir.filePath(QStringLiteral("src/base/A.h")), "#include \"base/B.h\"\n");
    Escribe(dir.filePath(QStringLiteral("src/medio/M.cpp")),
            "#include \"base/A.h\"\n#include <QString>\n");
    Escribe(dir.filePath(QStringLiteral("src/medio/ui/V.cpp")), "  #  include \"alto/Z.h\"\n");
    Escribe(dir.filePath(QStringLiteral("src/base/C.cpp")), "#include \"medio/M.h\"\n");
    QHash<QString, QString> carpetas;
    for (const QString &c : capas)
      carpetas[c] = dir.filePath(QStringLiteral("src/") + c);
    QStringList v = Violaciones(capas, carpetas);
    v.sort();
    QCOMPARE(v, QStringList({QStringLiteral("base/C.cpp: medio/"),
                             QStringLiteral("medio/ui/V.cpp: alto/")}));
  }
};

QTEST_GUILESS_MAIN(TestCapas)
#include "tst_capas.moc"
