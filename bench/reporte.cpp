// The show action of the broadcast log (what `fedatos-cli reporte` and the window's "Mostrar"
// run) over 1, 7, 31 and 93 days of about 700 events a day (and their gap rows), against the
// same two statements fetched by the mariadb command-line client in batch mode. Prints both
// times, their ratio and the in-memory table's heap per row, for each range.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <malloc.h>

#include "RegistroDePrueba.h"
#include "common/CarpetaPrograma.h"
#include "logbrowser/ConsultaReporte.h"
#include "reportdb/ConexionCabina.h"
#include "support/ServidorMariaDB.h"
#include "texto/KvnStrings.h"

namespace {

constexpr int repeticiones = 5;

qint64 Mediana(QList<qint64> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

struct Medida {
  int dias = 0;
  int filas = 0;
  double msPrograma = 0;
  double msCliente = 0;
  double bytesPorFila = 0;
};

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  ServidorMariaDB servidor;
  if (!servidor.activo()) {
    out << "no se pudo iniciar MariaDB: " << servidor.error() << '\n';
    return 1;
  }
  QTemporaryDir programa;
  AsignaCarpetaPrograma(programa.path());
  servidor.EscribeCabinaCnf(programa.path());
  bench::LlenaServidor(servidor);
  auto conecta = [] {
    return ConectaServer(QStringLiteral("Estación"), 1,
                         [](int) { return QStringLiteral("127.0.0.1"); });
  };
  const QString cnf = bench::EscribeCnfCliente(servidor, programa.path());

  QList<Medida> medidas;
  for (const int dias : {1, 7, 31, 93}) {
    Medida m;
    m.dias = dias;
    OpcionesReporte o;
    o.desde = QDate(2024, 3, 1);
    o.hasta = o.desde.addDays(dias - 1);
    o.comerciales = o.otrosAudios = o.locuciones = true;

    // The program's way, warm-up first.
    QList<qint64> tiempos;
    for (int r = 0; r <= repeticiones; ++r) {
      TKvnMemTable mem;
      QElapsedTimer t;
      t.start();
      MuestraReporte(mem, o, conecta);
      if (r > 0)
        tiempos << t.nsecsElapsed();
      m.filas = mem.RecordCount();
    }
    m.msPrograma = Mediana(tiempos) / 1e6;

    // Heap kept by memReporte per row.
    malloc_trim(0);
    const size_t antes = mallinfo2().uordblks;
    {
      TKvnMemTable mem;
      MuestraReporte(mem, o, conecta);
      malloc_trim(0);
      m.bytesPorFila = double(mallinfo2().uordblks - antes) / qMax(1, mem.RecordCount());
    }

    // The command-line client: the same two statements, every row fetched and printed.
    const QString sentencias =
        SQLReporte(o) + QStringLiteral(";\n") + SQLLocuciones(o) + QStringLiteral(";\n");
    m.msCliente = bench::MsMariadb(cnf, sentencias, repeticiones);
    if (m.msCliente < 0) {
      out << "mariadb falló\n";
      return 1;
    }
    out << dias << " días: " << m.filas << " filas; programa "
        << QString::number(m.msPrograma, 'f', 1) << " ms, mariadb --batch "
        << QString::number(m.msCliente, 'f', 1) << " ms, razón "
        << QString::number(m.msPrograma / m.msCliente, 'f', 2) << ", "
        << QString::number(m.bytesPorFila, 'f', 0) << " B por fila\n";
    out.flush();
    medidas << m;
  }

  // For bench/run's table.
  for (const Medida &m : medidas) {
    out << "CIFRA|reporte: " << m.dias << " días, " << m.filas << " filas|"
        << QString::number(m.msPrograma, 'f', 1) << " ms|mariadb --batch, mismas sentencias|"
        << QString::number(m.msCliente, 'f', 1) << " ms|" << (m.dias >= 7 ? "razón <= 1.2" : "—")
        << '\n';
    out << "CIFRA|memReporte por fila, " << m.dias << " días|"
        << QString::number(m.bytesPorFila, 'f', 0) << " B|—|—|< 400 B\n";
  }
  return 0;
}
