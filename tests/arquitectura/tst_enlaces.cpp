// The link lines follow the layers as the includes do: each folder's library links only the
// libraries of folders above it in the README's table, and exactly those its files include; the
// light command line links `logbrowser` and the folders above it, and no FFmpeg, Qt Gui, OpenSSL
// or libarchive, on its link line and in what the loader maps for it.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <optional>

#include "TablaCapas.h"

namespace {

const QString kFuentes = QStringLiteral(FEDATOS_FUENTES_DIR);
const QString kConstruccion = QStringLiteral(FEDATOS_CONSTRUCCION_DIR);

struct Biblioteca {
  QString capa;
  bool ui = false;
};

// "fedatos_forms_ui" is the ui/ library of `forms`; nothing for a name that is no folder's.
std::optional<Biblioteca> BibliotecaDeCapa(const QString &nombre, const QStringList &capas) {
  static const QRegularExpression patron(QStringLiteral("^fedatos_([a-z0-9]+)(_ui)?$"));
  const auto m = patron.match(nombre);
  if (!m.hasMatch() || !capas.contains(m.captured(1)))
    return std::nullopt;
  return Biblioteca{m.captured(1), m.hasCaptured(2)};
}

// What CMake links each folder's library with, as generated/arquitectura/enlaces.txt lists it:
// one "library: link link ..." line each.
QMap<QString, QStringList> EnlacesDeBibliotecas(const QString &archivo) {
  QMap<QString, QStringList> r;
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return r;
  for (const QByteArray &linea : f.readAll().split('\n')) {
    const qsizetype dos = linea.indexOf(':');
    if (dos <= 0)
      continue;
    r[QString::fromUtf8(linea.left(dos))] =
        QString::fromUtf8(linea.mid(dos + 1)).split(u' ', Qt::SkipEmptyParts);
  }
  return r;
}

// Every link of a folder's library that goes to its own row or below it ("library: link"), to
// another folder's ui/ library from outside ui/, to Qt's window modules from outside ui/, or to
// one of our libraries that is no folder's (fedatos_core gathers them all).
QStringList EnlacesQueBajan(const QStringList &capas, const QMap<QString, QStringList> &enlaces) {
  static const QStringList ayudantes = {QStringLiteral("fedatos_fuentes"),
                                        QStringLiteral("fedatos_cabeceras_mariadb")};
  static const QStringList ventanas = {QStringLiteral("Qt6::Widgets"),
                                       QStringLiteral("Qt6::Multimedia"),
                                       QStringLiteral("Qt6::PrintSupport")};
  QStringList r;
  for (auto it = enlaces.begin(); it != enlaces.end(); ++it) {
    const auto b = BibliotecaDeCapa(it.key(), capas);
    if (!b) {
      r << it.key() + QStringLiteral(": no folder of the table");
      continue;
    }
    const qsizetype i = capas.indexOf(b->capa);
    for (const QString &enlace : it.value()) {
      if (ayudantes.contains(enlace))
        continue;
      if (ventanas.contains(enlace)) {
        if (!b->ui)
          r << it.key() + QStringLiteral(": ") + enlace;
        continue;
      }
      if (!enlace.startsWith(QStringLiteral("fedatos_")))
        continue;
      const auto d = BibliotecaDeCapa(enlace, capas);
      const qsizetype j = d ? capas.indexOf(d->capa) : capas.size();
      const bool arriba = j < i && (!d->ui || b->ui);
      const bool propia = d && b->ui && !d->ui && j == i;
      if (!arriba && !propia)
        r << it.key() + QStringLiteral(": ") + enlace;
    }
  }
  return r;
}

// Every library, outside file or folder library on `linea` (a program's link line, or the
// libraries the loader maps for it) that the light command line must not have: FFmpeg, Qt Gui
// and the window modules, OpenSSL, libarchive, xlsxwriter (it loads OpenSSL), Chromaprint, a
// folder's ui/ library or the library of a folder below `limite` in `capas`.
QStringList AjenasALaLigera(const QStringList &linea, const QStringList &capas,
                            const QString &limite) {
  static const QRegularExpression ajena(QStringLiteral(
      "(?:^-l|(?:^|/)lib)(avformat|avcodec|avutil|swresample|swscale|avfilter|avdevice|Qt6Gui|"
      "Qt6Widgets|Qt6Multimedia|Qt6PrintSupport|ssl|crypto|archive|xlsxwriter|chromaprint)"
      "(?:\\.so|\\.a|$)"));
  static const QRegularExpression propia(QStringLiteral("(?:^|/)lib(fedatos_[a-z0-9_]+)\\.a$"));
  const qsizetype tope = capas.indexOf(limite);
  QStringList r;
  for (const QString &t : linea) {
    if (ajena.match(t).hasMatch()) {
      r << t;
      continue;
    }
    const auto m = propia.match(t);
    if (!m.hasMatch())
      continue;
    const auto b = BibliotecaDeCapa(m.captured(1), capas);
    if (!b || b->ui || capas.indexOf(b->capa) > tope)
      r << t;
  }
  return r;
}

// The link line of `programa` (its path under the build folder, "bin/fedatos-cli") as the
// build runs it, split in words: from build.ninja with Ninja, from the target's link.txt with
// Makefiles. Empty when neither has it.
QStringList LineaDeEnlace(const QString &construccion, const QString &programa,
                          const QString &objetivo) {
  QFile ninja(construccion + QStringLiteral("/build.ninja"));
  if (ninja.open(QIODevice::ReadOnly)) {
    const QByteArray cabeza = "build " + programa.toUtf8() + ": ";
    QStringList r;
    bool dentro = false;
    for (const QByteArray &linea : ninja.readAll().split('\n')) {
      if (linea.startsWith(cabeza)) {
        dentro = true;
        continue;
      }
      if (!dentro)
        continue;
      if (!linea.startsWith("  "))
        break;
      const QByteArray l = linea.trimmed();
      if (l.startsWith("LINK_LIBRARIES =") || l.startsWith("LINK_FLAGS =") ||
          l.startsWith("LINK_PATH ="))
        r << QString::fromUtf8(l.mid(l.indexOf('=') + 1)).split(u' ', Qt::SkipEmptyParts);
    }
    return r;
  }
  QFile txt(construccion + QStringLiteral("/src/CMakeFiles/") + objetivo +
            QStringLiteral(".dir/link.txt"));
  if (!txt.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(txt.readAll())
      .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

class TestEnlaces : public QObject {
  Q_OBJECT

  QStringList capas_;
  QMap<QString, QStringList> enlaces_;

private Q_SLOTS:
  void initTestCase() {
    capas_ = CapasDelReadme(kFuentes + QStringLiteral("/README.md"));
    QVERIFY2(capas_.size() > 10, "the README has no architecture table");
    enlaces_ =
        EnlacesDeBibliotecas(kConstruccion + QStringLiteral("/generated/arquitectura/enlaces.txt"));
    QVERIFY2(enlaces_.contains(QStringLiteral("fedatos_logbrowser")),
             "CMake wrote no links of the folders' libraries");
  }

  void ningunEnlaceBaja() {
    const QStringList v = EnlacesQueBajan(capas_, enlaces_);
    QVERIFY2(v.isEmpty(), qPrintable(v.join(u'\n')));
  }

  // A library links the folders its files include, no more and no fewer: what CMake read
  // when it last ran is what the files say now.
  void enlazaLoQueIncluye() {
    QStringList v;
    for (auto it = enlaces_.begin(); it != enlaces_.end(); ++it) {
      const auto b = BibliotecaDeCapa(it.key(), capas_);
      QVERIFY(b);
      const QString raiz = b->capa == QStringLiteral("mp4box")
                               ? QString(kFuentes + QStringLiteral("/tools/mp4box"))
                               : QString(kFuentes + QStringLiteral("/src/") + b->capa);
      const QStringList fuera = b->capa == QStringLiteral("app")
                                    ? QStringList{QStringLiteral("cli"), QStringLiteral("main")}
                                    : QStringList{};
      QSet<QString> incluidas = CarpetasIncluidas(raiz, capas_, b->ui, fuera);
      incluidas.remove(b->ui ? b->capa + QStringLiteral("/ui") : b->capa);
      QSet<QString> conBiblioteca;
      for (const QString &c : incluidas) {
        const QString nombre = QStringLiteral("fedatos_") +
                               QString(c).replace(QStringLiteral("/ui"), QStringLiteral("_ui"));
        if (enlaces_.contains(nombre))
          conBiblioteca << nombre;
      }
      QSet<QString> enlazadas;
      for (const QString &e : it.value())
        if (BibliotecaDeCapa(e, capas_))
          enlazadas << e;
      for (const QString &e : enlazadas - conBiblioteca)
        v << it.key() + QStringLiteral(" links ") + e +
                 QStringLiteral(", which its files do not include");
      for (const QString &e : conBiblioteca - enlazadas)
        v << it.key() + QStringLiteral(" does not link ") + e +
                 QStringLiteral(", which its files include");
    }
    v.sort();
    QVERIFY2(v.isEmpty(), qPrintable(v.join(u'\n') + QStringLiteral("\n(run cmake again?)")));
  }

  void cliLigeraPorSuLineaDeEnlace() {
    const QStringList linea = LineaDeEnlace(kConstruccion, QStringLiteral("bin/fedatos-cli"),
                                            QStringLiteral("fedatos-cli"));
    QVERIFY2(linea.contains(QStringLiteral("src/libfedatos_logbrowser.a")) ||
                 linea.contains(QStringLiteral("libfedatos_logbrowser.a")),
             qPrintable(QStringLiteral("no link line of fedatos-cli with fedatos_logbrowser "
                                       "under %1: ")
                            .arg(kConstruccion) +
                        linea.join(u' ')));
    const QStringList v = AjenasALaLigera(linea, capas_, QStringLiteral("logbrowser"));
    QVERIFY2(v.isEmpty(), qPrintable(v.join(u'\n')));
  }

  // What the loader maps, the libraries those libraries need included.
  void cliLigeraPorLoQueCarga() {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli")});
    QVERIFY(ldd.waitForFinished(60000));
    QCOMPARE(ldd.exitCode(), 0);
    QStringList cargadas;
    for (const QString &l : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(u'\n'))
      if (const QString t = l.trimmed().section(u' ', 0, 0); !t.isEmpty())
        cargadas << t;
    QVERIFY2(cargadas.contains(QStringLiteral("libQt6Core.so.6")), qPrintable(cargadas.join(u' ')));
    const QStringList v = AjenasALaLigera(cargadas, capas_, QStringLiteral("logbrowser"));
    QVERIFY2(v.isEmpty(), qPrintable(v.join(u'\n')));
  }

  // The checks themselves, on a small table.
  void detectaLosQueBajan() {
    const QStringList capas = {QStringLiteral("base"), QStringLiteral("medio"),
                               QStringLiteral("alto")};
    QMap<QString, QStringList> enlaces;
    enlaces[QStringLiteral("fedatos_base")] = {QStringLiteral("fedatos_fuentes"),
                                               QStringLiteral("fedatos_medio"),
                                               QStringLiteral("Qt6::Core")};
    enlaces[QStringLiteral("fedatos_medio")] = {QStringLiteral("fedatos_base"),
                                                QStringLiteral("fedatos_base_ui"),
                                                QStringLiteral("Qt6::Widgets")};
    enlaces[QStringLiteral("fedatos_medio_ui")] = {
        QStringLiteral("fedatos_medio"), QStringLiteral("fedatos_base_ui"),
        QStringLiteral("fedatos_medio_ui"), QStringLiteral("Qt6::Widgets")};
    enlaces[QStringLiteral("fedatos_alto")] = {QStringLiteral("fedatos_core"),
                                               QStringLiteral("fedatos_alto")};
    QStringList v = EnlacesQueBajan(capas, enlaces);
    v.sort();
    QCOMPARE(v, QStringList({QStringLiteral("fedatos_alto: fedatos_alto"),
                             QStringLiteral("fedatos_alto: fedatos_core"),
                             QStringLiteral("fedatos_base: fedatos_medio"),
                             QStringLiteral("fedatos_medio: Qt6::Widgets"),
                             QStringLiteral("fedatos_medio: fedatos_base_ui"),
                             QStringLiteral("fedatos_medio_ui: fedatos_medio_ui")}));
  }

  void detectaLasAjenas_data() {
    QTest::addColumn<QString>("palabra");
    QTest::addColumn<bool>("ajena");
    QTest::newRow("ffmpeg") << "/usr/lib/x86_64-linux-gnu/libavformat.so" << true;
    QTest::newRow("ffmpeg -l") << "-lswresample" << true;
    QTest::newRow("qt gui") << "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2" << true;
    QTest::newRow("openssl") << "/usr/lib/x86_64-linux-gnu/libcrypto.so" << true;
    QTest::newRow("openssl cargada") << "libssl.so.3" << true;
    QTest::newRow("libarchive") << "/usr/lib/x86_64-linux-gnu/libarchive.so" << true;
    QTest::newRow("xlsxwriter") << "/usr/lib/x86_64-linux-gnu/libxlsxwriter.so" << true;
    QTest::newRow("carpeta de abajo") << "src/libfedatos_clips.a" << true;
    QTest::newRow("ui") << "src/libfedatos_hilos_ui.a" << true;
    QTest::newRow("todas") << "src/libfedatos_core.a" << true;
    QTest::newRow("la del limite") << "src/libfedatos_medio.a" << false;
    QTest::newRow("de arriba") << "src/libfedatos_base.a" << false;
    QTest::newRow("qt sql") << "/usr/lib/x86_64-linux-gnu/libQt6Sql.so.6.4.2" << false;
    QTest::newRow("otra crypto") << "/usr/lib/x86_64-linux-gnu/libk5crypto.so.3" << false;
    QTest::newRow("objeto") << "src/CMakeFiles/fedatos-cli.dir/app/cli/main.cpp.o" << false;
  }

  void detectaLasAjenas() {
    QFETCH(QString, palabra);
    QFETCH(bool, ajena);
    const QStringList capas = {QStringLiteral("base"), QStringLiteral("hilos"),
                               QStringLiteral("medio"), QStringLiteral("clips")};
    QCOMPARE(AjenasALaLigera({palabra}, capas, QStringLiteral("medio")).size(), ajena ? 1 : 0);
  }
};

QTEST_GUILESS_MAIN(TestEnlaces)
#include "tst_enlaces.moc"
