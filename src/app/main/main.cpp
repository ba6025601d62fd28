#include <QApplication>

#include "app/ui/FedatosMainFrm.h"
#include "common/kvnDebugUtils.h"
#include "common/kvnUtils.h"
#include "common/ui/DialogosQt.h"
#include "common/ui/KvnProgressFrm.h"
#include "common/ui/ReporteErrores.h"

int main(int argc, char **argv) {
  AplicacionFedatos app(argc, argv);
  QApplication::setApplicationName(QStringLiteral(FEDATOS_PRODUCTO));
  QApplication::setOrganizationName(QStringLiteral("KORVAN"));
  QApplication::setApplicationDisplayName(QStringLiteral("Reportes Voxeta"));
  EstableceFormatosProceso();
  IniciaRegistro();
  DialogosQt dialogos;
  InstalaDialogos(&dialogos);
  ProgresoVentana progreso;
  InstalaInterfazProgreso(&progreso);

  int codigo = 0;
  {
    TFrmFedatosMain principal;
    principal.show();
    codigo = app.exec();
  }
  InstalaInterfazProgreso(nullptr);
  InstalaDialogos(nullptr);
  TerminaRegistro();
  return codigo;
}
