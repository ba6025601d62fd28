// The progress window over the progress API: nested bars and levels, rows reused after a
// removal, widening, Cancelar, the focus given back, misuse reports, the counted busy cursor.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "common/CarpetaPrograma.h"
#include "hilos/KvnProgreso.h"
#include "hilos/ui/KvnProgressFrm.h"
#include "registro/kvnDebugUtils.h"
#include "support/DialogosGuionados.h"

// The window's side, counting how it is asked to show the state and the paints of the first
// bar that happen while it is asked.
class VentanaContada : public ProgresoVentana, public QObject {
public:
  // pintadas counts every paint of a watched widget; pintadasDentro counts the part of them that
  // arrived before a Refresca call returned.
  int actualizaciones = 0, refrescos = 0, pintadas = 0, pintadasDentro = 0;

  void Actualiza(const EstadoProgreso &estado, int indice) override {
    ++actualizaciones;
    ProgresoVentana::Actualiza(estado, indice);
  }
  // The filter runs on this same object during the base call, so a bar repainted at once raises
  // pintadas before the call returns. With 2 paints before and 3 after, pintadasDentro grows by 1;
  // a paint left to the event loop adds nothing.
  void Refresca(const EstadoProgreso &estado) override {
    ++refrescos;
    const int antes = pintadas;
    ProgresoVentana::Refresca(estado);
    pintadasDentro += pintadas - antes;
  }
  void CuentaPintadas(QWidget *w) { w->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint)
      ++pintadas;
    // False lets the event go on to the widget, so counting a paint does not stop it.
    return false;
  }
};

class TestProgresoVentana : public QObject {
  Q_OBJECT

  std::unique_ptr<VentanaContada> interfaz_;
  QTemporaryDir dir_;

  // Null while no progress window exists; several cases rely on that to check that it is gone. It
  // needs the interface made by init.
  TKvnfrmProgress *Ventana() const { return interfaz_->Ventana(); }

private Q_SLOTS:
  void initTestCase() { AsignaCarpetaPrograma(dir_.path()); }
  // Each case gets its own interface, so the counters start at zero. The progress API receives a
  // plain pointer and interfaz_ keeps the ownership.
  void init() {
    interfaz_ = std::make_unique<VentanaContada>();
    InstalaInterfazProgreso(interfaz_.get());
    AsignaModoDebug(false);
  }
  // The progress state outlives a case, and one that fails midway leaves its bars open. Removing
  // bar 0 takes the ones above it too; this is done while the interface still exists, and only
  // then is it destroyed.
  void cleanup() {
    while (ProgresoEstado().ventana)
      ProgresoQuita(0);
    interfaz_.reset();
    AsignaModoDebug(false);
  }

  // The third argument, 3, limits the rows shown. The fourth bar still gets index 3, but the
  // window keeps three rows.
  void nivelesAnidados() {
    QCOMPARE(ProgresoCrea(10, QStringLiteral("Uno"), 3), 0);
    QVERIFY(Ventana() && Ventana()->isVisible());
    QCOMPARE(Ventana()->windowTitle(), QStringLiteral("Por favor espere…"));
    QCOMPARE(ProgresoCrea(10, QStringLiteral("Dos"), 3), 1);
    QCOMPARE(ProgresoCrea(10, QStringLiteral("Tres"), 3), 2);
    QCOMPARE(ProgresoCrea(10, QStringLiteral("Cuatro"), 3), 3);
    QCOMPARE(Ventana()->Barras(), 3);
    QCOMPARE(Ventana()->Etiqueta(2)->text(), QStringLiteral("Tres"));
    DialogosGuionados dialogos;
    // In debug mode a misuse would open a dialog, so the empty list of calls shows that moving the
    // hidden bar 3 is valid and not an error.
    AsignaModoDebug(true);
    ProgresoIncrementa(3, 5, QStringLiteral("no se ve"));
    QVERIFY(dialogos.llamadas().isEmpty());
    ProgresoIncrementa(1, 4, QStringLiteral("Dos bis"));
    QCOMPARE(Ventana()->Barra(1)->value(), 4);
    QCOMPARE(Ventana()->Etiqueta(1)->text(), QStringLiteral("Dos bis"));
    ProgresoAsigna(0, 7);
    ProgresoMaximo(0, 20);
    QCOMPARE(Ventana()->Barra(0)->value(), 7);
    QCOMPARE(Ventana()->Barra(0)->maximum(), 20);
    // Bars stack 40 pixels apart, labels above them.
    QCOMPARE(Ventana()->Barra(1)->geometry(), QRect(16, 63, Ventana()->width() - 32, 16));
    // With 40 pixels a row, row 0 has its label at 8 and its bar at 23; row 1 therefore has them
    // at 48 and 63. The left margin is 16 for both, and the bar's width leaves another 16 on the
    // right.
    QCOMPARE(Ventana()->Etiqueta(1)->pos(), QPoint(16, 48));
  }

  void quitaYReusaFila() {
    ProgresoCrea(1, QStringLiteral("a"));
    ProgresoCrea(1, QStringLiteral("b"));
    ProgresoCrea(1, QStringLiteral("c"));
    const int alto = Ventana()->height();
    // Removing an index removes the bars nested above it as well: of 0, 1 and 2 only 0 is left, so
    // the next bar created gets index 1 again.
    ProgresoQuita(1);
    QCOMPARE(Ventana()->Barras(), 1);
    QCOMPARE(ProgresoCrea(5, QStringLiteral("d")), 1);
    QCOMPARE(Ventana()->Barras(), 2);
    QCOMPARE(Ventana()->Barra(1)->y(), 63);
    QCOMPARE(Ventana()->Etiqueta(1)->text(), QStringLiteral("d"));
    QCOMPARE(Ventana()->height(), alto); // never shrinks
  }

  void devuelveElFoco() {
    QWidget forma;
    auto *a = new QLineEdit(&forma);
    auto *b = new QLineEdit(&forma);
    b->move(0, 30);
    forma.show();
    QApplication::setActiveWindow(&forma);
    b->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&forma));
    QTRY_COMPARE(QApplication::focusWidget(), b);
    ProgresoCrea(3, QStringLiteral("x"));
    // Moves the form's own focus away from b while the progress is open. Without this step b would
    // end up focused even if nothing restored it.
    a->setFocus();
    ProgresoQuita(0);
    QVERIFY(!Ventana());
    QTRY_COMPARE(QApplication::focusWidget(), b);
  }

  void ensanchaSinEncoger() {
    ProgresoCrea(1, QStringLiteral("corto"));
    QCOMPARE(Ventana()->width(), 271);
    const QString largo(30, u'M');
    // The text decides the width: the label grows to fit it and the window is the label plus 16
    // pixels on each side, hence the 32 in the checks below.
    ProgresoIncrementa(0, 1, largo);
    const int ancho = Ventana()->width();
    QVERIFY(ancho > 271);
    QCOMPARE(ancho, Ventana()->Etiqueta(0)->width() + 32);
    QCOMPARE(Ventana()->Barra(0)->width(), ancho - 32);
    // Never wider than the screen.
    ProgresoIncrementa(0, 0, QString(400, u'M'));
    QCOMPARE(Ventana()->width(), Ventana()->screen()->availableGeometry().width());
    // A step of 0 changes only the text, as the bar already stands at its maximum of 1. Neither a
    // shorter text nor a new short bar may narrow the window.
    ProgresoIncrementa(0, 0, QStringLiteral("corto"));
    ProgresoCrea(1, QStringLiteral("otro corto"));
    QCOMPARE(Ventana()->width(), Ventana()->screen()->availableGeometry().width());
  }

  void cancelar() {
    ProgresoCrea(5, QStringLiteral("Generando fedatos ..."), 3,
                 QStringLiteral("Por favor espere ..."), true);
    QPushButton *btn = Ventana()->BotonCancelar();
    QVERIFY(btn->isVisible());
    QCOMPARE(btn->text(), QStringLiteral("Cancelar"));
    QVERIFY(btn->y() >= 40 + 24);
    QVERIFY(Ventana()->height() >= btn->y() + btn->height());
    QVERIFY(!ProgresoCancelado());
    QTest::mouseClick(btn, Qt::LeftButton);
    QVERIFY(ProgresoCancelado());
    QVERIFY(!btn->isEnabled());
    // A new bar clears the cancelled state, but the button stays disabled after its click. It also
    // stays visible although this bar does not ask for it, because the first one did and is still
    // open.
    ProgresoCrea(2, QStringLiteral("otra"));
    QVERIFY(!ProgresoCancelado());
    QVERIFY(!btn->isEnabled());
    QVERIFY(btn->isVisible());
  }

  // The operation numbers are those of the switch in usoSinVentana; 3 falls into its default
  // branch, so a new row needs a case of its own there.
  void usoSinVentana_data() {
    QTest::addColumn<int>("operacion");
    QTest::addColumn<QString>("texto");
    QTest::newRow("quita") << 0
                           << "La forma frmProgress no está asignada. Se está intentando quitar un "
                              "progreso que no existe.";
    QTest::newRow("incrementa") << 1
                                << "La forma frmProgress no está asignada. Se está intentando "
                                   "incrementar un progreso que no existe.";
    QTest::newRow("asigna") << 2
                            << "La forma frmProgress no está asignada. Se está intentando asignar "
                               "el progreso de un progreso que no existe.";
    QTest::newRow("maximo") << 3
                            << "La forma frmProgress no está asignada. Se está intentando cambiar "
                               "el máximo de un progreso que no existe.";
  }
  void usoSinVentana() {
    QFETCH(int, operacion);
    QFETCH(QString, texto);
    // Kept as a lambda because the same misuse is made twice: in debug mode it must open an error
    // dialog, outside it no dialog.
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
    AsignaModoDebug(true);
    llama();
    QCOMPARE(dialogos.mensajes(IconoDialogo::Error), QStringList{texto});
    AsignaModoDebug(false);
    llama();
    // Still the one dialog of the first call: the second added none.
    QCOMPARE(dialogos.llamadas().size(), 1);
    QFile log(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(texto));
    QVERIFY(!Ventana());
  }

  // A worker that reports every row: its changes reach the window together, in one refresh
  // from the event loop that draws nothing at once, and the figures shown are exact.
  void progresoDeOtroHiloAgrupado() {
    constexpr int filas = 20000;
    ProgresoCrea(filas, QStringLiteral("Cargando datos ..."));
    interfaz_->CuentaPintadas(Ventana()->Barra(0));
    // Whatever creating the bar added is discarded, so that the counts below belong to the
    // worker's changes alone.
    interfaz_->actualizaciones = interfaz_->refrescos = 0;
    std::unique_ptr<QThread> hilo(QThread::create([] {
      for (int i = 0; i < filas; ++i)
        ProgresoIncrementa(0, 1, i == filas / 2 ? QStringLiteral("A la mitad") : QString());
      ProgresoMaximo(0, filas + 5);
    }));
    hilo->start();
    // The main thread runs no events meanwhile: every change is still waiting.
    QVERIFY(hilo->wait());
    QCOMPARE(Ventana()->Barra(0)->value(), 0);
    QCOMPARE(ProgresoEstado().barras.at(0).posicion, 0);
    // Retrying runs the event loop, which is what lets the waiting changes through: 20000 steps of
    // 1 and one change of maximum end in a single Refresca.
    QTRY_COMPARE(Ventana()->Barra(0)->value(), filas);
    QCOMPARE(Ventana()->Barra(0)->maximum(), filas + 5);
    QCOMPARE(Ventana()->Etiqueta(0)->text(), QStringLiteral("A la mitad"));
    QCOMPARE(interfaz_->refrescos, 1);
    QCOMPARE(interfaz_->actualizaciones, 0);
    QCOMPARE(interfaz_->pintadasDentro, 0);
    // The paint does come later, from the event loop. It also proves that the filter was counting,
    // without which the zero above would mean nothing.
    QTRY_VERIFY(interfaz_->pintadas > 0);
  }

  // A worker's bar changes are applied before its own removal of the bar, which waits for the
  // main thread; nothing reaches a bar that is gone.
  void ordenDeUnHilo() {
    constexpr int filas = 3000;
    DialogosGuionados dialogos;
    AsignaModoDebug(true);
    int indice = -1;
    std::unique_ptr<QThread> hilo(QThread::create([&indice] {
      indice = ProgresoCrea(filas, QStringLiteral("Cargando datos ..."));
      for (int i = 0; i < filas; ++i) {
        ProgresoIncrementa(indice, 1);
        // Mixes an absolute value into the relative steps: 101 steps are made, the bar goes back
        // to 0 and 2899 more follow.
        if (i == 100)
          ProgresoAsigna(indice, 0);
      }
      ProgresoQuita(indice);
    }));
    QVERIFY(!ProgresoEstado().ventana);
    hilo->start();
    // Polled through the event loop and not with wait(): the worker's removal needs this thread,
    // and blocking here would leave each waiting for the other.
    QTRY_VERIFY(hilo->isFinished());
    QCOMPARE(indice, 0);
    QVERIFY(!ProgresoEstado().ventana);
    QVERIFY(!Ventana());
    // With debug mode on, a change that reached a bar already removed would have shown a dialog.
    QCOMPARE(dialogos.llamadas().size(), 0);
  }

  // A worker's BarraSinEspera waits for nothing: the worker opens it under the main thread's
  // bar and moves it while the main thread waits for the worker and runs no events; then the
  // window shows it with the figures given, and only the main thread's bar once it is gone.
  void barraSinEsperaDeOtroHilo() {
    ProgresoCrea(1, QStringLiteral("Principal"));
    // movida tells this thread that the bar has been opened and moved; quitar keeps the worker
    // inside the bar's scope until the window has been checked.
    QSemaphore movida, quitar;
    std::unique_ptr<QThread> hilo(QThread::create([&] {
      {
        BarraSinEspera barra(10, QStringLiteral("Del hilo"), true);
        barra.Incrementa(3);
        barra.Incrementa(4);
        movida.release();
        quitar.acquire();
      }
    }));
    hilo->start();
    // Blocks without running events, so a bar that waited for the main thread would hang here. The
    // state still holds one bar afterwards, because the worker's changes have not been applied
    // yet.
    movida.acquire();
    QCOMPARE(ProgresoEstado().barras.size(), 1);
    QTRY_COMPARE(ProgresoEstado().barras.size(), 2);
    QCOMPARE(ProgresoEstado().barras.at(1).etiqueta, QStringLiteral("Del hilo"));
    QCOMPARE(ProgresoEstado().barras.at(1).maximo, 10);
    QCOMPARE(ProgresoEstado().barras.at(1).posicion, 7);
    QVERIFY(ProgresoEstado().cancelarVisible);
    QTRY_COMPARE(Ventana()->Barras(), 2);
    QCOMPARE(Ventana()->Barra(1)->value(), 7);
    // Lets the worker leave the inner block, where the bar's destructor removes it. As that does
    // not wait for this thread either, the plain wait() below can return.
    quitar.release();
    QVERIFY(hilo->wait());
    QTRY_COMPARE(ProgresoEstado().barras.size(), 1);
    QCOMPARE(ProgresoEstado().barras.at(0).etiqueta, QStringLiteral("Principal"));
    QVERIFY(Ventana());
  }

  // Calls are counted: after two CursorEspera, one CursorNormal leaves the count at 1 and the
  // cursor still busy.
  void cursorContado() {
    QVERIFY(!QApplication::overrideCursor());
    CursorEspera();
    CursorEspera();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    CursorNormal();
    QVERIFY(QApplication::overrideCursor());
    // While the progress window exists the cursor calls are left alone.
    ProgresoCrea(1, QStringLiteral("x"));
    // Ignored because the window exists, so the count stays at 1 and the call after ProgresoQuita
    // is the one that brings it to 0.
    CursorNormal();
    QVERIFY(QApplication::overrideCursor());
    ProgresoQuita(0);
    CursorNormal();
    QVERIFY(!QApplication::overrideCursor());
    CursorNormal(); // below zero stays at zero
    // Had the extra CursorNormal taken the count to -1, this call would only bring it back to 0
    // and no busy cursor would appear.
    CursorEspera();
    QVERIFY(QApplication::overrideCursor());
    CursorNormal();
    QVERIFY(!QApplication::overrideCursor());
  }
};

QTEST_MAIN(TestProgresoVentana)
#include "tst_gui_progreso.moc"
