/*
 * Makes the inputs for the update checks and reads back what they leave on disk: 7z archives,
 * files with a version marker, ini settings and the JSON of a server's answer. Nothing is kept in
 * memory between calls. Registro builds one record and Respuesta wraps a list of them into the
 * body to serve. The settings go to the file ArchivoIni() names at the moment of the call, so the
 * program folder has to be in place first.
 */
#include "PruebaActualizaciones.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>

#include <archive.h>
#include <archive_entry.h>

#include "common/CarpetaPrograma.h"

void Escribe7zLibarchive(const QString &archivo, const QList<EntradaArchivo> &entradas) {
  archive *a = archive_write_new();
  archive_write_set_format_7zip(a);
  archive_write_open_filename(a, QFile::encodeName(archivo).constData());
  for (const EntradaArchivo &e : entradas) {
    archive_entry *entrada = archive_entry_new();
    archive_entry_set_pathname_utf8(entrada, e.nombre.toUtf8().constData());
    switch (e.tipo) {
    case EntradaArchivo::Tipo::Archivo:
      archive_entry_set_filetype(entrada, AE_IFREG);
      // The size goes into the entry before the header is written, because libarchive takes no
      // more data than it announces.
      archive_entry_set_size(entrada, e.datos.size());
      break;
    case EntradaArchivo::Tipo::Carpeta:
      archive_entry_set_filetype(entrada, AE_IFDIR);
      break;
    case EntradaArchivo::Tipo::Enlace:
      archive_entry_set_filetype(entrada, AE_IFLNK);
      archive_entry_set_symlink_utf8(entrada, e.destinoEnlace.toUtf8().constData());
      break;
    }
    // `permisos` counts for files and links; a folder gets 0755 whatever its entry says.
    archive_entry_set_perm(entrada, e.tipo == EntradaArchivo::Tipo::Carpeta ? 0755 : e.permisos);
    archive_write_header(a, entrada);
    if (e.tipo == EntradaArchivo::Tipo::Archivo)
      archive_write_data(a, e.datos.constData(), size_t(e.datos.size()));
    archive_entry_free(entrada);
  }
  archive_write_close(a);
  archive_write_free(a);
}

bool Escribe7zPrograma(const QString &archivo, const QString &carpeta, const QStringList &rutas) {
  QProcess p;
  // 7z stores the paths as given, so running it inside `carpeta` keeps them relative; a relative
  // `archivo` would land there too.
  p.setWorkingDirectory(carpeta);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("7z"),
          QStringList{QStringLiteral("a"), QStringLiteral("-bd"), archivo} + rutas);
  // False when 7z cannot be started, runs past 60 seconds, crashes or returns a code other than 0.
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray ContenidoConVersion(const QString &version, const QByteArray &resto) {
  // The literal is split after \x7f because a hex escape takes all the hex digits that follow:
  // joined, the E would make it \x7fE, too big for a char. Version 1.0 with the default `resto`
  // gives \x7fELF...binario@@KVN-VERSION@@1.0@@...
  return QByteArrayLiteral("\x7f"
                           "ELF...") +
         resto + QByteArrayLiteral("@@KVN-VERSION@@") + version.toLatin1() +
         QByteArrayLiteral("@@...");
}

void EscribeArchivo(const QString &ruta, const QByteArray &contenido) {
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  QFile f(ruta);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(contenido);
}

QByteArray LeeArchivo(const QString &ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Contenido(const QString &carpeta) {
  QStringList r;
  // Hidden and System bring in dot files and broken links, so leftovers of that kind are listed
  // too.
  QDirIterator it(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  const QDir base(carpeta);
  while (it.hasNext())
    r.append(base.relativeFilePath(it.next()));
  // The order of a directory walk is not fixed; sorted, the list can be compared with an expected
  // one.
  r.sort();
  return r;
}

void ApuntaAServidor(const QString &urlBase, const QString &ca) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("ACTUALIZACIONES"));
  ini.setValue(QStringLiteral("URLBase"), urlBase);
  ini.setValue(QStringLiteral("CA"), ca);
  ini.endGroup();
  ini.sync();
}

QJsonObject Registro(const QString &archivo, const QString &version, const QString &ubicacion,
                     const QString &destino, const QString &fecha, const QString &notas) {
  return QJsonObject{{QStringLiteral("programa"), QStringLiteral("FEDATOS")},
                     {QStringLiteral("version"), 1},
                     {QStringLiteral("archivo"), archivo},
                     {QStringLiteral("versionarchivo"), version},
                     {QStringLiteral("notas"), notas},
                     {QStringLiteral("ubicacion"), ubicacion},
                     {QStringLiteral("destino"), destino},
                     {QStringLiteral("extra"), QString()},
                     {QStringLiteral("fechaactualizacion"), fecha}};
}

QByteArray Respuesta(const QList<QJsonObject> &registros) {
  QJsonArray lista;
  for (const QJsonObject &r : registros)
    lista.append(r);
  return QJsonDocument(QJsonObject{{QStringLiteral("records"), lista}}).toJson();
}

void AsignaClaveActualizaciones(const QString &clave, const QString &valor) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("ACTUALIZACIONES"));
  ini.setValue(clave, valor);
  ini.endGroup();
  ini.sync();
}
