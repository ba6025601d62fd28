#pragma once

#include <QApplication>

#include <exception>

// The general error report: an error that no routine caught is written to the activity log
// and shown in one error box, and the program goes on.
void ReportaErrorNoAtendido(const std::exception *error, const QString &donde = {});

// The desktop program's application object: an exception escaping an event handler reaches
// the general error report instead of ending the program.
class AplicacionFedatos : public QApplication {
  Q_OBJECT

public:
  AplicacionFedatos(int &argc, char **argv);
  bool notify(QObject *receptor, QEvent *evento) override;
};

// Runs `accion` and hands any error it throws to the general error report. For slots, where
// an exception must not cross Qt's own code.
template <typename F> void EjecutaProtegido(F &&accion, const QString &donde = {}) {
  try {
    accion();
  } catch (const std::exception &e) {
    ReportaErrorNoAtendido(&e, donde);
  } catch (...) {
    ReportaErrorNoAtendido(nullptr, donde);
  }
}
