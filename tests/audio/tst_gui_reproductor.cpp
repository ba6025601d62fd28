// The player dialogs offscreen, on the silent device, with the scripted user dialogs: the
// spot's second and clock time, the limit label, the take buttons, the refusals, the dialog
// that closes itself, the manual clip, and closing while the workers still run.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "audio/KvnDXPlayer.h"
#include "audio/ui/FedatosPlayer.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "common/TKvnMemTable.h"
#include "support/ArbolGrabador.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

namespace {

// Only reached when something hangs: a busy machine makes everything here slower.
constexpr int kEspera = 30000;

FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

OpcionesGrabacion Tono(double segundos, QList<double> marcas = {}) {
  OpcionesGrabacion o;
  o.segundos = segundos;
  o.contenido = ContenidoGrabacion::Tono;
  o.amplitudTono = 0.05;
  o.marcas = marcas;
  return o;
}

// Runs `accion` on the dialog once it is shown modally; it must close it.
void AlMostrarse(std::function<void(TFrmFedatosPlayer *)> accion) {
  QTimer::singleShot(0, qApp, [accion] {
    auto *f = qobject_cast<TFrmFedatosPlayer *>(QApplication::activeModalWidget());
    QVERIFY(f);
    accion(f);
  });
}

ClaseReproductor Fedatos() {
  return [] { return new TFrmFedatosPlayer; };
}

} // namespace

class TestGuiReproductor : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<ArbolGrabador> arbol_;
  QString hora10_, corta_, hora14_;

private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = std::make_unique<ProgramaTemporal>();
    // The clip tool built beside the tests.
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    arbol_ = std::make_unique<ArbolGrabador>(dir_.filePath(QStringLiteral("grabalia")));
    hora10_ = arbol_->AgregaGrabacion(F(10, 0, 0), Tono(3600));
    corta_ = arbol_->AgregaGrabacion(F(12, 0, 0), Tono(1.5));
    hora14_ = arbol_->AgregaGrabacion(F(14, 0, 0), Tono(3599.6, {5.0, 20.0}));
  }

  void listaVacia() {
    DialogosGuionados d;
    TKvnMemTable vacia;
    Reproduciraudio1Click(arbol_->raiz(), &vacia);
    QCOMPARE(d.mensajes(IconoDialogo::Error),
             QStringList{QStringLiteral("Ocurrieron los siguientes errores:\n\n"
                                        "- La lista de spots se encuentra vacia.")});
  }

  void sinGrabacion() {
    DialogosGuionados d;
    QVERIFY(!ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(9, 30, 0)));
    QCOMPARE(
        d.mensajes(IconoDialogo::Error),
        QStringList{QStringLiteral("No se encontraron archivos para la fecha hora seleccionada.")});
    QVERIFY(!ReproduceGrabacion(QString(), 0, Fedatos(), F(10, 30, 0)));
  }

  void abreEnElSegundoDelSpot() {
    DialogosGuionados d;
    double posicion = -1, transcurrido = -1;
    QString tiempo, limite, inicio, fin;
    QElapsedTimer reloj;
    reloj.start();
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      // It plays from the spot's second; the display follows the player at its next tick.
      QTRY_VERIFY_WITH_TIMEOUT(f->KvnDXPlayer()->Position() >= 1800.05, kEspera);
      QTRY_VERIFY_WITH_TIMEOUT(!f->KvnAudioProgress()->TextoTiempo().isEmpty(), kEspera);
      tiempo = f->KvnAudioProgress()->TextoTiempo();
      posicion = f->KvnDXPlayer()->Position();
      transcurrido = reloj.nsecsElapsed() / 1e9;
      limite = f->lblHorarioLimite()->text();
      inicio = f->edTimeInicio()->time().toString(QStringLiteral("HH:mm:ss"));
      fin = f->edTimeFin()->time().toString(QStringLiteral("HH:mm:ss"));
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(10, 30, 0)));
    // Never ahead of the time the dialog has been playing.
    QVERIFY2(posicion >= 1800.05 && posicion <= 1800 + transcurrido,
             qPrintable(QStringLiteral("%1 tras %2 s").arg(posicion).arg(transcurrido)));
    // The clock time of what was heard: from 10:30:00 on, shown before the position was read.
    const QTime hora = QTime::fromString(tiempo.left(8), QStringLiteral("HH:mm:ss"));
    QVERIFY2(hora.isValid() && tiempo.size() == 10 && tiempo[8] == u'.', qPrintable(tiempo));
    QVERIFY2(hora >= QTime(10, 30) && hora.msecsSinceStartOfDay() <=
                                          QTime(10, 0).msecsSinceStartOfDay() + posicion * 1000,
             qPrintable(tiempo));
    QCOMPARE(limite, QStringLiteral("Entre las 10:00:00 y las 11:00:00."));
    QCOMPARE(inicio, QStringLiteral("10:30:00"));
    QCOMPARE(fin, QStringLiteral("11:00:00"));
  }

  void seCierraSoloAlTerminar() {
    // A guard closes the dialog only if it stays open far longer than its 1.5 s.
    bool forzado = false;
    QTimer guardia;
    guardia.setSingleShot(true);
    connect(&guardia, &QTimer::timeout, this, [&] {
      if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        forzado = true;
        d->reject();
      }
    });
    guardia.start(kEspera);
    TFrmAudioPlayer::Reproduce(Fedatos(), corta_, 0, 0, TTimeleftStyle::tsShowPlayed, F(12, 0, 0));
    QVERIFY(!forzado);
  }

  void conPausaQuedaAbierto() {
    bool abierto = false;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->btnPause()->click(); // pause
      f->btnPause()->click(); // resume: the user took the transport
      // Once the file has played to its end, the dialog is still there.
      connect(f->KvnDXPlayer(), &TKvnDXPlayer::OnStop, f, [&abierto, f] {
        QTimer::singleShot(0, f, [&abierto, f] {
          abierto = f->isVisible();
          f->reject();
        });
      });
    });
    TFrmAudioPlayer::Reproduce(Fedatos(), corta_, 0, 0, TTimeleftStyle::tsShowPlayed, F(12, 0, 0));
    QVERIFY(abierto);
  }

  void tomaInicioYFin() {
    QString inicio, fin, limite;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->KvnDXPlayer()->Pause();
      f->KvnDXPlayer()->setPosition(12.7);
      f->btnSetinicio()->click();
      f->btnSetFin()->click();
      inicio = f->edTimeInicio()->time().toString(QStringLiteral("HH:mm:ss"));
      fin = f->edTimeFin()->time().toString(QStringLiteral("HH:mm:ss"));
      limite = f->lblHorarioLimite()->text();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 0)));
    QCOMPARE(inicio, QStringLiteral("14:00:12"));
    QCOMPARE(fin, QStringLiteral("14:00:13"));
    QCOMPARE(limite, QStringLiteral("Entre las 14:00:00 y las 14:59:59."));
  }

  void rechazos() {
    DialogosGuionados d;
    d.ResponderPregunta(true);
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->edTimeInicio()->setTime(QTime(14, 10));
      f->edTimeFin()->setTime(QTime(14, 10));
      f->btnGenera()->click();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 0)));
    const auto preguntas = d.llamadasDe(DialogosGuionados::Tipo::Pregunta);
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.first().texto,
             QStringLiteral("Ocurrieron errores al realizar la operación. ¿Desea verlos?"));
    const auto vistos = d.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
    QCOMPARE(vistos.size(), 1);
    QVERIFY(vistos.first().texto.contains(QStringLiteral("Se produjeron los siguientes errores:")));
    QVERIFY(vistos.first().contenido.contains(
        QStringLiteral("La hora de inicio no puede ser mayor a la hora de fin")));
    QVERIFY(d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar).isEmpty());
  }

  void fedatoManual() {
    // Marks at 5 s and 20 s of the 14:00 recording; the clip from 14:00:03 to 14:00:25 holds
    // them at 2 s and 17 s.
    DialogosGuionados d;
    const QString salida = dir_.filePath(QStringLiteral("manual.m4a"));
    d.ResponderTexto(salida);
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->edTimeInicio()->setTime(QTime(14, 0, 3));
      f->edTimeFin()->setTime(QTime(14, 0, 25));
      f->btnGenera()->click();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 0)));
    const auto guardar = d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar.first().texto, QStringLiteral("20240315140003.m4a"));
    QCOMPARE(d.mensajes(IconoDialogo::Informacion),
             QStringList{QStringLiteral("El fedato fué generado exitosamente.")});
    const QList<double> marcas = BuscaMarcas(salida);
    QCOMPARE(marcas.size(), 2);
    QVERIFY2(std::abs(marcas[0] - 2.0) < 0.03 && std::abs(marcas[1] - 17.0) < 0.03,
             qPrintable(QStringLiteral("%1 %2").arg(marcas[0]).arg(marcas[1])));
    QVERIFY2(std::abs(DecodificaGrabacion(salida).segundos() - 22.0) < 0.05,
             qPrintable(QString::number(DecodificaGrabacion(salida).segundos())));
  }

  void cleanupTestCase() {
    AsignaParametros({});
    OlvidaParametrosMP4Box();
  }

  void cerrarConTrabajadoresEnCurso() {
    // Cue detection and wave peaks of an hour-long file still run when the dialog goes.
    for (int i = 0; i < 20; ++i) {
      auto *f = new TFrmFedatosPlayer;
      f->KvnDXPlayer()->setAudioDeviceIndex(0);
      f->KvnDXPlayer()->setAutoGetWave(true);
      f->AsignaArchivo(hora10_);
      f->KvnDXPlayer()->Play();
      f->show();
      QTest::qWait(i % 5);
      delete f;
    }
    QTest::qWait(300); // anything still posted would land now
  }
};

QTEST_MAIN(TestGuiReproductor)
#include "tst_gui_reproductor.moc"
