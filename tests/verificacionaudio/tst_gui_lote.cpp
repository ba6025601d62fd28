// The working window's batch checks the clips' audio with the station's library (from
// Config.db) on its worker, and with [CONFIG] AjustarAlAudio=1 cuts a verified clip where its
// audio aired: the booth log from a private MariaDB server, spots put on the air through the
// sox chain, the real clip tool.
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "app/ui/FedatosFrm.h"
#include "app/ui/FedatosMainFrm.h"
#include "clips/MP4BoxParams.h"
#include "clips/Manifiesto.h"
#include "common/Parametros.h"
#include "forms/ConfiguracionEstaciones.h"
#include "hilos/KvnProgreso.h"
#include "hilos/ui/KvnProgressFrm.h"
#include "support/ArbolGrabador.h"
#include "support/ArchivoArrendado.h"
#include "support/AudioAire.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "verificacionaudio/VerificacionAudio.h"

using namespace Qt::StringLiterals;

namespace {

// One recording and three logged events are prepared once, then a single test takes them through
// the real window: choose the station, query the day, generate the clips. The result is followed
// from the closing message to the manifest and on to the clip itself. The offset shown in the
// message becomes the expected value for the manifest, so those two must agree to the millisecond,
// while the comparisons with the constructed times allow 10 ms.
FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

// The working window as a clerk opens it, with the real clip tool, scripted dialogs and the
// progress window; the clip tool's setting is put back when it goes, also after a failed check.
struct Ventana {
  DialogosGuionados dialogos;
  ProgresoVentana progreso;
  std::optional<TFrmFedatosMain> principal;
  TfrmFedatos *w = nullptr;

  Ventana() {
    OlvidaParametrosMP4Box();
    AsignaParametros({u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    InstalaInterfazProgreso(&progreso);
    principal.emplace();
    principal->show();
    w = principal->frmFedatos();
  }
  ~Ventana() {
    AsignaParametros({});
    OlvidaParametrosMP4Box();
  }
};

} // namespace

class TestGuiLoteAudio : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  QTemporaryDir dir_;
  // grabaciones_ ends with a separator and biblioteca_ does not, so code that uses the library
  // adds the slash itself.
  QString grabaciones_, biblioteca_;

  // Logs one airing in two steps: the record is inserted without its audio path, then the returned
  // id is used to fill in Archivo.
  void Evento(FechaHora inicio, int segundos, const QString &clave, const QString &archivo) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = 2;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = u"Mueblería Díaz"_s;
    e.Fuente = u"PAUTA"_s;
    const qint64 id = servidor_->InsertaEvento(e);
    // The table is the one for March 2024, so a change of year or month in F needs the same change
    // here. LiteralMariaDB quotes the path because its backslashes would otherwise be read as
    // escapes.
    servidor_->Ejecuta(u"UPDATE REPORTES_VOXETA_2024.R03 SET Archivo = %1 WHERE ID = %2"_s.arg(
        LiteralMariaDB(archivo), QString::number(id)));
  }

private Q_SLOTS:
  void initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    servidor_ = std::make_unique<ServidorMariaDB>();
    // Checked first, because the table and the events below need a running server.
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(0, 0, 0));
    const QString fuentes = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"audios cabina"_s);
    QVERIFY(QDir().mkpath(fuentes));
    QVERIFY(QDir().mkpath(biblioteca_));
    const QStringList spots = AudioAire::CreaSpotsDePrueba(fuentes);
    // Only spots 2 and 3 get a master. Spot 1 is aired but not exported, so its clip can only end
    // as "sin audio".
    AudioAire::ExportaMaster(spots[2], biblioteca_ + u"/AN1187.mp3"_s);
    AudioAire::ExportaMaster(spots[3], biblioteca_ + u"/ESPIGA.mp3"_s);
    const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 30.0, 3);
    // The furniture spot logged at 10:00:30 aired 1.6 s late; the bakery's logged at 10:01:20
    // never aired; the one logged at 10:02:00 has no master in the library.
    grabaciones_ = dir_.filePath(u"grabalia/"_s);
    const ArbolGrabador arbol(grabaciones_);
    AudioAire::OpcionesAire o;
    o.relleno = cancion;
    // Positions are seconds from 10:00:00: 31.6 is 10:00:31.6, which is 1.6 s after the logged
    // 10:00:30, and 120.0 is exactly 10:02:00. The song fills the rest, including 10:01:20.
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {200.0}, {{spots[2], 31.6}, {spots[1], 120.0}}, o);
    // The log holds whole seconds, so lengths are rounded up: a spot of 19.2 s would be logged as
    // 20, and the logged stretch is not shorter than the spot.
    const auto dur = [&](int i) { return int(std::ceil(AudioAire::Segundos(spots[i]))); };
    Evento(F(10, 0, 30), dur(2), u"AN1187"_s, uR"(C:\Voxeta\Comerciales\AN1187.mp3)"_s);
    Evento(F(10, 1, 20), dur(3), u"ESPIGA"_s, uR"(C:\Voxeta\Comerciales\ESPIGA.mp3)"_s);
    Evento(F(10, 2, 0), dur(1), u"SF0415"_s, uR"(C:\Voxeta\Comerciales\SF0415.mp3)"_s);
  }
  void cleanupTestCase() { servidor_.reset(); }

  // The station with its library in Config.db; its id.
  int Estacion(ProgramaTemporal &programa) {
    servidor_->EscribeCabinaCnf(programa.carpeta());
    const int estacion = programa.AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_);
    {
      ConfiguracionEstaciones config(programa.archivoConfigDb()); // adds the column
    }
    programa.EjecutaSQL(u"UPDATE Estaciones SET RutaAudiosCabina = '%1' WHERE ID = %2"_s.arg(
        biblioteca_ + u'/', QString::number(estacion)));
    return estacion;
  }

  // The day's log shown in the window, 3 s margins.
  static void Muestra(TfrmFedatos *w, int estacion) {
    QVERIFY(w->EligeEstacion(estacion));
    w->findChild<QSpinBox *>(u"edSegundos"_s)->setValue(3);
    w->findChild<QDateEdit *>(u"Fecha1"_s)->setDate(QDate(2024, 3, 15));
    w->findChild<QDateEdit *>(u"Fecha2"_s)->setDate(QDate(2024, 3, 15));
    QTest::mouseClick(w->findChild<QPushButton *>(u"btnAvanzado"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 60000);
  }

  void verificaYAjusta() {
    ProgramaTemporal programa;
    const int estacion = Estacion(programa);
    programa.EscribeIni(u"CONFIG"_s, u"AjustarAlAudio"_s, 1);
    Ventana ventana;
    TfrmFedatos *w = ventana.w;
    DialogosGuionados &dialogos = ventana.dialogos;
    Muestra(w, estacion);
    const QString salida = dir_.filePath(u"salida"_s);
    QVERIFY(QDir().mkpath(salida));
    dialogos.ResponderTexto(salida);
    QTest::mouseClick(w->findChild<QPushButton *>(u"btnGenera"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 120000);

    // The closing message counts the states, as the command line does, and warns of the two
    // commercials that did not verify.
    QCOMPARE(dialogos.mensajes(IconoDialogo::Informacion), QStringList());
    const QStringList info = dialogos.mensajes(IconoDialogo::Advertencia);
    QCOMPARE(info.size(), 1);
    QVERIFY2(info[0].contains(u"\n\nAtención: 2 de 3 comerciales no se verificaron por audio"_s),
             qPrintable(info[0]));
    const QRegularExpressionMatch linea =
        QRegularExpression(u"\nVerificación por audio: 1 verificado, 1 no coincide, 1 sin audio, "
                           "0 con error; desfase mediano (\\d+) ms\\.\n"_s)
            .match(info[0]);
    QVERIFY2(linea.hasMatch(), qPrintable(info[0]));
    QVERIFY2(std::abs(linea.captured(1).toInt() - 1600) <= 10, qPrintable(info[0]));

    // The verified clip was cut where it aired; the others at the logged time.
    const QStringList manifiestos = QDir(salida).entryList({u"manifiesto_*.json"_s});
    QCOMPARE(manifiestos.size(), 1);
    QFile f(salida + u'/' + manifiestos[0]);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Manifiesto lote = Manifiesto::DeJson(QJsonDocument::fromJson(f.readAll()).object());
    QCOMPARE(lote.fedatos.size(), 3);
    for (const Manifiesto::Fedato &x : lote.fedatos) {
      QVERIFY(x.audio);
      if (x.evento.clave != u"AN1187"_s) {
        QVERIFY2(!x.inicioRegistro, qPrintable(x.evento.clave));
        QCOMPARE(*x.inicio, x.evento.inicio->masSegundos(-3));
        continue;
      }
      QCOMPARE(x.audio->estado, u"verificado"_s);
      QVERIFY(x.audio->desfaseMs);
      QCOMPARE(*x.audio->desfaseMs, linea.captured(1).toLongLong());
      QVERIFY(x.inicioRegistro && x.inicio);
      QCOMPARE(*x.inicioRegistro, F(10, 0, 27));
      QCOMPARE(*x.inicio, F(10, 0, 27).masMs(*x.audio->desfaseMs));
      const ResultadoAudio enClip =
          BuscaMasterEnArchivo(biblioteca_ + u"/AN1187.mp3"_s, salida + u'/' + x.archivo);
      QCOMPARE(TextoEstado(enClip.estado), u"verificado"_s);
      QVERIFY2(std::abs(enClip.desfaseMs - 3000) <= 10,
               qPrintable(QString::number(enClip.desfaseMs)));
    }
  }

  // Cancelar pressed while the batch's check waits on the recording (a lease holds it, as a
  // share that does not answer would): no clip is cut after it, and the closing message says
  // the batch was cancelled with none made.
  void cancelarDuranteLaVerificacion() {
    ProgramaTemporal programa;
    const int estacion = Estacion(programa);
    Ventana ventana;
    TfrmFedatos *w = ventana.w;
    DialogosGuionados &dialogos = ventana.dialogos;
    Muestra(w, estacion);

    CopiaArrendada arrendado(grabaciones_ + u"2024 03/"_s +
                             GeneradorGrabaciones::NombreGrabacion(F(10, 0, 0)));
    QVERIFY2(arrendado.activo(), qPrintable(arrendado.error()));

    const QString salida = dir_.filePath(u"cancelada"_s);
    QVERIFY(QDir().mkpath(salida));
    dialogos.ResponderTexto(salida);
    QTest::mouseClick(w->findChild<QPushButton *>(u"btnGenera"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(arrendado.Esperado(), 120000);
    QVERIFY(w->Ocupado());
    QCOMPARE(ProgresoEstado().barras.value(0).etiqueta, u"Verificando el audio…"_s);
    TKvnfrmProgress *v = ventana.progreso.Ventana();
    QVERIFY(v);
    v->BotonCancelar()->click();
    arrendado.Libera();
    QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 120000);

    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files), QStringList());
    // Cancelled: a warning.
    QCOMPARE(dialogos.mensajes(IconoDialogo::Informacion), QStringList());
    const QStringList info = dialogos.mensajes(IconoDialogo::Advertencia);
    QCOMPARE(info.size(), 1);
    QVERIFY2(info[0].startsWith(u"Se canceló la generación de fedatos.\n\n0 de 3 fedatos "
                                "generados en la carpeta:"_s),
             qPrintable(info[0]));
    QVERIFY2(!info[0].contains(u"verificado"_s), qPrintable(info[0]));
  }
};

// The windows need a full QApplication, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(TestGuiLoteAudio)
#include "tst_gui_lote.moc"
