#include "app/ui/FedatosMainFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "app/ui/FedatosFrm.h"
#include "archivos/kvnUtils.h"
#include "audio/ui/FedatosPlayer.h"
#include "datos/TKvnMemTable.h"
#include "diagnostics/ConexionesDebug.h"
#include "diagnostics/ui/DebugFrm.h"
#include "diagnostics/ui/EsquinaDebug.h"
#include "forms/ConfiguracionEstaciones.h"
#include "forms/ui/EstacionFrm.h"
#include "forms/ui/ReporteErrores.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "sql/KvnDBUtils.h"
#include "updates/ui/ActualizacionesFrm.h"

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
  // However the program ends (window closed, Salir, the session ending), the choices stay.
  GuardaPreferencias();
  delete frmFedatos_;
  AsignaDuenoConexionGlobal(nullptr, {});
  AsignaConexionGlobal(QSqlDatabase());
}

void TFrmFedatosMain::FormCreate() {
  dbConfig_ = std::make_unique<ConfiguracionEstaciones>(ArchivoConfigDb());
  const auto lista = dbConfig_->ListaEstaciones(); // fails here when the table is missing
  Q_UNUSED(lista);
  AsignaConexionGlobal(dbConfig_->conexion());
  AsignaDuenoConexionGlobal(this, QStringLiteral("dbConfig"));
  setWindowTitle(TituloPrincipal());
  const PreferenciasVentana preferencias = LeePreferenciasIni();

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
  c.ObtenerAudiosCabina = [config](int id) {
    return config->ObtenerCampoEstacion(id, ColumnaAudiosCabina());
  };
  c.AlCerrarFedatos = [this](TfrmFedatos *frm) { AlCerrarFedatos(frm); };
  c.MuestraEstaciones = [](TfrmFedatos *frm) { MuestraCatalogoEstaciones(frm); };
  c.ReproduceAudio = [config](TfrmFedatos *frm) {
    // The manual clip is named and saved as the batch's clips of the station are.
    EventoEscucha estacion;
    estacion.estacion = frm->NombreEstacion();
    estacion.rutaGuardar =
        config->ObtenerCampoEstacion(frm->IdEstacion(), QStringLiteral("RutaGuardar"));
    // The recording is looked up on the window's worker (a month folder on a network share
    // takes its time); the player opens once the window is released.
    const EjecutorBusqueda enTrabajo =
        [frm](std::function<GrabacionDelEvento()> busca,
              std::function<void(const GrabacionDelEvento &)> muestra) {
          frm->EjecutaEnTrabajo(QStringLiteral("Buscando la grabación…"),
                                [busca, muestra]() -> TrabajoEnHilo::Aplicacion {
                                  auto hallada = std::make_shared<GrabacionDelEvento>(busca());
                                  return [hallada, muestra] { muestra(*hallada); };
                                });
        };
    // The spot player opens at the row the grid shows as current.
    Reproduciraudio1Click(
        config->ObtenerCampoEstacion(frm->IdEstacion(), QStringLiteral("RutaGrabalia")),
        frm->memReporte()->Active() ? frm->memReporte()->RecordCount() : 0,
        frm->Grilla()->EventoActual(), estacion, enTrabajo);
  };
  frmFedatos_ = CreaFrmFedatos(
      this, [config] { return config->ListaEstaciones(); }, preferencias.segundos, std::move(c));
  frmFedatos_->AsignaClases(preferencias.comerciales, preferencias.otrosAudios,
                            preferencias.locuciones);
  frmFedatos_->AsignaAjustarAlAudio(preferencias.ajustarAlAudio);
  if (preferencias.idEstacion != 0)
    frmFedatos_->EligeEstacion(preferencias.idEstacion);
  connect(frmFedatos_, &TfrmFedatos::ocupadoCambiado, this,
          [this](bool ocupado) { menuBar()->setEnabled(!ocupado); });
  // The hidden debug corner of the working window's button panel.
  if (auto *pnlBotones = frmFedatos_->findChild<QWidget *>(QStringLiteral("pnlBotones")))
    InstalaEsquinaDebug(pnlBotones, [this] { MuestraVentanaDebug(frmFedatos_); });
}

QString TFrmFedatosMain::ObtenerCampoEstacion(int id, const QString &columna) const {
  return dbConfig_ ? dbConfig_->ObtenerCampoEstacion(id, columna) : QString();
}

void TFrmFedatosMain::AlCerrarFedatos(TfrmFedatos *) {
  close();
}

void TFrmFedatosMain::GuardaPreferencias() {
  if (!frmFedatos_ || preferenciasGuardadas_)
    return;
  preferenciasGuardadas_ = true;
  PreferenciasVentana p;
  p.segundos = frmFedatos_->Segundos();
  p.idEstacion = frmFedatos_->IdEstacion();
  p.comerciales = frmFedatos_->Comerciales();
  p.otrosAudios = frmFedatos_->OtrosAudios();
  p.locuciones = frmFedatos_->Locuciones();
  p.ajustarAlAudio = frmFedatos_->AjustarAlAudio();
  EjecutaProtegido([&p] { GuardaPreferenciasIni(p); },
                   QStringLiteral("TFrmFedatosMain.GuardaPreferencias"));
}

void TFrmFedatosMain::closeEvent(QCloseEvent *event) {
  // Nothing closes while a show or a batch is working.
  if (frmFedatos_ && frmFedatos_->Ocupado()) {
    event->ignore();
    return;
  }
  GuardaPreferencias();
  QMainWindow::closeEvent(event);
  // Closing the program asks the update server for newer files, once; the window offering
  // them appears only when there are some.
  if (event->isAccepted() && !actualizacionesRevisadas_) {
    actualizacionesRevisadas_ = true;
    hide();
    EjecutaProtegido([] { RevisaActualizacionesAlCerrar(); },
                     QStringLiteral("TFrmFedatosMain.FormClose"));
  }
}
