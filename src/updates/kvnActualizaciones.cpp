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

#include <cstdio>
#include <optional>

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

QString CarpetaProgramaSinSeparador() {
  QString carpeta = CarpetaPrograma();
  if (carpeta.size() > 1 && carpeta.endsWith(QLatin1Char('/')))
    carpeta.chop(1);
  return carpeta;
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
  archivo.Destino.replace(QStringLiteral("%EXE_DIR%"), CarpetaProgramaSinSeparador());
  if (archivo.Destino.isEmpty())
    archivo.Destino = CarpetaPrograma();
  const QFileInfo instalado(ConSeparadorFinal(archivo.Destino) + archivo.Archivo);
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
  const QFileInfo info(archivo);
  const QString carpeta =
      ConSeparadorFinal(info.absolutePath()) + QStringLiteral("Versiones_Anteriores/");
  const QString nombre = info.fileName();
  QString version = VersionDeArchivo(archivo);
  if (version.isEmpty())
    return carpeta + nombre + QStringLiteral(".old");
  const QString base = NombreSinExtension(nombre);
  return carpeta + base + QLatin1Char('_') + version.replace(QLatin1Char('.'), QLatin1Char('_')) +
         nombre.mid(base.size()) + QStringLiteral(".old");
}

bool ReemplazaArchivo(const QString &origen, const QString &destino) {
  const QFileInfo info(destino);
  if (!QDir().mkpath(info.absolutePath()))
    return false;
  QFile::Permissions permisos = QFile::permissions(origen);
  std::optional<QString> respaldo;
  if (info.exists() || info.isSymLink()) {
    permisos = QFile::permissions(destino);
    respaldo = NombreRespaldo(destino);
    if (!QDir().mkpath(QFileInfo(*respaldo).absolutePath()))
      return false;
    if (QFileInfo(*respaldo).exists() && !QFile::remove(*respaldo))
      return false;
    // Moved aside, never written into: a running program keeps reading its old file.
    if (!Mueve(destino, *respaldo))
      return false;
  }
  if (CopiaAlLado(origen, destino, permisos))
    return true;
  // The old file goes back where it was rather than leave the place empty.
  if (respaldo)
    Mueve(*respaldo, destino);
  return false;
}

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
    const QString base = ConSeparadorFinal(archivo.Destino);
    bool ok = true;
    if (!nombre.toUpper().endsWith(QStringLiteral(".7Z"))) {
      const QString destino = base + nombre;
      if (!ReemplazaArchivo(descarga, destino)) {
        AgregaMensaje(QStringLiteral("No se pudo copiar el archivo a ") + Entrecomillado(destino),
                      archivo.Errores);
        ok = false;
      } else if (acceso) {
        CreaAccesoDirecto(destino);
      }
      return ok;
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
      if (!ReemplazaArchivo(extraido, destino)) {
        AgregaMensaje(QStringLiteral("No se pudo copiar el archivo ") + Entrecomillado(extraido) +
                          QStringLiteral(" a ") + Entrecomillado(destino),
                      archivo.Errores);
        ok = false;
        break;
      }
      if (acceso && QFileInfo(destino).fileName().compare(nombreArchivo, Qt::CaseInsensitive) == 0)
        CreaAccesoDirecto(destino);
      QFile::remove(extraido);
    }
    return ok;
  } catch (const std::exception &e) {
    AgregaMensaje(QStringLiteral("Ocurrio un error al procesar el archivo ") +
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
  // This run's own folder under the program's temporary folder: nothing under a fixed name.
  QTemporaryDir temporal(CarpetaTemporal(true) + QStringLiteral("actualizacion-XXXXXX"));
  for (TArchivoActualizacion &a : pendientes) {
    if (!temporal.isValid())
      AgregaMensaje(QStringLiteral("No se pudo crear la carpeta temporal para descargar ") +
                        Entrecomillado(a.Ubicacion),
                    a.Errores);
    else
      InstalarArchivo(a, temporal.path());
    salida.append(a);
  }
}
