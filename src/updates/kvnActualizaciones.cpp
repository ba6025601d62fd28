#include "updates/kvnActualizaciones.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "archivos/Carpetas.h"
#include "archivos/NombreReclamado.h"
#include "archivos/RutasSeguras.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "common/Versiones.h"
#include "hilos/Cancelacion.h"
#include "hilos/Hilos.h"
#include "hilos/KvnProgreso.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "texto/KvnStrings.h"
#include "updates/Archivos7Zip.h"
#include "updates/ConfiguracionActualizaciones.h"
#include "updates/DiarioInstalacion.h"
#include "updates/KvnInternetUtils.h"
#include "updates/PaqueteSistema.h"
#include "updates/kvnRESTws.h"

namespace {

// The busy cursor, on the main thread only.
class CursorOcupado {
public:
  CursorOcupado() : activo_(EsHiloPrincipal()) {
    if (activo_)
      CursorEspera();
  }
  ~CursorOcupado() {
    if (activo_)
      CursorNormal();
  }
  CursorOcupado(const CursorOcupado &) = delete;
  CursorOcupado &operator=(const CursorOcupado &) = delete;

private:
  bool activo_;
};

QString ProgramaOProducto(const QString &programa) {
  return programa.isEmpty() ? NombreProducto() : programa;
}

int VersionOMayor(int version) {
  return version == -1 ? VersionMayor().toInt() : version;
}

QString Entrecomillado(const QString &texto) {
  return QLatin1Char('"') + texto + QLatin1Char('"');
}

// What "%EXE_DIR%" stands for: the folder of the running executable, where the installed
// program files are (the program folder of the settings may be the user's data folder).
QString CarpetaEjecutableSinSeparador() {
  QString carpeta = CarpetaEjecutable();
  if (carpeta.size() > 1 && carpeta.endsWith(QLatin1Char('/')))
    carpeta.chop(1);
  return carpeta;
}

// Our executables: a file installed under one of these names must run.
bool EsNombreEjecutablePropio(const QString &nombre) {
  return nombre == NombreEjecutable() || nombre == NombreEjecutable() + QStringLiteral("-cli") ||
         nombre == NombreEjecutable() + QStringLiteral("-cli-completo") ||
         nombre == QStringLiteral("mp4box");
}

// An execute bit for whoever may read.
QFile::Permissions ConEjecucion(QFile::Permissions p) {
  if (p & QFile::ReadOwner)
    p |= QFile::ExeOwner | QFile::ExeUser;
  if (p & QFile::ReadGroup)
    p |= QFile::ExeGroup;
  if (p & QFile::ReadOther)
    p |= QFile::ExeOther;
  return p;
}

bool EsEjecutable(QFile::Permissions p) {
  return p & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
}

// ".ext" when the name's last suffix is a short word with a letter in it ("Fedatos.exe",
// "notas.txt"); a version's digits ("fedatos-1.0.0.2") are part of the name.
QString ExtensionDeRespaldo(const QString &nombre) {
  const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
  if (punto <= 0 || nombre.size() - punto - 1 > 5 || punto == nombre.size() - 1)
    return {};
  bool letra = false;
  for (const QChar c : QStringView(nombre).mid(punto + 1)) {
    if (c.unicode() > 127 || !c.isLetterOrNumber())
      return {};
    letra = letra || c.isLetter();
  }
  return letra ? nombre.mid(punto) : QString();
}

// The n-th candidate backup name (n >= 2 adds " (n)") for a file of that name and version.
QString CandidatoRespaldo(const QString &archivo, const QString &version, int n) {
  const QFileInfo info(archivo);
  const QString carpeta =
      ConSeparadorFinal(info.absolutePath()) + QStringLiteral("Versiones_Anteriores/");
  const QString nombre = info.fileName();
  const QString ext = ExtensionDeRespaldo(nombre);
  QString base = nombre.chopped(ext.size());
  if (!version.isEmpty())
    base += QLatin1Char('_') + QString(version).replace(QLatin1Char('.'), QLatin1Char('_'));
  if (n >= 2)
    base += QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
  return carpeta + base + ext + QStringLiteral(".old");
}

// A destination folder the server may name: an absolute path without backslashes or "..".
bool EsDestinoPermitido(const QString &destino) {
  return QDir::isAbsolutePath(destino) && !destino.contains(QLatin1Char('\\')) &&
         !destino.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QByteArray Sha256DeArchivo(const QString &ruta) {
  QFile f(ruta);
  QCryptographicHash suma(QCryptographicHash::Sha256);
  if (!f.open(QIODevice::ReadOnly) || !suma.addData(&f))
    throw EKvnError(QStringLiteral("EFOpenError"),
                    QStringLiteral("no se pudo leer \"%1\" (%2)")
                        .arg(ruta, ResumenTextoSistema(f.errorString())));
  return suma.result().toHex();
}

} // namespace

QString RutaConsultaActualizaciones(const QString &programa, int version, const QString &archivo) {
  return QStringLiteral("api/actualizaciones/actualizaciones.php?programa=") + programa +
         QStringLiteral("&version=") + QString::number(version) + QStringLiteral("&archivo=") +
         archivo;
}

void ConsultaActualizaciones(const QString &programa, int version, const QString &archivo,
                             TArchivosActualizacion &salida, QString *error) {
  CursorOcupado cursor;
  salida.clear();
  if (error)
    error->clear();
  const QString base = URLBaseActualizaciones();
  if (base.isEmpty())
    return;
  QString fallo;
  QByteArray respuesta;
  kvnWSGet(
      base,
      RutaConsultaActualizaciones(ProgramaOProducto(programa), VersionOMayor(version), archivo),
      fallo, respuesta);
  if (!ExtraerArchivosDeJSON(respuesta, salida)) {
    salida.clear();
    if (fallo.isEmpty())
      fallo = QStringLiteral("EJSONError: la respuesta del servidor de actualizaciones no se pudo "
                             "leer");
  }
  if (error)
    *error = fallo;
}

FechaHora FechaDeJSON(const QString &texto) {
  auto numero = [&texto](int desde, int largo) -> std::optional<int> {
    const QString parte = texto.mid(desde, largo);
    if (parte.size() != largo || !EsNumero(parte))
      return std::nullopt;
    return parte.toInt();
  };
  const auto anio = numero(0, 4), mes = numero(5, 2), dia = numero(8, 2);
  if (!anio || !mes || !dia)
    return kFechaDesconocida;
  const QDate fecha(*anio, *mes, *dia);
  return fecha.isValid() ? FechaHora::de(fecha) : kFechaDesconocida;
}

bool ExtraerArchivosDeJSON(const QByteArray &texto, TArchivosActualizacion &salida) {
  CursorOcupado cursor;
  salida.clear();
  QJsonParseError error;
  const QJsonDocument documento = QJsonDocument::fromJson(texto, &error);
  if (error.error != QJsonParseError::NoError || !documento.isObject()) {
    EscribeLog(QStringLiteral("kvnActualizaciones.ExtraerArchivosDeJSON: EJSONException: ") +
                   (error.error != QJsonParseError::NoError
                        ? error.errorString()
                        : QStringLiteral("la respuesta no es un objeto")),
               -1, true, true);
    return false;
  }
  const QJsonValue registros = documento.object().value(QStringLiteral("records"));
  if (!registros.isArray())
    return true;
  const QJsonArray lista = registros.toArray();
  for (const QJsonValue &valor : lista) {
    if (!valor.isObject())
      continue;
    const QJsonObject o = valor.toObject();
    auto cadena = [&o](const char *clave) { return o.value(QLatin1String(clave)).toString(); };
    TArchivoActualizacion a;
    a.Programa = cadena("programa");
    a.Version = o.value(QLatin1String("version")).toInt();
    a.Archivo = cadena("archivo");
    a.VersionArchivo = cadena("versionarchivo");
    a.Notas = cadena("notas");
    a.Ubicacion = cadena("ubicacion");
    a.Destino = cadena("destino");
    a.Extra = cadena("extra");
    a.FechaActualizacion = FechaDeJSON(cadena("fechaactualizacion"));
    a.Sha256 = cadena("sha256").trimmed();
    salida.append(a);
  }
  return true;
}

bool RequiereActualizacion(TArchivoActualizacion &archivo) {
  CursorOcupado cursor;
  archivo.VersionLocal.clear();
  archivo.FechaLocal = kFechaDesconocida;
  archivo.Destino.replace(QStringLiteral("%EXE_DIR%"), CarpetaEjecutableSinSeparador());
  if (archivo.Destino.isEmpty())
    archivo.Destino = CarpetaEjecutable();
  const QFileInfo instalado(ConSeparadorFinal(archivo.Destino) + archivo.Archivo);
  archivo.Paquete = PaqueteDeCarpeta(instalado.absolutePath());
  if (instalado.isFile()) {
    archivo.VersionLocal = VersionDeArchivo(instalado.filePath());
    archivo.FechaLocal = FechaHora::deQDateTime(instalado.lastModified());
  }
  if (!archivo.VersionArchivo.trimmed().isEmpty()) {
    try {
      return ComparaVersiones(archivo.VersionLocal, archivo.VersionArchivo) < 0;
    } catch (const std::exception &e) {
      EscribeLog(QStringLiteral("kvnActualizaciones.RequiereActualizacion ") + archivo.Archivo +
                 QLatin1Char(' ') + ClaseDeError(e) + QStringLiteral(": ") + MensajeDeError(e));
      return false;
    }
  }
  return !(archivo.FechaLocal >= archivo.FechaActualizacion);
}

void ObtenerActualizaciones(const QString &programa, int version, TArchivosActualizacion &salida,
                            QString *error) {
  TArchivosActualizacion todos;
  ConsultaActualizaciones(programa, version, QString(), todos, error);
  salida.clear();
  for (TArchivoActualizacion &a : todos)
    if (RequiereActualizacion(a))
      salida.append(a);
}

QString NombreRespaldo(const QString &archivo) {
  const QString version = VersionDeArchivo(archivo);
  for (int n = 1;; ++n) {
    const QString candidato = CandidatoRespaldo(archivo, version, n);
    if (!QFileInfo(candidato).exists() && !QFileInfo(candidato).isSymLink())
      return candidato;
  }
}

namespace {

// The files of one installation: each new file is first written beside its destination under
// a temporary name and checked; only when every one is ready are the old files moved to their
// backups and the new ones renamed into place. A failure while swapping puts every old file
// back, so the destination never holds a mix of versions; a journal in the program folder does
// the same for a program killed on the way (DiarioInstalacion.h).
class Instalacion {
public:
  struct Cambio {
    QString destino;
    QString preparado; // the new content beside the destination; empty once placed
    QString respaldo;  // where the old file goes; empty when there is none
    bool colocado = false;
    bool apartado = false; // the old file is at `respaldo`
  };

  Instalacion() = default;
  Instalacion(const Instalacion &) = delete;
  Instalacion &operator=(const Instalacion &) = delete;
  ~Instalacion() {
    for (const Cambio &c : std::as_const(cambios_))
      if (!c.colocado && !c.preparado.isEmpty())
        QFile::remove(c.preparado);
    diario_.Termina();
  }

  // Writes a copy of `origen` beside `destino` with the bits the installed file must have.
  // The path of the copy, empty on failure (`error` says why).
  QString Prepara(const QString &origen, const QString &destino, QString &error) {
    const QFileInfo info(destino);
    if (info.isDir() && !info.isSymLink()) {
      error = QStringLiteral("en su lugar hay una carpeta");
      return {};
    }
    if (!diario_.Abre(error))
      return {};
    if (!QDir().mkpath(info.absolutePath())) {
      error = QStringLiteral("no se pudo crear la carpeta ") + Entrecomillado(info.absolutePath());
      return {};
    }
    QuitaCopiasPerdidas(info);
    const bool habia = info.exists() || info.isSymLink();
    QFile::Permissions permisos = habia ? QFile::permissions(destino) : QFile::permissions(origen);
    if ((habia && EsEjecutable(permisos)) || EsNombreEjecutablePropio(info.fileName()))
      permisos = ConEjecucion(permisos);
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly)) {
      error = ResumenTextoSistema(entrada.errorString());
      return {};
    }
    QFile salida;
    const QString copia = CreaCopia(info, salida, error);
    if (copia.isEmpty())
      return {};
    Cambio cambio{destino, copia, {}, false};
    cambios_.append(cambio);
    QByteArray bloque;
    bool ok = true;
    while (ok && !(bloque = entrada.read(1 << 20)).isEmpty())
      ok = salida.write(bloque) == bloque.size();
    ok = ok && entrada.error() == QFileDevice::NoError && salida.flush() &&
         ::fsync(salida.handle()) == 0;
    if (!ok) {
      error = salida.error() != QFileDevice::NoError ? ResumenTextoSistema(salida.errorString())
                                                     : TextoErrorSistema(errno);
      return {};
    }
    salida.close();
    if (!QFile::setPermissions(copia, permisos)) {
      error = QStringLiteral("no se pudieron asignar sus permisos");
      return {};
    }
    return copia;
  }

  // Moves every old file aside and every prepared one into place. On a failure every old file
  // is put back, the new ones are removed and `error` says what failed.
  bool Confirma(QString &error) {
    // Every backup name is chosen, and the journal lists them, before the first file moves.
    QSet<QString> elegidos;
    for (Cambio &c : cambios_) {
      const QFileInfo info(c.destino);
      if (!info.exists() && !info.isSymLink())
        continue;
      const QString version = VersionDeArchivo(c.destino);
      const QString carpeta = QFileInfo(CandidatoRespaldo(c.destino, version, 1)).absolutePath();
      if (!QDir().mkpath(carpeta)) {
        error = QStringLiteral("no se pudo crear la carpeta ") + Entrecomillado(carpeta);
        return false;
      }
      // An earlier backup keeps its name.
      for (int n = 1; c.respaldo.isEmpty() && n < 10000; ++n) {
        const QString candidato = CandidatoRespaldo(c.destino, version, n);
        const QFileInfo ocupado(candidato);
        if (!ocupado.exists() && !ocupado.isSymLink() && !elegidos.contains(candidato))
          c.respaldo = candidato;
      }
      if (c.respaldo.isEmpty()) {
        error = QStringLiteral("no queda nombre libre para el respaldo de ") +
                Entrecomillado(c.destino);
        return false;
      }
      elegidos.insert(c.respaldo);
    }
    QList<PasoInstalacion> pasos;
    for (const Cambio &c : std::as_const(cambios_))
      pasos.append({c.destino, c.preparado, c.respaldo});
    if (!diario_.AnotaConfirmacion(pasos, error)) {
      for (Cambio &c : cambios_)
        c.respaldo.clear();
      return false;
    }
    for (Cambio &c : cambios_) {
      // Moved aside, never written into: a running program keeps reading its old file.
      if (!c.respaldo.isEmpty()) {
        if (const int codigo = MueveSinReemplazar(c.destino, c.respaldo); codigo != 0) {
          const QString motivo = QString::fromLocal8Bit(strerror(codigo));
          error = QStringLiteral("no se pudo apartar ") + Entrecomillado(c.destino) +
                  QStringLiteral(" (") + motivo + QLatin1Char(')');
          Deshaz(error);
          return false;
        }
        c.apartado = true;
      }
      if (const int codigo = MueveSinReemplazar(c.preparado, c.destino); codigo != 0) {
        const QString motivo = TextoErrorSistema(codigo);
        error = QStringLiteral("no se pudo poner en su lugar ") + Entrecomillado(c.destino) +
                QStringLiteral(" (") + motivo + QLatin1Char(')');
        Deshaz(error);
        return false;
      }
      c.colocado = true;
    }
    return true;
  }

  const QList<Cambio> &cambios() const { return cambios_; }

private:
  // A new copy beside the destination, ".<name>.nuevo-XXXXXX", noted in the journal before it
  // is created, opened in `salida`; its path, or empty with `error`.
  QString CreaCopia(const QFileInfo &destino, QFile &salida, QString &error) {
    static const char letras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int intento = 0; intento < 100; ++intento) {
      QString sufijo;
      for (int i = 0; i < 6; ++i)
        sufijo += QLatin1Char(letras[QRandomGenerator::global()->bounded(int(sizeof letras) - 1)]);
      const QString copia = ConSeparadorFinal(destino.absolutePath()) + QLatin1Char('.') +
                            destino.fileName() + QStringLiteral(".nuevo-") + sufijo;
      if (!diario_.AnotaNuevo(copia, destino.absoluteFilePath(), error))
        return {};
      const int fd = ::open(QFile::encodeName(copia).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST)
        continue;
      if (fd < 0 || !salida.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0)
          ::close(fd);
        return {};
      }
      return copia;
    }
    error = QStringLiteral("no se pudo crear su copia nueva");
    return {};
  }

  // Copies ".<name>.nuevo-XXXXXX" that an installation killed before the journal existed left
  // beside the file: never anyone else's, they go. Each folder is listed once.
  void QuitaCopiasPerdidas(const QFileInfo &destino) {
    const QString carpeta = destino.absolutePath();
    auto it = perdidas_.find(carpeta);
    if (it == perdidas_.end())
      it = perdidas_.insert(carpeta,
                            QDir(carpeta).entryList({QStringLiteral(".*.nuevo-*")},
                                                    QDir::Files | QDir::Hidden | QDir::System));
    const QString prefijo = QLatin1Char('.') + destino.fileName() + QStringLiteral(".nuevo-");
    for (const QString &nombre : std::as_const(*it))
      if (nombre.size() == prefijo.size() + 6 && nombre.startsWith(prefijo))
        QFile::remove(ConSeparadorFinal(carpeta) + nombre);
  }

  // Back to how it was: the new files removed, the old ones at their names again, newest
  // change first.
  void Deshaz(QString &error) {
    for (qsizetype i = cambios_.size() - 1; i >= 0; --i) {
      Cambio &c = cambios_[i];
      if (c.colocado && !QFile::remove(c.destino) && QFileInfo(c.destino).exists())
        error += QStringLiteral("; no se pudo quitar ") + Entrecomillado(c.destino);
      c.colocado = false;
      if (c.apartado && MueveSinReemplazar(c.respaldo, c.destino) != 0)
        error += QStringLiteral("; no se pudo restaurar ") + Entrecomillado(c.destino) +
                 QStringLiteral(" desde ") + Entrecomillado(c.respaldo);
      c.apartado = false;
      c.respaldo.clear();
    }
  }

  QList<Cambio> cambios_;
  DiarioInstalacion diario_;
  QHash<QString, QStringList> perdidas_; // per folder, the stray copies found there
};

} // namespace

bool ReemplazaArchivo(const QString &origen, const QString &destino, QString *respaldo) {
  if (respaldo)
    respaldo->clear();
  Instalacion instalacion;
  QString error;
  if (instalacion.Prepara(origen, destino, error).isEmpty() || !instalacion.Confirma(error))
    return false;
  if (respaldo)
    *respaldo = instalacion.cambios().constFirst().respaldo;
  return true;
}

namespace {

// Whether `copia` holds the bytes of `origen`; if not, says so in the record.
bool MismosBytes(TArchivoActualizacion &archivo, const QString &copia, const QString &origen,
                 const QString &destino) {
  if (Sha256DeArchivo(copia) == Sha256DeArchivo(origen))
    return true;
  AgregaMensaje(QStringLiteral("El archivo ") + Entrecomillado(destino) +
                    QStringLiteral(" no quedó igual al descargado y no se instaló"),
                archivo.Errores);
  return false;
}

// Whether the new file may take the record's place, checked before anything is replaced.
// When the record gives a version and the file carries one, they must be the same (else the
// update would be offered again, or a different file would pass as the offered one); one of
// our executables must carry it (one cut short loses its mark). Otherwise its bytes are those
// of `origen`.
bool VerificaArchivo(TArchivoActualizacion &archivo, const QString &copia, const QString &origen,
                     const QString &destino, const QString &url) {
  const QString ofrecida = archivo.VersionArchivo.trimmed();
  const QString version = VersionDeArchivo(copia);
  const bool propio = EsNombreEjecutablePropio(QFileInfo(destino).fileName());
  if (ofrecida.isEmpty() || (version.isEmpty() && !propio))
    return MismosBytes(archivo, copia, origen, destino);
  if (!version.isEmpty() && ComparaVersiones(version, ofrecida) == 0)
    return MismosBytes(archivo, copia, origen, destino);
  AgregaMensaje(QStringLiteral("El archivo descargado ") + Entrecomillado(url) +
                    (version.isEmpty() ? QStringLiteral(" no lleva versión")
                                       : QStringLiteral(" tiene la versión ") + version) +
                    QStringLiteral(" y no la ofrecida (") + ofrecida +
                    QStringLiteral("); no se instaló"),
                archivo.Errores);
  return false;
}

// What the installation wrote and set aside, noted in the record.
void AnotaInstalados(TArchivoActualizacion &archivo, const Instalacion &instalacion) {
  for (const Instalacion::Cambio &c : instalacion.cambios()) {
    archivo.Instalados.append(c.destino);
    if (!c.respaldo.isEmpty())
      archivo.Respaldos.append(c.respaldo);
  }
}

} // namespace

namespace {

// The file system that holds `ruta`, or the nearest folder above it that exists.
struct Espacio {
  QString carpeta;
  qint64 libres = -1; // unknown
  dev_t dispositivo = 0;
};

Espacio EspacioDe(const QString &ruta) {
  Espacio e;
  QString carpeta = QDir::cleanPath(QFileInfo(ruta).absoluteFilePath());
  while (!QFileInfo(carpeta).isDir() && carpeta != QLatin1String("/"))
    carpeta = QFileInfo(carpeta).absolutePath();
  e.carpeta = carpeta;
  struct statvfs v {};
  struct stat s {};
  const QByteArray nativa = QFile::encodeName(carpeta);
  if (::statvfs(nativa.constData(), &v) == 0 && ::stat(nativa.constData(), &s) == 0) {
    e.libres = qint64(v.f_bavail) * qint64(v.f_frsize);
    e.dispositivo = s.st_dev;
  }
  return e;
}

QString EnMiB(qint64 bytes) {
  return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

// Whether what the archive unpacks to (by its headers) is within the limit and fits twice over
// where it goes: once unpacked in the temporary folder, once beside the installed files (once
// each when they are on different disks). Checked before anything is written; if not, says why.
bool CabeElArchivo(TArchivoActualizacion &archivo, const QString &url, qint64 bytes, qint64 limite,
                   const QString &temporal, const QString &destino) {
  if (bytes > limite) {
    AgregaMensaje(QStringLiteral("El archivo ") + Entrecomillado(url) +
                      QStringLiteral(" se descomprime en ") + EnMiB(bytes) +
                      QStringLiteral(", más que el límite de ") + EnMiB(limite) +
                      QStringLiteral(" ([ACTUALIZACIONES] LimiteDescomprimido); no se instaló "
                                     "ninguno"),
                  archivo.Errores);
    return false;
  }
  const Espacio enTemporal = EspacioDe(temporal);
  const Espacio enDestino = EspacioDe(destino);
  const bool mismo = enTemporal.libres >= 0 && enDestino.libres >= 0 &&
                     enTemporal.dispositivo == enDestino.dispositivo;
  for (const auto &[espacio, necesita] :
       {std::pair{enTemporal, mismo ? 2 * bytes : bytes}, std::pair{enDestino, bytes}}) {
    if (espacio.libres >= 0 && espacio.libres < necesita) {
      AgregaMensaje(QStringLiteral("No hay espacio para instalar ") + Entrecomillado(url) +
                        QStringLiteral(": se necesitan ") + EnMiB(necesita) +
                        QStringLiteral(" en ") + Entrecomillado(espacio.carpeta) +
                        QStringLiteral(" y quedan ") + EnMiB(espacio.libres) +
                        QStringLiteral("; libere espacio y vuelva a intentarlo; no se instaló "
                                       "ninguno"),
                    archivo.Errores);
      return false;
    }
  }
  return true;
}

bool NoSeCopio(TArchivoActualizacion &archivo, const QString &destino) {
  AgregaMensaje(QStringLiteral("No se pudo copiar el archivo a ") + Entrecomillado(destino),
                archivo.Errores);
  return false;
}

} // namespace

bool InstalarArchivo(TArchivoActualizacion &archivo, const QString &carpetaTemporal) {
  const QString temporal = ConSeparadorFinal(carpetaTemporal);
  const QString nombre = NombreDeURL(archivo.Ubicacion);
  const QString descarga = temporal + nombre;
  const bool acceso = archivo.Extra.trimmed().toUpper() == QStringLiteral("%CREAR_SHORTCUT%");

  // The server's names decide where files land: checked before anything is fetched.
  if (!EsNombreArchivoSeguro(nombre)) {
    AgregaMensaje(QStringLiteral("No se pudo descargar el archivo ") +
                      Entrecomillado(archivo.Ubicacion) +
                      QStringLiteral(": su nombre no es un nombre de archivo permitido"),
                  archivo.Errores);
    return false;
  }
  if (!EsRutaRelativaSegura(archivo.Archivo) || !EsDestinoPermitido(archivo.Destino)) {
    AgregaMensaje(QStringLiteral("No se instaló ") + Entrecomillado(archivo.Archivo) +
                      QStringLiteral(": el servidor indicó un archivo o un destino (") +
                      Entrecomillado(archivo.Destino) +
                      QStringLiteral(") fuera de las rutas permitidas"),
                  archivo.Errores);
    return false;
  }
  const QString base = ConSeparadorFinal(archivo.Destino);
  const QString principal = base + archivo.Archivo;
  // The package's files are the package manager's: nothing is fetched for them.
  archivo.Paquete = PaqueteDeCarpeta(QFileInfo(principal).absolutePath());
  if (!archivo.Paquete.isEmpty()) {
    AgregaMensaje(QStringLiteral("No se instaló ") + Entrecomillado(principal) +
                      QStringLiteral(": ") + MensajeGestorPaquetes(archivo.Paquete),
                  archivo.Errores);
    return false;
  }

  QString error;
  // Whole or not at all: without a sha256 from the server only an announced length can show
  // that the connection did not close half-way (a TLS close without its notice reads as an
  // ordinary end).
  if (!DescargarArchivo(archivo.Ubicacion, descarga, error, true, archivo.Sha256.isEmpty())) {
    AgregaMensaje(QStringLiteral("No se pudo descargar el archivo ") +
                      Entrecomillado(archivo.Ubicacion) + QStringLiteral(" en ") +
                      Entrecomillado(descarga) + QStringLiteral(" (") + MensajeSinClase(error) +
                      QLatin1Char(')'),
                  archivo.Errores);
    return false;
  }
  struct BorraDescarga {
    QString ruta;
    ~BorraDescarga() { QFile::remove(ruta); }
  } borra{descarga};

  const QString url = archivo.Ubicacion;
  try {
    if (!archivo.Sha256.isEmpty() &&
        Sha256DeArchivo(descarga) != archivo.Sha256.toLower().toLatin1()) {
      AgregaMensaje(QStringLiteral("El archivo ") + Entrecomillado(url) +
                        QStringLiteral(" no coincide con su suma sha256 y no se instaló"),
                    archivo.Errores);
      return false;
    }
    archivo.Ubicacion = descarga;
    Instalacion instalacion;
    if (!nombre.toUpper().endsWith(QStringLiteral(".7Z"))) {
      // A plain file is the record's Archivo, whatever the download was called.
      QString fallo;
      const QString copia = instalacion.Prepara(descarga, principal, fallo);
      if (copia.isEmpty() || !VerificaArchivo(archivo, copia, descarga, principal, url))
        return copia.isEmpty() ? NoSeCopio(archivo, principal) : false;
      if (!instalacion.Confirma(fallo))
        return NoSeCopio(archivo, principal);
      AnotaInstalados(archivo, instalacion);
      if (acceso)
        CreaAccesoDirecto(principal);
      return true;
    }

    // An archive is a few bytes that may unpack to anything: its size is judged before the
    // first byte is written, and counted again as it comes out (headers can lie).
    qint64 bytes = 0;
    QString motivo;
    ListaArchivos7Zip(descarga, QString(), &motivo, &bytes);
    const qint64 limite = LimiteDescomprimidoBytes();
    if (motivo.isEmpty() && !CabeElArchivo(archivo, url, bytes, limite, temporal, base))
      return false;
    // Each archive is extracted into a folder of its own, so its paths are its own.
    QTemporaryDir extraccion(temporal + QStringLiteral("7z-XXXXXX"));
    QStringList lista;
    QString falloExtraccion;
    if (!extraccion.isValid() ||
        !Extraer7Zip(descarga, extraccion.path(), lista, &falloExtraccion, limite)) {
      // Extraer7Zip's text is " No fue posible extraer los archivos[: why]."
      const QString porque = falloExtraccion.section(QLatin1Char(':'), 1).trimmed();
      AgregaMensaje(
          QStringLiteral("No fue posible extraer los archivos de ") + Entrecomillado(url) +
              (porque.isEmpty() ? QString()
                                : QStringLiteral(" (") + porque.chopped(1) + QLatin1Char(')')) +
              QStringLiteral("; no se instaló ninguno"),
          archivo.Errores);
      return false;
    }
    const QString raiz = ConSeparadorFinal(extraccion.path());
    // The record's file must come with the archive, or it would be offered again.
    if (!lista.contains(raiz + archivo.Archivo)) {
      AgregaMensaje(QStringLiteral("El archivo ") + Entrecomillado(url) +
                        QStringLiteral(" no contiene ") + Entrecomillado(archivo.Archivo) +
                        QStringLiteral("; no se instaló ninguno"),
                    archivo.Errores);
      return false;
    }
    // Every file is written beside its destination and checked before the first old file is
    // touched.
    for (const QString &extraido : std::as_const(lista)) {
      const QString destino = base + extraido.mid(raiz.size());
      QString fallo;
      const QString copia = instalacion.Prepara(extraido, destino, fallo);
      if (copia.isEmpty()) {
        AgregaMensaje(QStringLiteral("No se pudo copiar el archivo ") + Entrecomillado(extraido) +
                          QStringLiteral(" a ") + Entrecomillado(destino) + QStringLiteral(" (") +
                          fallo + QStringLiteral("); no se instaló ninguno"),
                      archivo.Errores);
        return false;
      }
      if (!(destino == principal ? VerificaArchivo(archivo, copia, extraido, destino, url)
                                 : MismosBytes(archivo, copia, extraido, destino)))
        return false;
      QFile::remove(extraido);
    }
    QString fallo;
    if (!instalacion.Confirma(fallo)) {
      AgregaMensaje(QStringLiteral("No se instaló ") + Entrecomillado(url) + QStringLiteral(": ") +
                        fallo + QStringLiteral("; los archivos anteriores quedaron en su lugar"),
                    archivo.Errores);
      return false;
    }
    AnotaInstalados(archivo, instalacion);
    const QString nombreArchivo = QFileInfo(archivo.Archivo).fileName();
    if (acceso)
      for (const QString &destino : std::as_const(archivo.Instalados))
        if (QFileInfo(destino).fileName().compare(nombreArchivo, Qt::CaseInsensitive) == 0)
          CreaAccesoDirecto(destino);
    return true;
  } catch (const std::exception &e) {
    AgregaMensaje(QStringLiteral("Ocurrió un error al procesar el archivo ") +
                      Entrecomillado(archivo.Ubicacion) + QStringLiteral(". (") +
                      MensajeDeError(e) + QLatin1Char(')'),
                  archivo.Errores);
    return false;
  }
}

void InstalarActualizaciones(const QString &programa, int version, TArchivosActualizacion &salida,
                             QString *error) {
  salida.clear();
  CursorOcupado cursor;
  TArchivosActualizacion pendientes;
  ObtenerActualizaciones(programa, version, pendientes, error);
  if (pendientes.isEmpty())
    return;
  // This run's own folder under the user's private temporary folder: nothing under a fixed
  // name. A failure names the path tried and the reason.
  FallaCarpetaTemporal falla;
  const QString base = CarpetaTemporal(true, &falla);
  std::optional<QTemporaryDir> temporal;
  if (!base.isEmpty()) {
    temporal.emplace(base + QStringLiteral("actualizacion-XXXXXX"));
    if (!temporal->isValid())
      falla = {base + QStringLiteral("actualizacion-XXXXXX"),
               ResumenTextoSistema(temporal->errorString())};
  }
  const bool sinCarpeta = !temporal || !temporal->isValid();
  for (TArchivoActualizacion &a : pendientes) {
    // Once stopped (Cancelar, an interruption signal) nothing more is fetched or installed.
    if (DebeDetenerse() || ProgresoCancelado())
      AgregaMensaje(QStringLiteral("No se instaló ") + Entrecomillado(a.Archivo) +
                        QStringLiteral(": se canceló la actualización"),
                    a.Errores);
    else if (sinCarpeta)
      AgregaMensaje(QStringLiteral("No se pudo crear la carpeta temporal ") +
                        Entrecomillado(falla.ruta) + QStringLiteral(" (") + falla.motivo +
                        QStringLiteral(") para descargar ") + Entrecomillado(a.Ubicacion),
                    a.Errores);
    else
      InstalarArchivo(a, temporal->path());
    salida.append(a);
  }
}
