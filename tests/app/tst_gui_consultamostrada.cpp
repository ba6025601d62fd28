// The working window never cuts one station's log from another's recordings: changing the
// station, the days or a filter after "Mostrar" empties the grid, and the grid's heading names
// the station and days it shows. A private MariaDB server holds the log.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/ui/FedatosFrm.h"
#include "app/ui/FedatosMainFrm.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

template <typename T> T *Hijo(QWidget *w, const char *nombre) {
  T *h = w->findChild<T *>(QString::fromLatin1(nombre));
  if (!h)
    qFatal("falta el control %s", nombre);
  return h;
}

} // namespace

class TestConsultaMostrada : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  QTemporaryDir dir_;
  int uno_ = 0, dos_ = 0;

  void Muestra(TfrmFedatos *w, int estacion, QDate dia) {
    QVERIFY(w->EligeEstacion(estacion));
    Hijo<QDateEdit>(w, "Fecha1")->setDate(dia);
    Hijo<QDateEdit>(w, "Fecha2")->setDate(dia);
    QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
    Espera(w);
  }
  // Mostrar and Generar archivos work on a worker; the window is free again when they end.
  void Espera(TfrmFedatos *w) { QTRY_VERIFY_WITH_TIMEOUT(!w->Ocupado(), 60000); }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    const FechaHora inicio = FechaHora::de(2024, 3, 15, 10, 10, 0);
    servidor_->CreaTablaReporte(inicio);
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(10);
    e.TipoAudio = 2;
    e.Clave = u"C1"_s;
    e.Fuente = u"PAUTA"_s;
    servidor_->InsertaEvento(e);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    uno_ = programa_->AgregaEstacion(u"Estereo Uno"_s, servidor_->host(), dir_.path());
    dos_ = programa_->AgregaEstacion(u"Radio Dos"_s, servidor_->host(), dir_.path());
    dialogos_ = std::make_unique<DialogosGuionados>();
  }
  void cleanup() {
    dialogos_.reset();
    programa_.reset();
  }
  void cleanupTestCase() { servidor_.reset(); }

  // Each change after "Mostrar" empties the grid and its heading; "Generar archivos" then has
  // nothing to cut.
  void cambioTrasMostrar_data() {
    QTest::addColumn<QString>("cambio");
    QTest::newRow("estación") << u"estacion"_s;
    QTest::newRow("desde") << u"desde"_s;
    QTest::newRow("hasta") << u"hasta"_s;
    QTest::newRow("clave") << u"clave"_s;
    QTest::newRow("clases") << u"clases"_s;
  }
  void cambioTrasMostrar() {
    QFETCH(QString, cambio);
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    Muestra(w, uno_, QDate(2024, 3, 15));
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 1);
    QLabel *encabezado = Hijo<QLabel>(w, "lblEncabezado");
    QCOMPARE(encabezado->text(), u"Eventos de Estereo Uno, 15/03/2024"_s);

    if (cambio == u"estacion"_s)
      QVERIFY(w->EligeEstacion(dos_));
    else if (cambio == u"desde"_s)
      Hijo<QDateEdit>(w, "Fecha1")->setDate(QDate(2024, 3, 14));
    else if (cambio == u"hasta"_s)
      Hijo<QDateEdit>(w, "Fecha2")->setDate(QDate(2024, 3, 16));
    else if (cambio == u"clave"_s)
      Hijo<QLineEdit>(w, "edClave")->setText(u"C"_s);
    else
      Hijo<QCheckBox>(w, "chkOtrosAudios")->toggle();
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);
    QCOMPARE(encabezado->text(), QString());

    QTest::mouseClick(Hijo<QPushButton>(w, "btnGenera"), Qt::LeftButton);
    Espera(w);
    QVERIFY(dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta).isEmpty());
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error),
             QStringList{u"Ocurrieron los siguientes errores:\n\n"
                         "- La lista de eventos se encuentra vacía."_s});
  }

  // A range of days is named as such; an emptied grid stays empty until "Mostrar" runs again,
  // even when the filter goes back to what it was.
  void encabezadoDeVariosDias() {
    TFrmFedatosMain m;
    m.show();
    TfrmFedatos *w = m.frmFedatos();
    QVERIFY(w->EligeEstacion(dos_));
    Hijo<QDateEdit>(w, "Fecha1")->setDate(QDate(2024, 3, 14));
    Hijo<QDateEdit>(w, "Fecha2")->setDate(QDate(2024, 3, 15));
    QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
    Espera(w);
    QCOMPARE(Hijo<QLabel>(w, "lblEncabezado")->text(),
             u"Eventos de Radio Dos, del 14/03/2024 al 15/03/2024"_s);
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 1);
    Hijo<QLineEdit>(w, "edClave")->setText(u"C"_s);
    Hijo<QLineEdit>(w, "edClave")->setText(QString());
    QCOMPARE(w->Grilla()->Proxy()->rowCount(), 0);
  }
};

QTEST_MAIN(TestConsultaMostrada)
#include "tst_gui_consultamostrada.moc"
