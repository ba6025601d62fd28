// The player dialogs offscreen, on the silent device, with the scripted user dialogs: the
// spot's second and clock time, the limit label, the event's end as the default end, the take
// buttons, the refusals, the dialog that closes itself, the manual clip named as the batch
// names its clips, a spot across the hour heard and cut over two recordings, jumps between
// recordings, and closing while the workers still run.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
#include "datos/TKvnMemTable.h"
#include "support/ArbolGrabador.h"
#include "support/ArchivoArrendado.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

// Only reached when something hangs: a busy machine makes everything here slower.
constexpr int kEspera = 30000;

FechaHora F(int h, int n, int s, int d = 15) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

QString Hora(const QTimeEdit *e) {
  return e->time().toString(QStringLiteral("HH:mm:ss"));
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
  // A spot across the hour: two short recordings, one after the other, on the 16th.
  QString antes_, despues_;
  // Two one-minute recordings on the 17th, for the jumps.
  QString minuto1_, minuto2_;

private Q_SLOTS:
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
    antes_ = arbol_->AgregaGrabacion(F(10, 0, 0, 16), Tono(4, {2.5}));
    despues_ = arbol_->AgregaGrabacion(F(10, 0, 4, 16), Tono(3, {1.0}));
    minuto1_ = arbol_->AgregaGrabacion(F(10, 0, 0, 17), Tono(60));
    minuto2_ = arbol_->AgregaGrabacion(F(10, 1, 0, 17), Tono(60));
  }

  void listaVacia() {
    DialogosGuionados d;
    TKvnMemTable vacia;
    Reproduciraudio1Click(arbol_->raiz(), &vacia);
    QCOMPARE(d.mensajes(IconoDialogo::Error),
             QStringList{QStringLiteral("Ocurrieron los siguientes errores:\n\n"
                                        "- La lista de spots se encuentra vacía.")});
  }

  void sinGrabacion() {
    DialogosGuionados d;
    QVERIFY(!ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(9, 30, 0)));
    QCOMPARE(
        d.mensajes(IconoDialogo::Error),
        QStringList{QStringLiteral(
            "No se encontraron archivos para la fecha y hora seleccionadas: ninguna grabación de "
            "su carpeta del mes comienza en esa hora. Revise la fecha y la hora, o la ruta a los "
            "archivos de Korvan Grabalia de la estación.")});
    QVERIFY(!ReproduceGrabacion(QString(), 0, Fedatos(), F(10, 30, 0)));
  }

  void abreEnElSegundoDelSpot() {
    DialogosGuionados d;
    double posicion = -1, transcurrido = -1;
    QString tiempo, limite, inicio, fin, titulo, grabacion;
    QElapsedTimer reloj;
    reloj.start();
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      // It plays from the spot's second; the display follows the player at its next tick.
      QTRY_VERIFY_WITH_TIMEOUT(f->KvnDXPlayer()->Position() >= 1800.05, kEspera);
      QTRY_VERIFY_WITH_TIMEOUT(!f->KvnAudioProgress()->TextoTiempo().isEmpty(), kEspera);
      tiempo = f->KvnAudioProgress()->TextoTiempo();
      titulo = f->windowTitle();
      grabacion = f->KvnAudioProgress()->TextoFila1();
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
    // Without the event's length the end is the recording's.
    QCOMPARE(fin, QStringLiteral("11:00:00"));
    QCOMPARE(titulo, QStringLiteral("Reproducir fedato"));
    // The display names the recording by what a clerk reads: its date and hours.
    QCOMPARE(grabacion, QStringLiteral("15/03/2024 10:00:00 – 11:00:00"));
  }

  // "Hora de fin" is the event's end, within what the recordings hold.
  void finDelEvento_data() {
    QTest::addColumn<FechaHora>("momento");
    QTest::addColumn<qint64>("duracionMs");
    QTest::addColumn<QString>("inicio");
    QTest::addColumn<QString>("fin");
    QTest::newRow("spot de 25 s") << F(14, 0, 3) << qint64(25000) << u"14:00:03"_s << u"14:00:28"_s;
    QTest::newRow("fracción de segundo")
        << F(14, 0, 3) << qint64(25200) << u"14:00:03"_s << u"14:00:29"_s;
    QTest::newRow("pasa del final sin grabación siguiente")
        << F(14, 59, 50) << qint64(30000) << u"14:59:50"_s << u"14:59:59"_s;
  }
  void finDelEvento() {
    QFETCH(FechaHora, momento);
    QFETCH(qint64, duracionMs);
    QFETCH(QString, inicio);
    QFETCH(QString, fin);
    DialogosGuionados d;
    QString inicioVisto, finVisto;
    qsizetype grabaciones = 0;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      inicioVisto = Hora(f->edTimeInicio());
      finVisto = Hora(f->edTimeFin());
      grabaciones = f->Cadena().size();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), momento, {duracionMs, {}, {}}));
    QCOMPARE(inicioVisto, inicio);
    QCOMPARE(finVisto, fin);
    QCOMPARE(grabaciones, 1);
    QVERIFY(d.llamadas().isEmpty());
  }

  // The save prompt opens in the station's clip folder with the batch's name for the clip's
  // start, never the name of a file already there; without a folder, in the home folder.
  void nombreDelLote_data() {
    QTest::addColumn<QString>("carpeta");
    QTest::addColumn<bool>("ocupado");
    QTest::addColumn<QString>("propuesto");
    // The station's folder is its last batch's: the clip goes in "Manuales" below it.
    const QString clips = dir_.filePath(u"clips"_s);
    QTest::newRow("carpeta de la estación")
        << clips << false << clips + u"/Manuales/Radio 98.5_20240315_140003.m4a"_s;
    QTest::newRow("nombre ya usado")
        << clips << true << clips + u"/Manuales/Radio 98.5_20240315_140003 (2).m4a"_s;
    QTest::newRow("sin carpeta") << QString() << false
                                 << QDir::homePath() + u"/Radio 98.5_20240315_140003.m4a"_s;
  }
  void nombreDelLote() {
    QFETCH(QString, carpeta);
    QFETCH(bool, ocupado);
    QFETCH(QString, propuesto);
    if (!carpeta.isEmpty()) {
      QDir(carpeta).removeRecursively();
      QVERIFY(QDir().mkpath(carpeta));
      // A batch's package in the station's folder.
      QFile m(carpeta + u"/manifiesto_20240315_150000.json"_s);
      QVERIFY(m.open(QIODevice::WriteOnly));
    }
    if (ocupado) {
      QVERIFY(QDir().mkpath(carpeta + u"/Manuales"_s));
      QFile f(carpeta + u"/Manuales/Radio 98.5_20240315_140003.m4a"_s);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    DialogosGuionados d; // the prompt is cancelled: nothing is cut
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->btnGenera()->click();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 3),
                               {25000, u"Radio 98.5"_s, carpeta}));
    const auto guardar = d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar.first().texto, propuesto);
    QCOMPARE(guardar.first().titulo, u"Guardar fedato como"_s);
    QVERIFY(d.mensajes(IconoDialogo::Informacion).isEmpty());
    if (!carpeta.isEmpty()) {
      QCOMPARE(QDir(carpeta).entryList(QDir::Files).size(), 1); // the manifest only
      QCOMPARE(QDir(carpeta + u"/Manuales"_s).entryList(QDir::Files).size(), ocupado ? 1 : 0);
    }
  }

  // A folder holding a batch's package, chosen in the prompt, is refused with the reason:
  // nothing is cut into it.
  void noEnLaCarpetaDeUnPaquete() {
    const QString paquete = dir_.filePath(u"paquete"_s);
    QDir(paquete).removeRecursively();
    QVERIFY(QDir().mkpath(paquete));
    QFile m(paquete + u"/manifiesto_20240315_150000.json"_s);
    QVERIFY(m.open(QIODevice::WriteOnly));
    m.close();
    DialogosGuionados d;
    d.ResponderTexto(paquete + u"/manual.m4a"_s);
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->btnGenera()->click();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 3),
                               {25000, u"Radio 98.5"_s, paquete}));
    const QStringList errores = d.mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores[0].contains(u"tiene el paquete de un lote de fedatos"_s) &&
                 errores[0].contains(paquete + u"/Manuales"_s),
             qPrintable(errores[0]));
    QCOMPARE(QDir(paquete).entryList({u"*.m4a"_s}, QDir::Files), QStringList());
  }

  // A spot across the hour plays on into the next recording without closing, keeps the times
  // chosen, is cut whole over both recordings, and the dialog closes at the end of the last.
  void spotQueCruzaLaHora() {
    DialogosGuionados d;
    const QString salida = dir_.filePath(u"cruce.m4a"_s);
    d.ResponderTexto(salida);
    QStringList tocados;
    QString limite, inicio, fin, primera, segunda, etiqueta, inicio2, fin2;
    bool sonando = false;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      connect(f->KvnDXPlayer(), &TKvnDXPlayer::OnPlay, f,
              [&tocados, f] { tocados << f->KvnDXPlayer()->FileName(); });
      tocados << f->KvnDXPlayer()->FileName(); // already playing when shown
      limite = f->lblHorarioLimite()->text();
      inicio = Hora(f->edTimeInicio());
      fin = Hora(f->edTimeFin());
      primera = f->TextoGrabacion();
      QTRY_VERIFY_WITH_TIMEOUT(f->GrabacionActual() == 1, 20000);
      QVERIFY(f->isVisible());
      segunda = f->KvnAudioProgress()->TextoFila1();
      etiqueta = f->lblFileName()->text();
      inicio2 = Hora(f->edTimeInicio());
      fin2 = Hora(f->edTimeFin());
      sonando = f->KvnDXPlayer()->IsPlaying();
      f->btnGenera()->click();
      // Not touched by the user: it closes itself at the end of the second recording.
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(10, 0, 1, 16),
                               {5000, u"Radio 98.5"_s, dir_.path()}));
    QCOMPARE(tocados, QStringList({antes_, despues_}));
    QCOMPARE(limite, u"Entre las 10:00:00 y las 10:00:07."_s);
    QCOMPARE(inicio, u"10:00:01"_s);
    QCOMPARE(fin, u"10:00:06"_s);
    QCOMPARE(primera, u"16/03/2024 10:00:00 – 10:00:04"_s);
    QCOMPARE(segunda, u"16/03/2024 10:00:04 – 10:00:07"_s);
    QCOMPARE(etiqueta, QFileInfo(despues_).fileName());
    QCOMPARE(inicio2, inicio);
    QCOMPARE(fin2, fin);
    QVERIFY(sonando);
    QCOMPARE(d.mensajes(IconoDialogo::Informacion),
             QStringList{u"El fedato fue generado exitosamente:\n"_s + salida});
    // The marks at 10:00:02.5 (first recording) and 10:00:05 (second) lie 1.5 s and 4 s into
    // the five-second clip; past the join, within half an AAC frame (64 ms at 8 kHz): the first
    // recording holds whole frames only.
    const QList<double> marcas = BuscaMarcas(salida);
    QCOMPARE(marcas.size(), 2);
    QVERIFY2(std::abs(marcas[0] - 1.5) < 0.03 && std::abs(marcas[1] - 4.0) < 0.07,
             qPrintable(QStringLiteral("%1 %2").arg(marcas[0]).arg(marcas[1])));
    QVERIFY2(std::abs(DecodificaGrabacion(salida).segundos() - 5.0) < 0.07,
             qPrintable(QString::number(DecodificaGrabacion(salida).segundos())));
  }

  // "Generar archivo" cuts on the dialog's worker: while the cut waits on a recording that does
  // not answer, a timer of the window keeps ticking, and a second press cuts nothing more.
  void generarDejaLaVentanaViva() {
    DialogosGuionados d;
    const QString salida = dir_.filePath(u"mientras tanto/"_s);
    QVERIFY(QDir().mkpath(salida));
    d.ResponderTexto(salida + u"primero.m4a"_s);
    d.ResponderTexto(salida + u"segundo.m4a"_s); // only asked if the second press counted
    int tics = 0, ticsEsperando = 0;
    bool cortando = false, esperado = false, terminado = false;
    QString error;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      // The first recording plays; the cut also reads the next one, held here.
      f->KvnDXPlayer()->Pause();
      CopiaArrendada arrendado(despues_);
      if (!arrendado.activo()) {
        error = arrendado.error();
        f->reject();
        return;
      }
      QTimer reloj;
      connect(&reloj, &QTimer::timeout, f, [&] {
        ++tics;
        if (f->Cortando() && arrendado.Esperado())
          ++ticsEsperando;
      });
      reloj.start(1);
      f->btnGenera()->click();
      cortando = f->Cortando();
      QTRY_VERIFY_WITH_TIMEOUT(arrendado.Esperado(), kEspera);
      esperado = true;
      QTRY_VERIFY_WITH_TIMEOUT(ticsEsperando >= 3, kEspera);
      // Pressed again while the cut waits: the button and the handler both let it pass.
      f->btnGenera()->click();
      f->btnGeneraClick();
      arrendado.Libera();
      QTRY_VERIFY_WITH_TIMEOUT(!f->Cortando(), kEspera);
      terminado = true;
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(10, 0, 1, 16),
                               {5000, u"Radio 98.5"_s, dir_.path()}));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(cortando);
    QVERIFY(esperado);
    QVERIFY(terminado);
    QVERIFY2(ticsEsperando >= 3, qPrintable(QString::number(ticsEsperando)));
    QCOMPARE(d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar).size(), 1);
    QCOMPARE(d.mensajes(IconoDialogo::Informacion),
             QStringList{u"El fedato fue generado exitosamente:\n"_s + salida + u"primero.m4a"_s});
    QCOMPARE(QDir(salida).entryList(QDir::Files), QStringList{u"primero.m4a"_s});
    QVERIFY2(
        std::abs(DecodificaGrabacion(salida + u"primero.m4a"_s).segundos() - 5.0) < 0.07,
        qPrintable(QString::number(DecodificaGrabacion(salida + u"primero.m4a"_s).segundos())));
  }

  // Closing the dialog while a clip is being cut waits for it: the clip is written, its message
  // shown, and then the dialog closes.
  void cerrarMientrasCortaEsperaElFedato() {
    DialogosGuionados d;
    const QString salida = dir_.filePath(u"al cerrar.m4a"_s);
    d.ResponderTexto(salida);
    bool abiertoTrasCerrar = false;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->KvnDXPlayer()->Pause();
      f->edTimeInicio()->setTime(QTime(14, 0, 3));
      f->edTimeFin()->setTime(QTime(14, 0, 25));
      f->btnGenera()->click();
      f->reject();
      abiertoTrasCerrar = f->isVisible() && f->Cortando();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 0),
                               {0, u"Radio 98.5"_s, dir_.path()}));
    QVERIFY(abiertoTrasCerrar);
    QCOMPARE(d.mensajes(IconoDialogo::Informacion),
             QStringList{u"El fedato fue generado exitosamente:\n"_s + salida});
    QVERIFY2(std::abs(DecodificaGrabacion(salida).segundos() - 22.0) < 0.05,
             qPrintable(QString::number(DecodificaGrabacion(salida).segundos())));
  }

  // The jump buttons move over both recordings of the chain; past its ends they do nothing.
  void saltosEntreGrabaciones() {
    QList<QPair<QString, double>> lugares;
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      TKvnDXPlayer *p = f->KvnDXPlayer();
      p->Pause();
      auto anota = [&] { lugares.append({f->Archivo(), p->Position()}); };
      anota();                      // 55 s into the first
      f->JvSpeedButton2()->click(); // +30: 25 s into the second
      anota();
      f->JvSpeedButton1()->click(); // -10: 15 s
      anota();
      f->JvSpeedButton1()->click(); // 5 s
      f->JvSpeedButton1()->click(); // back into the first, 55 s
      anota();
      f->JvSpeedButton2()->click(); // 25 s into the second
      f->JvSpeedButton2()->click(); // 55 s
      f->JvSpeedButton2()->click(); // past the end: stays
      anota();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(10, 0, 55, 17),
                               {10000, u"Radio 98.5"_s, dir_.path()}));
    const QList<QPair<QString, double>> esperados{
        {minuto1_, 55}, {minuto2_, 25}, {minuto2_, 15}, {minuto1_, 55}, {minuto2_, 55}};
    QCOMPARE(lugares.size(), esperados.size());
    for (qsizetype i = 0; i < lugares.size(); ++i) {
      QCOMPARE(lugares[i].first, esperados[i].first);
      QVERIFY2(std::abs(lugares[i].second - esperados[i].second) < 0.3,
               qPrintable(QStringLiteral("%1: %2").arg(i).arg(lugares[i].second)));
    }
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
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 0),
                               {0, u"Radio 98.5"_s, dir_.path()}));
    const auto guardar = d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar.first().texto, dir_.filePath(u"Manuales/Radio 98.5_20240315_140003.m4a"_s));
    QCOMPARE(d.mensajes(IconoDialogo::Informacion),
             QStringList{u"El fedato fue generado exitosamente:\n"_s + salida});
    const QList<double> marcas = BuscaMarcas(salida);
    QCOMPARE(marcas.size(), 2);
    QVERIFY2(std::abs(marcas[0] - 2.0) < 0.03 && std::abs(marcas[1] - 17.0) < 0.03,
             qPrintable(QStringLiteral("%1 %2").arg(marcas[0]).arg(marcas[1])));
    QVERIFY2(std::abs(DecodificaGrabacion(salida).segundos() - 22.0) < 0.05,
             qPrintable(QString::number(DecodificaGrabacion(salida).segundos())));
  }

  // A file already under the chosen name stays as it was: the clip takes " (2)" and the message
  // names the file actually written.
  void fedatoManualNoReemplaza() {
    DialogosGuionados d;
    const QString elegido = dir_.filePath(QStringLiteral("ocupado.m4a"));
    QFile previo(elegido);
    QVERIFY(previo.open(QIODevice::WriteOnly));
    previo.write("de otro lote");
    previo.close();
    d.ResponderTexto(elegido);
    AlMostrarse([&](TFrmFedatosPlayer *f) {
      f->edTimeInicio()->setTime(QTime(14, 0, 3));
      f->edTimeFin()->setTime(QTime(14, 0, 25));
      f->btnGenera()->click();
      f->reject();
    });
    QVERIFY(ReproduceGrabacion(arbol_->raiz(), 0, Fedatos(), F(14, 0, 0),
                               {0, u"Radio 98.5"_s, dir_.path()}));
    const QString escrito = dir_.filePath(QStringLiteral("ocupado (2).m4a"));
    QCOMPARE(d.mensajes(IconoDialogo::Informacion),
             QStringList{u"El fedato fue generado exitosamente:\n"_s + escrito});
    QVERIFY(previo.open(QIODevice::ReadOnly));
    QCOMPARE(previo.readAll(), QByteArray("de otro lote"));
    QVERIFY2(std::abs(DecodificaGrabacion(escrito).segundos() - 22.0) < 0.05,
             qPrintable(QString::number(DecodificaGrabacion(escrito).segundos())));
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
