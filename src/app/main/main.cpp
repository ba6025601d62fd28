#include <QApplication>

#include "common/ui/DialogosQt.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fedatos"));
  QApplication::setApplicationDisplayName(QStringLiteral("Reportes Voxeta"));
  DialogosQt dialogos;
  InstalaDialogos(&dialogos);
  return 0;
}
