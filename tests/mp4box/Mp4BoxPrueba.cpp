#include "Mp4BoxPrueba.h"

#include <QDir>
#include <QProcess>

#include <cmath>

ResultadoMp4Box EjecutaMp4Box(const QStringList &argumentos) {
  ResultadoMp4Box r;
  QProcess p;
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/mp4box"), argumentos);
  r.arranco = p.waitForStarted(30000);
  if (!r.arranco)
    return r;
  p.waitForFinished(300000);
  r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.salida = QString::fromUtf8(p.readAllStandardOutput());
  r.errores = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString DiferenciaMarcas(const QList<double> &halladas, const QList<double> &esperadas,
                         double tolerancia, double *errorMaximo) {
  auto lista = [](const QList<double> &l) {
    QStringList t;
    for (double x : l)
      t.append(QString::number(x, 'f', 3));
    return t.join(QStringLiteral(", "));
  };
  const QString ambas =
      QStringLiteral(" (halladas: %1; esperadas: %2)").arg(lista(halladas), lista(esperadas));
  if (halladas.size() != esperadas.size())
    return QStringLiteral("número de marcas distinto") + ambas;
  double maximo = 0;
  for (qsizetype i = 0; i < esperadas.size(); ++i)
    maximo = std::max(maximo, std::abs(halladas[i] - esperadas[i]));
  if (errorMaximo)
    *errorMaximo = maximo;
  if (maximo > tolerancia)
    return QStringLiteral("una marca se aparta %1 s (tolerancia %2 s)")
               .arg(maximo, 0, 'f', 3)
               .arg(tolerancia, 0, 'f', 3) +
           ambas;
  return {};
}

QStringList ArchivosEn(const QString &carpeta) {
  return QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
