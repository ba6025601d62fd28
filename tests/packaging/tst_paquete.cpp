// The Debian package made by cpack from this build: its fields, its files, the menu entry and
// the icon, and an install and a purge with dpkg in a private root folder that leave nothing.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "support/ServidorHttps.h"

namespace {

// Builds the Debian package once with cpack, then examines it by running outside tools and
// comparing their output with fixed expectations. initTestCase leaves the path of the .deb in
// paquete_, which the other slots read; Qt Test runs it first and runs none of them if it fails or
// skips. The slots that unpack or install do so in differently named subfolders of the shared
// temporary folder, so they do not depend on one another's results. Outside programs go through
// Ejecuta, which reports a failed start, a timeout and a crash alike as code -1, so a comparison
// with 0 covers them all.
struct Salida {
  int codigo = -1;
  QString out, err;
};

// Arguments go to the program as a list, with no shell between, so spaces in paths need no
// quoting. When the program does not start or overruns the limit, codigo keeps its initial -1, err
// carries Qt's own text and out stays empty; whatever was printed until then is dropped.
Salida Ejecuta(const QString &programa, const QStringList &argumentos, int milisegundos = 60000) {
  QProcess p;
  p.start(programa, argumentos);
  Salida s;
  if (!p.waitForFinished(milisegundos)) {
    s.err = p.errorString();
    return s;
  }
  // exitCode() means something only after a normal exit, so a crashed program is given -1 instead
  // of a number that might read as success.
  s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  return s;
}

// One file of the package as dpkg-deb --contents lists it.
struct Entrada {
  // The mode string as listed, such as "-rw-r--r--"; owner and group as "root/root"; and the
  // target of a link, empty for a regular file.
  QString permisos, dueno, destino;
};

// The lines of [Desktop Entry], key to value.
QMap<QString, QString> LeeEntradaEscritorio(const QString &archivo) {
  QMap<QString, QString> valores;
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return valores;
  // Set anew at each line that opens a group, so keys of a later group cannot replace those of
  // [Desktop Entry]. The value is all that follows the first "=": "Exec=a --b=c" gives the key
  // "Exec" and the value "a --b=c". A key repeated within the group keeps its last value.
  bool enGrupo = false;
  for (const QString &linea : QString::fromUtf8(f.readAll()).split(u'\n')) {
    if (linea.startsWith(u'['))
      enGrupo = linea == QStringLiteral("[Desktop Entry]");
    else if (enGrupo && linea.contains(u'='))
      valores.insert(linea.section(u'=', 0, 0), linea.section(u'=', 1));
  }
  return valores;
}

// Width and height from a PNG's header chunk; {0, 0} when the file is no PNG.
QPair<quint32, quint32> TamanoPng(const QString &archivo) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return {0, 0};
  // Signature (8 bytes), chunk length (4), chunk type (4), width (4) and height (4): 24 bytes, the
  // least that holds both sizes. The size test comes first so that the lambda below never indexes
  // past the end.
  const QByteArray cabecera = f.read(24);
  if (cabecera.size() < 24 || !cabecera.startsWith("\x89PNG\r\n\x1a\n") ||
      cabecera.mid(12, 4) != "IHDR")
    return {0, 0};
  // Reads four bytes, most significant first, as PNG stores its numbers: 00 00 01 00 takes n
  // through 0, 0, 1 and 256. The quint8 cast keeps a byte of 0x80 or more from being sign-extended
  // and spoiling the higher bits.
  const auto numero = [&](int i) {
    quint32 n = 0;
    for (int k = 0; k < 4; ++k)
      n = (n << 8) | quint8(cabecera[i + k]);
    return n;
  };
  return {numero(16), numero(20)};
}

// Regular files and links under a folder (folders themselves are not counted).
QStringList ArchivosBajo(const QString &carpeta) {
  QStringList archivos;
  // QDir::System matters for links: a link whose target does not exist is listed only with it, and
  // the package's links point to absolute paths that may be absent from the machine. Linked
  // folders are not entered. A folder that does not exist gives an empty list, which is what the
  // checks after the purge rely on.
  QDirIterator it(carpeta, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    archivos << it.next();
  return archivos;
}

} // namespace

class TestPaquete : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Written by initTestCase alone. Its folder is also where simbolosDeDepuracion looks for the
  // symbols package, so the two must stay side by side.
  QString paquete_;

private Q_SLOTS:
  void initTestCase() {
    // A skip here skips the whole class, so a machine without root or dpkg reports no failure; a
    // cpack that fails further down is a failure.
    if (geteuid() != 0)
      QSKIP("Instalar el paquete con dpkg, aun en una raíz privada, requiere root.");
    for (const char *programa : {"dpkg-deb", "dpkg"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(programa)).isEmpty())
        QSKIP(qPrintable(QStringLiteral("Falta %1: no es un sistema Debian.")
                             .arg(QString::fromLatin1(programa))));
    QVERIFY(dir_.isValid());
    // cpack packs what this build has installed into its own folder: the executables of the
    // build folder, which holds bin/ and CPackConfig.cmake.
    const QString construccion = QDir(QStringLiteral(FEDATOS_BIN_DIR "/..")).absolutePath();
    const QString salida = dir_.filePath(QStringLiteral("paquete"));
    // -B sends the packages to the temporary folder, so the build folder's own ones are not picked
    // up by the search below. Packing gets nine minutes in place of the usual one.
    const Salida s =
        Ejecuta(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 construccion + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), salida},
                540000);
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    // The pattern leaves out the symbols package made in the same folder: "fedatos-dbgsym_….ddeb"
    // has neither the underscore after "fedatos" nor the ".deb" ending. The count is checked
    // before first(), which needs a list that is not empty.
    const QStringList debs = QDir(salida).entryList({QStringLiteral("fedatos_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    paquete_ = salida + u'/' + debs.first();
  }

  void campos() {
    // Gives only the standard output, without its final newline. A field the package lacks comes
    // back empty and so fails the comparison made with it.
    const auto campo = [this](const char *nombre) {
      const Salida s = Ejecuta(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("--field"), paquete_, QString::fromLatin1(nombre)});
      return s.out.trimmed();
    };
    QCOMPARE(campo("Package"), QStringLiteral("fedatos"));
    QCOMPARE(campo("Version"), QStringLiteral(FEDATOS_VERSION));
    // Asked of dpkg instead of written here, so the expected value follows the machine the test
    // runs on.
    QCOMPARE(
        campo("Architecture"),
        Ejecuta(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed());
    QCOMPARE(QFileInfo(paquete_).fileName(), QStringLiteral("fedatos_" FEDATOS_VERSION "_") +
                                                 campo("Architecture") + QStringLiteral(".deb"));
    QVERIFY(campo("Maintainer").contains(u'<'));
    const QString descripcion = campo("Description");
    QVERIFY2(descripcion.contains(QStringLiteral("comprobantes de transmisión")) &&
                 descripcion.contains(QStringLiteral("proof-of-broadcast")),
             qPrintable(descripcion));

    // Worked out from the executables, and the pieces Qt loads at run time.
    QStringList dependencias;
    // Only the package names are kept: "libc6 (>= 2.34), libqt6core6 (>= 6.4)" gives "libc6" and
    // "libqt6core6". The check below is for presence, so further dependencies do not fail it.
    for (const QString &d : campo("Depends").split(u',', Qt::SkipEmptyParts))
      dependencias << d.trimmed().section(u' ', 0, 0);
    for (const char *esperada :
         {"libc6", "libstdc++6", "libqt6core6", "libqt6sql6", "libqt6network6", "libqt6gui6",
          "libqt6widgets6", "libavformat59", "libavcodec59", "libavutil57", "libswresample4",
          "libqt6sql6-sqlite", "libqt6sql6-mysql", "qt6-translations-l10n"})
      QVERIFY2(dependencias.contains(QString::fromLatin1(esperada)),
               qPrintable(QString::fromLatin1(esperada) + QStringLiteral(" no está en ") +
                          dependencias.join(QStringLiteral(", "))));
  }

  void archivos() {
    const Salida s = Ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), paquete_});
    QCOMPARE(s.codigo, 0);
    QMap<QString, Entrada> entradas;
    QStringList carpetas;
    for (const QString &linea : s.out.split(u'\n', Qt::SkipEmptyParts)) {
      // The columns are mode, owner, size, date, time and path, hence at least six parts and the
      // path at index 5. This holds while no packaged path contains a space.
      const QStringList partes = linea.split(u' ', Qt::SkipEmptyParts);
      QVERIFY2(partes.size() >= 6, qPrintable(linea));
      if (partes[0].startsWith(u'd')) {
        carpetas << partes[5];
        continue;
      }
      // A link's line goes on with "->" and its target: the arrow is at index 6 and destino is
      // taken from index 7. For a regular file indexOf gives -1 and destino stays empty.
      const qsizetype flecha = partes.indexOf(QStringLiteral("->"));
      entradas.insert(partes[5],
                      {partes[0], partes[1], flecha > 0 ? partes[flecha + 1] : QString()});
    }
    const QString ejecutable = QStringLiteral("-rwxr-xr-x");
    const QString dato = QStringLiteral("-rw-r--r--");
    const QString enlace = QStringLiteral("lrwxrwxrwx");
    // The complete list of files: one added to the package must be added here too. The owner is
    // left blank because the loop below requires root/root of each entry.
    const QMap<QString, Entrada> esperadas{
        {QStringLiteral("./opt/fedatos/fedatos"), {ejecutable, {}, {}}},
        {QStringLiteral("./opt/fedatos/fedatos-cli"), {ejecutable, {}, {}}},
        {QStringLiteral("./opt/fedatos/fedatos-cli-completo"), {ejecutable, {}, {}}},
        {QStringLiteral("./opt/fedatos/mp4box"), {ejecutable, {}, {}}},
        {QStringLiteral("./opt/fedatos/paquete-del-sistema"), {dato, {}, {}}},
        {QStringLiteral("./usr/bin/fedatos"), {enlace, {}, QStringLiteral("/opt/fedatos/fedatos")}},
        {QStringLiteral("./usr/bin/fedatos-cli"),
         {enlace, {}, QStringLiteral("/opt/fedatos/fedatos-cli")}},
        {QStringLiteral("./usr/share/applications/fedatos.desktop"), {dato, {}, {}}},
        {QStringLiteral("./usr/share/icons/hicolor/256x256/apps/fedatos.png"), {dato, {}, {}}},
        {QStringLiteral("./usr/share/icons/hicolor/scalable/apps/fedatos.svg"), {dato, {}, {}}}};
    // QMap keeps its keys sorted, so the order inside the archive does not matter, while a missing
    // file and an extra one both fail. Passing here also means that value() in the loop finds a
    // real entry.
    QCOMPARE(entradas.keys(), esperadas.keys());
    for (auto it = esperadas.cbegin(); it != esperadas.cend(); ++it) {
      const Entrada &e = entradas.value(it.key());
      QCOMPARE(e.permisos, it->permisos);
      QCOMPARE(e.dueno, QStringLiteral("root/root"));
      QCOMPARE(e.destino, it->destino);
    }
    // The package's own folder, never /opt itself, which is the system's.
    QVERIFY2(carpetas.contains(QStringLiteral("./opt/fedatos/")), qPrintable(carpetas.join(u' ')));
    // contains() on a list compares whole elements, so "./opt/fedatos/" does not count as
    // "./opt/".
    QVERIFY2(!carpetas.contains(QStringLiteral("./opt/")), qPrintable(carpetas.join(u' ')));
    QVERIFY(carpetas.contains(QStringLiteral("./usr/bin/")));
  }

  void entradaDelMenuEIcono() {
    const QString raiz = dir_.filePath(QStringLiteral("extraido"));
    QCOMPARE(Ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), paquete_, raiz}).codigo, 0);
    const QString escritorio = raiz + QStringLiteral("/usr/share/applications/fedatos.desktop");

    const QString validador =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Unlike a missing dpkg, a missing validator is a failure and not a skip.
    QVERIFY2(!validador.isEmpty(), "desktop-file-validate (desktop-file-utils) no está instalado");
    const Salida v = Ejecuta(validador, {escritorio});
    QCOMPARE(v.codigo, 0);
    // The validator can print warnings and still end with 0, so its silence is required as well.
    QCOMPARE(v.out + v.err, QString());

    const auto valores = LeeEntradaEscritorio(escritorio);
    QCOMPARE(valores.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(valores.value(QStringLiteral("Name")), QStringLiteral("Fedatos"));
    QVERIFY(valores.value(QStringLiteral("Comment")).contains(QStringLiteral("transmisión")));
    QCOMPARE(valores.value(QStringLiteral("Categories")), QStringLiteral("AudioVideo;Audio;"));
    // Exec names the link in /usr/bin; Icon the theme's name of both icons.
    QCOMPARE(valores.value(QStringLiteral("Exec")), QStringLiteral("fedatos"));
    // Reads the link itself, without following it. The target is absolute and therefore comes back
    // without the private root in front.
    QCOMPARE(QFileInfo(raiz + QStringLiteral("/usr/bin/fedatos")).symLinkTarget(),
             QStringLiteral("/opt/fedatos/fedatos"));
    QCOMPARE(valores.value(QStringLiteral("Icon")), QStringLiteral("fedatos"));
    const QString iconos = raiz + QStringLiteral("/usr/share/icons/hicolor/");
    QCOMPARE(TamanoPng(iconos + QStringLiteral("256x256/apps/fedatos.png")),
             (QPair<quint32, quint32>(256, 256)));
    QFile svg(iconos + QStringLiteral("scalable/apps/fedatos.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("viewBox=\"0 0 256 256\""));
  }

  // The executables are shipped stripped; fedatos-dbgsym holds each one's symbols under its
  // build ID, where gdb and Debian's tools look for them.
  void simbolosDeDepuracion() {
    const QString carpeta = QFileInfo(paquete_).absolutePath();
    const QString ddeb =
        carpeta + QStringLiteral("/fedatos-dbgsym_" FEDATOS_VERSION "_") +
        Ejecuta(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed() +
        QStringLiteral(".ddeb");
    QVERIFY2(QFileInfo::exists(ddeb), qPrintable(QDir(carpeta).entryList().join(u' ')));
    const auto campo = [&ddeb](const char *nombre) {
      return Ejecuta(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("--field"), ddeb, QString::fromLatin1(nombre)})
          .out.trimmed();
    };
    QCOMPARE(campo("Package"), QStringLiteral("fedatos-dbgsym"));
    QVERIFY2(campo("Depends").contains(QStringLiteral("fedatos (= " FEDATOS_VERSION ")")),
             qPrintable(campo("Depends")));

    const QString programa = dir_.filePath(QStringLiteral("programa"));
    const QString simbolos = dir_.filePath(QStringLiteral("simbolos"));
    QCOMPARE(Ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), paquete_, programa}).codigo,
             0);
    QCOMPARE(Ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), ddeb, simbolos}).codigo, 0);
    const auto secciones = [](const QString &archivo) {
      return Ejecuta(QStringLiteral("readelf"), {QStringLiteral("-SW"), archivo}).out;
    };
    // At least three digits, because the first two name a folder and the rest the file: "ab12cd"
    // is looked for as .build-id/ab/12cd.debug.
    const QRegularExpression idConstruccion(QStringLiteral("Build ID: ([0-9a-f]{3,})"));
    for (const char *nombre : {"fedatos", "fedatos-cli", "fedatos-cli-completo", "mp4box"}) {
      const QString ejecutable =
          programa + QStringLiteral("/opt/fedatos/") + QString::fromLatin1(nombre);
      QVERIFY2(!secciones(ejecutable).contains(QStringLiteral(".debug_info")), nombre);
      const auto id = idConstruccion.match(
          Ejecuta(QStringLiteral("readelf"), {QStringLiteral("-n"), ejecutable}).out);
      QVERIFY2(id.hasMatch(), nombre);
      const QString depuracion = simbolos + QStringLiteral("/usr/lib/debug/.build-id/") +
                                 id.captured(1).left(2) + u'/' + id.captured(1).mid(2) +
                                 QStringLiteral(".debug");
      QVERIFY2(QFileInfo::exists(depuracion), qPrintable(depuracion));
      QVERIFY2(secciones(depuracion).contains(QStringLiteral(".debug_info")),
               qPrintable(depuracion));
    }
  }

  void instalaYPurgaSinDejarNada() {
    // A private root with its own dpkg database: the machine's own is never touched. /opt is
    // there, as on any Debian system; the package does not bring it.
    const QString raiz = dir_.filePath(QStringLiteral("raiz"));
    const QString base = raiz + QStringLiteral("/var/lib/dpkg");
    for (const char *sub : {"info", "updates", "triggers"})
      QVERIFY(QDir().mkpath(base + u'/' + QString::fromLatin1(sub)));
    QVERIFY(QDir().mkpath(raiz + QStringLiteral("/var/log")));
    QVERIFY(QDir().mkpath(raiz + QStringLiteral("/opt")));
    // Opening for writing is enough to create them. An empty status file tells dpkg that nothing
    // is installed in this root.
    for (const char *archivo : {"status", "available"}) {
      QFile f(base + u'/' + QString::fromLatin1(archivo));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString dpkgRaiz = QStringLiteral("--root=") + raiz;

    // Its dependencies are on the machine, not in the private root.
    const Salida instala =
        Ejecuta(QStringLiteral("dpkg"),
                {dpkgRaiz, QStringLiteral("--force-depends"), QStringLiteral("-i"), paquete_});
    QVERIFY2(instala.codigo == 0, qPrintable(instala.out + instala.err));
    // Run by its path under /opt and not through the link in usr/bin, whose absolute target would
    // lead out of the private root to the machine's own /opt.
    const QFileInfo cli(raiz + QStringLiteral("/opt/fedatos/fedatos-cli"));
    QVERIFY(cli.isExecutable());
    QCOMPARE(QFileInfo(raiz + QStringLiteral("/usr/bin/fedatos-cli")).symLinkTarget(),
             QStringLiteral("/opt/fedatos/fedatos-cli"));
    // dpkg counts /opt/fedatos as the package's, and not /opt.
    const QStringList lista =
        Ejecuta(QStringLiteral("dpkg"), {dpkgRaiz, QStringLiteral("-L"), QStringLiteral("fedatos")})
            .out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lista.contains(QStringLiteral("/opt/fedatos")), qPrintable(lista.join(u' ')));
    QVERIFY2(!lista.contains(QStringLiteral("/opt")), qPrintable(lista.join(u' ')));
    // The installed command line runs.
    const Salida version = Ejecuta(cli.filePath(), {QStringLiteral("--version")});
    QVERIFY2(version.codigo == 0, qPrintable(version.err));
    QCOMPARE(version.out, QStringLiteral("fedatos-cli " FEDATOS_VERSION "\n"));
    // A command that cuts is handed to the full program installed beside it.
    const Salida fedato =
        Ejecuta(cli.filePath(), {QStringLiteral("fedato"), QStringLiteral("--help")});
    QVERIFY2(fedato.codigo == 0, qPrintable(fedato.err));
    QVERIFY2(fedato.out.contains(QStringLiteral("Corta un fedato de las grabaciones.")),
             qPrintable(fedato.out));

    // Has to come between the install and the purge, since it runs the installed program.
    ActualizacionesPorElGestorDePaquetes(raiz, cli.filePath());
    // A failed QVERIFY inside the helper returns only from the helper, so the failure has to be
    // looked for here to stop this test too.
    if (QTest::currentTestFailed())
      return;

    const Salida purga = Ejecuta(QStringLiteral("dpkg"),
                                 {dpkgRaiz, QStringLiteral("--purge"), QStringLiteral("fedatos")});
    QVERIFY2(purga.codigo == 0, qPrintable(purga.out + purga.err));
    QCOMPARE(ArchivosBajo(raiz + QStringLiteral("/opt")), QStringList());
    QCOMPARE(ArchivosBajo(raiz + QStringLiteral("/usr")), QStringList());
    // ArchivosBajo does not count folders, so an empty one left behind is looked for on its own.
    QVERIFY(!QFileInfo::exists(raiz + QStringLiteral("/opt/fedatos")));
    QVERIFY(QFileInfo(raiz + QStringLiteral("/opt")).isDir());
  }

private:
  // The installed program's folder is the package manager's: what is new is listed and said to
  // come through it; --instalar fetches and writes nothing and ends with 1.
  void ActualizacionesPorElGestorDePaquetes(const QString &raiz, const QString &cli) {
    ServidorHttps servidor;
    QVERIFY2(servidor.activo(), qPrintable(servidor.error()));
    QTemporaryDir programa;
    {
      // The braces end the life of the QSettings object, which writes its values to disk when
      // destroyed; the program started below then finds the file complete.
      QSettings ini(programa.filePath(QStringLiteral("fedatos.ini")), QSettings::IniFormat);
      ini.setValue(QStringLiteral("ACTUALIZACIONES/URLBase"), servidor.url());
      ini.setValue(QStringLiteral("ACTUALIZACIONES/CA"), servidor.archivoCA());
    }
    servidor.EscribeArchivo(QStringLiteral("fedatos-cli-999.0"), "nuevo");
    servidor.RespondeActualizaciones(
        "{\"records\":[{\"programa\":\"FEDATOS\",\"version\":1,\"archivo\":\"fedatos-cli\","
        "\"versionarchivo\":\"999.0\",\"ubicacion\":\"" +
        servidor.url(QStringLiteral("fedatos-cli-999.0")).toUtf8() +
        "\",\"destino\":\"%EXE_DIR%\",\"fechaactualizacion\":\"2024-05-31\"}]}");
    // Taken before either run, so the comparison at the end covers both the listing and the
    // attempt to install. It holds paths only, not contents.
    const QStringList antes = ArchivosBajo(raiz + QStringLiteral("/opt"));
    const QString linea = QStringLiteral("fedatos-cli\t999.0\t" FEDATOS_VERSION "\t2024-05-31");

    const Salida lista = Ejecuta(
        cli, {QStringLiteral("actualizaciones"), QStringLiteral("--carpeta"), programa.path()});
    QVERIFY2(lista.codigo == 0, qPrintable(lista.err));
    // The newline straight after the date shows that a plain listing adds no result column; with
    // --instalar the same line goes on with a tab and "error".
    QVERIFY2(lista.out.startsWith(linea + u'\n'), qPrintable(lista.out));
    QVERIFY2(lista.err.contains(QStringLiteral("gestor de paquetes del sistema")),
             qPrintable(lista.err));

    const Salida instala =
        Ejecuta(cli, {QStringLiteral("actualizaciones"), QStringLiteral("--instalar"),
                      QStringLiteral("--carpeta"), programa.path()});
    QCOMPARE(instala.codigo, 1);
    QVERIFY2(instala.out.startsWith(linea + QStringLiteral("\terror\n")), qPrintable(instala.out));
    QVERIFY2(instala.err.contains(QStringLiteral("gestor de paquetes del sistema")),
             qPrintable(instala.err));
    // Read after both runs, so neither of them may have asked for the new file. Requests for the
    // list of updates are allowed.
    for (const QString &peticion : servidor.peticiones())
      QVERIFY2(!peticion.contains(QStringLiteral("fedatos-cli-999.0")), qPrintable(peticion));
    QCOMPARE(ArchivosBajo(raiz + QStringLiteral("/opt")), antes);
  }
};

// Starts a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPaquete)
#include "tst_paquete.moc"
