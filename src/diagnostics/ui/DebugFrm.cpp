/*
 * Builds the developers' modal window, runs it for one form and hooks it into the base forms.
 * InstalaDebugEnFormas hands over two callbacks; the first ends in MuestraVentanaDebug, which
 * fills in the form and the connection's owner before exec, since the button handlers read both.
 * The modal result travels back to that callback as the sign that the stored columns are to be
 * reset.
 */
#include "diagnostics/ui/DebugFrm.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "diagnostics/ClaveDebug.h"
#include "diagnostics/ConexionesDebug.h"
#include "diagnostics/ui/QryBrowserFrm.h"
#include "diagnostics/ui/ViewDatasetFrm.h"
#include "forms/ui/BtnPanelBaseFrm.h"
#include "forms/ui/ReporteErrores.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file.
const QString kAdvertenciaDebug = QStringLiteral(
    "P E L I G R O - - - - P E L I G R O - - - - P E L I G R O\n\nEsta es una herramienta que "
    "debe ser utilizada única y exclusivamente por los desarrolladores de Zovedidara Korvan y "
    "puede inutilizar totalmente el sistema.\n\nSi usted no pertenece a Zovedidara presione "
    "inmediatamente el botón\n\nCANCELAR\n\npara regresar al sistema de manera "
    "segura.\n\nGracias.");

namespace {

// The buttons have fixed places, not a layout: 10 + 387 leaves 8 of the window's 405 pixels at the
// right. padre owns the button.
QPushButton *Boton(const QString &texto, const char *nombre, QWidget *padre, int top) {
  auto *b = new QPushButton(texto, padre);
  b->setObjectName(QString::fromLatin1(nombre));
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  b->setGeometry(10, top, 387, 41);
  return b;
}

} // namespace

TFrmDebug::TFrmDebug(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmDebug"));
  setWindowTitle(QStringLiteral("P E L I G R O - - - P E L I G R O"));
  setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
  auto *columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(0);
  auto *pnlContenido = new QWidget(this);
  btnQueryBrowser_ =
      Boton(QStringLiteral("Explorador de consultas"), "btnQueryBrowser", pnlContenido, 10);
  btnViewDataset_ =
      Boton(QStringLiteral("Ver los datos de la forma"), "btnViewDataset", pnlContenido, 57);
  BtnResetIniGrid_ = Boton(QStringLiteral("Restablecer las columnas guardadas"), "BtnResetIniGrid",
                           pnlContenido, 105);
  // The text is chosen once: the button closes the window after switching, so it need not change.
  btnToogleDebug_ = Boton(ModoDebug() ? QStringLiteral("Desactivar el modo de depuración")
                                      : QStringLiteral("Activar el modo de depuración"),
                          "btnToogleDebug", pnlContenido, 152);
  columna->addWidget(pnlContenido, 1);

  auto *pnlBotones = new QFrame(this);
  pnlBotones->setObjectName(QStringLiteral("pnlBotones"));
  pnlBotones->setFixedHeight(41);
  pnlBotones->setAutoFillBackground(true);
  QPalette p = pnlBotones->palette();
  p.setColor(QPalette::Window, QColor::fromRgb(ColorPanel));
  pnlBotones->setPalette(p);
  auto *fila = new QHBoxLayout(pnlBotones);
  fila->setContentsMargins(8, 6, 8, 6);
  btnCancelar_ = new QPushButton(QStringLiteral("Cerrar"), pnlBotones);
  btnCancelar_->setObjectName(QStringLiteral("btnCancelar"));
  fila->addStretch(1);
  fila->addWidget(btnCancelar_);
  columna->addWidget(pnlBotones);
  // The button strip takes 41 of the 263 pixels, which leaves 222 for buttons that end at 152 + 41
  // = 193.
  setFixedSize(405, 263);

  connect(btnQueryBrowser_, &QPushButton::clicked, this,
          [this] { EjecutaProtegido([this] { btnQueryBrowserClick(); }, objectName()); });
  connect(btnViewDataset_, &QPushButton::clicked, this,
          [this] { EjecutaProtegido([this] { btnViewDatasetClick(); }, objectName()); });
  // Nothing is reset here: the code 10, apart from QDialog's own 0 and 1, tells the caller to do
  // it.
  connect(BtnResetIniGrid_, &QPushButton::clicked, this,
          [this] { done(kResultadoReiniciaColumnas); });
  connect(btnToogleDebug_, &QPushButton::clicked, this, [this] {
    AsignaModoDebug(!ModoDebug());
    EscribeLog(QStringLiteral("Modo de depuración ") +
               (ModoDebug() ? QStringLiteral("activado") : QStringLiteral("desactivado")) +
               QStringLiteral(" desde la ventana de depuración."));
    reject();
  });
  connect(btnCancelar_, &QPushButton::clicked, this, &QDialog::reject);
}

// Out of debug mode the warning comes first; Cancel there closes without showing the window.
int TFrmDebug::exec() {
  if (!ModoDebug() && !Dialogos().Confirma(IconoDialogo::Error, windowTitle(), kAdvertenciaDebug)) {
    // Keeps result() equal to the value returned, as QDialog::exec is not reached.
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  // With an available area of 1920 x 1040 at the origin the centres are (959, 519) and (202, 131),
  // so the window goes to (757, 388).
  if (const QScreen *s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
  return QDialog::exec();
}

void TFrmDebug::btnQueryBrowserClick() {
  TFrmQryBrowser browser(this);
  for (const ConexionListada &c : ConexionesConectadasDe(FormaDepurada.data()))
    browser.AgregaConexion(c.conexion, c.nombre);
  browser.exec();
}

void TFrmDebug::btnViewDatasetClick() {
  // FormaDepurada is a QPointer and turns null if the form is destroyed while this window is open.
  if (!FormaDepurada)
    return;
  // Owned by the inspected form's window: it outlives this window and frees itself when closed.
  auto *visor = new TFrmViewDataset(FormaDepurada->window());
  visor->AsignaForma(FormaDepurada);
  // Datasets of the connection's owner carry its object name and a dot; the owner is skipped when
  // it is the inspected form itself.
  if (FormaConexion && FormaConexion != FormaDepurada.data())
    visor->AgregaDatasets(FormaConexion, FormaConexion->objectName() + u'.');
  visor->AsignaNoModal(true);
  visor->show();
  // This window is modal: left open it would stay above the viewer and keep it from taking
  // input. Its work ends with the viewer opened.
  reject();
}

int MuestraVentanaDebug(QWidget *forma) {
  TFrmDebug debug(forma ? forma->window() : nullptr);
  if (ConexionGlobal().isValid())
    debug.FormaConexion = DuenoConexionGlobal();
  debug.FormaDepurada = forma;
  const int resultado = debug.exec();
  EscribeLog(QStringLiteral("Ventana de debug cerrada con el resultado %1").arg(resultado), -1,
             true, true);
  return resultado;
}

void InstalaDebugEnFormas() {
  // The order of the && keeps the password prompt to clicks in the corner: (10, 10) reaches
  // AutorizaDebug, (11, 3) does not. Only the code 10 makes the first callback answer true; a
  // plain close gives false.
  InstalaDebugDeFormas(
      [](QWidget *forma) {
        return MuestraVentanaDebug(forma) == TFrmDebug::kResultadoReiniciaColumnas;
      },
      [](int x, int y) { return EnEsquinaDebug(x, y) && AutorizaDebug(); });
}
