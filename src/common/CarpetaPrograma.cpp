/*
 * Decides which folder holds the program's files and builds the paths that depend on it.
 * CarpetaPrograma tries the assigned folder, then the CARPETA parameter, then a default worked out
 * from the executable's folder. The first two are looked up again on each call, so an assignment
 * still wins after the default has been fixed.
 */
#include "common/CarpetaPrograma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
  // An empty name clears the assignment; passed through QDir it would become the current folder
  // instead.
  Asignada() = carpeta.isEmpty() ? QString() : ConSeparadorFinal(QDir(carpeta).absolutePath());
}

QString CarpetaPrograma() {
  if (!Asignada().isEmpty())
    return Asignada();
  QString valor;
  if (LeeParametro(QStringLiteral("CARPETA"), valor) && !valor.isEmpty())
    return ConSeparadorFinal(QDir(valor).absolutePath());
  // Without the application object CarpetaEjecutable can only give the current folder. Returning
  // here keeps that provisional answer out of the static below, which would hold it for the rest
  // of the run.
  if (!QCoreApplication::instance())
    return CarpetaEjecutable();
  // Decided once: whether the executable's folder can be written does not change during a run.
  static const QString carpeta = [] {
    const QString ejecutable = CarpetaEjecutable();
    // The package's folder is never written, not even by root, so that removing the package
    // leaves nothing behind.
    if (ejecutable != QStringLiteral(FEDATOS_CARPETA_INSTALADA) &&
        QFileInfo(ejecutable).isWritable())
      return ejecutable;
    const QString datos = CarpetaDatosUsuario();
    QDir().mkpath(datos);
    return datos;
  }();
  return carpeta;
}

QString CarpetaEjecutable() {
  if (QCoreApplication::instance())
    return ConSeparadorFinal(QCoreApplication::applicationDirPath());
  return ConSeparadorFinal(QDir::currentPath());
}

QString CarpetaDatosUsuario() {
  return ConSeparadorFinal(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/KORVAN/" FEDATOS_PRODUCTO));
}

QString NombreEjecutable() {
  return QStringLiteral("fedatos");
}

QString ArchivoIni() {
  return CarpetaPrograma() + NombreEjecutable() + QStringLiteral(".ini");
}

QString ArchivoConfigDb() {
  return CarpetaPrograma() + QStringLiteral("Config.db");
}
