#include "common/CarpetaPrograma.h"

#include <QCoreApplication>
#include <QDir>

#include "common/Parametros.h"

namespace {

QString &Asignada() {
  static QString carpeta;
  return carpeta;
}

} // namespace

QString ConSeparadorFinal(const QString &carpeta) {
  if (carpeta.isEmpty() || carpeta.endsWith(QLatin1Char('/')) ||
      carpeta.endsWith(QDir::separator()))
    return carpeta;
  return carpeta + QLatin1Char('/');
}

void AsignaCarpetaPrograma(const QString &carpeta) {
  Asignada() = carpeta.isEmpty() ? QString() : ConSeparadorFinal(QDir(carpeta).absolutePath());
}

QString CarpetaPrograma() {
  if (!Asignada().isEmpty())
    return Asignada();
  QString valor;
  if (LeeParametro(QStringLiteral("CARPETA"), valor) && !valor.isEmpty())
    return ConSeparadorFinal(QDir(valor).absolutePath());
  if (QCoreApplication::instance())
    return ConSeparadorFinal(QCoreApplication::applicationDirPath());
  return ConSeparadorFinal(QDir::currentPath());
}

QString NombreEjecutable() { return QStringLiteral("fedatos"); }

QString ArchivoIni() { return CarpetaPrograma() + NombreEjecutable() + QStringLiteral(".ini"); }

QString ArchivoConfigDb() { return CarpetaPrograma() + QStringLiteral("Config.db"); }
