// The working window end to end: start-up with a program folder, the ini margin, date
// coupling, a station's log from a private MariaDB server in the grid, ticks, the column
// filter, generating clips from generated recordings with the real clip tool (with Cancelar
// pressed on the progress window), and the general error report.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "app/ui/FedatosFrm.h"
#include "app/ui/FedatosMainFrm.h"
#include "audio/ui/FedatosPlayer.h"
#include "clips/MP4BoxParams.h"
#include "common/Errores.h"
#include "common/Parametros.h"
#include "datos/TKvnMemTable.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/KvnProgreso.h"
#include "hilos/ui/KvnProgressFrm.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "support/ArchivoArrendado.h"
#include "support/DialogosGuionados.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

// The closing line of a batch whose station has no signing identity.
QString SinFirma(int estacion) {
  return QStringLiteral("\nEl paquete no está firmado: la estación no tiene identidad de firma "
                        "(créela en la página «Firma» del editor de la estación o con "
                        "fedatos-cli firma crear --estacion %1).")
      .arg(estacion);
}
// The closing line of a batch whose station has no audio library.
const QString sinAudio = QStringLiteral("\nVerificación por audio: no se hizo; no se ha indicado "
                                        "la carpeta de audios de la cabina.");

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

class TestVentanaFedatos : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  std::unique_ptr<ProgresoVentana> progreso_;
  QTemporaryDir dir_;
  QString grabaciones_;
  int estacion_ = 0;

  void Evento(FechaHora inicio, int segundos, int tipoAudio, const QString &clave) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = tipoAudio;
    e.Clave = clave;
    e.Titulo = QStringLiteral("Título ") + clave;
    e.Interprete = QStringLiteral("Intérprete ") + clave;
    e.Fuente = QStringLiteral("PAUTA");
    servidor_->InsertaEvento(e);
  }

  // Picks the station, sets the range and the classes, and presses "&Mostrar".
  void Muestra(TfrmFedatos *w, QDate desde, QDate hasta, bool locuciones = false) {
    QVERIFY(w->EligeEstacion(estacion_));
    Hijo<QDateEdit>(w, "Fecha1")->setDate(desde);
    Hijo<QDateEdit>(w, "Fecha2")->setDate(hasta);
    Hijo<QCheckBox>(w, "chkLocuciones")->setChecked(locuciones);
    QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
    Espera(w);
  }

  // The show and generate actions work on their own thread; the window waits in its loop.
  void Espera(TfrmFedatos *w) { QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 60000); }

  void Genera(TfrmFedatos *w) {
    QTest::mouseClick(Hijo<QPushButton>(w, "btnGenera"), Qt::LeftButton);
    Espera(w);
  }

  void EscribeCabinaCnf(int puerto) {
    QFile f(programa_->carpeta() + QStringLiteral("/cabina.cnf"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[cabina]\nuser=korvan\npassword=%1\nport=%2\n")
                .arg(servidor_->contrasena())
                .arg(puerto)
                .toUtf8());
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  }

  QString Celda(TfrmFedatos *w, int fila, const char *campo) {
    ProxyReporte *p = w->Grilla()->Proxy();
    return p->index(fila, p->ColumnaDe(campo)).data().toString();
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(1, 0, 0, 0));
    Evento(F(5, 14, 7, 9), 10, 2, QStringLiteral("C0"));
    Evento(F(15, 10, 10, 0), 10, 2, QStringLiteral("C1"));
    Evento(F(15, 10, 10, 30), 15, 2, QStringLiteral("C2"));
    Evento(F(15, 10, 20, 0), 30, 1, QStringLiteral("M1"));
    Evento(F(15, 10, 30, 0), 10, 7, QStringLiteral("C3"));
    Evento(F(15, 10, 40, 0), 10, 2, QStringLiteral("C4"));
    Evento(F(15, 10, 50, 0), 10, 2, QStringLiteral("C5"));
    grabaciones_ = dir_.path() + QStringLiteral("/grabalia/");
    QDir().mkpath(grabaciones_ + QStringLiteral("2024 03"));
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + QStringLiteral("2024 03"),
                                           F(15, 10, 0, 0), o);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    programa_->AgregaEstacion(QStringLiteral("Aaa otra"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("/otra/ruta"));
    estacion_ =
        programa_->AgregaEstacion(QStringLiteral("Radio 98.5"), servidor_->host(), grabaciones_);
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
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

  void arranqueSinIniYSalir() {
    QVERIFY(!QFile::exists(programa_->archivoIni()));
    TFrmFedatosMain m;
    m.show();
    QVERIFY(m.windowTitle().startsWith(QStringLiteral("Fedatos de transmisión v")));
    QCOMPARE(ConexionGlobal().databaseName(), programa_->archivoConfigDb());
    TfrmFedatos *w = m.frmFedatos();
    QVERIFY(w);
    QCOMPARE(m.centralWidget(), w);
    auto *seg = Hijo<QSpinBox>(w, "edSegundos");
    QCOMPARE(seg->value(), 40);
    QCOMPARE(seg->toolTip(), QStringLiteral("Tiempo a incluir antes y despues de cada fedato"));
    // Defaults of the controls.
    QCOMPARE(Hijo<QDateEdit>(w, "Fecha1")->date(), QDate::currentDate());
    QCOMPARE(Hijo<QDateEdit>(w, "Fecha2")->date(), QDate::currentDate());
    QVERIFY(Hijo<QCheckBox>(w, "chkComerciales")->isChecked());
    QVERIFY(!Hijo<QCheckBox>(w, "chkOtrosAudios")->isChecked());
    QVERIFY(!Hijo<QCheckBox>(w, "chkLocuciones")->isChecked());
    QCOMPARE(Hijo<QCheckBox>(w, "chkOtrosAudios")->text(),
             QStringLiteral("Canciones y otros audios"));
    QVERIFY(Hijo<QLineEdit>(w, "edClave")->text().isEmpty());
    QCOMPARE(Hijo<QPushButton>(w, "btnAvanzado")->text(), QStringLiteral("&Mostrar"));
    QCOMPARE(Hijo<QPushButton>(w, "btnGenera")->text(), QStringLiteral("&Generar archivos"));
    QCOMPARE(Hijo<QToolButton>(w, "SpeedButton1")->toolTip(), QStringLiteral("Seleccionar todos"));
    QCOMPARE(Hijo<QToolButton>(w, "SpeedButton2")->toolTip(),
             QStringLiteral("No seleccionar ninguno"));
    // The start-up form hands over the station catalogue: the stations button is shown.
    QVERIFY(!Hijo<QToolButton>(w, "btnEstaciones")->isHidden());
    // Stations by name; choosing one shows its recorder path.
    auto *cb = Hijo<QComboBox>(w, "cbEstaciones");
    QCOMPARE(cb->count(), 2);
    QCOMPARE(cb->itemText(0), QStringLiteral("Aaa otra"));
    QCOMPARE(w->IdEstacion(), 0);
    QVERIFY(w->EligeEstacion(estacion_));
    QCOMPARE(Hijo<QLabel>(w, "edRutaGrabalia")->text(), grabaciones_);
    seg->setValue(25);
    QTest::mouseClick(Hijo<QPushButton>(w, "btnSalir"), Qt::LeftButton);
    QVERIFY(!m.isVisible());
    QCOMPARE(programa_->LeeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos")).toInt(), 25);
  }

  // However the program ends, the margin, the station and the class boxes are kept.
  void cierreGuardaLasElecciones_data() {
    QTest::addColumn<int>("forma");
    QTest::newRow("caja de cierre") << 0;
    QTest::newRow("programa destruido sin cerrar") << 1;
  }
  void cierreGuardaLasElecciones() {
    QFETCH(int, forma);
    programa_->EscribeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos"), 7);
    {
      TFrmFedatosMain m;
      m.show();
      TfrmFedatos *w = m.frmFedatos();
      auto *seg = Hijo<QSpinBox>(w, "edSegundos");
      QCOMPARE(seg->value(), 7);
      seg->setValue(99);
      QVERIFY(w->EligeEstacion(estacion_));
      Hijo<QCheckBox>(w, "chkComerciales")->setChecked(false);
      Hijo<QCheckBox>(w, "chkLocuciones")->setChecked(true);
      if (forma == 0)
        m.close();
    }
    QCOMPARE(programa_->LeeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos")).toInt(), 99);
    TFrmFedatosMain otra;
    TfrmFedatos *w = otra.frmFedatos();
    QCOMPARE(w->Segundos(), 99);
    QCOMPARE(w->IdEstacion(), estacion_);
    QVERIFY(!w->Comerciales());
    QVERIFY(!w->OtrosAudios());
    QVERIFY(w->Locuciones());
  }

  // One rule for the margin: the spin box stops at 0 and 3600, an ini value outside is
  // replaced by the default.
  void margenAcotado_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("esperado");
    QTest::newRow("dentro") << QStringLiteral("3600") << 3600;
    QTest::newRow("negativo") << QStringLiteral("-8") << 40;
    QTest::newRow("desborda") << QStringLiteral("-2147483648") << 40;
    QTest::newRow("texto") << QStringLiteral("diez") << 40;
  }
  void margenAcotado() {
    QFETCH(QString, ini);
    QFETCH(int, esperado);
    programa_->EscribeIni(QStringLiteral("CONFIG"), QStringLiteral("Segundos"), ini);
    TFrmFedatosMain m;
    auto *seg = Hijo<QSpinBox>(m.frmFedatos(), "edSegundos");
    QCOMPARE(seg->value(), esperado);
    seg->setValue(-5);
    QCOMPARE(seg->value(), 0);
    seg->setValue(4000);
    QCOMPARE(seg->value(), 3600);
  }

  void sinConfiguracion() {
    QFile::remove(programa_->archivoConfigDb());
    TFrmFedatosMain m;
    QVERIFY(!m.frmFedatos());
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error).size(), 1);
  }

  // A new start moves the end only when the end would fall before it; a new end before the
  // start moves the start.
  void fechasAcopladas() {
    TFrmFedatosMain m;
    TfrmFedatos *w = m.frmFedatos();
    auto *f1 = Hijo<QDateEdit>(w, "Fecha1");
    auto *f2 = Hijo<QDateEdit>(w, "Fecha2");
    f2->setDate(QDate(2024, 3, 1));
    QCOMPARE(f1->date(), QDate(2024, 3, 1)); // today was later
    f2->setDate(QDate(2024, 3, 9));
    QCOMPARE(f1->date(), QDate(2024, 3, 1));
    // An earlier start keeps the range's end.
    f1->setDate(QDate(2024, 3, 4));
    QCOMPARE(f2->date(), QDate(2024, 3, 9));
    f1->setDate(QDate(2024, 3, 9));
    QCOMPARE(f2->date(), QDate(2024, 3, 9));
    // A start after the end moves the end to it.
    f1->setDate(QDate(2024, 3, 12));
    QCOMPARE(f2->date(), QDate(2024, 3, 12));
    // An earlier end moves the start.
    f2->setDate(QDate(2024, 3, 4));
    QCOMPARE(f1->date(), QDate(2024, 3, 4));
  }

  void fechaTecleada_data() {
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<QString>("fin"); // how the clerk ends: Enter, Tab or a click elsewhere
    QTest::addColumn<QDate>("desde");
    QTest::addColumn<QDate>("hasta");
    QTest::addColumn<int>("todo"); // 1: all selected; 0: the day (as after Tab); -1: a click
    for (const char *fin : {"Enter", "Tab", "foco"})
      for (const int todo : {1, 0, -1})
        QTest::addRow("%s, %s", fin,
                      todo == 1   ? "todo seleccionado"
                      : todo == 0 ? "el día"
                                  : "cursor en el mes")
            << u"30/11/2026"_s << QString::fromLatin1(fin) << QDate(2026, 11, 30)
            << QDate(2027, 1, 4) << todo;
    QTest::newRow("sin barras") << u"30112026"_s << u"Enter"_s << QDate(2026, 11, 30)
                                << QDate(2027, 1, 4) << 0;
    // Passing Hasta when committed: Hasta follows.
    QTest::newRow("después de Hasta")
        << u"15/02/2027"_s << u"Enter"_s << QDate(2027, 2, 15) << QDate(2027, 2, 15) << 1;
    // No date: the last one stays.
    QTest::newRow("no es fecha") << u"31/02/2027"_s << u"Enter"_s << QDate(2027, 1, 4)
                                 << QDate(2027, 1, 4) << 1;
  }

  // A date typed key by key is committed when the clerk ends it, never on a passing value:
  // "30/11/2026" typed over 04/01/2027 leaves Desde as typed and Hasta where it was.
  void fechaTecleada() {
    QFETCH(QString, teclas);
    QFETCH(QString, fin);
    QFETCH(QDate, desde);
    QFETCH(QDate, hasta);
    QFETCH(int, todo);
    TFrmFedatosMain m;
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    TfrmFedatos *w = m.frmFedatos();
    auto *f1 = Hijo<QDateEdit>(w, "Fecha1");
    auto *f2 = Hijo<QDateEdit>(w, "Fecha2");
    f1->setDate(QDate(2027, 1, 4));
    f2->setDate(QDate(2027, 1, 4));
    QSignalSpy cambios(f2, &QDateEdit::dateChanged);
    f1->setFocus();
    QApplication::setActiveWindow(&m);
    QTRY_VERIFY(f1->hasFocus());
    if (todo == 1)
      f1->selectAll();
    else if (todo == 0)
      f1->setSelectedSection(QDateTimeEdit::DaySection);
    else
      f1->findChild<QLineEdit *>()->setCursorPosition(4);
    QTest::keyClicks(f1, teclas);
    // Nothing moved while typing.
    QCOMPARE(f2->date(), QDate(2027, 1, 4));
    QCOMPARE(cambios.size(), 0);
    if (fin == u"Enter"_s)
      QTest::keyClick(f1, Qt::Key_Return);
    else if (fin == u"Tab"_s)
      QTest::keyClick(f1, Qt::Key_Tab);
    else
      Hijo<QLineEdit>(w, "edClave")->setFocus();
    QTRY_COMPARE(f1->date(), desde);
    QCOMPARE(f2->date(), hasta);
  }

  // "Mostrar" without a chosen station says so, and no booth is asked; with no station at all
  // (a first start) the window says how to add one, in the empty grid and in the message.
  void mostrarSinEstacion_data() {
    QTest::addColumn<bool>("sinEstaciones");
    QTest::newRow("ninguna elegida") << false;
    QTest::newRow("lista vacía") << true;
  }
  void mostrarSinEstacion() {
    QFETCH(bool, sinEstaciones);
    if (sinEstaciones)
      programa_->EjecutaSQL(u"DELETE FROM Estaciones"_s);
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    auto *v = qobject_cast<VistaReporte *>(w->Grilla()->dbtvReportes());
    QVERIFY(v);
    auto *cb = Hijo<QComboBox>(w, "cbEstaciones");
    QCOMPARE(w->IdEstacion(), 0);
    const QString comoAgregar =
        u"No hay estaciones registradas. Para agregar una, presione el botón «Manejo de "
        u"estaciones», a la derecha de la lista de estaciones, y luego «Nuevo»."_s;
    if (sinEstaciones) {
      QCOMPARE(cb->count(), 0);
      QCOMPARE(cb->placeholderText(), u"(sin estaciones)"_s);
      QCOMPARE(v->TextoVacioActual(), comoAgregar);
    } else {
      QCOMPARE(cb->count(), 2);
      QCOMPARE(v->TextoVacioActual(), VistaReporte::TextoVacio());
    }
    QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
    Espera(w);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error),
             QStringList{sinEstaciones ? comoAgregar
                                       : u"No se ha seleccionado la estación. Elíjala en la lista "
                                         u"«Estación:» y presione «Mostrar» de nuevo."_s});
    QCOMPARE(dialogos_->llamadas().size(), 1);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);
    // A station added through the catalogue replaces the first-start text.
    if (sinEstaciones) {
      programa_->AgregaEstacion(u"Nueva"_s, servidor_->host(), grabaciones_);
      w->RefrescaEstaciones();
      QCOMPARE(cb->count(), 1);
      QCOMPARE(v->TextoVacioActual(), VistaReporte::TextoVacio());
    }
  }

  void catalogoDeEstaciones() {
    int llamadas = 0;
    QList<QPair<int, QString>> lista{{1, QStringLiteral("Uno")}};
    CallbacksFedatos c;
    c.MuestraEstaciones = [&](TfrmFedatos *) {
      ++llamadas;
      lista.append({2, QStringLiteral("Dos")});
    };
    QWidget principal;
    TfrmFedatos *w = CreaFrmFedatos(
        &principal, [&] { return lista; }, 5, c);
    principal.show();
    QVERIFY(!Hijo<QToolButton>(w, "btnEstaciones")->isHidden());
    QCOMPARE(Hijo<QToolButton>(w, "btnEstaciones")->toolTip(),
             QStringLiteral("Manejo de estaciones"));
    QVERIFY(w->EligeEstacion(1));
    Hijo<QToolButton>(w, "btnEstaciones")->click();
    QCOMPARE(llamadas, 1);
    QCOMPARE(Hijo<QComboBox>(w, "cbEstaciones")->count(), 2);
    QCOMPARE(w->IdEstacion(), 1);
    QCOMPARE(w->Segundos(), 5);
    // No recorder-path callback: the label stays empty.
    QVERIFY(Hijo<QLabel>(w, "edRutaGrabalia")->text().isEmpty());
  }

  void grillaDelReporte() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, QDate(2024, 3, 5), QDate(2024, 3, 5), true);
    QTableView *v = w->Grilla()->dbtvReportes();
    ProxyReporte *p = w->Grilla()->Proxy();
    QVERIFY2(p->rowCount() >= 2, qPrintable(dialogos_->mensajes(IconoDialogo::Error).join(u'\n')));
    // The gap from midnight, then the commercial at 14:07:09.
    QCOMPARE(Celda(w, 1, "Fecha"), QStringLiteral("05/03/2024 14:07:09"));
    QCOMPARE(Celda(w, 0, "Titulo"), QStringLiteral("LOCUCIÓN"));
    QCOMPARE(Celda(w, 0, "Descripcion"), QStringLiteral("LOCUCIÓN"));
    QCOMPARE(Celda(w, 0, "Fuente"), QStringLiteral("LOCUCIÓN"));
    QCOMPARE(Celda(w, 0, "Clave"), QString());
    QCOMPARE(Celda(w, 1, "DurAire"), QStringLiteral("00:00:10"));
    const auto icono = [&](int fila) {
      return p->index(fila, p->ColumnaDe("TipoAudio"))
          .data(Qt::DecorationRole)
          .value<QIcon>()
          .cacheKey();
    };
    QCOMPARE(icono(0), IconoTipoAudio(2).cacheKey());
    QCOMPARE(icono(1), IconoTipoAudio(0).cacheKey());
    // The gap from midnight is over an hour: listed, not ticked.
    QCOMPARE(w->Grilla()->Pie()->text(),
             QStringLiteral("2 eventos, 1 marcado, 1 hueco de más de una hora sin marcar"));
    // The heading says what the rows are.
    QCOMPARE(Hijo<QLabel>(w, "lblEncabezado")->text(),
             QStringLiteral("Eventos de Radio 98.5, 05/03/2024"));
    // Columns in the grid's order and captions.
    QHeaderView *h = v->horizontalHeader();
    QStringList titulos;
    for (int vis = 0; vis < h->count(); ++vis) {
      const int logico = h->logicalIndex(vis);
      if (!v->isColumnHidden(logico))
        titulos << p->headerData(logico, Qt::Horizontal).toString();
    }
    QCOMPARE(titulos, QStringList({u""_s, u""_s, u"Fecha"_s, u"Clave"_s, u"Duración"_s,
                                   u"Descripción"_s, u"Título"_s, u"Fuente"_s}));
    QCOMPARE(v->columnWidth(p->ColumnaDe("Fecha")), 157);
    // The count sits under the Fecha column.
    const int xFecha = h->sectionViewportPosition(p->ColumnaDe("Fecha"));
    QVERIFY(qAbs(w->Grilla()->Pie()->x() - xFecha) < 12);
    QVERIFY(w->Grilla()->Pie()->isVisible());
    // Every event ticked; the long gap (row 0) not.
    for (int r = 0; r < p->rowCount(); ++r)
      QCOMPARE(p->index(r, p->ColumnaDe("Seleccionado")).data(Qt::CheckStateRole).toInt(),
               int(r == 0 ? Qt::Unchecked : Qt::Checked));
  }

  void marcasYFiltro() {
    TFrmFedatosMain m;
    m.resize(1000, 330);
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Hijo<QCheckBox>(w, "chkOtrosAudios")->setChecked(true);
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15), true);
    QTableView *v = w->Grilla()->dbtvReportes();
    ProxyReporte *p = w->Grilla()->Proxy();
    const int filas = p->rowCount();
    QVERIFY(filas >= 8);
    // A click on any cell puts the focus on that row's tick box; Space unticks it, at once.
    const int colClave = p->ColumnaDe("Clave");
    v->scrollTo(p->index(2, colClave));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->visualRect(p->index(2, colClave)).center());
    QCOMPARE(v->currentIndex(), p->index(2, p->ColumnaDe("Seleccionado")));
    QTest::keyClick(v, Qt::Key_Space);
    TKvnMemTable *mem = w->memReporte();
    QCOMPARE(mem->State(), EstadoDataSet::Consulta);
    QCOMPARE(mem->ValorEn(w->Grilla()->FilaDataSet(2), mem->FieldByName(u"Seleccionado"_s)->Index())
                 .toInt(),
             0);
    // "No seleccionar ninguno" keeps the focused row and the rows in view.
    v->scrollToBottom();
    v->setCurrentIndex(p->index(filas - 2, colClave));
    const int arriba = v->rowAt(0);
    QVERIFY(arriba > 0);
    Hijo<QToolButton>(w, "SpeedButton2")->click();
    QCOMPARE(v->currentIndex().row(), filas - 2);
    QCOMPARE(v->currentIndex().column(), p->ColumnaDe("Seleccionado"));
    QCOMPARE(v->rowAt(0), arriba);
    for (const FilaLote &f : w->Grilla()->FilasMostradas())
      QVERIFY(!f.seleccionado);
    // The column filter hides rows from the grid and the count, not from memReporte.
    Hijo<QToolButton>(w, "SpeedButton1")->click();
    auto *cbCol = Hijo<QComboBox>(w->Grilla(), "cbFiltroColumna");
    cbCol->setCurrentIndex(cbCol->findText(QStringLiteral("Clave")));
    Hijo<QLineEdit>(w->Grilla(), "edFiltro")->setText(QStringLiteral("c"));
    QCOMPARE(p->rowCount(), 5);
    QCOMPARE(w->Grilla()->Pie()->text(), QStringLiteral("5 eventos, 5 marcados"));
    QCOMPARE(mem->RecordCount(), filas);
    // Untick all with the filter on: hidden rows are unticked too.
    Hijo<QToolButton>(w, "SpeedButton2")->click();
    Hijo<QLineEdit>(w->Grilla(), "edFiltro")->clear();
    QCOMPARE(p->rowCount(), filas);
    for (const FilaLote &f : w->Grilla()->FilasMostradas())
      QVERIFY(!f.seleccionado);
    // Typing in the grid searches the column last clicked, while the tick box keeps the focus.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->visualRect(p->index(0, colClave)).center());
    QTest::keyClicks(v, QStringLiteral("c4"));
    QCOMPARE(Celda(w, v->currentIndex().row(), "Clave"), QStringLiteral("C4"));
    QCOMPARE(v->currentIndex().column(), p->ColumnaDe("Seleccionado"));
    // The column filter ignores accents and case.
    cbCol->setCurrentIndex(cbCol->findText(QStringLiteral("Título")));
    Hijo<QLineEdit>(w->Grilla(), "edFiltro")->setText(QStringLiteral("TITULO c2"));
    QCOMPARE(p->rowCount(), 1);
    QCOMPARE(Celda(w, 0, "Clave"), QStringLiteral("C2"));
    QCOMPARE(w->Grilla()->Pie()->text(), QStringLiteral("1 evento, 0 marcados"));
  }

  // Against a booth server that accepts connections and never answers, the window's loop
  // keeps running, and Cancelar ends the action at once, without waiting for the attempt
  // under way; the abandoned attempt shows nothing when it times out, and the next Mostrar
  // reads the real server.
  void mostrarNoSeCongela() {
    QTcpServer mudo; // the system accepts for it; nobody ever answers
    QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
    EscribeCabinaCnf(mudo.serverPort());
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    QVERIFY(w->EligeEstacion(estacion_));
    Hijo<QDateEdit>(w, "Fecha1")->setDate(QDate(2024, 3, 15));
    int tics = 0;
    QTimer reloj;
    reloj.setInterval(50);
    connect(&reloj, &QTimer::timeout, this, [&] { ++tics; });
    reloj.start();
    QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
    // While the action waits on the server, this thread's timers keep firing. (The attempts
    // against a server that never answers go on for about a minute.)
    const int ticsAlEmpezar = tics;
    QTRY_VERIFY_WITH_TIMEOUT(tics >= ticsAlEmpezar + 5, 30000);
    QVERIFY(w->Ocupado());
    QVERIFY(!w->isEnabled());
    TKvnfrmProgress *v = progreso_->Ventana();
    QVERIFY(v);
    QVERIFY(v->BotonCancelar()->isVisible());
    QTest::mouseClick(v->BotonCancelar(), Qt::LeftButton);
    // The window is free while the abandoned attempt still waits on the server.
    QVERIFY(!w->Ocupado());
    QVERIFY(w->Trabajo()->HilosVivos() > 0);
    QVERIFY(w->isEnabled());
    QVERIFY(!progreso_->Ventana());
    QTRY_COMPARE_WITH_TIMEOUT(w->Trabajo()->HilosVivos(), 0, 20000);
    QTest::qWait(50);
    QCOMPARE(dialogos_->llamadas().size(), 0);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);

    servidor_->EscribeCabinaCnf(programa_->carpeta());
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 5);
  }

  // Rows shown for one station and range go when the station, the dates or a filter change;
  // a result without rows says so; Enter in the key field shows the log.
  void filtrosCambiadosYSinResultados() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    auto *v = qobject_cast<VistaReporte *>(w->Grilla()->dbtvReportes());
    QVERIFY(v);
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 16));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 5);
    QCOMPARE(Hijo<QLabel>(w, "lblEncabezado")->text(),
             QStringLiteral("Eventos de Radio 98.5, del 15/03/2024 al 16/03/2024"));
    Hijo<QComboBox>(w, "cbEstaciones")->setCurrentIndex(0); // "Aaa otra"
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);
    QCOMPARE(Hijo<QLabel>(w, "lblEncabezado")->text(), QString());
    QCOMPARE(v->TextoVacioActual(), VistaReporte::TextoVacio());

    QVERIFY(w->EligeEstacion(estacion_));
    auto *clave = Hijo<QLineEdit>(w, "edClave");
    clave->setFocus();
    clave->setText(QStringLiteral("C4"));
    QTest::keyClick(clave, Qt::Key_Return);
    Espera(w);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 1);
    clave->setText(QStringLiteral("C9"));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);
    QTest::keyClick(clave, Qt::Key_Return);
    Espera(w);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);
    QCOMPARE(v->TextoVacioActual(), QStringLiteral("No hay eventos para los filtros elegidos."));
    QCOMPARE(w->Grilla()->Pie()->text(), QStringLiteral("0 eventos, 0 marcados"));
    QCOMPARE(dialogos_->llamadas().size(), 0);
  }

  void generaConFiltroYCarpetaRecordada() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Hijo<QCheckBox>(w, "chkOtrosAudios")->setChecked(true);
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15));
    ProxyReporte *p = w->Grilla()->Proxy();
    QCOMPARE(p->rowCount(), 6);
    // Untick C2, hide the song with the filter.
    p->setData(p->index(1, p->ColumnaDe("Seleccionado")), Qt::Unchecked, Qt::CheckStateRole);
    auto *cbCol = Hijo<QComboBox>(w->Grilla(), "cbFiltroColumna");
    cbCol->setCurrentIndex(cbCol->findText(QStringLiteral("Clave")));
    Hijo<QLineEdit>(w->Grilla(), "edFiltro")->setText(QStringLiteral("C"));
    QCOMPARE(p->rowCount(), 5);
    Hijo<QSpinBox>(w, "edSegundos")->setValue(1);
    const QString salida = dir_.path() + QStringLiteral("/salida uno");
    QDir().mkpath(salida);
    dialogos_->ResponderTexto(salida);
    Genera(w);
    QCOMPARE(
        QDir(salida).entryList({u"*.m4a"_s}, QDir::Files),
        QStringList({u"Radio 98.5_20240315_101000.m4a"_s, u"Radio 98.5_20240315_103000.m4a"_s,
                     u"Radio 98.5_20240315_104000.m4a"_s, u"Radio 98.5_20240315_105000.m4a"_s}));
    const QStringList manifiestos = QDir(salida).entryList({u"manifiesto_*.json"_s});
    QCOMPARE(manifiestos.size(), 1);
    // Each commercial has an advertiser of its own (the performer column): four affidavits.
    QCOMPARE(QDir(salida).entryList({u"constancia_*.pdf"_s}, QDir::Files).size(), 4);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion),
             QStringList{QStringLiteral("4 de 4 fedatos generados en la carpeta:\n") + salida +
                         QStringLiteral("/\n\nManifiesto: ") + manifiestos[0] +
                         QStringLiteral("\nConstancias de transmisión: 4 (una por anunciante)") +
                         SinFirma(estacion_) + sinAudio});
    // The folder is offered to be opened, then the package to be sent (not answered: "No",
    // nothing opened, nothing written).
    QCOMPARE(dialogos_->llamadasDe(DialogosGuionados::Tipo::Pregunta).size(), 2);
    QVERIFY(dialogos_->llamadasDe(DialogosGuionados::Tipo::Pregunta)[1].texto.startsWith(
        u"Enviar paquete…"_s));
    QCOMPARE(dialogos_->llamadasDe(DialogosGuionados::Tipo::AbreCarpeta).size(), 0);
    // The folder is stored and offered first next time.
    QCOMPARE(m.ObtenerCampoEstacion(estacion_, QStringLiteral("RutaGuardar")),
             salida + QStringLiteral("/"));
    dialogos_->ResponderTexto(std::nullopt);
    Genera(w);
    const auto prompts = dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta);
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts[1].texto, salida + QStringLiteral("/"));
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error).last(),
             QStringLiteral("Ocurrieron los siguientes errores:\n\n- Se canceló la generación de "
                            "archivos."));
  }

  // The batch asks for its folder and about the rows without recordings on the window's own
  // thread, with none of its workers waiting for the answer; "Sí" cuts the others, "No" none.
  void preguntasSinTrabajoEsperando_data() {
    QTest::addColumn<bool>("generar");
    QTest::newRow("sí") << true;
    QTest::newRow("no") << false;
  }
  void preguntasSinTrabajoEsperando() {
    QFETCH(bool, generar);
    class Anotados : public DialogosGuionados {
    public:
      TfrmFedatos *w = nullptr;
      QStringList anotados; // each prompt, and whether a worker was waiting meanwhile
      std::optional<QString> PideCarpeta(const QString &titulo, const QString &inicial) override {
        Anota(u"carpeta"_s);
        return DialogosGuionados::PideCarpeta(titulo, inicial);
      }
      bool Pregunta(const QString &titulo, const QString &texto) override {
        if (texto.startsWith(u"Faltan grabaciones para 1 de 6 eventos:"_s))
          Anota(u"faltantes"_s);
        return DialogosGuionados::Pregunta(titulo, texto);
      }

    private:
      void Anota(const QString &que) {
        anotados << que + (w->Trabajo()->Ocupado() ? u": trabajo esperando"_s : u": libre"_s);
      }
    } d;
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    d.w = w;
    // The 5th's commercial has no recording; the 15th's hour has one.
    Muestra(w, QDate(2024, 3, 5), QDate(2024, 3, 15));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 6);
    const QString salida =
        dir_.path() + u"/con faltantes "_s + QString::fromUtf8(QTest::currentDataTag());
    QDir().mkpath(salida);
    d.ResponderTexto(salida);
    d.ResponderPregunta(generar);
    Genera(w);
    QCOMPARE(d.anotados, QStringList({u"carpeta: libre"_s, u"faltantes: libre"_s}));
    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files).size(), generar ? 5 : 0);
    QVERIFY(!progreso_->Ventana());
    QVERIFY(w->isEnabled());
  }

  // "Sí" to opening the clips' folder on a desktop that cannot open it: the user is told so and
  // where the clips are.
  void abrirCarpetaSinAbridor() {
    class SinAbridor : public DialogosGuionados {
    public:
      bool AbreCarpeta(const QString &carpeta) override {
        DialogosGuionados::AbreCarpeta(carpeta);
        return false;
      }
    } d;
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Hijo<QLineEdit>(w, "edClave")->setText(u"C4"_s);
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 1);
    const QString salida = dir_.path() + u"/salida sin abridor"_s;
    QDir().mkpath(salida);
    d.ResponderTexto(salida);
    d.ResponderPregunta(true);
    Genera(w);
    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files),
             QStringList{u"Radio 98.5_20240315_104000.m4a"_s});
    const auto preguntas = d.llamadasDe(DialogosGuionados::Tipo::Pregunta);
    // Opening the folder, then sending the package.
    QCOMPARE(preguntas.size(), 2);
    // Titled as every box of the program: the application's title.
    QVERIFY(preguntas[0].titulo.isEmpty());
    QCOMPARE(d.llamadasDe(DialogosGuionados::Tipo::AbreCarpeta).size(), 1);
    QCOMPARE(d.mensajes(IconoDialogo::Error),
             QStringList{u"No se pudo abrir la carpeta: este equipo no tiene un programa para "
                         u"mostrar carpetas. Los fedatos están en:\n"_s +
                         salida + u"/"_s});
  }

  // "Reproducir audio" on a row: the spot player at the row's moment, ending at the row's end,
  // and its clip named and placed as the batch's clips of the station are.
  void reproducirAudioDeLaFila() {
    const QString clips = dir_.path() + u"/clips de la estación/"_s;
    QDir().mkpath(clips);
    programa_->EjecutaSQL(
        u"UPDATE Estaciones SET RutaGuardar = '%1' WHERE ID = %2"_s.arg(clips).arg(estacion_));
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15));
    ProxyReporte *p = w->Grilla()->Proxy();
    QCOMPARE(Celda(w, 1, "Clave"), u"C2"_s); // 10:10:30, 15 s
    w->Grilla()->dbtvReportes()->setCurrentIndex(p->index(1, p->ColumnaDe("Fecha")));
    auto *accion = w->Grilla()->dbtvReportes()->findChild<QAction *>(u"Reproduciraudio1"_s);
    QVERIFY(accion);
    QString titulo, inicio, fin;
    bool ventanaLibre = false, cerrado = false;
    // The recording is looked up on the window's worker: the player shows up afterwards.
    QTimer espera;
    connect(&espera, &QTimer::timeout, this, [&] {
      auto *f = qobject_cast<TFrmFedatosPlayer *>(QApplication::activeModalWidget());
      if (!f)
        return;
      espera.stop();
      ventanaLibre = !w->Ocupado() && w->isEnabled();
      titulo = f->windowTitle();
      inicio = f->edTimeInicio()->time().toString(u"HH:mm:ss"_s);
      fin = f->edTimeFin()->time().toString(u"HH:mm:ss"_s);
      f->btnGenera()->click(); // the save prompt is cancelled
      f->reject();
      cerrado = true;
    });
    espera.start(10);
    accion->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(cerrado, 30000);
    QVERIFY(ventanaLibre);
    QCOMPARE(titulo, u"Reproducir fedato"_s);
    QCOMPARE(inicio, u"10:10:30"_s);
    QCOMPARE(fin, u"10:10:45"_s);
    const auto guardar = dialogos_->llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar[0].texto, clips + u"Manuales/Radio 98.5_20240315_101030.m4a"_s);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error), QStringList());
  }

  // The window's batch and `fedatos-cli generar` read the same log rows into the same events:
  // a row without title, one without end (its length from Duracion), one without key or source,
  // and the announcer gaps. Their manifests record the same event for every row, clip or not.
  void loteYLineaDeOrdenesLeenIgual() {
    const QString dia20 = grabaciones_ + u"2024 03"_s;
    OpcionesGrabacion o;
    o.segundos = 600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(dia20, F(20, 10, 0, 0), o);
    RegistroCabina sinTitulo;
    sinTitulo.Fecha = F(20, 10, 1, 0);
    sinTitulo.FechaFin = F(20, 10, 1, 10);
    sinTitulo.Duracion = 10;
    sinTitulo.TipoAudio = 2;
    sinTitulo.Clave = u"N1"_s;
    sinTitulo.Interprete = u"ACME"_s;
    sinTitulo.Fuente = u"PAUTA"_s;
    servidor_->InsertaEvento(sinTitulo);
    RegistroCabina sinFin;
    sinFin.Fecha = F(20, 10, 2, 0);
    sinFin.Duracion = 12;
    sinFin.TipoAudio = 7;
    sinFin.Clave = u"N2"_s;
    sinFin.Titulo = u"Texto leído"_s;
    sinFin.Interprete = u"Mueblería"_s;
    sinFin.Fuente = u"PAUTA"_s;
    servidor_->InsertaEvento(sinFin);
    RegistroCabina sinClave;
    sinClave.Fecha = F(20, 10, 3, 0);
    sinClave.FechaFin = F(20, 10, 3, 15);
    sinClave.Duracion = 15;
    sinClave.TipoAudio = 1;
    sinClave.Titulo = u"Canción"_s;
    servidor_->InsertaEvento(sinClave);

    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Hijo<QCheckBox>(w, "chkOtrosAudios")->setChecked(true);
    Muestra(w, QDate(2024, 3, 20), QDate(2024, 3, 20), /*locuciones=*/true);
    const QList<FilaLote> filas = w->Grilla()->FilasMostradas();
    QCOMPARE(filas.size(), 5); // three events and the gaps before the first and after it
    const QString ventana = dir_.path() + u"/lote de la ventana"_s;
    const QString linea = dir_.path() + u"/lote de la línea de órdenes"_s;
    QDir().mkpath(ventana);
    dialogos_->ResponderTexto(ventana);
    // The gaps around the events are longer than an hour: listed, not ticked, so no recording
    // is missing for the ticked rows and nothing is asked before the cuts.
    Genera(w);
    const QString pregunta =
        dialogos_->llamadasDe(DialogosGuionados::Tipo::Pregunta).value(0).texto;
    QVERIFY2(!pregunta.startsWith(u"Faltan grabaciones para "_s), qPrintable(pregunta));

    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
            {u"generar"_s, u"--estacion"_s, QString::number(estacion_), u"--desde"_s,
             u"2024-03-20"_s, u"--hasta"_s, u"2024-03-20"_s, u"--comerciales"_s, u"--otros"_s,
             u"--locuciones"_s, u"--salida"_s, linea, u"--margen"_s, QString::number(w->Segundos()),
             u"--carpeta"_s, programa_->carpeta(), u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    QVERIFY(p.waitForFinished(300000));

    // Every row's event, clips first and then the rows without a clip, as each batch recorded it.
    auto eventos = [](const QString &carpeta) {
      const QStringList manifiestos =
          QDir(carpeta).entryList({u"manifiesto_*.json"_s}, QDir::Files, QDir::Name);
      if (manifiestos.size() != 1)
        return QList<QJsonObject>();
      QFile f(QDir(carpeta).filePath(manifiestos.first()));
      if (!f.open(QIODevice::ReadOnly))
        return QList<QJsonObject>();
      const QJsonObject raiz = QJsonDocument::fromJson(f.readAll()).object();
      QList<QJsonObject> r;
      for (const char *lista : {"fedatos", "fallidos"})
        for (const QJsonValue &v : raiz.value(QLatin1StringView(lista)).toArray())
          r << v.toObject().value(u"evento"_s).toObject();
      return r;
    };
    const QList<QJsonObject> deVentana = eventos(ventana);
    const QList<QJsonObject> deLinea = eventos(linea);
    // The gap from midnight, of ten hours, is not ticked: neither batch cuts it.
    QCOMPARE(deVentana.size(), filas.size() - 1);
    QCOMPARE(deLinea, deVentana);

    QHash<QString, QJsonObject> porInicio;
    for (const QJsonObject &e : deVentana)
      porInicio.insert(e.value(u"inicio"_s).toString(), e);
    const QJsonObject t = porInicio.value(u"2024-03-20T10:01:00"_s);
    QCOMPARE(t.value(u"titulo"_s).toString(u"nulo"_s), QString());
    QCOMPARE(t.value(u"descripcion"_s).toString(), u"ACME"_s);
    const QJsonObject f = porInicio.value(u"2024-03-20T10:02:00"_s);
    QCOMPARE(f.value(u"duracion"_s).toDouble(), 12.0);
    QCOMPARE(f.value(u"fin"_s).toString(), u"2024-03-20T10:02:12"_s);
    QCOMPARE(f.value(u"clase"_s).toString(), u"Comerciales"_s);
    const QJsonObject c = porInicio.value(u"2024-03-20T10:03:00"_s);
    QCOMPARE(c.value(u"clave"_s).toString(u"nulo"_s), QString());
    QCOMPARE(c.value(u"fuente"_s).toString(u"nulo"_s), QString());
    // The gap between the first event's end and the second's start.
    const QJsonObject h = porInicio.value(u"2024-03-20T10:01:10"_s);
    QCOMPARE(h.value(u"id_log"_s).toInteger(), -1);
    QCOMPARE(h.value(u"tipo_audio"_s).toInt(), -1);
    QCOMPARE(h.value(u"titulo"_s).toString(), u"LOCUCIÓN"_s);
    QCOMPARE(h.value(u"clase"_s).toString(), u"Locuciones"_s);
    QCOMPARE(h.value(u"duracion"_s).toDouble(), 50.0);
    QVERIFY(!porInicio.contains(u"2024-03-20T00:00:00"_s));
  }

  void generaSinEstacionNiFilas() {
    TFrmFedatosMain m;
    m.show();
    Genera(m.frmFedatos());
    QCOMPARE(
        dialogos_->mensajes(IconoDialogo::Error),
        QStringList{
            u"Ocurrieron los siguientes errores:\n\n- La lista de eventos se encuentra vacía."_s});
  }

  void cancelaDuranteElSegundo() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 5);
    const QString salida = dir_.path() + QStringLiteral("/cancelada");
    QDir().mkpath(salida);
    // The clip tool as a process of its own (a copy under another name is not run in-process),
    // so that each clip takes long enough for the press to land while the batch still runs.
    const QString externa = dir_.path() + QStringLiteral("/herramienta-externa");
    QFile::remove(externa);
    QVERIFY(QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/mp4box"), externa));
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + externa});
    dialogos_->ResponderTexto(salida);
    // Presses the window's Cancelar as the bar counts the second clip: the batch updates the
    // bar from its worker and waits for the window, so the press lands before the third clip
    // starts, however fast the clips are cut.
    bool bloqueada = false, pulsado = false, conectado = false;
    QTimer reloj;
    reloj.setInterval(1);
    connect(&reloj, &QTimer::timeout, this, [&] {
      TKvnfrmProgress *v = progreso_->Ventana();
      if (conectado || !v || v->Barras() == 0)
        return;
      conectado = true;
      QVERIFY2(v->Barra(0)->value() < 2, "the bar was found too late");
      connect(v->Barra(0), &QProgressBar::valueChanged, this, [&, v](int valor) {
        if (pulsado || valor < 2)
          return;
        bloqueada = !w->isEnabled() && !m.menuBar()->isEnabled();
        m.close(); // refused while the batch runs
        v->BotonCancelar()->click();
        pulsado = true;
      });
    });
    reloj.start();
    Genera(w);
    reloj.stop();
    QVERIFY(pulsado);
    QVERIFY(bloqueada);
    QVERIFY(m.isVisible());
    QVERIFY(w->isEnabled());
    // The batch stops at its next check after the press: the clips before it are kept, the
    // rest are not cut, and the message counts exactly what is in the folder.
    const QStringList hechos = QDir(salida).entryList({u"*.m4a"_s}, QDir::Files);
    QVERIFY2(hechos.size() >= 2 && hechos.size() < 5, qPrintable(hechos.join(u", "_s)));
    QCOMPARE(hechos.mid(0, 2), QStringList({u"Radio 98.5_20240315_101000.m4a"_s,
                                            u"Radio 98.5_20240315_101030.m4a"_s}));
    // One warning (the batch is incomplete), never information: the cancel and what was
    // written before it.
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error), QStringList());
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion), QStringList());
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Advertencia),
             QStringList{QStringLiteral("Se canceló la generación de fedatos.\n\n") +
                         QString::number(hechos.size()) +
                         QStringLiteral(" de 5 fedatos generados en la carpeta:\n") + salida +
                         QStringLiteral("/\n\nManifiesto: ") +
                         QDir(salida).entryList({u"manifiesto_*.json"_s}).value(0) +
                         QStringLiteral("\nConstancias de transmisión: ") +
                         QString::number(hechos.size()) + QStringLiteral(" (una por anunciante)") +
                         SinFirma(estacion_) + sinAudio});
    QVERIFY(!progreso_->Ventana());
  }

  // An hour's recording that does not answer holds the batch in open() (a pipe, or a share
  // whose server went away): Cancelar gives the window back, Salir included, and says that the
  // batch was left behind; its thread ends once the file answers, and shows nothing more.
  void cancelaConArchivoQueNoContesta() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, QDate(2024, 3, 15), QDate(2024, 3, 15));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 5);
    const QString grabacion =
        grabaciones_ + u"2024 03/"_s + GeneradorGrabaciones::NombreGrabacion(F(15, 10, 0, 0));
    CopiaArrendada arrendado(grabacion);
    QVERIFY2(arrendado.activo(), qPrintable(arrendado.error()));
    const QString salida = dir_.path() + QStringLiteral("/sin respuesta");
    QDir().mkpath(salida);
    dialogos_->ResponderTexto(salida);

    QTest::mouseClick(Hijo<QPushButton>(w, "btnGenera"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(arrendado.Esperado(), 120000);
    QVERIFY(w->Ocupado());
    QVERIFY(!w->isEnabled());
    TKvnfrmProgress *v = progreso_->Ventana();
    QVERIFY(v);
    v->BotonCancelar()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 30000);
    QVERIFY(w->isEnabled());
    QVERIFY(Hijo<QPushButton>(w, "btnSalir")->isEnabled());
    QVERIFY(!progreso_->Ventana());
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores[0].startsWith(u"Se canceló la generación de fedatos.\n\nEl lote no "
                                   "respondió a la cancelación"_s),
             qPrintable(errores[0]));
    QVERIFY(dialogos_->mensajes(IconoDialogo::Informacion).isEmpty());
    // Still held in open(): only the file answering lets it go.
    QCOMPARE(w->Trabajo()->HilosVivos(), 1);
    arrendado.Libera();
    QTRY_COMPARE_WITH_TIMEOUT(w->Trabajo()->HilosVivos(), 0, 120000);
    QCoreApplication::processEvents();
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error), errores);
    QVERIFY(dialogos_->mensajes(IconoDialogo::Informacion).isEmpty());
    QVERIFY(!progreso_->Ventana());
    QVERIFY(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files).isEmpty());
    m.close();
    QVERIFY(!m.isVisible());
  }

  void errorNoAtendido() {
    // An exception escaping an event handler is logged and shown once; the program goes on.
    QWidget w;
    w.setObjectName(QStringLiteral("ventanaConFallo"));
    QTimer::singleShot(
        0, &w, [] { throw EKvnError(QStringLiteral("EPrueba"), QStringLiteral("falló algo")); });
    QTest::qWait(20);
    const QStringList errores = dialogos_->mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY(errores[0].contains(QStringLiteral("falló algo")));
    QFile log(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("EPrueba: falló algo")));
  }
};

int main(int argc, char **argv) {
  AplicacionFedatos app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TestVentanaFedatos prueba;
  return QTest::qExec(&prueba, argc, argv);
}

#include "tst_gui_fedatos.moc"
