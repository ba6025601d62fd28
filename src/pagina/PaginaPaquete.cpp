/*
 * Builds the HTML page that presents a package's manifest, with the manifest itself, its SHA-256
 * and the results of checking its signature and stamp embedded as JSON in a script element.
 * EscribePaginaPaquete makes the page of one manifest and EscribePaginasCarpeta those of a whole
 * folder; both go through EscribePagina, which reads the manifest, gathers the data with
 * DatosPagina, renders it with Pagina and puts a finished temporary file under its final name.
 * DatosDePagina reads the embedded data back, and that is how an existing page is matched to its
 * manifest. Failures travel as text, not as exceptions.
 */
#include "pagina/PaginaPaquete.h"

#include "archivos/NombreReclamado.h"
#include "archivos/RutasSeguras.h"
#include "common/CarpetaPrograma.h"
#include "firma/FirmaPaquete.h"
#include "pagina/PlantillaPagina.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Formatos.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString nombrePagina = QStringLiteral("index.html");
// Pagina writes this opening tag and DatosDePagina searches for the same bytes. After a change
// here, pages already in a folder are no longer recognised, so EscribePaginasCarpeta would claim
// new names instead of replacing them.
const QByteArray inicioDatos = "<script type=\"application/json\" id=\"datos-paquete\">";
const QByteArray finDatos = "</script>";

QString Estado(EstadoPrueba e) {
  switch (e) {
  case EstadoPrueba::Valida:
    return QStringLiteral("valida");
  case EstadoPrueba::Invalida:
    return QStringLiteral("invalida");
  // Shares the final return, which also covers a value outside the enum. With no default label,
  // the compiler can warn when a new state is not handled.
  case EstadoPrueba::Ausente:
    break;
  }
  return QStringLiteral("ausente");
}

QString Dia(const QDate &d) {
  return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy"), FechaHora::de(d));
}

// "15/03/2024", or "15/03/2024 al 17/03/2024", as the affidavits name the days.
QString Dias(const QJsonObject &manifiesto) {
  const QJsonObject periodo = manifiesto.value(QStringLiteral("periodo")).toObject();
  const QDate desde =
      QDate::fromString(periodo.value(QStringLiteral("desde")).toString(), Qt::ISODate);
  const QDate hasta =
      QDate::fromString(periodo.value(QStringLiteral("hasta")).toString(), Qt::ISODate);
  // A missing "periodo" reads as an empty object and a missing or malformed date as an invalid
  // one, so all these cases end in the dash.
  if (!desde.isValid() || !hasta.isValid())
    return QStringLiteral("—");
  return desde == hasta ? Dia(desde) : Dia(desde) + QStringLiteral(" al ") + Dia(hasta);
}

// Text for the page's own markup (its title): nothing in it is taken as markup.
QString EscapaHtml(const QString &t) {
  QString r;
  r.reserve(t.size());
  // One pass over the source characters, so the "&" of an entity just added is not escaped again:
  // "A & B" gives "A &amp; B".
  for (const QChar c : t) {
    switch (c.unicode()) {
    case '&':
      r += QStringLiteral("&amp;");
      break;
    case '<':
      r += QStringLiteral("&lt;");
      break;
    case '>':
      r += QStringLiteral("&gt;");
      break;
    case '"':
      r += QStringLiteral("&quot;");
      break;
    case '\'':
      r += QStringLiteral("&#39;");
      break;
    default:
      r += c;
    }
  }
  return r;
}

// The data as JSON text that cannot end its script element: "<", ">" and "&" occur in JSON only
// inside strings, where their \u escapes read back as the same characters, so "</script>" or
// "<!--" written by the booth's log or a station's name never reaches the page's markup.
QByteArray JsonEnScript(const QJsonObject &datos) {
  const QByteArray json = QJsonDocument(datos).toJson(QJsonDocument::Compact);
  QByteArray r;
  // Each escaped character grows from one byte to six. The extra sixteenth is only a guess at the
  // room needed; the array still grows past it.
  r.reserve(json.size() + json.size() / 16);
  // Going byte by byte is sound in UTF-8: the bytes of a multibyte character are all 0x80 or above
  // and cannot equal these three ASCII signs.
  for (const char c : json) {
    if (c == '<')
      r += "\\u003c";
    else if (c == '>')
      r += "\\u003e";
    else if (c == '&')
      r += "\\u0026";
    else
      r += c;
  }
  return r;
}

// The page whose data names `manifiesto`, for each manifest that has one (the first by name).
QHash<QString, QString> PaginasPorManifiesto(const QString &carpeta) {
  QHash<QString, QString> r;
  for (const QString &p : PaginasDeCarpeta(carpeta)) {
    QString motivo;
    const std::optional<QByteArray> bytes = LeeArchivoDelPaquete(QDir(carpeta).filePath(p), motivo);
    // A page that cannot be read counts as absent and the reason is dropped; its manifest will
    // then get a page under a free name.
    if (!bytes)
      continue;
    const std::optional<QJsonObject> datos = DatosDePagina(*bytes);
    if (!datos)
      continue;
    // Each missing level of the JSON turns into an empty value, so a page without this name yields
    // an empty string and is left out of the map.
    const QString m = datos->value(QStringLiteral("manifiesto"))
                          .toObject()
                          .value(QStringLiteral("archivo"))
                          .toString();
    if (!m.isEmpty() && !r.contains(m))
      r.insert(m, p);
  }
  return r;
}

// The page's bytes under a temporary name of the folder, whole; nothing on failure.
std::unique_ptr<QTemporaryFile> EscribeTemporal(const QString &carpeta, const QByteArray &bytes,
                                                QString &error) {
  // The temporary file is created in the destination folder because a rename cannot cross file
  // systems. The returned object owns it: destroying the object deletes the file unless
  // setAutoRemove(false) was called.
  auto f = std::make_unique<QTemporaryFile>(ConSeparadorFinal(carpeta) +
                                            QStringLiteral(".pagina_XXXXXX.part"));
  QString motivo;
  if (!f->open())
    motivo = f->errorString();
  else
    EscribeCompleto(*f, bytes, motivo);
  // An empty motivo is what counts as success here, whether the opening or the writing could have
  // failed.
  if (!motivo.isEmpty()) {
    error = QStringLiteral("No se pudo escribir la página del paquete en la carpeta \"%1\" (%2).")
                .arg(carpeta, motivo);
    return nullptr;
  }
  f->close();
  // QTemporaryFile creates its file for the owner alone; group and others need read access to open
  // the finished page.
  f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                    QFileDevice::ReadOther);
  return f;
}

// The page of the manifest `nombre`: the page `anterior` of the folder replaced in one step, or,
// without one, the first free name. Its name; empty with `error` set.
QString EscribePagina(const QString &carpeta, const QString &nombre, const QString &anterior,
                      QString &error) {
  QString motivo;
  // Read once: the hash, the signature check and the embedded copy all come from these same bytes,
  // even if the file changes meanwhile.
  const std::optional<QByteArray> bytes =
      LeeArchivoDelPaquete(QDir(carpeta).filePath(nombre), motivo);
  if (!bytes) {
    error = QStringLiteral("no se pudo leer el manifiesto (%1)").arg(motivo);
    return {};
  }
  const std::optional<QJsonObject> datos = DatosPagina(carpeta, nombre, *bytes, error);
  if (!datos)
    return {};
  // From here on, each return before setAutoRemove(false) deletes the temporary file as f goes out
  // of scope.
  const std::unique_ptr<QTemporaryFile> f = EscribeTemporal(carpeta, Pagina(*datos), error);
  if (!f)
    return {};
  if (!anterior.isEmpty()) {
    // Our own page of this manifest, made anew: the old one is gone only once the new one is
    // whole under its name.
    const QString destino = QDir(carpeta).filePath(anterior);
    // POSIX rename replaces an existing destination in one step, whereas QFile::rename refuses
    // when the name is taken.
    if (std::rename(QFile::encodeName(f->fileName()).constData(),
                    QFile::encodeName(destino).constData()) != 0) {
      error = QStringLiteral("No se pudo reemplazar la página \"%1\" (%2).")
                  .arg(destino, QString::fromLocal8Bit(std::strerror(errno)));
      return {};
    }
    f->setAutoRemove(false);
    return anterior;
  }
  const QString ruta =
      ReclamaNombreLibre(f->fileName(), QDir(carpeta).filePath(nombrePagina), error);
  if (ruta.isEmpty())
    return {};
  f->setAutoRemove(false);
  // The name is taken from the claimed path, since it can differ from index.html when that one is
  // in use.
  return QFileInfo(ruta).fileName();
}

} // namespace

std::optional<QJsonObject> DatosPagina(const QString &carpeta, const QString &nombre,
                                       const QByteArray &bytes, QString &error,
                                       const OpcionesRevisionFirma &opciones) {
  QJsonParseError e{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &e);
  const QJsonObject manifiesto = doc.object();
  // Only the prefix is compared, so whatever follows the slash is accepted. Bytes that are not a
  // JSON object leave manifiesto empty and are refused here too.
  if (!doc.isObject() || !manifiesto.value(QStringLiteral("formato"))
                              .toString()
                              .startsWith(QStringLiteral("fedatos-manifiesto/"))) {
    error = QStringLiteral("%1 no es un manifiesto legible").arg(nombre);
    return std::nullopt;
  }
  // What the signature and stamp say, checked as `verificar` checks them.
  const RevisionFirma firma = RevisaFirmaManifiesto(carpeta, nombre, bytes, opciones);
  const QString estacion = manifiesto.value(QStringLiteral("estacion"))
                               .toObject()
                               .value(QStringLiteral("nombre"))
                               .toString()
                               .trimmed();
  // The hash covers the file's bytes as read. "contenido" is the parsed manifest, whose key order
  // and spacing may differ once written out, so hashing it need not give the same value. The
  // stamp's time is filled in only when the stamp is valid.
  return QJsonObject{
      {QStringLiteral("formato"), formatoPagina},
      {QStringLiteral("titulo"), QString(QStringLiteral("Constancia de transmisión — ") + estacion +
                                         QStringLiteral(" — ") + Dias(manifiesto))},
      {QStringLiteral("dias"), Dias(manifiesto)},
      {QStringLiteral("manifiesto"),
       QJsonObject{{QStringLiteral("archivo"), nombre},
                   {QStringLiteral("tamano"), qint64(bytes.size())},
                   {QStringLiteral("sha256"),
                    QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}}},
      {QStringLiteral("firma"), QJsonObject{{QStringLiteral("estado"), Estado(firma.firma)},
                                            {QStringLiteral("firmante"), firma.firmante},
                                            {QStringLiteral("huella"), firma.huella},
                                            {QStringLiteral("certificado"), firma.certificado}}},
      {QStringLiteral("sello"),
       QJsonObject{{QStringLiteral("estado"), Estado(firma.sello)},
                   {QStringLiteral("tiempo"),
                    firma.sello == EstadoPrueba::Valida ? firma.tiempo : QString()}}},
      {QStringLiteral("contenido"), manifiesto},
  };
}

QByteArray Pagina(const QJsonObject &datos) {
  // The title sits in ordinary markup and takes HTML entities. The data sits inside a script
  // element, where entities are not decoded, hence the different escaping of JsonEnScript.
  const QByteArray titulo = EscapaHtml(datos.value(QStringLiteral("titulo")).toString()).toUtf8();
  return PlantillaPagina::cabecera + titulo + PlantillaPagina::cuerpo + inicioDatos +
         JsonEnScript(datos) + finDatos + PlantillaPagina::guion;
}

std::optional<QJsonObject> DatosDePagina(const QByteArray &pagina) {
  const qsizetype inicio = pagina.indexOf(inicioDatos);
  if (inicio < 0)
    return std::nullopt;
  const qsizetype desde = inicio + inicioDatos.size();
  // The first closing tag after the data is the real end, because JsonEnScript leaves no "<"
  // inside the JSON.
  const qsizetype fin = pagina.indexOf(finDatos, desde);
  if (fin < 0)
    return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(pagina.mid(desde, fin - desde));
  if (!doc.isObject())
    return std::nullopt;
  return doc.object();
}

std::optional<QByteArray> LeeArchivoDelPaquete(const QString &ruta, QString &motivo) {
  QFile f;
  int error = 0;
  switch (AbreArchivoPropio(ruta, f, error)) {
  case AperturaPropia::Abierta:
    break;
  case AperturaPropia::Enlace:
    motivo = QStringLiteral("es un enlace, no un archivo de la carpeta");
    return std::nullopt;
  case AperturaPropia::NoAbre:
    motivo = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                        : QStringLiteral("no se puede abrir");
    return std::nullopt;
  case AperturaPropia::NoEsComun:
    motivo = QStringLiteral("no es un archivo común");
    return std::nullopt;
  }
  // Asks for one byte over the limit: a file of exactly kLimitePagina bytes passes, a larger one
  // shows by the extra byte, and no more than that is held in memory.
  QByteArray bytes = f.read(kLimitePagina + 1);
  // A failed read can also give an empty array, so the error is what tells it from an empty file,
  // which is returned as a set but empty value.
  if (f.error() != QFileDevice::NoError) {
    motivo = f.errorString();
    return std::nullopt;
  }
  if (bytes.size() > kLimitePagina) {
    motivo = QStringLiteral("mide más de 64 MiB");
    return std::nullopt;
  }
  return bytes;
}

QStringList PaginasDeCarpeta(const QString &carpeta) {
  QStringList r;
  // The wildcard is wider than wanted: "index (2).html" is kept, "index2.html" is dropped by the
  // test below. On Unix QDir::System also lists broken links and special files;
  // LeeArchivoDelPaquete deals with those when the page is read.
  for (const QString &n : QDir(carpeta).entryList({QStringLiteral("index*.html")},
                                                  QDir::Files | QDir::System, QDir::Name))
    if (n == nombrePagina ||
        (n.startsWith(QStringLiteral("index (")) && n.endsWith(QStringLiteral(").html"))))
      r << n;
  return r;
}

QString EscribePaginaPaquete(const QString &manifiesto) {
  const QString carpeta = QFileInfo(manifiesto).absolutePath();
  QString error;
  // No previous page is passed, so each call claims a free name, even if the folder already holds
  // a page of this manifest.
  const QString pagina = EscribePagina(carpeta, QFileInfo(manifiesto).fileName(), {}, error);
  if (pagina.isEmpty()) {
    error = QStringLiteral("No se escribió la página del paquete (index.html): ") + error;
    EscribeLog(QStringLiteral("PaginaPaquete.EscribePaginaPaquete ") + error);
    return error;
  }
  return {};
}

bool EscribePaginasCarpeta(const QString &carpeta, QStringList &lineas) {
  const QStringList manifiestos =
      QDir(carpeta).entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name);
  if (manifiestos.isEmpty()) {
    lineas << QStringLiteral("No hay manifiestos (manifiesto_*.json) en la carpeta ") + carpeta;
    return false;
  }
  // Worked out once, before anything is written. A page names a single manifest, so two manifests
  // never replace the same page.
  const QHash<QString, QString> anteriores = PaginasPorManifiesto(carpeta);
  bool todas = true;
  for (const QString &m : manifiestos) {
    QString error;
    // A manifest absent from the map gives an empty string, which makes EscribePagina claim a free
    // name.
    const QString pagina = EscribePagina(carpeta, m, anteriores.value(m), error);
    if (pagina.isEmpty()) {
      lineas << QStringLiteral("sin pagina %1: %2").arg(m, error);
      // One failure does not stop the rest; each manifest adds its own line, and the result is
      // true only if all got their page.
      todas = false;
    } else {
      lineas << QStringLiteral("pagina %1: %2").arg(pagina, m);
    }
  }
  return todas;
}
