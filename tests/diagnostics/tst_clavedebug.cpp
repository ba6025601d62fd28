// The debug password: kept as a salted PBKDF2 hash in the ini file, checked through the masked
// prompt, closed when none is stored, and set by `fedatos-cli clave-debug` from standard input.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include "diagnostics/ClaveDebug.h"
#include "registro/kvnDebugUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

namespace {

// Reads today's log afresh on every call, so a test can compare its contents before and after an
// action. A log not yet created reads as empty text.
QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Returns the raw text of the ini file, so a test can search all of it for a leaked password
// instead of looking up known keys.
QString Ini(const ProgramaTemporal &p) {
  QFile f(p.archivoIni());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Result of one run of the command. The code stays at -1 when the process crashes or does not
// finish in time, so it cannot pass for a normal exit.
struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

// Runs the real fedatos-cli on the given program folder, with the input as its whole standard
// input. Extra options go after --carpeta, so they are parsed with the folder already given.
Salida ClaveDebugCli(const QString &carpeta, const QByteArray &entrada,
                     const QStringList &opciones = {}) {
  QProcess p;
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
          QStringList{QStringLiteral("clave-debug"), QStringLiteral("--carpeta"), carpeta} +
              opciones);
  p.write(entrada);
  // Marks the end of the input once the pending data is written; without it a command reading to
  // the end would wait until the time limit.
  p.closeWriteChannel();
  Salida s;
  if (!p.waitForFinished(60000))
    return s;
  s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  return s;
}

} // namespace

// Every test, and every data row, runs between init() and cleanup() with a program folder of its
// own, so a password stored by one is not seen by the next.
class TestClaveDebug : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;

private Q_SLOTS:
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    AsignaModoDebug(false);
  }
  void cleanup() {
    // The mode is not tied to the temporary folder, so it is reset here as well; otherwise
    // modoDebugSinPrompt() would leave it on.
    AsignaModoDebug(false);
    programa_.reset();
  }

  void sinClaveGuardadaNoSeAbre() {
    QVERIFY(!HayClaveDebug());
    QVERIFY(!ClaveDebugCorrecta(QString()));
    QVERIFY(!ClaveDebugCorrecta(QStringLiteral("cualquiera")));
    DialogosGuionados d;
    // An answer is prepared but must go unused: with nothing to compare against, AutorizaDebug()
    // refuses before asking and leaves only a log line.
    d.ResponderTexto(QStringLiteral("cualquiera"));
    QVERIFY(!AutorizaDebug());
    QVERIFY(d.llamadasDe(DialogosGuionados::Tipo::PideContrasena).isEmpty());
    QVERIFY(Log().contains(QStringLiteral("no hay contraseña de debug guardada")));
  }

  void guardaSoloElHash() {
    // The explicit count of 1000 must be stored with the hash, because checking a password has to
    // repeat the same number of iterations.
    GuardaClaveDebug(QStringLiteral("Kvn2026!"), 1000);
    QVERIFY(HayClaveDebug());
    const QString ini = Ini(*programa_);
    QVERIFY(!ini.contains(QStringLiteral("Kvn2026")));
    QCOMPARE(programa_->LeeIni(QStringLiteral("DEBUG"), QStringLiteral("Hash")).toString().size(),
             64);
    QCOMPARE(programa_->LeeIni(QStringLiteral("DEBUG"), QStringLiteral("Sal")).toString().size(),
             32);
    QCOMPARE(programa_->LeeIni(QStringLiteral("DEBUG"), QStringLiteral("Iteraciones")).toInt(),
             1000);
    QVERIFY(ClaveDebugCorrecta(QStringLiteral("Kvn2026!")));
    // The match is exact: a different case, a trailing space, a missing last character and an
    // empty text all fail.
    QVERIFY(!ClaveDebugCorrecta(QStringLiteral("kvn2026!")));
    QVERIFY(!ClaveDebugCorrecta(QStringLiteral("Kvn2026! ")));
    QVERIFY(!ClaveDebugCorrecta(QStringLiteral("Kvn2026")));
    QVERIFY(!ClaveDebugCorrecta(QString()));

    // The same password stored again gets a new salt, hence another hash.
    const QString hash =
        programa_->LeeIni(QStringLiteral("DEBUG"), QStringLiteral("Hash")).toString();
    GuardaClaveDebug(QStringLiteral("Kvn2026!"), 1000);
    QVERIFY(programa_->LeeIni(QStringLiteral("DEBUG"), QStringLiteral("Hash")).toString() != hash);
    QVERIFY(ClaveDebugCorrecta(QStringLiteral("Kvn2026!")));
  }

  void claveVaciaRechazada() {
    // An empty password is refused before anything is written, so HayClaveDebug() stays false
    // afterwards.
    QVERIFY_THROWS_EXCEPTION(std::exception, GuardaClaveDebug(QString()));
    QVERIFY(!HayClaveDebug());
  }

  // A hash cut short or without its salt counts as no password at all.
  void claveIncompletaCerrada() {
    GuardaClaveDebug(QStringLiteral("abc"), 1000);
    // Blanks the salt and leaves the hash in place, so even the right password must be refused.
    programa_->EscribeIni(QStringLiteral("DEBUG"), QStringLiteral("Sal"), QString());
    QVERIFY(!HayClaveDebug());
    QVERIFY(!ClaveDebugCorrecta(QStringLiteral("abc")));
  }

  // An empty optional stands for a cancelled prompt. Entering and logging a failure are separate
  // columns because cancelling does neither.
  void prompt_data() {
    QTest::addColumn<std::optional<QString>>("respuesta");
    QTest::addColumn<bool>("entra");
    QTest::addColumn<bool>("registraFallo");
    QTest::newRow("correcta") << std::optional<QString>(QStringLiteral("Kvn2026!")) << true
                              << false;
    QTest::newRow("incorrecta") << std::optional<QString>(QStringLiteral("adivinanza-77")) << false
                                << true;
    QTest::newRow("mayúsculas distintas")
        << std::optional<QString>(QStringLiteral("KVN2026!")) << false << true;
    QTest::newRow("cancelada") << std::optional<QString>() << false << false;
  }
  void prompt() {
    QFETCH(std::optional<QString>, respuesta);
    QFETCH(bool, entra);
    QFETCH(bool, registraFallo);
    GuardaClaveDebug(QStringLiteral("Kvn2026!"), 1000);
    // The day's log may already hold earlier failures, so the test measures the increase and not
    // the total.
    const qsizetype antes = Log().count(QStringLiteral("contraseña de debug incorrecta"));
    DialogosGuionados d;
    d.ResponderTexto(respuesta);
    QCOMPARE(AutorizaDebug(), entra);
    const auto llamadas = d.llamadasDe(DialogosGuionados::Tipo::PideContrasena);
    // One prompt per call: a wrong answer is not followed by a second chance.
    QCOMPARE(llamadas.size(), 1);
    QCOMPARE(llamadas[0].titulo, QStringLiteral("Contraseña de depuración"));
    QCOMPARE(llamadas[0].texto, QStringLiteral("Escriba el código:"));
    // Nothing is shown for a wrong or cancelled answer.
    QVERIFY(d.mensajes(IconoDialogo::Error).isEmpty());
    const QString log = Log();
    QCOMPARE(log.count(QStringLiteral("contraseña de debug incorrecta")) - antes,
             registraFallo ? 1 : 0);
    // Neither a right nor a wrong answer may reach the log, as a near miss would give most of the
    // password away. A cancelled prompt has no text to look for.
    if (respuesta)
      QVERIFY(!log.contains(*respuesta));
  }

  void modoDebugSinPrompt() {
    AsignaModoDebug(true);
    DialogosGuionados d;
    // Debug mode is checked first, so no dialog is opened and no stored hash is needed.
    QVERIFY(AutorizaDebug()); // even with no password stored
    QVERIFY(d.llamadas().isEmpty());
  }

  void cliGuardaLaClave() {
    // The line break ends the password and is not part of it, as the check without it below shows.
    // The ñ also requires both sides to agree on the encoding.
    const Salida s = ClaveDebugCli(programa_->carpeta(), "clave de prueba ñ\n");
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY(!s.err.contains(QStringLiteral("clave de prueba")));
    QVERIFY(!Ini(*programa_).contains(QStringLiteral("clave de prueba")));
    // The command takes no iteration count, so the default constant must be the one stored.
    QCOMPARE(programa_->LeeIni(QStringLiteral("DEBUG"), QStringLiteral("Iteraciones")).toInt(),
             kIteracionesClaveDebug);
    QVERIFY(ClaveDebugCorrecta(QStringLiteral("clave de prueba ñ")));
    // The hash written by the other process also has to open the prompt in this one.
    DialogosGuionados d;
    d.ResponderTexto(QStringLiteral("clave de prueba ñ"));
    QVERIFY(AutorizaDebug());
  }

  // --help and --version answer as in every other command and read no password; an unknown
  // option is a usage error. None of them touches the stored password.
  void cliOpciones_data() {
    QTest::addColumn<QStringList>("opciones");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("salida");
    QTest::addColumn<QString>("errores");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("Uso: fedatos-cli clave-debug [opciones]")
                            << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("--carpeta DIR")
                        << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("fedatos-cli " FEDATOS_VERSION_COMPLETA "\n")
                               << QString();
    QTest::newRow("opción desconocida")
        << QStringList{QStringLiteral("--clave"), QStringLiteral("x")} << 2 << QString()
        << QStringLiteral("fedatos-cli clave-debug: opción desconocida: --clave");
  }
  void cliOpciones() {
    QFETCH(QStringList, opciones);
    QFETCH(int, codigo);
    QFETCH(QString, salida);
    QFETCH(QString, errores);
    GuardaClaveDebug(QStringLiteral("anterior"), 1000);
    const QString ini = Ini(*programa_);
    // A new password is offered on standard input each time; a command that went on to read and
    // store it would change the ini text.
    const Salida s = ClaveDebugCli(programa_->carpeta(), "nueva\n", opciones);
    QCOMPARE(s.codigo, codigo);
    if (salida.isEmpty())
      QVERIFY2(s.out.isEmpty(), qPrintable(s.out));
    else
      QVERIFY2(s.out.contains(salida), qPrintable(s.out));
    if (errores.isEmpty())
      QVERIFY2(s.err.isEmpty(), qPrintable(s.err));
    else
      QVERIFY2(s.err.startsWith(errores), qPrintable(s.err));
    // Comparing the whole file also catches the old password being stored again, since that would
    // bring a new salt.
    QCOMPARE(Ini(*programa_), ini);
    QVERIFY(ClaveDebugCorrecta(QStringLiteral("anterior")));
  }

  void cliSinClaveNoCambiaNada() {
    GuardaClaveDebug(QStringLiteral("anterior"), 1000);
    // Covers both ways of giving no password: input closed at once, and a blank line. Each ends
    // with code 1, distinct from the 2 of a usage error, and keeps the earlier password.
    for (const QByteArray &entrada : {QByteArray(), QByteArray("\n")}) {
      const Salida s = ClaveDebugCli(programa_->carpeta(), entrada);
      QCOMPARE(s.codigo, 1);
      QVERIFY(ClaveDebugCorrecta(QStringLiteral("anterior")));
    }
  }
};

// Runs without a GUI application object; the prompts are answered by DialogosGuionados, so no
// window is needed.
QTEST_GUILESS_MAIN(TestClaveDebug)
#include "tst_clavedebug.moc"
