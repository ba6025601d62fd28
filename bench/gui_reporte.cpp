// The working window on a large log: from "Mostrar" to the rows shown for 31 and 93 days of
// about 700 events a day, against the mariadb command-line client fetching the same
// statements; then keystrokes in the grid's column filter on the 93 days, each timed from the
// key to the grid showing the filtered rows. Runs on the display it is given (under Xvfb:
// xvfb-run -a bench_gui_reporte), else on Qt's offscreen platform.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>

#include "RegistroDePrueba.h"
#include "app/ui/FedatosFrm.h"
#include "app/ui/FedatosMainFrm.h"
#include "logbrowser/ConsultaReporte.h"
#include "logbrowser/ui/GrillaReporte.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

namespace {

constexpr int repeticiones = 3;

template <typename T> T *Hijo(QWidget *w, const char *nombre) {
  T *h = w->findChild<T *>(QString::fromLatin1(nombre));
  if (!h)
    qFatal("falta el control %s", nombre);
  return h;
}

// Processes events until `listo` holds (or a minute passed); false on the latter.
template <typename F> bool EsperaHasta(F listo) {
  QElapsedTimer t;
  t.start();
  while (!listo()) {
    if (t.elapsed() > 60000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  ServidorMariaDB servidor;
  if (!servidor.activo()) {
    out << "no se pudo iniciar MariaDB: " << servidor.error() << '\n';
    return 1;
  }
  QTemporaryDir dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
  ProgramaTemporal programa;
  servidor.EscribeCabinaCnf(programa.carpeta());
  const int estacion =
      programa.AgregaEstacion(QStringLiteral("Estéreo Uno"), servidor.host(), dir.path());
  DialogosGuionados dialogos;
  bench::LlenaServidor(servidor);
  const QString cnf = bench::EscribeCnfCliente(servidor, dir.path());

  TFrmFedatosMain m;
  m.resize(1200, 800);
  m.show();
  TfrmFedatos *w = m.frmFedatos();
  if (!w->EligeEstacion(estacion)) {
    out << "no se pudo elegir la estación\n";
    return 1;
  }
  QTableView *vista = w->Grilla()->dbtvReportes();
  auto filasMostradas = [w] { return w->Grilla()->Proxy()->rowCount(); };
  // The grid took a new result: its model was reset or rows were put in.
  int cambios = 0;
  QSortFilterProxyModel *proxy = w->Grilla()->Proxy();
  QObject::connect(proxy, &QAbstractItemModel::modelReset, [&cambios] { ++cambios; });
  QObject::connect(proxy, &QAbstractItemModel::rowsInserted, [&cambios] { ++cambios; });

  for (const int dias : {31, 93}) {
    OpcionesReporte o;
    o.desde = QDate(2024, 3, 1);
    o.hasta = o.desde.addDays(dias - 1);
    o.comerciales = o.otrosAudios = o.locuciones = true;
    // The same kinds of rows as the statements the client runs.
    w->AsignaClases(o.comerciales, o.otrosAudios, o.locuciones);
    Hijo<QDateEdit>(w, "Fecha1")->setDate(o.desde);
    Hijo<QDateEdit>(w, "Fecha2")->setDate(o.hasta);
    QList<qint64> tiempos;
    int filas = 0;
    for (int r = 0; r <= repeticiones; ++r) {
      QElapsedTimer t;
      t.start();
      cambios = 0;
      QTest::mouseClick(Hijo<QPushButton>(w, "btnAvanzado"), Qt::LeftButton);
      if (!EsperaHasta([&] { return !w->Ocupado() && cambios > 0 && filasMostradas() > 0; })) {
        out << "Mostrar no terminó\n";
        return 1;
      }
      // The rows are shown when the view has painted them.
      vista->viewport()->repaint();
      if (r > 0)
        tiempos << t.nsecsElapsed();
      filas = filasMostradas();
    }
    std::sort(tiempos.begin(), tiempos.end());
    const double msVentana = tiempos[tiempos.size() / 2] / 1e6;
    const double msCliente = bench::MsMariadb(
        cnf, SQLReporte(o) + QStringLiteral(";\n") + SQLLocuciones(o) + QStringLiteral(";\n"),
        repeticiones);
    out << "Mostrar, " << dias << " días (" << filas
        << " filas): " << QString::number(msVentana, 'f', 1) << " ms; mariadb --batch "
        << QString::number(msCliente, 'f', 1) << " ms\n";
    out << "CIFRA|Mostrar hasta las filas: " << dias << " días, " << filas << " filas|"
        << QString::number(msVentana, 'f', 1) << " ms|mariadb --batch, mismas sentencias|"
        << QString::number(msCliente, 'f', 1) << " ms|razón <= 1.5\n";
    out.flush();
  }

  // The column filter on the 93 days: each key of "73" in the Clave column, timed from the key
  // to the grid showing the rows that pass.
  GrillaReporte *grilla = w->Grilla();
  QComboBox *columna = grilla->cbFiltroColumna();
  columna->setCurrentIndex(columna->findData(QStringLiteral("Clave")));
  QLineEdit *filtro = grilla->edFiltro();
  const int todas = filasMostradas();
  QList<qint64> teclas;
  int filasAntes = todas;
  for (const char tecla : {'7', '3'}) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(filtro, tecla);
    if (!EsperaHasta([&] { return filasMostradas() != filasAntes; })) {
      out << "el filtro no cambió las filas\n";
      return 1;
    }
    vista->viewport()->repaint();
    teclas << t.nsecsElapsed();
    filasAntes = filasMostradas();
  }
  out << "plataforma " << QGuiApplication::platformName() << '\n';
  out << "filtro en " << todas << " filas: \"7\" " << QString::number(teclas[0] / 1e6, 'f', 1)
      << " ms, \"73\" " << QString::number(teclas[1] / 1e6, 'f', 1) << " ms (" << filasAntes
      << " filas quedan)\n";
  out << "CIFRA|una tecla en el filtro de columna, " << todas << " filas|"
      << QString::number(std::max(teclas[0], teclas[1]) / 1e6, 'f', 1) << " ms|—|—|< 100 ms\n";
  return 0;
}
