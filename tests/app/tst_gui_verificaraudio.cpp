// "Verificar audio" in the working window: the log from a private MariaDB server with the
// `Archivo` of each event, spots put on the air through the sox chain into the logger's
// recordings, their masters in the station's library folder; the ticked commercials checked
// on the window's worker, the states in the grid's "Audio" column, nothing cut. And the
// "Ajustar al audio" box kept in the ini file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "app/ui/FedatosFrm.h"
#include "app/ui/FedatosMainFrm.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "forms/ConfiguracionEstaciones.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/KvnProgreso.h"
#include "hilos/ui/KvnProgressFrm.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "support/ArbolGrabador.h"
#include "support/ArchivoArrendado.h"
#include "support/AudioAire.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int d, int h, int n, int s) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

template <typename T> T *Hijo(QWidget *w, const char *nombre) {
  T *h = w->findChild<T *>(QString::fromLatin1(nombre));
  if (!h)
    qFatal("falta el control %s", nombre);
  return h;
}

} // namespace

class TestVerificarAudioVentana : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  std::unique_ptr<ProgresoVentana> progreso_;
  QTemporaryDir dir_;
  QString grabaciones_, biblioteca_, salida_;
  QString aire16_; // the recording of the 16th
  int estacion_ = 0;
  int otra_ = 0;
  int desfaseAire_ = 0; // the aired spot's offset as put on the air, in ms

  void Evento(FechaHora inicio, int segundos, int tipoAudio, const QString &clave,
              const QVariant &archivo) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = tipoAudio;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = u"Anunciante "_s + clave;
    e.Fuente = u"PAUTA"_s;
    const qint64 id = servidor_->InsertaEvento(e);
    servidor_->Ejecuta(u"UPDATE REPORTES_VOXETA_2024.R03 SET Archivo = %1 WHERE ID = %2"_s.arg(
        LiteralMariaDB(archivo), QString::number(id)));
  }

  // Picks the station, sets the range with every class, and presses "&Mostrar".
  void Muestra(TfrmFedatos *w, int estacion, int desde, int hasta) {
    QVERIFY(w->EligeEstacion(estacion));
    Hijo<QDateEdit>(w, "Fecha1")->setDate(QDate(2024, 3, desde));
    Hijo<QDateEdit>(w, "Fecha2")->setDate(QDate(2024, 3, hasta));
    Hijo<QCheckBox>(w, "chkComerciales")->setChecked(true);
    Hijo<QCheckBox>(w, "chkOtrosAudios")->setChecked(true);
    QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
    Espera(w);
  }

  void Espera(TfrmFedatos *w) { QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 120000); }

  QAction *Verificar(TfrmFedatos *w) {
    return Hijo<QAction>(w->Grilla()->dbtvReportes(), "Verificaraudio1");
  }

  // The grid row of a key (-1 when not shown).
  static int Fila(TfrmFedatos *w, const QString &clave) {
    ProxyReporte *p = w->Grilla()->Proxy();
    for (int r = 0; r < p->rowCount(); ++r)
      if (p->index(r, p->ColumnaDe("Clave")).data().toString() == clave)
        return r;
    return -1;
  }
  static QString Audio(TfrmFedatos *w, const QString &clave) {
    ProxyReporte *p = w->Grilla()->Proxy();
    const int fila = Fila(w, clave);
    return fila < 0 ? u"(no se muestra)"_s
                    : p->index(fila, p->ColumnaDe("Audio")).data().toString();
  }
  static QString Detalle(TfrmFedatos *w, const QString &clave) {
    ProxyReporte *p = w->Grilla()->Proxy();
    return p->index(Fila(w, clave), p->ColumnaDe("Audio")).data(Qt::ToolTipRole).toString();
  }
  static bool ColumnaVisible(TfrmFedatos *w) {
    const int col = w->Grilla()->Proxy()->ColumnaDe("Audio");
    return col >= 0 && !w->Grilla()->dbtvReportes()->isColumnHidden(col);
  }

  void AsignaBiblioteca(int estacion, const QString &carpeta) {
    {
      ConfiguracionEstaciones config(programa_->archivoConfigDb()); // adds the column
    }
    programa_->EjecutaSQL(u"UPDATE Estaciones SET RutaAudiosCabina = '%1' WHERE ID = %2"_s.arg(
        carpeta, QString::number(estacion)));
  }

  // Nothing is cut: the station's clip folder stays empty and no folder is asked for.
  void NadaCortado() {
    QCOMPARE(QDir(salida_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta).size(), 0);
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(1, 0, 0, 0));

    const QString fuentes = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"audios cabina/"_s);
    salida_ = dir_.filePath(u"fedatos/"_s);
    QVERIFY(QDir().mkpath(fuentes));
    QVERIFY(QDir().mkpath(biblioteca_ + u"Comerciales"_s));
    QVERIFY(QDir().mkpath(salida_));
    const QStringList spots = AudioAire::CreaSpotsDePrueba(fuentes);
    AudioAire::ExportaMaster(spots[0], biblioteca_ + u"Comerciales/BM2002.mp3"_s);
    AudioAire::ExportaMaster(spots[1], biblioteca_ + u"Comerciales/SF0415.mp3"_s);
    AudioAire::ExportaMaster(spots[2], biblioteca_ + u"Comerciales/AN1187.mp3"_s);
    const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 30.0, 3);
    const auto dur = [&](int i) { return int(std::ceil(AudioAire::Segundos(spots[i]))); };

    // The 15th from 10:00:00: the first spot 2.4 s after its logged time; where the second was
    // logged, the song plays instead.
    grabaciones_ = dir_.filePath(u"grabalia/"_s);
    const ArbolGrabador arbol(grabaciones_);
    AudioAire::OpcionesAire o;
    o.relleno = cancion;
    desfaseAire_ = 2400;
    AudioAire::EscribeAire(arbol, F(15, 10, 0, 0), {200.0}, {{spots[0], 22.4}}, o);
    Evento(F(15, 10, 0, 20), dur(0), 2, u"BM2002"_s, uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s);
    Evento(F(15, 10, 1, 0), dur(1), 7, u"SF0415"_s, uR"(C:\Voxeta\Comerciales\SF0415.mp3)"_s);
    Evento(F(15, 10, 1, 40), 20, 2, u"BM9999"_s, uR"(C:\Voxeta\Comerciales\BM9999.mp3)"_s);
    // A song, ticked as well: not a commercial, not checked.
    Evento(F(15, 10, 2, 20), 30, 1, u"M1"_s, uR"(C:\Voxeta\Musica\cancion.mp3)"_s);
    // The 16th: one more spot, on time, in an hour of its own.
    const QStringList aire16 =
        AudioAire::EscribeAire(arbol, F(16, 10, 0, 0), {120.0}, {{spots[2], 20.0}}, o);
    QCOMPARE(aire16.size(), 1);
    aire16_ = aire16[0];
    Evento(F(16, 10, 0, 20), dur(2), 2, u"AN1187"_s, uR"(C:\Voxeta\Comerciales\AN1187.mp3)"_s);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ =
        programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_, salida_);
    otra_ = programa_->AgregaEstacion(u"Radio 100.1"_s, servidor_->host(), grabaciones_, salida_);
    AsignaBiblioteca(estacion_, biblioteca_);
    AsignaBiblioteca(otra_, biblioteca_);
    OlvidaParametrosMP4Box();
    AsignaParametros({u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    dialogos_ = std::make_unique<DialogosGuionados>();
    progreso_ = std::make_unique<ProgresoVentana>();
    InstalaInterfazProgreso(progreso_.get());
  }
  void cleanup() {
    progreso_.reset();
    dialogos_.reset();
    AsignaParametros({});
    OlvidaParametrosMP4Box();
    programa_.reset();
  }
  void cleanupTestCase() { servidor_.reset(); }

  // Three ticked commercials (one aired late, one that did not air, one whose audio is not in
  // the library) and a ticked song: the column shows each state, the song is left out, the
  // summary counts them; nothing is cut.
  void verificaLasMarcadas() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, estacion_, 15, 15);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 4);
    QVERIFY(!ColumnaVisible(w));
    QAction *verificar = Verificar(w);
    QCOMPARE(verificar->text(), u"Verificar audio"_s);
    QVERIFY(w->Grilla()->dbtvReportes()->actions().contains(verificar));
    verificar->trigger();
    QVERIFY(w->Ocupado());
    Espera(w);

    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error), QStringList());
    QVERIFY(ColumnaVisible(w));
    ProxyReporte *p = w->Grilla()->Proxy();
    QCOMPARE(p->headerData(p->ColumnaDe("Audio"), Qt::Horizontal).toString(), u"Audio"_s);
    const QRegularExpressionMatch v =
        QRegularExpression(u"^verificado \\+(\\d+) ms$"_s).match(Audio(w, u"BM2002"_s));
    QVERIFY2(v.hasMatch(), qPrintable(Audio(w, u"BM2002"_s)));
    const int desfase = v.captured(1).toInt();
    QVERIFY2(std::abs(desfase - desfaseAire_) <= 10, qPrintable(v.captured(0)));
    QVERIFY2(Detalle(w, u"BM2002"_s).contains(u"Puntaje: "_s), qPrintable(Detalle(w, u"BM2002"_s)));
    QVERIFY(Detalle(w, u"BM2002"_s).contains(biblioteca_ + u"Comerciales/BM2002.mp3"_s));
    QCOMPARE(Audio(w, u"SF0415"_s), u"no coincide"_s);
    QVERIFY(Detalle(w, u"SF0415"_s).contains(u"Puntaje: "_s));
    QCOMPARE(Audio(w, u"BM9999"_s), u"sin audio"_s);
    QCOMPARE(Detalle(w, u"BM9999"_s),
             u"No está «BM9999.mp3» en la carpeta de audios de la cabina."_s);
    QCOMPARE(Audio(w, u"M1"_s), QString());
    QCOMPARE(w->Grilla()->TextoAudio(Fila(w, u"BM9999"_s)), u"sin audio"_s);

    // An airing that does not match makes the summary a warning.
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion), QStringList());
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Advertencia),
             QStringList{u"Audio revisado de 3 de 3 comerciales marcados (no se generó ningún "
                         "fedato):\n\nVerificados: 1\nNo coinciden: 1\nSin audio: 1\nCon error: "
                         "0\n\nMediana del desfase: +"_s +
                         QString::number(desfase) +
                         u" ms (positivo: salió después de la hora del registro).\n\n1 evento "
                         "marcado no es comercial y no se verificó."_s});
    NadaCortado();

    // The states stay with their rows when the grid filters them, and the column filters too.
    auto *cbCol = Hijo<QComboBox>(w->Grilla(), "cbFiltroColumna");
    auto *edFiltro = Hijo<QLineEdit>(w->Grilla(), "edFiltro");
    cbCol->setCurrentIndex(cbCol->findText(u"Clave"_s));
    edFiltro->setText(u"SF"_s);
    QCOMPARE(p->rowCount(), 1);
    QCOMPARE(Audio(w, u"SF0415"_s), u"no coincide"_s);
    cbCol->setCurrentIndex(cbCol->findText(u"Audio"_s));
    edFiltro->setText(u"no coincide"_s);
    QCOMPARE(p->rowCount(), 1);
    QCOMPARE(Fila(w, u"SF0415"_s), 0);
    edFiltro->clear();
    QCOMPARE(p->rowCount(), 4);
    // Unticking every row keeps the states.
    Hijo<QToolButton>(w, "SpeedButton2")->click();
    QCOMPARE(Audio(w, u"SF0415"_s), u"no coincide"_s);

    // Shown again: the column empties and hides.
    Muestra(w, estacion_, 15, 15);
    QCOMPARE(p->rowCount(), 4);
    QVERIFY(!ColumnaVisible(w));
    QCOMPARE(Audio(w, u"BM2002"_s), QString());
    QCOMPARE(Audio(w, u"SF0415"_s), QString());
  }

  // Another station chosen: the states of the rows shown go with them.
  void otraEstacionLimpia() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, estacion_, 15, 15);
    // Only the commercial whose audio is missing: quick, and still a state.
    Hijo<QToolButton>(w, "SpeedButton2")->click();
    ProxyReporte *p = w->Grilla()->Proxy();
    QVERIFY(p->setData(p->index(Fila(w, u"BM9999"_s), p->ColumnaDe("Seleccionado")), Qt::Checked,
                       Qt::CheckStateRole));
    Verificar(w)->trigger();
    Espera(w);
    QCOMPARE(Audio(w, u"BM9999"_s), u"sin audio"_s);
    QCOMPARE(Audio(w, u"BM2002"_s), QString());
    QVERIFY(dialogos_->mensajes(IconoDialogo::Informacion)
                .value(0)
                .startsWith(u"Audio revisado de 1 de 1 comercial marcado (no se generó"_s));
    QVERIFY(w->EligeEstacion(otra_));
    QVERIFY(!ColumnaVisible(w));
    Muestra(w, otra_, 15, 15);
    QCOMPARE(p->rowCount(), 4);
    QCOMPARE(Audio(w, u"BM9999"_s), QString());
    QVERIFY(!ColumnaVisible(w));
  }

  // What stops the check before it starts, said as the window's other actions say it; nothing
  // is run.
  void nadaQueVerificar_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("nada marcado") << 0 << u"- No hay eventos seleccionados para verificar."_s;
    QTest::newRow("solo una canción")
        << 1
        << u"- Ninguno de los eventos seleccionados es un comercial: solo los comerciales se "
           "verifican con su audio."_s;
    QTest::newRow("sin carpeta de audios")
        << 2
        << u"- La estación no tiene indicada su carpeta de audios de la cabina, donde están los "
           "audios de los comerciales:\n  Indíquela en «Carpeta de audios de la cabina:» del "
           "editor de estaciones (botón «Manejo de estaciones»)."_s;
    QTest::newRow("sin filas") << 3 << u"- La lista de eventos se encuentra vacía."_s;
  }
  void nadaQueVerificar() {
    QFETCH(int, caso);
    QFETCH(QString, mensaje);
    if (caso == 2)
      AsignaBiblioteca(estacion_, QString());
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    if (caso != 3)
      Muestra(w, estacion_, 15, 15);
    ProxyReporte *p = w->Grilla()->Proxy();
    if (caso == 0 || caso == 1)
      Hijo<QToolButton>(w, "SpeedButton2")->click();
    if (caso == 1)
      QVERIFY(p->setData(p->index(Fila(w, u"M1"_s), p->ColumnaDe("Seleccionado")), Qt::Checked,
                         Qt::CheckStateRole));
    Verificar(w)->trigger();
    Espera(w);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error),
             QStringList{u"Ocurrieron los siguientes errores:\n\n"_s + mensaje});
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion), QStringList());
    QVERIFY(!ColumnaVisible(w));
    for (const QString &clave : {u"BM2002"_s, u"SF0415"_s, u"BM9999"_s})
      QVERIFY(Audio(w, clave).isEmpty() || caso == 3);
    NadaCortado();
  }

  // The check of the 16th waits on a recording that does not answer: the window stays live
  // (its timers fire) and the 15th is already in the column; "Cancelar" gives the window back
  // and the row not reached stays empty, also once the file answers.
  void cancelarConGrabacionQueNoContesta() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, estacion_, 15, 16);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 5);
    const QString grabacion = aire16_;
    QVERIFY2(QFile::exists(grabacion), qPrintable(grabacion));
    CopiaArrendada arrendado(grabacion);
    QVERIFY2(arrendado.activo(), qPrintable(arrendado.error()));

    int tics = 0, ticsEsperando = 0;
    QTimer reloj;
    connect(&reloj, &QTimer::timeout, this, [&] {
      ++tics;
      if (w->Ocupado() && arrendado.Esperado())
        ++ticsEsperando;
    });
    reloj.start(1);
    Verificar(w)->trigger();
    QVERIFY(w->Ocupado());
    QTRY_VERIFY_WITH_TIMEOUT(arrendado.Esperado(), 120000);
    // The 15th reached the column while the 16th waits.
    QTRY_COMPARE_WITH_TIMEOUT(Audio(w, u"SF0415"_s), u"no coincide"_s, 120000);
    QVERIFY(ColumnaVisible(w));
    QVERIFY(Audio(w, u"BM2002"_s).startsWith(u"verificado "_s));
    QCOMPARE(Audio(w, u"BM9999"_s), u"sin audio"_s);
    QCOMPARE(Audio(w, u"AN1187"_s), QString());
    QTRY_VERIFY_WITH_TIMEOUT(ticsEsperando >= 3, 120000);
    QVERIFY(w->Ocupado());
    QVERIFY(!w->isEnabled());

    TKvnfrmProgress *v = progreso_->Ventana();
    QVERIFY(v);
    QVERIFY(v->BotonCancelar()->isVisible());
    v->BotonCancelar()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 30000);
    QVERIFY(w->isEnabled());
    QVERIFY(!progreso_->Ventana());
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores[0].startsWith(u"Se canceló la verificación del audio.\n\nLa verificación no "
                                   "respondió a la cancelación"_s),
             qPrintable(errores[0]));
    QCOMPARE(Audio(w, u"AN1187"_s), QString());
    QCOMPARE(Audio(w, u"SF0415"_s), u"no coincide"_s);

    // The file answers: the abandoned check ends without a word, and its late day is dropped.
    arrendado.Libera();
    QTRY_COMPARE_WITH_TIMEOUT(w->Trabajo()->HilosVivos(), 0, 120000);
    QCoreApplication::processEvents();
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error), errores);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion), QStringList());
    QCOMPARE(Audio(w, u"AN1187"_s), QString());
    NadaCortado();
  }

  // The 16th on its own: with nothing held, the check runs to the end.
  void otroDia() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, estacion_, 16, 16);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 1);
    Verificar(w)->trigger();
    Espera(w);
    QVERIFY2(
        QRegularExpression(u"^verificado [+-]?\\d+ ms$"_s).match(Audio(w, u"AN1187"_s)).hasMatch(),
        qPrintable(Audio(w, u"AN1187"_s) + dialogos_->mensajes(IconoDialogo::Error).join(u'\n')));
  }

  // The box beside the margin reads and writes [CONFIG] AjustarAlAudio with the window's
  // other choices.
  void ajustarAlAudioEnElIni_data() {
    QTest::addColumn<QVariant>("ini");
    QTest::addColumn<bool>("marcada");
    QTest::newRow("sin clave") << QVariant() << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("0") << QVariant(0) << false;
  }
  void ajustarAlAudioEnElIni() {
    QFETCH(QVariant, ini);
    QFETCH(bool, marcada);
    if (ini.isValid())
      programa_->EscribeIni(u"CONFIG"_s, u"AjustarAlAudio"_s, ini);
    {
      TFrmFedatosMain m;
      m.show();
      TfrmFedatos *w = m.frmFedatos();
      auto *chk = Hijo<QCheckBox>(w, "chkAjustarAlAudio");
      QCOMPARE(chk->text(), u"Ajustar al audio"_s);
      QVERIFY(chk->toolTip().contains(u"donde se encontró su audio"_s));
      // Beside the margin, in the same group.
      QCOMPARE(chk->parentWidget(), Hijo<QWidget>(w, "edSegundos")->parentWidget());
      QCOMPARE(chk->isChecked(), marcada);
      QCOMPARE(w->AjustarAlAudio(), marcada);
      chk->click();
      m.close();
    }
    QCOMPARE(programa_->LeeIni(u"CONFIG"_s, u"AjustarAlAudio"_s).toInt(), marcada ? 0 : 1);
    QCOMPARE(LeeAjustarAlAudioIni(), !marcada);
    TFrmFedatosMain otra;
    QCOMPARE(Hijo<QCheckBox>(otra.frmFedatos(), "chkAjustarAlAudio")->isChecked(), !marcada);
  }
};

int main(int argc, char **argv) {
  AplicacionFedatos app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TestVerificarAudioVentana prueba;
  return QTest::qExec(&prueba, argc, argv);
}

#include "tst_gui_verificaraudio.moc"
