#include "updates/PaqueteSistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct Marca {
  QString paquete;
  QString carpeta; // as the package lists it, without a final separator
};

Marca LeeMarca(const QString &archivo) {
  Marca m;
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return m;
  for (const QByteArray &linea : f.read(4096).split('\n')) {
    const QString texto = QString::fromUtf8(linea).trimmed();
    if (texto.startsWith(QStringLiteral("paquete=")))
      m.paquete = texto.mid(8).trimmed();
    else if (texto.startsWith(QStringLiteral("carpeta=")))
      m.carpeta = QDir::cleanPath(texto.mid(8).trimmed());
  }
  return m;
}

// A package name as dpkg allows it: nothing that could leave the info folder.
bool EsNombrePaquete(const QString &nombre) {
  if (nombre.isEmpty())
    return false;
  for (const QChar c : nombre)
    if (!(c.isLower() || c.isDigit() || c == u'.' || c == u'+' || c == u'-') || c.unicode() > 127)
      return false;
  return nombre.at(0).isLetterOrNumber();
}

// Whether dpkg's list of files of `paquete`, in the database under `raiz`, holds `ruta`.
bool DpkgListaArchivo(const QString &raiz, const QString &paquete, const QString &ruta) {
  const QDir info(raiz + QStringLiteral("/var/lib/dpkg/info"));
  // "fedatos.list", or "fedatos:amd64.list" for a package of a foreign architecture.
  const QStringList listas = info.entryList(
      {paquete + QStringLiteral(".list"), paquete + QStringLiteral(":*.list")}, QDir::Files);
  const QByteArray buscada = QFile::encodeName(ruta);
  for (const QString &lista : listas) {
    QFile f(info.filePath(lista));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    while (!f.atEnd())
      if (f.readLine().trimmed() == buscada)
        return true;
  }
  return false;
}

} // namespace

QString PaqueteDeCarpeta(const QString &carpeta) {
  if (carpeta.isEmpty())
    return {};
  QString actual = QFileInfo(carpeta).canonicalFilePath();
  if (actual.isEmpty()) // not there yet: judged by the folders above it
    actual = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
  for (;;) {
    const QString archivoMarca = actual + u'/' + QLatin1String(kMarcaPaquete);
    if (QFileInfo(archivoMarca).isFile()) {
      const Marca m = LeeMarca(archivoMarca);
      // The marker's folder must end as the package lists it; what is before is the root.
      if (EsNombrePaquete(m.paquete) && m.carpeta.startsWith(u'/') &&
          (actual == m.carpeta || actual.endsWith(m.carpeta))) {
        const QString raiz = actual.chopped(m.carpeta.size());
        if (DpkgListaArchivo(raiz, m.paquete, m.carpeta + u'/' + QLatin1String(kMarcaPaquete)))
          return m.paquete;
      }
    }
    const QString arriba = QFileInfo(actual).path();
    if (arriba == actual || actual.isEmpty() || actual == QStringLiteral("/"))
      return {};
    actual = arriba;
  }
}

QString MensajeGestorPaquetes(const QString &paquete) {
  return QStringLiteral(
             "Este programa se instaló con el paquete «%1» del sistema: se actualiza con "
             "el gestor de paquetes del sistema (apt); aquí no se descarga ni se "
             "instala nada.")
      .arg(paquete);
}
