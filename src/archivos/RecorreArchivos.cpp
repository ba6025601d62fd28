#include "archivos/RecorreArchivos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "common/CarpetaPrograma.h"
#include "texto/Extension.h"
#include "texto/KvnStrings.h"
#include "texto/TextoHeredado.h"

namespace {

namespace fs = std::filesystem;

bool EsUtf8(const std::string &bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString texto = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  return !utf8.hasError();
}

// Qt cannot name a file whose path is not UTF-8 (a logger on a shared Windows drive writes
// Windows-1252): its listings leave it out and a QString cannot open it. Such a file is handed
// on as a link with a readable name (the same name read as Windows-1252) in a folder of this
// process's own, removed at exit; the link opens the file for Qt, FFmpeg and the clip tool.
QString RutaLegible(const fs::path &nativa, bool esCarpeta) {
  const std::string &bytes = nativa.native();
  if (EsUtf8(bytes))
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  const QString legible = TextoDeBytes(QByteArray::fromStdString(nativa.filename().native()));
  if (esCarpeta) // only named, never opened through this name
    return TextoDeBytes(QByteArray::fromStdString(bytes));
  static QMutex candado;
  static std::unique_ptr<QTemporaryDir> enlaces;
  static QHash<QByteArray, QString> hechos;
  QMutexLocker l(&candado);
  const QByteArray clave = QByteArray::fromStdString(bytes);
  if (const auto it = hechos.constFind(clave); it != hechos.constEnd())
    return *it;
  if (!enlaces)
    enlaces = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                              QStringLiteral("/fedatos-nombres-XXXXXX"));
  const QString carpeta = enlaces->path() + QLatin1Char('/') + QString::number(hechos.size());
  const QString enlace = carpeta + QLatin1Char('/') + legible;
  std::error_code ec;
  const fs::path destino = fs::absolute(nativa, ec);
  if (!enlaces->isValid() || !QDir().mkpath(carpeta) ||
      ::symlink(destino.c_str(), QFile::encodeName(enlace).constData()) != 0)
    return TextoDeBytes(clave); // named as well as it can be; opening it will say what failed
  hechos.insert(clave, enlace);
  return enlace;
}

struct Recorrido {
  QString extensiones;
  bool recursivo;
  const std::function<void(const QString &)> &porArchivo;
  QStringList excluidas;
  QString mascara;
  const std::function<void(const QString &)> &porCarpeta;
  // Canonical paths of the folders being walked, so a link back up the tree is not followed
  // round and round.
  std::set<std::string> enCamino;
};

bool Cerrando() {
  return QCoreApplication::closingDown();
}

bool TodoElNombre(const QString &mascara) {
  return mascara.isEmpty() || mascara == QLatin1String("*.*") || mascara == QLatin1String("*");
}

bool Excluida(const Recorrido &r, const QString &carpeta) {
  const QString limpia = QDir::cleanPath(carpeta);
  for (const QString &e : r.excluidas)
    if (QDir::cleanPath(e).compare(limpia, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void Recorre(Recorrido &r, const fs::path &carpeta);

void PasoCarpeta(Recorrido &r, const fs::path &nativa) {
  const QString ruta = RutaLegible(nativa, true);
  if (r.porCarpeta)
    r.porCarpeta(ruta);
  if (r.recursivo && !Excluida(r, ruta))
    Recorre(r, nativa);
}

void PasoArchivo(Recorrido &r, const fs::path &nativa, const QString &nombre) {
  if (!r.extensiones.isEmpty() &&
      !EnListaDelimitada(Extension(nombre), QStringLiteral(";"), r.extensiones))
    return;
  if (r.porArchivo)
    r.porArchivo(RutaLegible(nativa, false));
}

// The walk lists names as the file system's bytes (std::filesystem), so that no entry is
// skipped whatever its encoding; the names are read as text only to match and report them.
void Recorre(Recorrido &r, const fs::path &carpeta) {
  if (Cerrando())
    return;
  std::error_code ec;
  const fs::path canonica = fs::canonical(carpeta, ec);
  if (ec || !fs::is_directory(canonica, ec) || r.enCamino.contains(canonica.native()))
    return;
  r.enCamino.insert(canonica.native());

  const bool todo = TodoElNombre(r.mascara);
  bool alguno = false;
  std::vector<fs::path> subcarpetas;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    if (Cerrando())
      break;
    const fs::path nativa = carpeta / it->path().filename();
    std::error_code e;
    const bool esCarpeta = it->is_directory(e);
    if (esCarpeta)
      subcarpetas.push_back(nativa);
    const QString nombre = TextoDeBytes(QByteArray::fromStdString(nativa.filename().native()));
    if (!todo && !QDir::match(r.mascara, nombre))
      continue;
    alguno = true;
    if (esCarpeta)
      PasoCarpeta(r, nativa);
    else
      PasoArchivo(r, nativa, nombre);
  }

  // Nothing matched a narrower mask: look for it in every sub-folder.
  if (!alguno && !todo && r.recursivo)
    for (const fs::path &s : subcarpetas) {
      if (Cerrando())
        break;
      PasoCarpeta(r, s);
    }
  r.enCamino.erase(canonica.native());
}

} // namespace

void RecorreArchivos(const QString &carpeta, const QString &extensiones, bool recursivo,
                     const std::function<void(const QString &archivo)> &porArchivo,
                     const QStringList &excluidas, const QString &mascara,
                     const std::function<void(const QString &carpeta)> &porCarpeta) {
  Recorrido r{extensiones, recursivo, porArchivo, excluidas, mascara, porCarpeta, {}};
  Recorre(r, fs::path(QFile::encodeName(ConSeparadorFinal(carpeta)).toStdString()));
}
