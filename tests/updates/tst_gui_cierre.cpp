// Closing the program runs the update check: the window appears only when something is
// pending, and the program ends either way.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "PruebaActualizaciones.h"
#include "app/ui/FedatosMainFrm.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "updates/ui/ActualizacionesFrm.h"

using namespace Qt::StringLiterals;

// Drives the main window's close and observes two effects: the modal updates window it may raise
// and the requests reaching a local HTTPS server. One server serves the whole run, so its request
// list keeps growing, while the temporary program is rebuilt before each test and pointed at that
// server. Tests script the server's answer first, then close the window and compare the returned
// title, which is empty when no updates window appeared.
class TestGuiCierre : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;

  // Closes the main window; returns the title of the modal window it brought up, if any
  // ("&Cerrar" is pressed on it).
  QString CierraPrincipal() {
    QString titulo;
    QTimer vigia;
    // A modal window would hold up close(), so this timer presses its button from inside the modal
    // event loop. The cast gives null for no window or another class, and that tick does nothing.
    connect(&vigia, &QTimer::timeout, [&] {
      if (auto *frm = qobject_cast<TFrmActualizaciones *>(QApplication::activeModalWidget())) {
        titulo = frm->windowTitle();
        frm->btnCancelar()->click();
      }
    });
    vigia.start(20);
    TFrmFedatosMain m;
    m.show();
    m.close();
    return titulo;
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    programa_->AgregaEstacion(u"Estación"_s);
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
  }
  void cleanup() { programa_.reset(); }

  void nadaPendienteNoMuestraNada() {
    DialogosGuionados dialogos;
    servidor_->RespondeActualizaciones(Respuesta({}));
    // Requests from earlier tests are still listed; mid(antes) keeps just those of this close.
    const qsizetype antes = servidor_->peticiones().size();
    QCOMPARE(CierraPrincipal(), QString());
    const QStringList peticiones = servidor_->peticiones().mid(antes);
    QCOMPARE(peticiones.size(), 2);
    QVERIFY(peticiones[0].contains(u"programa=FEDATOS&version=1&"_s));
    QVERIFY(peticiones[1].contains(u"programa=korvan&version=0&"_s));
    QVERIFY(dialogos.llamadas().isEmpty());
  }

  void pendienteMuestraLaVentana() {
    DialogosGuionados dialogos;
    servidor_->RespondeActualizaciones(Respuesta({Registro(
        u"nuevo.txt"_s, u"1.0"_s, servidor_->url(u"nuevo.txt"_s), programa_->carpeta())}));
    QCOMPARE(CierraPrincipal(), u"Actualizaciones disponibles"_s);
    // The window was dismissed with btnCancelar, so the offered file must not be installed.
    QVERIFY(!QFileInfo::exists(programa_->carpeta() + u"nuevo.txt"_s));
  }

  void sinURLBaseNoPregunta() {
    // Replaces the address set by init(), which sets it again for the next test.
    ApuntaAServidor(QString(), QString());
    const qsizetype antes = servidor_->peticiones().size();
    QCOMPARE(CierraPrincipal(), QString());
    QCOMPARE(servidor_->peticiones().size(), antes);
  }
};

QTEST_MAIN(TestGuiCierre)
#include "tst_gui_cierre.moc"
