#include "clips/VerificacionPaquete.h"

#include "clips/EtiquetasFedato.h"
#include "clips/ManifiestoLote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// What in the clip's tags differs from its row; empty when nothing.
QString DiferenciaEtiquetas(const QString &archivo, const QJsonObject &fedato) {
  const std::optional<QMap<QString, QString>> leidas = LeeEtiquetasArchivo(archivo);
  if (!leidas)
    return QStringLiteral("no se pueden leer sus etiquetas");
  const QMap<QString, QString> esperadas =
      EtiquetasFedato(fedato.value(QStringLiteral("estacion")).toObject(),
                      fedato.value(QStringLiteral("evento")).toObject(),
                      fedato.value(QStringLiteral("grabaciones")).toArray());
  QStringList distintas;
  for (auto it = esperadas.cbegin(); it != esperadas.cend(); ++it)
    if (leidas->value(it.key()) != it.value())
      distintas << it.key();
  return distintas.isEmpty()
             ? QString()
             : QStringLiteral("etiquetas distintas: ") + distintas.join(QStringLiteral(", "));
}

RevisionFedato RevisaFedato(const QString &carpeta, const QString &manifiesto,
                            const QJsonObject &fedato) {
  RevisionFedato r;
  r.manifiesto = manifiesto;
  r.archivo = fedato.value(QStringLiteral("archivo")).toString();
  // Only a plain name counts: a manifest cannot send the check outside its folder.
  if (r.archivo.isEmpty() || r.archivo != QFileInfo(r.archivo).fileName() ||
      r.archivo == QStringLiteral("..")) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = QStringLiteral("el manifiesto no nombra un archivo de la carpeta");
    return r;
  }
  const QString ruta = QDir(carpeta).filePath(r.archivo);
  if (!QFileInfo(ruta).isFile()) {
    r.estado = EstadoFedato::Falta;
    r.motivo = QStringLiteral("no está en la carpeta");
    return r;
  }
  const HuellaArchivo h = CalculaHuella(ruta);
  if (h.sha256.isEmpty()) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = QStringLiteral("no se puede leer");
  } else if (h.tamano != fedato.value(QStringLiteral("tamano")).toInteger(-1) ||
             h.sha256 != fedato.value(QStringLiteral("sha256")).toString()) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = QStringLiteral("su contenido no es el del manifiesto (SHA-256 ") + h.sha256 + u')';
  } else if (fedato.value(QStringLiteral("etiquetado")).toBool()) {
    r.motivo = DiferenciaEtiquetas(ruta, fedato);
    if (!r.motivo.isEmpty())
      r.estado = EstadoFedato::Alterado;
  }
  return r;
}

} // namespace

QString RevisionFedato::Linea() const {
  switch (estado) {
  case EstadoFedato::Ok:
    return QStringLiteral("ok ") + archivo;
  case EstadoFedato::Alterado:
    return QStringLiteral("alterado ") + archivo;
  case EstadoFedato::Falta:
    return QStringLiteral("falta ") + archivo;
  }
  return {};
}

bool ResultadoVerificacion::Correcto() const {
  return manifiestos > 0 && std::all_of(fedatos.cbegin(), fedatos.cend(),
                                        [](const auto &f) { return f.estado == EstadoFedato::Ok; });
}

ResultadoVerificacion VerificaCarpeta(const QString &carpeta) {
  ResultadoVerificacion r;
  const QStringList manifiestos =
      QDir(carpeta).entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name);
  for (const QString &nombre : manifiestos) {
    ++r.manifiestos;
    QFile f(QDir(carpeta).filePath(nombre));
    QJsonParseError error{};
    const QJsonDocument doc = f.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(f.readAll(), &error)
                                  : QJsonDocument();
    const QJsonObject m = doc.object();
    if (m.value(QStringLiteral("formato")).toString() != formatoManifiesto) {
      r.fedatos.append(
          {EstadoFedato::Alterado, nombre, nombre,
           QStringLiteral("no es un manifiesto legible (") +
               (error.error != QJsonParseError::NoError ? error.errorString() : formatoManifiesto) +
               u')'});
      continue;
    }
    for (const QJsonValue &v : m.value(QStringLiteral("fedatos")).toArray())
      r.fedatos.append(RevisaFedato(carpeta, nombre, v.toObject()));
  }
  return r;
}
