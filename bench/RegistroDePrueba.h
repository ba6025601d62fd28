// The booth log the report benchmarks read: about 700 events a day for 93 days from 1 March
// 2024, in the monthly tables, texts repeating as a station's spots do.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

#include "support/ServidorMariaDB.h"
#include "texto/FechaHora.h"
#include "texto/KvnStrings.h"

namespace bench {

constexpr int eventosPorDia = 700;
constexpr int diasTotales = 93;

inline void LlenaServidor(const ServidorMariaDB &s) {
  const FechaHora inicio = FechaHora::de(2024, 3, 1, 0, 0, 30);
  for (FechaHora mes = FechaHora::de(2024, 3, 1); mes <= inicio.masDias(diasTotales);
       mes = FechaHora::de(mes.fecha().addMonths(1)))
    s.CreaTablaReporte(mes);
  QRandomGenerator azar(31);
  // About 123 s apart; lengths leave gaps of 0 to 20 s.
  const qint64 paso = FechaHora::msPorDia / eventosPorDia / 1000 * 1000;
  QStringList filas;
  QString tabla;
  auto envia = [&] {
    if (!filas.isEmpty())
      s.Ejecuta(QStringLiteral("INSERT INTO ") + tabla +
                QStringLiteral(" (Fecha, Tipo, Clave, Interprete, Titulo, FechaFin, Duracion, "
                               "TipoAudio, Fuente) VALUES ") +
                filas.join(u','));
    filas.clear();
  };
  for (int i = 0; i < diasTotales * eventosPorDia; ++i) {
    const FechaHora f = FechaHora::deMs(inicio.ms() + qint64(i) * paso);
    const QString suTabla = QStringLiteral("REPORTES_VOXETA_%1.R%2")
                                .arg(f.fecha().year())
                                .arg(f.fecha().month(), 2, 10, QLatin1Char('0'));
    if (suTabla != tabla || filas.size() == 1000) {
      envia();
      tabla = suTabla;
    }
    const int largo = int(paso / 1000) - azar.bounded(0, 21);
    const bool sinFin = azar.bounded(50) == 0;
    filas << QStringLiteral("(%1,1,'K%2','Intérprete %2','Título del evento %2',%3,%4,%5,'%6')")
                 .arg(SQLFechaHora(f))
                 .arg(i % 500)
                 .arg(sinFin ? QStringLiteral("NULL") : SQLFechaHora(f.masSegundos(largo)))
                 .arg(largo)
                 .arg(1 + azar.bounded(8))
                 .arg(azar.bounded(20) == 0 ? QStringLiteral("BOTONES") : QStringLiteral("PAUTA"));
  }
  envia();
}

// An option file for the mariadb client with the server's account, in `carpeta`.
inline QString EscribeCnfCliente(const ServidorMariaDB &s, const QString &carpeta) {
  QFile cnf(carpeta + QStringLiteral("/cliente.cnf"));
  cnf.open(QIODevice::WriteOnly);
  cnf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  cnf.write(QStringLiteral("[client]\nuser=%1\npassword=%2\nhost=127.0.0.1\nport=%3\n")
                .arg(s.usuario(), s.contrasena())
                .arg(s.puerto())
                .toUtf8());
  return cnf.fileName();
}

// Median milliseconds of the mariadb command-line client in batch mode running `sentencias`
// and printing every row (a warm-up run first); -1 when it fails.
inline double MsMariadb(const QString &cnf, const QString &sentencias, int repeticiones) {
  QList<qint64> tiempos;
  for (int r = 0; r <= repeticiones; ++r) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("mariadb"),
            {QStringLiteral("--defaults-file=") + cnf, QStringLiteral("--batch"),
             QStringLiteral("--default-character-set=utf8")});
    p.write(sentencias.toUtf8());
    p.closeWriteChannel();
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
      p.waitForReadyRead(100);
      p.readAllStandardOutput();
    }
    if (p.exitCode() != 0)
      return -1;
    if (r > 0)
      tiempos << t.nsecsElapsed();
  }
  std::sort(tiempos.begin(), tiempos.end());
  return tiempos[tiempos.size() / 2] / 1e6;
}

} // namespace bench
