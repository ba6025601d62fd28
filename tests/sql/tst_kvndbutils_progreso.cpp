// The progress stack and the busy cursor: bar indices and levels, removal, cancel, the
// reports of calls on a bar that does not exist, and the counted cursor, through a recording
// interface (what a window or a terminal line would be told).
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "common/CarpetaPrograma.h"
#include "hilos/KvnProgreso.h"
#include "hilos/ProgresoTerminal.h"
#include "registro/kvnDebugUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgresoGrabado.h"

namespace {

// Joins the text of the files found under LOGS at any depth. A LOGS folder that does not exist
// yields an empty string, the same as having logged nothing. The file order is not fixed, so
// callers should test for contained text or emptiness, not for a whole log.
QString Logs(const QString &carpeta) {
  QString todo;
  QDirIterator it(carpeta + QStringLiteral("/LOGS"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    todo += QString::fromUtf8(f.readAll());
  }
  return todo;
}

} // namespace

// The order of the slots matters: Qt Test runs them as declared, and programa_ lasts for the whole
// run, so log text piles up from one test to the next. nivelesYQuita needs empty logs and must
// stay ahead of sinVentana, which writes to them.
class TestProgreso : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void nivelesYQuita();
  void cancelar();
  void sinVentana_data();
  void sinVentana();
  void cursor();
  void lineaEnTerminal();

private:
  QTemporaryDir programa_;
  // Optional so that init() and cleanup() can build and destroy a recorder around each test and
  // data row, with its counts starting afresh.
  std::optional<ProgresoGrabado> grabado_;
};

void TestProgreso::initTestCase() {
  AsignaCarpetaPrograma(programa_.path());
}

void TestProgreso::init() {
  grabado_.emplace();
}

void TestProgreso::cleanup() {
  grabado_.reset();
  // sinVentana leaves debug mode on. Resetting it here covers a test that stopped at a failed
  // check too, since cleanup() still runs then.
  AsignaModoDebug(false);
}

void TestProgreso::nivelesYQuita() {
  QCOMPARE(ProgresoCrea(10, QStringLiteral("uno"), 3), 0);
  QCOMPARE(ProgresoCrea(20, QStringLiteral("dos"), 3), 1);
  QCOMPARE(ProgresoCrea(30, QStringLiteral("tres"), 3), 2);
  // The first three bars take indices 0 to 2. The fourth call returns 3, but the state still holds
  // three bars, so the caller gets an index with no bar behind it.
  QCOMPARE(ProgresoCrea(40, QStringLiteral("cuatro"), 3), 3);
  // Several bars share one window, so it is opened once.
  QCOMPARE(grabado_->abiertas, 1);
  QCOMPARE(ProgresoEstado().barras.size(), 3);
  ProgresoIncrementa(3, 5, QStringLiteral("nada")); // an index without a bar: ignored, silent
  ProgresoIncrementa(1, 5, QStringLiteral("dos bis"));
  ProgresoAsigna(0, 7);
  ProgresoMaximo(2, 99);
  QCOMPARE(grabado_->ultimo.barras[1].posicion, 5);
  QCOMPARE(grabado_->ultimo.barras[1].etiqueta, QStringLiteral("dos bis"));
  QCOMPARE(grabado_->ultimo.barras[0].posicion, 7);
  QCOMPARE(grabado_->ultimo.barras[2].maximo, 99);

  // Removing a bar also removes those above it: with bars 0, 1 and 2, taking out 1 leaves a single
  // bar, and the next one created gets index 1 again.
  ProgresoQuita(1);
  QCOMPARE(ProgresoEstado().barras.size(), 1);
  QCOMPARE(ProgresoCrea(5, QStringLiteral("otra"), 3), 1); // shown in the second row
  QCOMPARE(ProgresoEstado().barras.size(), 2);
  QCOMPARE(ProgresoEstado().barras[1].etiqueta, QStringLiteral("otra"));
  // Bar 1 goes along with bar 0, and an empty stack closes the window.
  ProgresoQuita(0);
  QVERIFY(!ProgresoEstado().ventana);
  QCOMPARE(grabado_->cerradas, 1);
  // While a window exists, a wrong index leaves no trace in the logs; sinVentana covers the case
  // without a window, which is logged.
  QVERIFY(Logs(programa_.path()).isEmpty());
}

void TestProgreso::cancelar() {
  // The last argument asks for the cancel button. The second bar below does not pass it, yet the
  // button remains.
  const int i = ProgresoCrea(3, QStringLiteral("Generando fedatos ..."), 3,
                             QStringLiteral("Por favor espere ..."), true);
  QVERIFY(!ProgresoCancelado());
  QVERIFY(ProgresoEstado().cancelarVisible);
  ProgresoPulsaCancelar();
  QVERIFY(ProgresoCancelado());
  const int j = ProgresoCrea(1, QStringLiteral("otra"));
  QVERIFY(!ProgresoCancelado());             // cleared by the next bar
  QVERIFY(ProgresoEstado().cancelarVisible); // stays shown
  ProgresoQuita(j);
  ProgresoQuita(i);
  QVERIFY(!ProgresoCancelado());
}

// Each row pairs the number that selects a call in sinVentana with the exact message expected. The
// four messages differ, so text logged by an earlier row cannot satisfy a later one.
void TestProgreso::sinVentana_data() {
  QTest::addColumn<int>("operacion");
  QTest::addColumn<QString>("texto");
  QTest::newRow("quita") << 0
                         << QStringLiteral("La forma frmProgress no está asignada. Se está "
                                           "intentando quitar un progreso que no existe.");
  QTest::newRow("incrementa") << 1
                              << QStringLiteral(
                                     "La forma frmProgress no está asignada. Se está "
                                     "intentando incrementar un progreso que no existe.");
  QTest::newRow("asigna") << 2
                          << QStringLiteral("La forma frmProgress no está asignada. Se está "
                                            "intentando asignar el progreso de un progreso que no "
                                            "existe.");
  QTest::newRow("maximo") << 3
                          << QStringLiteral("La forma frmProgress no está asignada. Se está "
                                            "intentando cambiar el máximo de un progreso que no "
                                            "existe.");
}

void TestProgreso::sinVentana() {
  QFETCH(int, operacion);
  QFETCH(QString, texto);
  auto llama = [operacion] {
    switch (operacion) {
    case 0:
      ProgresoQuita(0);
      break;
    case 1:
      ProgresoIncrementa(0, 1);
      break;
    case 2:
      ProgresoAsigna(0, 1);
      break;
    default:
      ProgresoMaximo(0, 1);
      break;
    }
  };
  DialogosGuionados dialogos;
  // With debug mode off the report goes to the log and no dialog appears; with it on, the same
  // call raises one error dialog with the same text.
  AsignaModoDebug(false);
  llama();
  QVERIFY(dialogos.llamadas().isEmpty());
  QVERIFY(Logs(programa_.path()).contains(texto));
  AsignaModoDebug(true);
  llama();
  QCOMPARE(dialogos.mensajes(IconoDialogo::Error), QStringList{texto});
}

void TestProgreso::cursor() {
  // The counter goes 1, 2, 1, and the interface hears of the first step alone. The second
  // CursorNormal() brings it to 0 and gives the false.
  CursorEspera();
  CursorEspera();
  CursorNormal();
  QCOMPARE(grabado_->cursores, QList<bool>{true});
  CursorNormal();
  QCOMPARE(grabado_->cursores, (QList<bool>{true, false}));
  // Left alone while the progress window exists.
  const int i = ProgresoCrea(1, QStringLiteral("x"));
  CursorEspera();
  CursorNormal();
  ProgresoQuita(i);
  QCOMPARE(grabado_->cursores.size(), 2);
  { CursorEsperaEnAlcance c; }
  // The scoped object has given back its count at the closing brace.
  QCOMPARE(ProgresoEstado().contadorCursor, 0);
}

// The command line's progress line, on a pseudo-terminal standing in for standard error.
void TestProgreso::lineaEnTerminal() {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int maestro = ::posix_openpt(O_RDWR | O_NOCTTY);
  QVERIFY(maestro >= 0);
  QVERIFY(::grantpt(maestro) == 0 && ::unlockpt(maestro) == 0);
  // The slave side can be opened only after grantpt() and unlockpt().
  const int esclavo = ::open(::ptsname(maestro), O_RDWR | O_NOCTTY);
  QVERIFY(esclavo >= 0);
  // Kept to restore standard error afterwards. No check stands between the two dup2() calls,
  // because a failing QVERIFY returns at once and would leave standard error on the
  // pseudo-terminal.
  const int errorOriginal = ::dup(STDERR_FILENO);
  ::dup2(esclavo, STDERR_FILENO);
  {
    // The inner block ends the object's life while standard error still points to the
    // pseudo-terminal.
    ProgresoTerminal terminal;
    InstalaInterfazProgreso(&terminal);
    // With a maximum of 4, each step of 1 is a quarter: the line shows 25% and then 50%.
    const int i = ProgresoCrea(4, QStringLiteral("Cargando datos ..."));
    ProgresoIncrementa(i, 1);
    ProgresoIncrementa(i, 1);
    ProgresoQuita(i);
  }
  ::dup2(errorOriginal, STDERR_FILENO);
  ::close(errorOriginal);
  ::close(esclavo);
  QByteArray leido;
  ::fcntl(maestro, F_SETFL, O_NONBLOCK);
  char bloque[512];
  // The slave is closed and the master does not block, so once the buffered text is read, read()
  // fails and ends the loop instead of waiting.
  for (ssize_t n; (n = ::read(maestro, bloque, sizeof bloque)) > 0;)
    leido.append(bloque, n);
  ::close(maestro);
  const QString texto = QString::fromUtf8(leido);
  QVERIFY2(texto.contains(QStringLiteral("\rCargando datos ... 25%")), qPrintable(texto));
  QVERIFY(texto.contains(QStringLiteral("\rCargando datos ... 50%")));
  QVERIFY(texto.endsWith(u'\r')); // the line is cleared when the bar goes
  QVERIFY(!InterfazProgresoInstalada());
}

QTEST_GUILESS_MAIN(TestProgreso)
#include "tst_kvndbutils_progreso.moc"
