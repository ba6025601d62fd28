/*
 * Exercises the log and SQL-dump functions by letting them write real files and reading those
 * files back. Each test starts with debug mode off and a log clock frozen at one moment, so the
 * stamps can be compared as exact text. The program folder is redirected to a temporary one before
 * the tests run, which keeps the daily logs and dumps inside it. The tests share that folder and
 * the main thread's indentation level, so those that log on this thread must pair their entries
 * and exits. Lines from other threads carry a thread suffix and are checked through short-lived
 * worker threads.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "common/Parametros.h"
#include "registro/kvnDebugUtils.h"

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A function, not a global: FechaHora::de must not run during static initialisation.
FechaHora Momento() {
  // 31 May is the last day of a month, and the single-digit parts (5, 3, 7) show that the stamps
  // are padded with zeros.
  return FechaHora::de(2024, 5, 31, 14, 3, 7, 250);
}
// The stamp that Momento() must produce in a log line. The two have to be changed together.
const QString kSello = u"2024/05/31 - 14:03:07.250: "_s;

// The lines of a log file; every line must end with CR LF.
QStringList LeeLineas(const QString &archivo) {
  // Splitting "a\r\nb\r\n" gives "a", "b" and an empty last piece, which is dropped. If the last
  // piece is not empty the file did not end with CR LF, and an extra marker line makes the
  // caller's comparison fail. An empty file gives an empty list.
  QFile f(archivo);
  // A missing file becomes a single marker line, so a comparison fails with a readable text
  // instead of an empty list.
  if (!f.open(QIODevice::ReadOnly))
    return {u"<no existe>"_s};
  const QString texto = QString::fromUtf8(f.readAll());
  QStringList lineas = texto.split(u"\r\n"_s);
  if (lineas.last().isEmpty())
    lineas.removeLast();
  else
    lineas.append(u"<sin CR LF final>"_s);
  return lineas;
}

// Runs the work on a new thread and waits until it ends, so variables captured by reference may be
// read afterwards. The calling thread handles no events meanwhile, so the work must not depend on
// it.
void EnOtroHilo(const std::function<void()> &trabajo) {
  std::unique_ptr<QThread> hilo(QThread::create(trabajo));
  hilo->start();
  QVERIFY(hilo->wait(30000));
}

} // namespace

// Each slot uses a log file name of its own or the daily file under the redirected program folder.
// Only inicioYFin has to clear what an earlier slot may have left.
class TestKvnDebugUtils : public QObject {
  Q_OBJECT

  QTemporaryDir carpeta_;

  // Gives a path inside the temporary folder; it creates nothing.
  QString Archivo(const QString &nombre) const { return carpeta_.filePath(nombre); }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(carpeta_.isValid());
    // Must come before the first log call, because the daily file and the SQL dumps are placed
    // under the program folder.
    AsignaCarpetaPrograma(carpeta_.path());
  }

  void init() {
    // Debug mode and the clock are process-wide settings, so they are put back here even if the
    // previous test stopped halfway.
    AsignaModoDebug(false);
    AsignaRelojRegistro([] { return Momento(); });
  }

  // An empty function takes the fixed clock away again.
  void cleanup() { AsignaRelojRegistro({}); }

  void archivoDelDia() {
    // The folder is made of year and month and the file name of the program and the full date.
    // CarpetaPrograma() has to end with a separator for this to match.
    QCOMPARE(ArchivoLogDelDia(Momento()),
             CarpetaPrograma() + u"LOGS/2024/05/"_s + NombreEjecutable() + u"_20240531.log"_s);
  }

  // Two lines on one day share the file; after midnight into a new month a new folder and
  // file begin and the old file is left as it was.
  void archivoDiarioYCambioDeMes() {
    AsignaRelojRegistro([] { return FechaHora::de(2024, 5, 31, 23, 59, 59, 500); });
    EscribeLog(u"uno"_s);
    EscribeLog(u"dos"_s);
    // Only the date matters for the file: midnight of 31 May names the same file as 23:59:59.500.
    const QString mayo = ArchivoLogDelDia(FechaHora::de(2024, 5, 31));
    QCOMPARE(LeeLineas(mayo), QStringList({u"2024/05/31 - 23:59:59.500: uno"_s,
                                           u"2024/05/31 - 23:59:59.500: dos"_s}));

    AsignaRelojRegistro([] { return FechaHora::de(2024, 6, 1, 0, 0, 0, 5); });
    EscribeLog(u"tres"_s);
    const QString junio = ArchivoLogDelDia(FechaHora::de(2024, 6, 1));
    QVERIFY(junio.contains(u"/LOGS/2024/06/"_s));
    QCOMPARE(LeeLineas(junio), QStringList({u"2024/06/01 - 00:00:00.005: tres"_s}));
    // Read again after the June line: a line sent to the wrong file would make this 3.
    QCOMPARE(LeeLineas(mayo).size(), 2);
  }

  // An entry is written at the current level and then raises it; an exit lowers the level first
  // and is then written. So A is at 0, B at 1 (three spaces), C at 1, D at 2 (six spaces), the
  // exit of C at 1 again and that of A at 0. The final E shows that the level is back at 0 for the
  // tests that follow.
  void trazaConSangria() {
    const QString archivo = Archivo(u"traza.log"_s);
    LogEntrada(u"A"_s, false, archivo);
    EscribeLog(u"B"_s, -1, true, false, archivo);
    LogEntrada(u"C"_s, false, archivo);
    // A line break inside the text is written as it is: "sigue" gets neither stamp nor
    // indentation.
    EscribeLog(u"D\r\nsigue"_s, -1, true, false, archivo);
    LogSalida(u"C"_s, false, archivo);
    LogSalida(u"A"_s, false, archivo);
    EscribeLog(u"E"_s, -1, true, false, archivo);
    QCOMPARE(LeeLineas(archivo),
             QStringList({kSello + u"--> A"_s, kSello + u"   B"_s, kSello + u"   --> C"_s,
                          kSello + u"      D"_s, u"sigue"_s, kSello + u"   <-- C"_s,
                          kSello + u"<-- A"_s, kSello + u"E"_s}));
  }

  // An unmatched exit line leaves the level at 0, not -1: the next entry still indents.
  void salidaSinEntrada() {
    const QString archivo = Archivo(u"salida.log"_s);
    // If this exit took the level to -1, the entry of Y would only bring it back to 0 and Z would
    // lose its three spaces.
    LogSalida(u"X"_s, false, archivo);
    LogEntrada(u"Y"_s, false, archivo);
    EscribeLog(u"Z"_s, -1, true, false, archivo);
    LogSalida(u"Y"_s, false, archivo);
    QCOMPARE(LeeLineas(archivo), QStringList({kSello + u"<-- X"_s, kSello + u"--> Y"_s,
                                              kSello + u"   Z"_s, kSello + u"<-- Y"_s}));
    // The same on a thread that never logged before.
    const QString otro = Archivo(u"salida_hilo.log"_s);
    EnOtroHilo([&] {
      LogSalida(u"X"_s, false, otro);
      LogEntrada(u"Y"_s, false, otro);
      // Without a stamp the indentation is still written, so this line begins with the three
      // spaces themselves.
      EscribeLog(u"Z"_s, -1, false, false, otro);
    });
    const QStringList lineas = LeeLineas(otro);
    QCOMPARE(lineas.size(), 3);
    QVERIFY(lineas.at(0).startsWith(kSello + u"<-- X (ThreadID: "_s));
    QVERIFY(lineas.at(2).startsWith(u"   Z (ThreadID: "_s));
  }

  void soloDebugSinModoDebug() {
    const QString archivo = Archivo(u"debug.log"_s);
    // A suppressed entry must not raise the level either: "visible" is expected below without
    // indentation.
    LogEntrada(u"oculta"_s, true, archivo);
    EscribeLog(u"oculta"_s, -1, true, true, archivo, 1, 1);
    QVERIFY(!QFile::exists(archivo));
    EscribeLog(u"visible"_s, -1, true, false, archivo);
    AsignaModoDebug(true);
    QVERIFY(ModoDebug());
    // With debug mode on, the same debug-only flag lets the lines through.
    LogEntrada(u"depurando"_s, true, archivo);
    LogSalida(u"depurando"_s, true, archivo);
    AsignaModoDebug(false);
    QVERIFY(!ModoDebug());
    QCOMPARE(LeeLineas(archivo), QStringList({kSello + u"visible"_s, kSello + u"--> depurando"_s,
                                              kSello + u"<-- depurando"_s}));
  }

  // Lines from the main thread have no suffix; those from another thread end with its number in
  // parentheses.
  void sufijoDeHilo() {
    const QString archivo = Archivo(u"hilos.log"_s);
    EscribeLog(u"principal"_s, -1, true, false, archivo);
    quint32 id = 0;
    EnOtroHilo([&] {
#ifdef Q_OS_LINUX
      // Has to be taken inside the worker, since gettid() returns the number of the calling
      // thread.
      id = quint32(gettid());
#endif
      EscribeLog(u"trabajador"_s, -1, true, false, archivo);
    });
    const QStringList lineas = LeeLineas(archivo);
    QCOMPARE(lineas.size(), 2);
    QCOMPARE(lineas.at(0), kSello + u"principal"_s);
    // \Q and \E make the stamp literal text; its dot would otherwise match any character.
    const QRegularExpression sufijo(u"^\\Q%1\\Etrabajador \\(ThreadID: (\\d+)\\)$"_s.arg(kSello));
    const QRegularExpressionMatch m = sufijo.match(lineas.at(1));
    QVERIFY2(m.hasMatch(), qPrintable(lineas.at(1)));
#ifdef Q_OS_LINUX
    QCOMPARE(m.captured(1).toUInt(), id);
#endif
  }

  void sinFechaHora() {
    const QString archivo = Archivo(u"sinsello.log"_s);
    // A level of 0 or more is used as given: 2 levels of three spaces make 6. The negative levels
    // below follow the current level, which is 0 here, so those lines start at the margin.
    EscribeLog(u"nivel dos"_s, 2, false, false, archivo);
    EscribeLog(u"nivel actual"_s, -1, false, false, archivo);
    EscribeLog(u"nivel negativo"_s, -5, false, false, archivo);
    QCOMPARE(LeeLineas(archivo),
             QStringList({u"      nivel dos"_s, u"nivel actual"_s, u"nivel negativo"_s}));
  }

  // Lines for a file that cannot be opened yet are kept and written by a later call; the
  // caller never sees an error.
  void archivoInaccesible() {
    // The folder "falta" does not exist yet, so the file cannot be created.
    const QString archivo = Archivo(u"falta/carpeta.log"_s);
    EscribeLog(u"primera"_s, -1, false, false, archivo);
    QVERIFY(!QFile::exists(archivo));
    // A call for another file must write only its own line; the kept line stays with the file it
    // was meant for.
    EscribeLog(u"otro archivo"_s, -1, false, false, Archivo(u"accesible.log"_s));
    QCOMPARE(LeeLineas(Archivo(u"accesible.log"_s)), QStringList({u"otro archivo"_s}));
    QVERIFY(QDir().mkpath(Archivo(u"falta"_s)));
    // The kept line goes out before the new one, so the file keeps the order of the calls.
    EscribeLog(u"segunda"_s, -1, false, false, archivo);
    QCOMPARE(LeeLineas(archivo), QStringList({u"primera"_s, u"segunda"_s}));
  }

  void volcadoSQL() {
    const QString dump = CarpetaPrograma() + u"DEBUG/SQLERROR_20240531_140307.250.txt"_s;
    // The lone \n after R05 must become \r\n while the existing \r\n stay single. The statement
    // already ends with a line break, so only one more is added to leave a blank line before the
    // exception data.
    GuardaErrorSQL(EKvnError(u"EZSQLException"_s, u"Table 'R05' doesn't exist"_s),
                   u"SELECT *\r\nFROM R05\nWHERE Tipo = 'C'\r\n"_s);
    QFile f(dump);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             u"SELECT *\r\nFROM R05\r\nWHERE Tipo = 'C'\r\n\r\n"
             "ExceptionClass: EZSQLException\r\nExceptionMessage: Table 'R05' doesn't exist\r\n"_s);
    f.close();
    // Two more dumps with the same stamp keep the first and take names of their own.
    GuardaErrorSQL(u"EOtra"_s, u"Acción inválida"_s, u"DELETE FROM X"_s);
    // The clock stands still, so the three dumps ask for the same name; the second gets "_2" and
    // the third "_3".
    GuardaErrorSQL(u"ETercera"_s, u"Otra más"_s, u"UPDATE Y"_s);
    // The first dump is read again to show that the later ones did not overwrite it.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(f.readAll()).startsWith(u"SELECT *"_s));
    f.close();
    QFile segundo(CarpetaPrograma() + u"DEBUG/SQLERROR_20240531_140307.250_2.txt"_s);
    QVERIFY(segundo.open(QIODevice::ReadOnly));
    QCOMPARE(
        QString::fromUtf8(segundo.readAll()),
        u"DELETE FROM X\r\n\r\nExceptionClass: EOtra\r\nExceptionMessage: Acción inválida\r\n"_s);
    QFile tercero(CarpetaPrograma() + u"DEBUG/SQLERROR_20240531_140307.250_3.txt"_s);
    QVERIFY(tercero.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(tercero.readAll()).startsWith(u"UPDATE Y"_s));
  }

  void inicioYFin() {
    const QString diario = ArchivoLogDelDia(Momento());
    // archivoDiarioYCambioDeMes writes to the file of this same day, and the comparison below
    // expects nothing but this test's lines.
    QFile::remove(diario);
    // The switches must be set before IniciaRegistro(), which takes the debug mode from them.
    AsignaParametros({u"-Debug"_s});
    IniciaRegistro();
    QVERIFY(ModoDebug());
    // Although the start line has an arrow, it does not raise the level: this text is expected
    // without indentation.
    EscribeLog(u"después"_s);
    TerminaRegistro();
    QCOMPARE(LeeLineas(diario),
             QStringList({kSello + u"--> Comienza el programa ..."_s, kSello + u"después"_s,
                          kSello + u"<-- Termina el programa."_s}));

    // Without the switch (and without a debugger) the debug-only lines are not written.
    QFile::remove(diario);
    AsignaParametros({});
    IniciaRegistro();
    QVERIFY(!ModoDebug());
    TerminaRegistro();
    QVERIFY(!QFile::exists(diario));
    AsignaParametros(QStringList{});
  }

  // Several threads at once: every line whole, each thread's lines in its own order.
  void variosHilos() {
    // With the default clock the stamps are not known beforehand, so the lines are matched by
    // their form.
    AsignaRelojRegistro({});
    const QString archivo = Archivo(u"concurrente.log"_s);
    constexpr int kHilos = 4;
    constexpr int kLineas = 400;
    std::vector<std::unique_ptr<QThread>> hilos;
    for (int h = 0; h < kHilos; ++h) {
      hilos.emplace_back(QThread::create([h, archivo] {
        for (int i = 0; i < kLineas; ++i) {
          LogEntrada(u"hilo %1 linea %2"_s.arg(h).arg(i), false, archivo);
          LogSalida(u"hilo %1 linea %2"_s.arg(h).arg(i), false, archivo);
        }
      }));
    }
    for (auto &hilo : hilos)
      hilo->start();
    // The main thread logs to the same file while the workers run, so lines with and without
    // suffix are mixed.
    for (int i = 0; i < kLineas; ++i)
      EscribeLog(u"hilo principal linea %1"_s.arg(i), -1, true, false, archivo);
    // The file may be read only after all the workers have ended.
    for (auto &hilo : hilos)
      QVERIFY(hilo->wait(60000));

    // The arrow must follow the stamp directly, which holds only if each thread has its own level;
    // a shared one would indent entries made while another thread is inside. The thread is matched
    // as a single digit, so kHilos cannot go above 10.
    const QRegularExpression forma(u"^\\d{4}/\\d\\d/\\d\\d - \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "
                                   "(-->|<--) hilo (\\d) linea (\\d+) \\(ThreadID: \\d+\\)$"_s);
    const QRegularExpression principal(
        u"^\\d{4}/\\d\\d/\\d\\d - \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: hilo principal linea (\\d+)$"_s);
    // The next step expected from each worker, where an entry and an exit count as one step each.
    std::vector<int> siguiente(kHilos, 0);
    int siguientePrincipal = 0;
    const QStringList lineas = LeeLineas(archivo);
    // 4 threads x 400 lines x 2, plus 400 from the main thread: 3600.
    QCOMPARE(lineas.size(), kHilos * kLineas * 2 + kLineas);
    for (const QString &linea : lineas) {
      if (const auto m = principal.match(linea); m.hasMatch()) {
        QCOMPARE(m.captured(1).toInt(), siguientePrincipal++);
        continue;
      }
      const QRegularExpressionMatch m = forma.match(linea);
      QVERIFY2(m.hasMatch(), qPrintable(linea));
      const int h = m.captured(2).toInt();
      QVERIFY(h < kHilos);
      // Entry then exit of line 0, entry then exit of line 1, ...
      const int paso = siguiente[h]++;
      QCOMPARE(m.captured(3).toInt(), paso / 2);
      QCOMPARE(m.captured(1), paso % 2 == 0 ? u"-->"_s : u"<--"_s);
    }
    // Confirms that no thread makes up for another's missing lines, which the total alone would
    // not show.
    for (int h = 0; h < kHilos; ++h)
      QCOMPARE(siguiente[h], kLineas * 2);
    QCOMPARE(siguientePrincipal, kLineas);
  }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKvnDebugUtils)
#include "tst_kvndebugutils.moc"
