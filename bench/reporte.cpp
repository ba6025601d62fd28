// The show action of the broadcast log over a 31-day range with 20,000 events (and their gap
// rows), against the same two statements fetched by the mariadb command-line client in batch
// mode. Prints both times, their ratio and the in-memory table's memory per row.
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

#include "common/CarpetaPrograma.h"
#include "common/KvnStrings.h"
#include "logbrowser/ConsultaReporte.h"
#include "reportdb/ConexionCabina.h"
#include "support/ServidorMariaDB.h"

namespace {

constexpr int eventos = 20000;
constexpr int repeticiones = 5;

qint64 Mediana(QList<qint64> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void LlenaServidor(const ServidorMariaDB &s) {
  s.CreaTablaReporte(FechaHora::de(2024, 3, 1));
  s.CreaTablaReporte(FechaHora::de(2024, 4, 1));
  QRandomGenerator azar(31);
  const FechaHora inicio = FechaHora::de(2024, 3, 1, 0, 0, 30);
  // 31 days spread over 20,000 events: about 134 s apart; lengths leave gaps of 0 to 20 s.
  const qint64 paso = 31LL * FechaHora::msPorDia / eventos;
  QStringList filas;
  for (int i = 0; i < eventos; ++i) {
    const FechaHora f = FechaHora::deMs(inicio.ms() + qint64(i) * paso / 1000 * 1000);
    const int largo = int(paso / 1000) - azar.bounded(0, 21);
    const bool sinFin = azar.bounded(50) == 0;
    const QString fecha = SQLFechaHora(f);
    filas << QStringLiteral("(%1,1,'K%2','Intérprete %2','Título del evento %2',%3,%4,%5,'%6')")
                 .arg(fecha)
                 .arg(i % 500)
                 .arg(sinFin ? QStringLiteral("NULL") : SQLFechaHora(f.masSegundos(largo)))
                 .arg(largo)
                 .arg(1 + azar.bounded(8))
                 .arg(azar.bounded(20) == 0 ? QStringLiteral("BOTONES") : QStringLiteral("PAUTA"));
    if (filas.size() == 1000 || i == eventos - 1) {
      s.Ejecuta(
          QStringLiteral("INSERT INTO REPORTES_VOXETA_2024.R03 (Fecha, Tipo, Clave, "
                         "Interprete, Titulo, FechaFin, Duracion, TipoAudio, Fuente) VALUES ") +
          filas.join(u','));
      filas.clear();
    }
  }
}

} // namespace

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
  LlenaServidor(servidor);

  OpcionesReporte o;
  o.desde = QDate(2024, 3, 1);
  o.hasta = QDate(2024, 3, 31);
  o.comerciales = o.otrosAudios = o.locuciones = true;
  auto conecta = [] {
    return ConectaServer(QStringLiteral("Estación"), 1,
                         [](int) { return QStringLiteral("127.0.0.1"); });
  };

  // The program's way, warm-up first.
  QList<qint64> tiemposPrograma;
  int filas = 0, huecos = 0;
  for (int r = 0; r <= repeticiones; ++r) {
    TKvnMemTable mem;
    QElapsedTimer t;
    t.start();
    MuestraReporte(mem, o, conecta);
    const qint64 ns = t.nsecsElapsed();
    if (r > 0)
      tiemposPrograma << ns;
    filas = mem.RecordCount();
    huecos = 0;
    for (mem.First(); !mem.Eof(); mem.Next())
      huecos += mem.FieldByName(QStringLiteral("ID"))->AsInteger() == -1;
  }

  // Where the program's time goes.
  {
    auto c = conecta();
    QElapsedTimer t;
    t.start();
    { auto q = AbreQuery(c->db(), SQLReporte(o)); }
    const qint64 principal = t.nsecsElapsed();
    t.restart();
    { auto q = AbreQuery(c->db(), SQLLocuciones(o)); }
    const qint64 locuciones = t.nsecsElapsed();
    t.restart();
    {
      QSqlQuery q(c->db());
      q.setForwardOnly(true);
      q.exec(SQLReporte(o));
      while (q.next())
        for (int i = 0; i < 11; ++i)
          q.value(i);
    }
    const qint64 crudo = t.nsecsElapsed();
    t.restart();
    {
      TKvnMemTable mem;
      LlenaMemoria(mem, c->db(), SQLReporte(o), QStringLiteral("Cargando datos ..."), true, false,
                   true);
    }
    const qint64 llena = t.nsecsElapsed();
    out << "AbreQuery principal " << principal / 1e6 << " ms, locuciones " << locuciones / 1e6
        << " ms, QSqlQuery crudo " << crudo / 1e6 << " ms, LlenaMemoria " << llena / 1e6 << " ms\n";
  }
  // Memory kept by memReporte per row.
  malloc_trim(0);
  const size_t antes = mallinfo2().uordblks;
  size_t despues = 0;
  {
    TKvnMemTable mem;
    MuestraReporte(mem, o, conecta);
    malloc_trim(0);
    despues = mallinfo2().uordblks;
  }
  const double bytesPorFila = double(despues - antes) / filas;

  // The command-line client: the same two statements, every row fetched and printed.
  QFile cnf(programa.filePath(QStringLiteral("cliente.cnf")));
  cnf.open(QIODevice::WriteOnly);
  cnf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  cnf.write(QStringLiteral("[client]\nuser=%1\npassword=%2\nhost=127.0.0.1\nport=%3\n")
                .arg(servidor.usuario(), servidor.contrasena())
                .arg(servidor.puerto())
                .toUtf8());
  cnf.close();
  const QString sentencias =
      SQLReporte(o) + QStringLiteral(";\n") + SQLLocuciones(o) + QStringLiteral(";\n");
  QList<qint64> tiemposCliente;
  qint64 bytesCliente = 0;
  for (int r = 0; r <= repeticiones; ++r) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("mariadb"),
            {QStringLiteral("--defaults-file=") + cnf.fileName(), QStringLiteral("--batch"),
             QStringLiteral("--default-character-set=utf8")});
    p.write(sentencias.toUtf8());
    p.closeWriteChannel();
    QByteArray salida;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
      p.waitForReadyRead(100);
      salida += p.readAllStandardOutput();
    }
    const qint64 ns = t.nsecsElapsed();
    if (p.exitCode() != 0) {
      out << "mariadb falló: " << p.readAllStandardError() << '\n';
      return 1;
    }
    if (r > 0)
      tiemposCliente << ns;
    bytesCliente = salida.size();
  }

  const double msPrograma = Mediana(tiemposPrograma) / 1e6;
  const double msCliente = Mediana(tiemposCliente) / 1e6;
  out << "filas en memReporte: " << filas << " (" << huecos << " de locución)\n";
  out << "programa (conexión, consulta, memReporte, huecos): "
      << QString::number(msPrograma, 'f', 1) << " ms (mediana de " << repeticiones << ")\n";
  out << "mariadb --batch (proceso, las dos sentencias, " << bytesCliente
      << " bytes): " << QString::number(msCliente, 'f', 1) << " ms (mediana de " << repeticiones
      << ")\n";
  out << "razón programa/cliente: " << QString::number(msPrograma / msCliente, 'f', 2)
      << " (meta <= 1.5)\n";
  out << "memoria de memReporte por fila: " << QString::number(bytesPorFila, 'f', 0)
      << " bytes (meta < 1024)\n";
  // For bench/run's table.
  out << "CIFRA|Mostrar: 31 días, 20,000 eventos y huecos|" << QString::number(msPrograma, 'f', 1)
      << " ms|mariadb --batch, mismas sentencias|" << QString::number(msCliente, 'f', 1)
      << " ms|razón <= 1.5\n";
  out << "CIFRA|memoria de memReporte por fila|" << QString::number(bytesPorFila, 'f', 0)
      << " B|—|—|< 1024 B\n";
  return 0;
}
