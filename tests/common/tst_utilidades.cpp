/*
 * Tests the general utilities against the real system: files in temporary folders, child
 * processes, threads, environment variables and network interfaces. Tests with many cases take
 * their rows from the matching _data slot. Process-wide state is the main thing to watch: the
 * switches are cleared after each test, and changed environment variables are restored by a scoped
 * object. The waiting and threading tests also depend on the main thread's event loop.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "archivos/kvnUtils.h"
#include "support/DialogosGuionados.h"

namespace {

// Creates the parent folders first, so a test can name a nested file directly. An existing file is
// overwritten, and without content an empty file is left.
void Escribe(const QString &ruta, const QByteArray &contenido = {}) {
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  QFile f(ruta);
  QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(ruta));
  f.write(contenido);
}

// A file that cannot be opened reads as empty, so compare with non-empty content when its
// existence matters.
QByteArray Lee(const QString &ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Restores an environment variable when the test ends, however it ends.
class VariableTemporal {
public:
  // The old state is read in the initialiser list, before the body overwrites the variable.
  VariableTemporal(const char *nombre, const QByteArray &valor)
      : nombre_(nombre), habia_(qEnvironmentVariableIsSet(nombre)), antes_(qgetenv(nombre)) {
    qputenv(nombre, valor);
  }
  ~VariableTemporal() {
    if (habia_)
      qputenv(nombre_, antes_);
    else
      qunsetenv(nombre_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char *nombre_;
  // Tells a variable that was unset from one that was set but empty, since both give an empty
  // value.
  bool habia_;
  QByteArray antes_;
};

// Builds the expected lists from UTF-8 literals.
QStringList Lista(std::initializer_list<const char *> textos) {
  QStringList lista;
  for (const char *t : textos)
    lista << QString::fromUtf8(t);
  return lista;
}

// Serves as the child program in the run tests, so it must be installed at this path.
const QString perl = QStringLiteral("/usr/bin/perl");

// The name the user's temporary folder has under the system's temporary folder `sistema`.
QString CarpetaUsual(const QString &sistema) {
  // For user 1000 and /tmp this is /tmp/FEDATOS, the major version, and then "-1000".
  return sistema + QLatin1Char('/') + NombreProducto() + VersionMayor() + QLatin1Char('-') +
         QString::number(::geteuid());
}

// Uses lstat so that a link is described itself and not what it points to. On failure the mode is
// 0, which passes no type check such as S_ISDIR.
struct stat Lstat(const QString &ruta) {
  struct stat st {};
  if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0)
    st.st_mode = 0;
  return st;
}

} // namespace

// Groups the utilities by subject. The tests that touch the disk build their own temporary folder,
// so they do not rely on each other's files.
class TestUtilidades : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Leaves no switches behind for the next test, even when a row fails.
  void cleanup() { AsignaParametros({}); }

  // ---- Command-line switches ----

  void leeParametro_data() {
    QTest::addColumn<QStringList>("parametros");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("existe");
    QTest::addColumn<QString>("valor");
    QTest::newRow("debug primero") << Lista({"debug", "x"}) << "debug" << true << "";
    QTest::newRow("debug despues") << Lista({"x", "debug"}) << "debug" << true << "";
    QTest::newRow("barra y valor") << Lista({"/DEBUG=x"}) << "debug" << true << "x";
    QTest::newRow("guion") << Lista({"-Debug"}) << "debug" << true << "";
    QTest::newRow("diagonal inversa") << Lista({"\\debug=1"}) << "DEBUG" << true << "1";
    // The name must match whole, not just its beginning.
    QTest::newRow("palabra mas larga") << Lista({"debugger"}) << "debug" << false << "";
    // Only one leading mark is taken off, so the name left here is "-debug".
    QTest::newRow("doble guion") << Lista({"--debug"}) << "debug" << false << "";
    // An equals sign with nothing after it still counts as present, with an empty value.
    QTest::newRow("valor vacio") << Lista({"MP4BOXEXEPATH="}) << "mp4boxexepath" << true << "";
    // Only the first equals sign separates name and value; the later one belongs to the value.
    QTest::newRow("igual en el valor")
        << Lista({"MP4BOXSPLITPARAMS=-splitx a=b"}) << "MP4BOXSPLITPARAMS" << true << "-splitx a=b";
    QTest::newRow("decide el primero")
        << Lista({"/carpeta=uno", "carpeta=dos"}) << "CARPETA" << true << "uno";
    QTest::newRow("sin parametros") << QStringList() << "debug" << false << "";
  }

  void leeParametro() {
    QFETCH(QStringList, parametros);
    QFETCH(QString, nombre);
    QFETCH(bool, existe);
    QFETCH(QString, valor);
    AsignaParametros(parametros);
    // A text that no row expects. It shows that LeeParametro() also empties the value when the
    // switch is missing.
    QString leido = QStringLiteral("sin tocar");
    QCOMPARE(LeeParametro(nombre, leido), existe);
    QCOMPARE(leido, valor);
    QCOMPARE(ExisteParametro(nombre), existe);
  }

  // ---- Folder walking ----

  void recorreArchivos_data() {
    QTest::addColumn<QString>("extensiones");
    QTest::addColumn<bool>("recursivo");
    QTest::addColumn<QString>("mascara");
    QTest::addColumn<QStringList>("archivos");
    QTest::addColumn<QStringList>("carpetas");
    // The expected lists are in the order of QStringList::sort(), which compares character codes:
    // the dot, then digits, capitals and small letters. New entries must be placed accordingly.
    const QStringList subcarpetas = Lista({"2024 01", "2024 01/dia 1", "EXCLUIDA", "vacia"});
    // Hidden files count and letter case does not. A.m4a.bak is left out because only its last
    // extension is compared. EXCLUIDA is still reported as a folder, but the file inside it is
    // not.
    QTest::newRow("m4a recursivo") << ".m4a" << true << "*.*"
                                   << Lista({".oculto.m4a", "2024 01/20240101_000000.m4a",
                                             "2024 01/dia 1/20240101_010000.M4a", "A.M4A", "b.m4a"})
                                   << subcarpetas;
    // Blanks around the separators in the extension list are ignored. Without recursion the
    // folders of the first level are still reported, but not entered.
    QTest::newRow("varias extensiones, sin recursion")
        << ".M4A; .bak" << false << "*.*" << Lista({".oculto.m4a", "A.M4A", "A.m4a.bak", "b.m4a"})
        << Lista({"2024 01", "EXCLUIDA", "vacia"});
    // An empty extension list accepts any file, and the mask *.* also accepts a name without a
    // dot.
    QTest::newRow("todas las extensiones")
        << "" << false << "*.*"
        << Lista({".oculto.m4a", "A.M4A", "A.m4a.bak", "b.m4a", "sin extension", "x.wav"})
        << Lista({"2024 01", "EXCLUIDA", "vacia"});
    // Something matches at the top: only matching sub-folders would be entered (none here).
    QTest::newRow("mascara que coincide arriba")
        << "" << true << "*.bak" << Lista({"A.m4a.bak"}) << QStringList();
    // Nothing matches at the top: every sub-folder is searched.
    QTest::newRow("mascara que solo coincide abajo")
        << "" << true << "*.ogg" << Lista({"2024 01/dia 1/hora.OGG"}) << subcarpetas;
  }

  void recorreArchivos() {
    QFETCH(QString, extensiones);
    QFETCH(bool, recursivo);
    QFETCH(QString, mascara);
    QFETCH(QStringList, archivos);
    QFETCH(QStringList, carpetas);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raiz = dir.path() + QLatin1Char('/');
    for (const char *nombre :
         {"A.M4A", "A.m4a.bak", "b.m4a", ".oculto.m4a", "sin extension", "x.wav",
          "2024 01/20240101_000000.m4a", "2024 01/dia 1/20240101_010000.M4a",
          "2024 01/dia 1/hora.OGG", "EXCLUIDA/20240102_000000.m4a"})
      Escribe(raiz + QString::fromUtf8(nombre));
    // Escribe() creates only folders that hold a file, so the empty one is made separately.
    QVERIFY(QDir().mkpath(raiz + QStringLiteral("vacia")));

    QStringList vistos, carpetasVistas;
    // The root ends with a separator, so cutting off its length leaves a relative path without a
    // leading slash.
    const auto relativo = [&](const QString &ruta) { return ruta.mid(raiz.size()); };
    // The exclusion is given in other letter case and with a final separator.
    RecorreArchivos(
        dir.path(), extensiones, recursivo,
        [&](const QString &archivo) { vistos << relativo(archivo); },
        {raiz + QStringLiteral("excluida/")}, mascara,
        [&](const QString &carpeta) { carpetasVistas << relativo(carpeta); });
    // Sorted because the order of the walk is not part of what is checked.
    vistos.sort();
    carpetasVistas.sort();
    QCOMPARE(vistos, archivos);
    QCOMPARE(carpetasVistas, carpetas);
  }

  void recorreArchivosSinCarpetaNiMetodo() {
    int llamadas = 0;
    // A missing folder is not an error; the walk simply calls nothing.
    RecorreArchivos(QStringLiteral("/no/existe/esta/carpeta"), {}, true,
                    [&](const QString &) { ++llamadas; });
    QCOMPARE(llamadas, 0);
    // No per-file method: the walk still reports folders.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/a/b")));
    RecorreArchivos(dir.path(), {}, true, {}, {}, QStringLiteral("*.*"),
                    [&](const QString &) { ++llamadas; });
    // One call for "a" and one for "a/b"; the counter was still 0 after the first walk.
    QCOMPARE(llamadas, 2);
  }

  void recorreArchivosNoSigueCiclos() {
    QTemporaryDir dir;
    const QString raiz = dir.path() + QLatin1Char('/');
    Escribe(raiz + QStringLiteral("sub/a.m4a"));
    // The link inside "sub" points back to the root. A walk that followed it would find the same
    // file again as sub/arriba/sub/a.m4a, and so on.
    QVERIFY(QFile::link(raiz, raiz + QStringLiteral("sub/arriba")));
    QStringList vistos;
    RecorreArchivos(raiz, QStringLiteral(".m4a"), true,
                    [&](const QString &archivo) { vistos << archivo.mid(raiz.size()); });
    QCOMPARE(vistos, QStringList{QStringLiteral("sub/a.m4a")});
  }

  // ---- Running a program ----

  void ejecutaYEsperaPasaLosArgumentosIntactos() {
    QTemporaryDir dir;
    const QString salida = dir.path() + QStringLiteral("/argumentos.txt");
    // The arguments as the program must receive them. A shell in between would expand $HOME, * and
    // the back quotes, and would take ; | and > as its own.
    const QStringList esperados{
        QStringLiteral("con espacios"), QStringLiteral("$HOME"),   QStringLiteral(";"),
        QStringLiteral("a|b"),          QStringLiteral("*"),       QStringLiteral("`date`"),
        QStringLiteral("\"citado\""),   QStringLiteral("O'Brien"), QStringLiteral("Canción & 100%"),
        QStringLiteral("$(id)>x")};
    // Quotes group words with spaces, and three quotes in a row stand for one literal quote, so
    // """citado""" arrives as "citado". The script takes the output path as its first argument and
    // writes the others one per line; chr(10) avoids a backslash inside the quoted text.
    const QString parametros =
        QStringLiteral("-e \"open(my $f, '>:raw', shift) or exit 2; print $f join(chr(10), @ARGV);"
                       "\" \"") +
        salida +
        QStringLiteral("\" \"con espacios\" $HOME ; a|b * `date` \"\"\"citado\"\"\" O'Brien "
                       "\"Canción & 100%\" $(id)>x");
    QVERIFY(EjecutaYEspera(perl, parametros));
    QCOMPARE(QString::fromUtf8(Lee(salida)).split(QLatin1Char('\n')), esperados);
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/x")));
  }

  void ejecutaYEsperaCarpetaDeTrabajo() {
    QTemporaryDir dir;
    // The script opens a relative name, so the file appears in the temporary folder only if that
    // was the program's working folder.
    QVERIFY(EjecutaYEspera(perl,
                           QStringLiteral("-e \"open(my $f, '>', 'aqui.txt') or exit 2; "
                                          "print $f 'ok';\""),
                           {}, true, dir.path()));
    QCOMPARE(Lee(dir.path() + QStringLiteral("/aqui.txt")), QByteArray("ok"));
  }

  void ejecutaYEsperaAtiendeEventos() {
    // The program waits for a file that only a timer of this thread creates; it can end
    // with "visto" only if events are handled while we wait for it.
    QTemporaryDir dir;
    const QString senal = dir.path() + QStringLiteral("/senal");
    // A timer of 0 ms fires only when the event loop next runs, which here is inside
    // EjecutaYEspera().
    QTimer::singleShot(0, this, [senal] { Escribe(senal); });
    // Looks for the file up to 6000 times, 0.01 s apart, so the script gives up after about a
    // minute instead of hanging the test.
    QVERIFY(EjecutaYEspera(perl, QStringLiteral("-e \"my $n = shift; for (1..6000) { if (-e $n) { "
                                                "open(my $f, '>', $n . '.visto'); exit 0 } "
                                                "select(undef, undef, undef, 0.01) } exit 1\" \"") +
                                     senal + QLatin1Char('"')));
    QVERIFY(QFile::exists(senal + QStringLiteral(".visto")));
  }

  void ejecutaYEsperaProgramaInexistente() {
    QTemporaryDir dir;
    QVERIFY(!EjecutaYEspera(dir.path() + QStringLiteral("/no-existe"), QStringLiteral("a b")));
    // The file exists but has no execute permission, so starting it fails just as it does for a
    // missing program.
    Escribe(dir.path() + QStringLiteral("/sin-permiso"), "#!/bin/sh\n");
    QVERIFY(!EjecutaYEspera(dir.path() + QStringLiteral("/sin-permiso"), {}));
  }

  // ---- Versions and folders ----

  void versiones() {
    QCOMPARE(NombreProducto(), QStringLiteral("FEDATOS"));
    QVERIFY(!VersionMayor().isEmpty());
    // The dot matters: with major version 2, a program version such as 20.1 must not pass.
    QVERIFY(VersionPrograma().startsWith(VersionMayor() + QLatin1Char('.')));
    QCOMPARE(ClaveConfiguracion(false), QStringLiteral("KORVAN/FEDATOS"));
    // The major version is appended without a separator.
    QCOMPARE(ClaveConfiguracion(true), QStringLiteral("KORVAN/FEDATOS") + VersionMayor());
  }

  void versionDeArchivo() {
    const QString propia = VersionDeArchivo(QCoreApplication::applicationFilePath());
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(propia).hasMatch());
    // The version in a file always has four parts, so a shorter program version is filled up with
    // zeros: 2.5 becomes 2.5.0.0.
    QStringList partes = VersionPrograma().split(QLatin1Char('.'));
    while (partes.size() < 4)
      partes << QStringLiteral("0");
    QCOMPARE(propia, partes.join(QLatin1Char('.')));
    // The command-line program built alongside must carry the same version as this test binary.
    QCOMPARE(VersionDeArchivo(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli")), propia);

    QTemporaryDir dir;
    const QString llano = dir.path() + QStringLiteral("/llano.txt");
    // Here the marker is followed by plain text and not by a version, so the result is empty.
    Escribe(llano, "texto sin versión @@KVN-VERSION@@ ni número\n");
    QCOMPARE(VersionDeArchivo(llano), QString());
    const QString corta = dir.path() + QStringLiteral("/corta.bin");
    // Put together at run time, so that this test binary itself does not carry a second marker.
    const QByteArray marca = QByteArray("@@KVN-") + QByteArray("VERSION@@");
    // The search must go on past bad candidates: "x" is not a number and 1.2.3.4.5 has five parts.
    // The third, 2.05, is accepted and normalised to 2.5.0.0. The first array needs its explicit
    // length because it starts with a zero byte.
    Escribe(corta, QByteArray("\0\1", 2) + marca + "x@@ basura " + marca + "1.2.3.4.5@@ " + marca +
                       "2.05@@" + QByteArray(1, '\0'));
    QCOMPARE(VersionDeArchivo(corta), QStringLiteral("2.5.0.0"));
    const QString vacio = dir.path() + QStringLiteral("/vacio");
    Escribe(vacio);
    QCOMPARE(VersionDeArchivo(vacio), QString());
    QCOMPARE(VersionDeArchivo(dir.path() + QStringLiteral("/no-existe")), QString());
  }

  // The user's private folder: made 0700 by this user when missing, then kept.
  void carpetaTemporal() {
    QTemporaryDir dir;
    // Must be set before CarpetaTemporal() is called, so that the folder is made inside this
    // test's own directory.
    VariableTemporal tmp("TMPDIR", QFile::encodeName(dir.path()));
    const QString esperada = CarpetaUsual(dir.path());
    // Makes sure that the call below is the one that creates the folder.
    QVERIFY(!QFileInfo::exists(esperada));
    QCOMPARE(CarpetaTemporal(), esperada);
    const struct stat st = Lstat(esperada);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be exactly
    // 0700.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // The argument only adds the final separator; the folder is the same.
    QCOMPARE(CarpetaTemporal(true), esperada + QLatin1Char('/'));
    // Still the same folder with a strict umask: an existing private folder is reused.
    const mode_t previa = ::umask(0077);
    QCOMPARE(CarpetaTemporal(), esperada);
    ::umask(previa);
  }

  // Something other than the user's private folder under the usual name is neither used nor
  // changed: a fresh private folder beside it serves the run, the same one on every call.
  void carpetaTemporalAjena_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("enlace a una carpeta propia") << QStringLiteral("enlace");
    QTest::newRow("enlace colgante") << QStringLiteral("colgante");
    // The names made of digits are also the mode: the test reads them as octal numbers.
    QTest::newRow("carpeta 0755") << QStringLiteral("0755");
    QTest::newRow("carpeta 0777") << QStringLiteral("0777");
    QTest::newRow("archivo") << QStringLiteral("archivo");
    QTest::newRow("carpeta de otro usuario") << QStringLiteral("ajena");
  }
  void carpetaTemporalAjena() {
    QFETCH(QString, caso);
    QTemporaryDir dir;
    VariableTemporal tmp("TMPDIR", QFile::encodeName(dir.path()));
    const QString usual = CarpetaUsual(dir.path());
    const QString destino = dir.filePath(QStringLiteral("destino"));
    const QByteArray u = QFile::encodeName(usual);
    if (caso == QStringLiteral("enlace")) {
      QVERIFY(QDir().mkdir(destino));
      // The target is itself private and owned by this user, so the link is the only reason to
      // reject it.
      QVERIFY(::chmod(QFile::encodeName(destino).constData(), 0700) == 0);
      QVERIFY(QFile::link(destino, usual));
    } else if (caso == QStringLiteral("colgante")) {
      QVERIFY(QFile::link(destino, usual));
    } else if (caso == QStringLiteral("archivo")) {
      Escribe(usual);
    } else if (caso == QStringLiteral("ajena")) {
      if (::geteuid() != 0)
        QSKIP("Only root can give a folder to another user.");
      // Only the owner is wrong in this case: the mode is the accepted 0700.
      QVERIFY(::mkdir(u.constData(), 0700) == 0);
      QVERIFY(::chown(u.constData(), 65534, 65534) == 0);
    } else {
      QVERIFY(::mkdir(u.constData(), 0700) == 0);
      // The mode given to mkdir is reduced by the umask; chmod sets it exactly.
      QVERIFY(::chmod(u.constData(), caso.toUInt(nullptr, 8)) == 0);
    }
    // Taken before the call, to compare with the state after it.
    const struct stat antes = Lstat(usual);

    FallaCarpetaTemporal falla;
    const QString carpeta = CarpetaTemporal(false, &falla);
    // The replacement has the usual name plus a dash and an ending that is not fixed, so only the
    // beginning is compared.
    QVERIFY2(carpeta.startsWith(usual + QLatin1Char('-')), qPrintable(carpeta));
    // Falling back to another folder counts as success, so no failed path is reported.
    QCOMPARE(falla.ruta, QString());
    const struct stat st = Lstat(carpeta);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // A second call must return the folder already chosen and not make a new one.
    QCOMPARE(CarpetaTemporal(true), carpeta + QLatin1Char('/'));

    // What was there is as it was; nothing was made through the link.
    const struct stat despues = Lstat(usual);
    QCOMPARE(despues.st_mode, antes.st_mode);
    QCOMPARE(despues.st_uid, antes.st_uid);
    // The same inode shows that the entry was not deleted and created again.
    QCOMPARE(despues.st_ino, antes.st_ino);
    // Creating a folder through the dangling link would have made its target appear.
    if (caso == QStringLiteral("colgante"))
      QVERIFY(!QFileInfo::exists(destino));
    if (caso == QStringLiteral("enlace"))
      QVERIFY(QDir(destino).isEmpty());
  }

  // No private folder can be made: nothing is returned, and the path tried is named.
  void carpetaTemporalImposible_data() {
    QTest::addColumn<QString>("sistema");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("no existe") << QStringLiteral("no-existe") << QStringLiteral("no existe");
    QTest::newRow("es un archivo")
        << QStringLiteral("archivo") << QStringLiteral("no es una carpeta");
  }
  void carpetaTemporalImposible() {
    QFETCH(QString, sistema);
    QFETCH(QString, motivo);
    QTemporaryDir dir;
    const QString ruta = dir.filePath(sistema);
    // In the other row nothing is created, so TMPDIR names a path that does not exist.
    if (sistema == QStringLiteral("archivo"))
      Escribe(ruta);
    VariableTemporal tmp("TMPDIR", QFile::encodeName(ruta));
    FallaCarpetaTemporal falla;
    QCOMPARE(CarpetaTemporal(true, &falla), QString());
    // The path reported is the user's folder that was to be made, not the system folder that
    // prevented it.
    QCOMPARE(falla.ruta, CarpetaUsual(ruta));
    QCOMPARE(falla.motivo, motivo);
    // Nothing may be left behind; in particular, the missing system folder is not created.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             sistema == QStringLiteral("archivo") ? QStringList{sistema} : QStringList());
  }

  void creaAccesoDirecto() {
    QTemporaryDir casa;
    VariableTemporal home("HOME", QFile::encodeName(casa.path()));
    // With the configuration folder inside the empty home, the desktop settings of the real user
    // have no effect and the default name Desktop applies.
    VariableTemporal config("XDG_CONFIG_HOME",
                            QFile::encodeName(casa.path() + QStringLiteral("/.config")));
    const QString escritorio = CarpetaEscritorio();
    QCOMPARE(escritorio, casa.path() + QStringLiteral("/Desktop/"));

    // The space and the dollar sign are there to test the quoting in the launcher.
    const QString destino = casa.path() + QStringLiteral("/Mi $Programa/fedatos");
    Escribe(destino, "#!/bin/sh\n");
    QVERIFY(CreaAccesoDirecto(destino));
    const QString acceso = escritorio + QStringLiteral("fedatos.desktop");
    QVERIFY(QFileInfo(acceso).isExecutable());
    const QString contenido = QString::fromUtf8(Lee(acceso));
    // Exec is escaped twice: the dollar sign gets a backslash within the quotes, and that
    // backslash is doubled by the rules for text values. The file therefore holds two backslashes,
    // written as four in this literal.
    QVERIFY2(contenido.contains(QStringLiteral("\nExec=\"") + casa.path() +
                                QStringLiteral("/Mi \\\\$Programa/fedatos\"\n")),
             qPrintable(contenido));
    // Path is not a command line, so the same folder appears there without quotes or backslashes.
    QVERIFY2(contenido.contains(QStringLiteral("\nPath=") + casa.path() +
                                QStringLiteral("/Mi $Programa\n")),
             qPrintable(contenido));
    // A second time the launcher is already there and is left as it is.
    QVERIFY(!CreaAccesoDirecto(destino));
    QCOMPARE(QString::fromUtf8(Lee(acceso)), contenido);
  }

  // ---- Threads ----

  void hilos() {
    QVERIFY(EsHiloPrincipal());
    bool enOtroHilo = true;
    bool ejecutadaEnPrincipal = false;
    bool errorRecibido = false;
    QThread *hilo = QThread::create([&] {
      enOtroHilo = !EsHiloPrincipal();
      // The call returns only after the main thread has run the function, which makes the captured
      // references valid and the later checks reliable.
      EjecutaEnHiloPrincipal([&] { ejecutadaEnPrincipal = EsHiloPrincipal(); });
      try {
        // An exception thrown on the main thread must come back to the thread that asked for the
        // call, with its type kept.
        EjecutaEnHiloPrincipal([] { throw std::runtime_error("falla"); });
      } catch (const std::runtime_error &) {
        errorRecibido = true;
      }
    });
    hilo->start();
    // The worker needs this thread's event loop to run its calls.
    QTRY_VERIFY_WITH_TIMEOUT(hilo->isFinished(), 60000);
    delete hilo;
    QVERIFY(enOtroHilo);
    QVERIFY(ejecutadaEnPrincipal);
    QVERIFY(errorRecibido);
    bool directa = false;
    // Called on the main thread itself, the function runs at once; no event loop turns between
    // this call and the check.
    EjecutaEnHiloPrincipal([&] { directa = true; });
    QVERIFY(directa);
  }

  // ---- Formats and host ----

  void formatosProceso() {
    // German swaps the comma and the dot, so the change made by EstableceFormatosProceso() is
    // visible whatever the system's language is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    EstableceFormatosProceso();
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
    QCOMPARE(QLocale().toDouble(QStringLiteral("0.25")), 0.25);
  }

  // The C library has its own numeric locale, apart from QLocale, and snprintf follows that one.
  void formatosProcesoBibliotecaC() {
    const char *conComa = nullptr;
    for (const char *nombre : {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
      if (std::setlocale(LC_NUMERIC, nombre)) {
        conComa = nombre;
        break;
      }
    // scripts/install-deps generates es_ES.UTF-8 for this.
    QVERIFY2(conComa, "No hay instalado un idioma del sistema con coma decimal");
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.2f", 2.5);
    // Shows that the decimal comma is really in effect; otherwise the last check would prove
    // nothing.
    QCOMPARE(QByteArray(texto), QByteArray("2,50"));
    EstableceFormatosProceso();
    std::snprintf(texto, sizeof texto, "%.2f", 2.5);
    QCOMPARE(QByteArray(texto), QByteArray("2.50"));
  }

  void direcciones() {
    // The address is one of this computer's own: of its host name or of an interface, and a
    // loopback one only when the computer has no other.
    QList<QHostAddress> propias = QHostInfo::fromName(QHostInfo::localHostName()).addresses();
    propias += QNetworkInterface::allAddresses();
    // True when some IPv4 address is not a loopback one; IPv6 addresses are not counted because
    // DireccionIP() must give IPv4.
    const bool hayExterna = std::any_of(propias.begin(), propias.end(), [](const QHostAddress &a) {
      return a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback();
    });
    const QString ip = DireccionIP();
    const QHostAddress direccion(ip);
    QVERIFY2(direccion.protocol() == QAbstractSocket::IPv4Protocol, qPrintable(ip));
    QVERIFY2(propias.contains(direccion), qPrintable(ip));
    // Checks both directions: loopback is required when there is nothing else and refused when
    // there is.
    QCOMPARE(direccion.isLoopback(), !hayExterna);
    // The hardware address is one of the interfaces', written AA-BB-CC-DD-EE-FF; empty only
    // when no interface has one.
    QStringList macs;
    // Six pairs of digits and five separators make 17 characters; this leaves out interfaces
    // without such an address, and the comparison with zeros leaves out the loopback one. The rest
    // are brought to the form that DireccionMAC() uses.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
      if (const QString m = i.hardwareAddress();
          m.size() == 17 && m != QLatin1String("00:00:00:00:00:00"))
        macs << m.toUpper().replace(u':', u'-');
    const QString mac = DireccionMAC();
    QVERIFY2(macs.isEmpty() ? mac.isEmpty() : macs.contains(mac), qPrintable(mac));
    QVERIFY2(mac.isEmpty() || QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"))
                                  .match(mac)
                                  .hasMatch(),
             qPrintable(mac));
  }
};

// The QCoreApplication created here provides the event loop and the program path that several
// tests need, without a display.
QTEST_GUILESS_MAIN(TestUtilidades)
#include "tst_utilidades.moc"
