#include "updates/kvnActualizaciones.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "common/Archivos7Zip.h"
#include "common/CarpetaPrograma.h"
#include "common/Carpetas.h"
#include "common/Errores.h"
#include "common/Hilos.h"
#include "common/KvnProgreso.h"
#include "common/KvnStrings.h"
#include "common/RutasSeguras.h"
#include "common/Versiones.h"
#include "common/kvnDebugUtils.h"
#include "updates/ConfiguracionActualizaciones.h"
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

// Moves `de` to `a` unless `a` exists (then `existe` is set): the name is claimed in one step,
// so two installations never take the same backup name.
bool MueveSinReemplazar(const QString &de, const QString &a, bool &existe) {
  existe = false;
  const QByteArray origen = QFile::encodeName(de), destino = QFile::encodeName(a);
  if (::renameat2(AT_FDCWD, origen.constData(), AT_FDCWD, destino.constData(), RENAME_NOREPLACE) ==
      0)
    return true;
  if (errno == EEXIST) {
    existe = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return false;
  // A file system without RENAME_NOREPLACE: a hard link claims the name.
  if (::link(origen.constData(), destino.constData()) != 0) {
    existe = errno == EEXIST;
    return false;
  }
  if (::unlink(origen.constData()) == 0)
    return true;
  ::unlink(destino.constData());
  return false;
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
                    QStringLiteral("no se pudo leer \"%1\" (%2)").arg(ruta, f.errorString()));
  return suma.result().toHex();
}

// Copies `origen` to `destino` (which does not exist) through a temporary file beside it.
bool CopiaAlLado(const QString &origen, const QString &destino, QFile::Permissions permisos) {
  QFile entrada(origen);
  QSaveFile salida(destino);
  if (!entrada.open(QIODevice::ReadOnly) || !salida.open(QIODevice::WriteOnly))
    return false;
  QByteArray bloque;
  while (!(bloque = entrada.read(1 << 20)).isEmpty())
    if (salida.write(bloque) != bloque.size()) {
      salida.cancelWriting();
      return false;
    }
  if (entrada.error() != QFileDevice::NoError) {
    salida.cancelWriting();
    return false;
  }
  if (!salida.commit())
    return false;
  return QFile::setPermissions(destino, permisos);
}

bool Mueve(const QString &de, const QString &a) {
  // rename(2) and not QFile::rename, which copies across file systems: the running program's
  // file must keep its inode.
  return std::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) == 0;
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

bool ReemplazaArchivo(const QString &origen, const QString &destino, QString *respaldo) {
  if (respaldo)
    respaldo->clear();
  const QFileInfo info(destino);
  if (!QDir().mkpath(info.absolutePath()))
    return false;
  const bool habia = info.exists() || info.isSymLink();
  QFile::Permissions permisos = habia ? QFile::permissions(destino) : QFile::permissions(origen);
  if ((habia && EsEjecutable(permisos)) || EsNombreEjecutablePropio(info.fileName()))
    permisos = ConEjecucion(permisos);
  std::optional<QString> apartado;
  if (habia) {
    const QString version = VersionDeArchivo(destino);
    if (!QDir().mkpath(QFileInfo(CandidatoRespaldo(destino, version, 1)).absolutePath()))
      return false;
    // Moved aside, never written into: a running program keeps reading its old file. An
    // earlier backup keeps its name.
    for (int n = 1; !apartado; ++n) {
      const QString candidato = CandidatoRespaldo(destino, version, n);
      bool existe = false;
      if (MueveSinReemplazar(destino, candidato, existe))
        apartado = candidato;
      else if (!existe || n >= 10000)
        return false;
    }
  }
  if (CopiaAlLado(origen, destino, permisos)) {
    if (respaldo && apartado)
      *respaldo = *apartado;
    return true;
  }
  // The old file goes back where it was rather than leave the place empty.
  if (apartado)
    Mueve(*apartado, destino);
  return false;
}

namespace {

// Whether `instalado` holds the bytes of `origen`; if not, says so in the record.
bool MismosBytes(TArchivoActualizacion &archivo, const QString &instalado, const QString &origen) {
  if (Sha256DeArchivo(instalado) == Sha256DeArchivo(origen))
    return true;
  AgregaMensaje(QStringLiteral("El archivo instalado ") + Entrecomillado(instalado) +
                    QStringLiteral(" no es igual al descargado"),
                archivo.Errores);
  return false;
}

// Whether the record's file took: when the record and the installed file both carry a version,
// the file's is no older than the one offered (else the update would be offered again);
// otherwise its bytes are those of `origen`.
bool VerificaInstalado(TArchivoActualizacion &archivo, const QString &instalado,
                       const QString &origen) {
  const QString version = VersionDeArchivo(instalado);
  if (archivo.VersionArchivo.trimmed().isEmpty() || version.isEmpty())
    return MismosBytes(archivo, instalado, origen);
  if (ComparaVersiones(version, archivo.VersionArchivo) >= 0)
    return true;
  AgregaMensaje(QStringLiteral("El archivo instalado ") + Entrecomillado(instalado) +
                    QStringLiteral(" tiene la versión ") + version +
                    QStringLiteral(" y no la ofrecida (") + archivo.VersionArchivo +
                    QLatin1Char(')'),
                archivo.Errores);
  return false;
}

// ReemplazaArchivo, with what it wrote and set aside noted in the record and checked.
bool Instala(TArchivoActualizacion &archivo, const QString &origen, const QString &destino) {
  QString respaldo;
  if (!ReemplazaArchivo(origen, destino, &respaldo))
    return false;
  archivo.Instalados.append(destino);
  if (!respaldo.isEmpty())
    archivo.Respaldos.append(respaldo);
  return true;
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
  if (!DescargarArchivo(archivo.Ubicacion, descarga, error, true)) {
    AgregaMensaje(QStringLiteral("No se pudo descargar el archivo ") +
                      Entrecomillado(archivo.Ubicacion) + QStringLiteral(" en ") +
                      Entrecomillado(descarga) + QStringLiteral(" (") + error + QLatin1Char(')'),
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
    if (!nombre.toUpper().endsWith(QStringLiteral(".7Z"))) {
      // A plain file is the record's Archivo, whatever the download was called.
      if (!Instala(archivo, descarga, principal)) {
        AgregaMensaje(QStringLiteral("No se pudo copiar el archivo a ") + Entrecomillado(principal),
                      archivo.Errores);
        return false;
      }
      if (!VerificaInstalado(archivo, principal, descarga))
        return false;
      if (acceso)
        CreaAccesoDirecto(principal);
      return true;
    }

    // Each archive is extracted into a folder of its own, so its paths are its own.
    QTemporaryDir extraccion(temporal + QStringLiteral("7z-XXXXXX"));
    QStringList lista;
    if (!extraccion.isValid() || !Extraer7Zip(descarga, extraccion.path(), false, lista)) {
      AgregaMensaje(QStringLiteral("No fue posible extraer los archivos de ") +
                        Entrecomillado(url) + QStringLiteral("; no se instaló ninguno"),
                    archivo.Errores);
      return false;
    }
    const QString raiz = ConSeparadorFinal(extraccion.path());
    const QString nombreArchivo = QFileInfo(archivo.Archivo).fileName();
    for (const QString &extraido : std::as_const(lista)) {
      const QString relativo = extraido.mid(raiz.size());
      const QString destino = base + relativo;
      if (!Instala(archivo, extraido, destino)) {
        AgregaMensaje(QStringLiteral("No se pudo copiar el archivo ") + Entrecomillado(extraido) +
                          QStringLiteral(" a ") + Entrecomillado(destino),
                      archivo.Errores);
        return false;
      }
      if (!(destino == principal ? VerificaInstalado(archivo, destino, extraido)
                                 : MismosBytes(archivo, destino, extraido)))
        return false;
      if (acceso && QFileInfo(destino).fileName().compare(nombreArchivo, Qt::CaseInsensitive) == 0)
        CreaAccesoDirecto(destino);
      QFile::remove(extraido);
    }
    // The record's file must have come with the archive, or it would be offered again.
    if (!archivo.Instalados.contains(principal)) {
      AgregaMensaje(QStringLiteral("El archivo ") + Entrecomillado(url) +
                        QStringLiteral(" no contiene ") + Entrecomillado(archivo.Archivo),
                    archivo.Errores);
      return false;
    }
    return true;
  } catch (const std::exception &e) {
    AgregaMensaje(QStringLiteral("Ocurrió un error al procesar el archivo ") +
                      Entrecomillado(archivo.Ubicacion) + QStringLiteral(". (") + ClaseDeError(e) +
                      QStringLiteral(": ") + MensajeDeError(e) + QLatin1Char(')'),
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
      falla = {base + QStringLiteral("actualizacion-XXXXXX"), temporal->errorString()};
  }
  const bool sinCarpeta = !temporal || !temporal->isValid();
  for (TArchivoActualizacion &a : pendientes) {
    if (sinCarpeta)
      AgregaMensaje(QStringLiteral("No se pudo crear la carpeta temporal ") +
                        Entrecomillado(falla.ruta) + QStringLiteral(" (") + falla.motivo +
                        QStringLiteral(") para descargar ") + Entrecomillado(a.Ubicacion),
                    a.Errores);
    else
      InstalarArchivo(a, temporal->path());
    salida.append(a);
  }
}
