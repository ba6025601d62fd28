#include "app/ui/FedatosMainFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "app/ConfiguracionEstaciones.h"
#include "app/ui/FedatosFrm.h"
#include "audio/ui/FedatosPlayer.h"
#include "common/KvnDBUtils.h"
#include "common/TKvnMemTable.h"
#include "common/kvnUtils.h"
#include "common/ui/ReporteErrores.h"
#include "logbrowser/ui/GrillaReporte.h"

QString TituloPrincipal() {
  QString version = VersionDeArchivo(QCoreApplication::applicationFilePath());
  if (version.isEmpty())
    version = VersionPrograma();
  return QStringLiteral("Fedatos de transmisión v") + version;
}

TFrmFedatosMain::TFrmFedatosMain(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FrmFedatosMain"));
  setWindowTitle(TituloPrincipal());
  auto *salir = menuBar()->addAction(QStringLiteral("Salir"));
  salir->setObjectName(QStringLiteral("mnuSalir"));
  connect(salir, &QAction::triggered, this, &QWidget::close);
  resize(1180, 680);
  if (const QScreen *s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    resize(qMin(width(), r.width()), qMin(height(), r.height()));
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  // A configuration that cannot be opened goes to the general error report, and the working
  // window is not created.
  EjecutaProtegido([this] { FormCreate(); }, QStringLiteral("TFrmFedatosMain.FormCreate"));
}

TFrmFedatosMain::~TFrmFedatosMain() {
  delete frmFedatos_;
  AsignaConexionGlobal(QSqlDatabase());
}

void TFrmFedatosMain::FormCreate() {
  dbConfig_ = std::make_unique<ConfiguracionEstaciones>(ArchivoConfigDb());
  const auto lista = dbConfig_->ListaEstaciones(); // fails here when the table is missing
  Q_UNUSED(lista);
  AsignaConexionGlobal(dbConfig_->conexion());
  setWindowTitle(TituloPrincipal());
  const int segundos = LeeSegundosIni();

  ConfiguracionEstaciones *config = dbConfig_.get();
  auto columna = [config](const char *nombre) {
    return [config, nombre](int id) {
      return config->ObtenerCampoEstacion(id, QString::fromLatin1(nombre));
    };
  };
  CallbacksFedatos c;
  c.GuardaRutaGuardar = [config](int id, const QString &carpeta) {
    config->GuardaRutaGuardar(id, carpeta);
  };
  c.ObtenerRutaGuardar = columna("RutaGuardar");
  c.ObtenerCabinaIP = columna("CabinaIP");
  c.ObtenerRutaGrabalia = columna("RutaGrabalia");
  c.AlCerrarFedatos = [this](TfrmFedatos *frm) { AlCerrarFedatos(frm); };
  c.ReproduceAudio = [config](TfrmFedatos *frm) {
    // The spot player opens at the row the grid shows as current.
    const int fila =
        frm->Grilla()->FilaDataSet(frm->Grilla()->dbtvReportes()->currentIndex().row());
    if (fila >= 0)
      frm->memReporte()->SetRecNo(fila);
    Reproduciraudio1Click(
        config->ObtenerCampoEstacion(frm->IdEstacion(), QStringLiteral("RutaGrabalia")),
        frm->memReporte());
  };
  // The station catalogue opener is registered by the catalogue when it is part of the build.
  frmFedatos_ = CreaFrmFedatos(
      this, [config] { return config->ListaEstaciones(); }, segundos, std::move(c));
  connect(frmFedatos_, &TfrmFedatos::ocupadoCambiado, this,
          [this](bool ocupado) { menuBar()->setEnabled(!ocupado); });
}

QString TFrmFedatosMain::ObtenerCampoEstacion(int id, const QString &columna) const {
  return dbConfig_ ? dbConfig_->ObtenerCampoEstacion(id, columna) : QString();
}

void TFrmFedatosMain::AlCerrarFedatos(TfrmFedatos *frm) {
  GuardaSegundosIni(frm->Segundos());
  close();
}

void TFrmFedatosMain::closeEvent(QCloseEvent *event) {
  // Nothing closes while a batch or a load lets events run.
  if (frmFedatos_ && frmFedatos_->Ocupado()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
