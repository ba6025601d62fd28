#include <QApplication>
#include <QIcon>

#include "app/ui/FedatosMainFrm.h"
#include "archivos/kvnUtils.h"
#include "audio/ui/SalidaQt.h"
#include "diagnostics/ui/DebugFrm.h"
#include "firma/ui/PaginaFirma.h"
#include "forms/NotificaErrores.h"
#include "forms/ui/DialogosQt.h"
#include "forms/ui/ReporteErrores.h"
#include "forms/ui/ViewStringListFrm.h"
#include "hilos/ui/KvnProgressFrm.h"
#include "registro/kvnDebugUtils.h"
#include "texto/TraduccionMexicana.h"
#include "updates/DiarioInstalacion.h"

int main(int argc, char **argv) {
  AplicacionFedatos app(argc, argv);
  QApplication::setApplicationName(QStringLiteral(FEDATOS_PRODUCTO));
  QApplication::setOrganizationName(QStringLiteral("KORVAN"));
  // The installed menu entry and icon (fedatos.desktop, hicolor "fedatos") for task bars.
  QGuiApplication::setDesktopFileName(QStringLiteral("fedatos"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("fedatos")));
  EstableceFormatosProceso();
  // Qt's own dialogs (folder prompt, message box buttons) speak Mexico's Spanish like the rest.
  InstalaTraduccionMexicana();
  IniciaRegistro();
  // An update that a killed program left half installed is finished or undone before anything runs.
  RecuperaInstalacionInterrumpida();
  // The application's title; the main window's caption is the one the user sees.
  DialogosQt dialogos(QStringLiteral("Reportes Voxeta"));
  InstalaDialogos(&dialogos);
  InstalaDebugEnFormas();
  InstalaPaginaFirma();
  ProgresoVentana progreso;
  InstalaInterfazProgreso(&progreso);
  // The system's sound outputs become the audio engine's devices 1..n; 0 stays silent.
  RegistraDispositivosQt();
  InstalaVisorVentana();

  int codigo = 0;
  {
    TFrmFedatosMain principal;
    principal.show();
    codigo = app.exec();
  }
  InstalaVisorTexto({});
  QuitaDispositivosQt();
  InstalaInterfazProgreso(nullptr);
  InstalaDialogos(nullptr);
  TerminaRegistro();
  return codigo;
}
