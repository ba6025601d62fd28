#include "clips/VerificacionPaquete.h"

#include "archivos/RutasSeguras.h"
#include "clips/EtiquetasFedato.h"
#include "clips/GeneracionLote.h"
#include "clips/Manifiesto.h"
#include "hilos/Cancelacion.h"
#include "registro/ErrorSistema.h"
#include "texto/Plural.h"
#include "texto/TextoVisible.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// What in the clip's tags differs from its row; empty when nothing.
QString DiferenciaEtiquetas(const QString &archivo, const Manifiesto::Fedato &fedato) {
  const std::optional<QMap<QString, QString>> leidas = LeeEtiquetasArchivo(archivo);
  if (!leidas)
    return QStringLiteral("no se pueden leer sus etiquetas");
  const QMap<QString, QString> esperadas =
      EtiquetasFedato(fedato.estacion, fedato.evento, fedato.grabaciones);
  QStringList distintas;
  for (auto it = esperadas.cbegin(); it != esperadas.cend(); ++it)
    if (leidas->value(it.key()) != it.value())
      distintas << it.key();
  return distintas.isEmpty()
             ? QString()
             : QStringLiteral("etiquetas distintas: ") + distintas.join(QStringLiteral(", "));
}

// The hash of `ruta` when it is a regular file of its folder, opened without following a link;
// otherwise `motivo` says what it is.
HuellaArchivo HuellaDeArchivoPropio(const QString &ruta, QString &motivo) {
  QFile f;
  int error = 0;
  switch (AbreArchivoPropio(ruta, f, error, QIODevice::ReadOnly)) {
  case AperturaPropia::Abierta:
    break;
  case AperturaPropia::Enlace:
    motivo = QStringLiteral("es un enlace, no un archivo de la carpeta");
    return {};
  case AperturaPropia::NoAbre:
    return {};
  case AperturaPropia::NoEsComun:
    motivo = QStringLiteral("no es un archivo común");
    return {};
  }
  return CalculaHuella(f, [] { return SenalRecibida() != 0; });
}

// The bytes of the manifest `ruta` when it is a regular file of its folder (not reached through a
// link) no larger than kLimiteManifiesto; otherwise nothing, with `motivo` saying why. A device
// or a pipe under that name is neither waited on nor read without end.
std::optional<QByteArray> LeeManifiesto(const QString &ruta, QString &motivo) {
  QFile f;
  int error = 0;
  switch (AbreArchivoPropio(ruta, f, error)) {
  case AperturaPropia::Abierta:
    break;
  case AperturaPropia::Enlace:
    motivo = QStringLiteral("es un enlace, no un manifiesto de la carpeta");
    return std::nullopt;
  case AperturaPropia::NoAbre:
    motivo = error != 0 ? QStringLiteral("no se puede abrir: ") + TextoErrorSistema(error)
                        : QStringLiteral("no se puede abrir");
    return std::nullopt;
  case AperturaPropia::NoEsComun:
    motivo = QStringLiteral("no es un archivo común");
    return std::nullopt;
  }
  const QString limite = QStringLiteral("mide más de 64 MiB: un manifiesto nunca es tan grande");
  if (f.size() > kLimiteManifiesto) {
    motivo = limite;
    return std::nullopt;
  }
  // The size may change while it is read: the limit holds on what is read, not on fstat.
  QByteArray bytes;
  QByteArray bloque(1 << 20, Qt::Uninitialized);
  for (;;) {
    if (SenalRecibida() != 0) {
      motivo = QStringLiteral("la lectura se interrumpió");
      return std::nullopt;
    }
    const qint64 n = f.read(bloque.data(), bloque.size());
    if (n < 0) {
      motivo = QStringLiteral("no se puede leer: ") + ResumenTextoSistema(f.errorString());
      return std::nullopt;
    }
    if (n == 0)
      return bytes;
    if (bytes.size() + n > kLimiteManifiesto) {
      motivo = limite;
      return std::nullopt;
    }
    bytes.append(bloque.constData(), n);
  }
}

// Whether the manifest `nombre` of the folder is a link (its rows would be another folder's).
bool EsEnlace(const QString &carpeta, const QString &nombre) {
  return QFileInfo(QDir(carpeta).filePath(nombre)).isSymLink();
}

// Whether `nombre` is a file of a package of the manifests `manifiestos` besides the clips they
// name: a manifest's own files (CSV, signature, stamps kept aside), its affidavits, the
// station's certificates, the package's page, and a run's temporary files.
bool EsDelPaquete(const QString &nombre, const QStringList &manifiestos) {
  if (nombre.startsWith(u'.') && nombre.endsWith(QStringLiteral(".part")))
    return true;
  if (nombre.startsWith(QStringLiteral("estacion")) && nombre.endsWith(QStringLiteral(".crt")))
    return true;
  // The page, or the page of another manifest that found index.html taken.
  static const QRegularExpression pagina(QStringLiteral(R"(^index( \(\d+\))?\.html$)"));
  if (pagina.match(nombre).hasMatch())
    return true;
  for (const QString &m : manifiestos) {
    const QString base = m.chopped(5); // without ".json"
    const QString sello = base.mid(QStringLiteral("manifiesto_").size());
    if (nombre == m || nombre == base + QStringLiteral(".csv") ||
        nombre == m + QStringLiteral(".p7s") || nombre == m + QStringLiteral(".tsr") ||
        (nombre.startsWith(m + QStringLiteral(".tsr")) &&
         nombre.endsWith(QStringLiteral(".invalido"))) ||
        (nombre.startsWith(QStringLiteral("constancia_") + sello + u'_') &&
         nombre.endsWith(QStringLiteral(".pdf"))))
      return true;
  }
  return false;
}

RevisionFedato RevisaFedato(const QString &carpeta, const QString &manifiesto,
                            const Manifiesto::Fedato &fedato) {
  RevisionFedato r;
  r.manifiesto = manifiesto;
  r.archivo = fedato.archivo;
  // Only a plain name counts: a manifest cannot send the check outside its folder.
  if (r.archivo.isEmpty() || r.archivo != QFileInfo(r.archivo).fileName() ||
      r.archivo == QStringLiteral("..")) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = QStringLiteral("el manifiesto no nombra un archivo de la carpeta");
    return r;
  }
  const QString ruta = QDir(carpeta).filePath(r.archivo);
  const QFileInfo info(ruta);
  if (!info.exists() && !info.isSymLink()) {
    r.estado = EstadoFedato::Falta;
    r.motivo = QStringLiteral("no está en la carpeta");
    return r;
  }
  // Only the folder's own file counts: a link would have the check hash what it points to.
  QString noEsArchivo;
  const HuellaArchivo h = HuellaDeArchivoPropio(ruta, noEsArchivo);
  if (!noEsArchivo.isEmpty()) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = noEsArchivo;
  } else if (h.sha256.isEmpty()) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = QStringLiteral("no se puede leer");
  } else if (h.tamano != fedato.tamano || h.sha256 != fedato.sha256) {
    r.estado = EstadoFedato::Alterado;
    r.motivo = QStringLiteral("su contenido no es el del manifiesto (SHA-256 ") + h.sha256 + u')';
  } else if (fedato.etiquetado) {
    r.motivo = DiferenciaEtiquetas(ruta, fedato);
    if (!r.motivo.isEmpty())
      r.estado = EstadoFedato::Alterado;
  }
  // The audio's state must agree with what the row says was heard.
  if (r.estado == EstadoFedato::Ok && fedato.audio) {
    r.motivo = fedato.audio->Incoherencia();
    if (!r.motivo.isEmpty())
      r.estado = EstadoFedato::Alterado;
  }
  return r;
}

} // namespace

QString RevisionFedato::Linea() const {
  switch (estado) {
  case EstadoFedato::Ok:
    return QStringLiteral("ok ") + TextoVisible(archivo);
  case EstadoFedato::Alterado:
    return QStringLiteral("alterado ") + TextoVisible(archivo);
  case EstadoFedato::Falta:
    return QStringLiteral("falta ") + TextoVisible(archivo);
  }
  return {};
}

QString FallidoManifiesto::Linea() const {
  // The batch's message runs over several lines: one line here.
  QStringList partes;
  for (const QString &l : mensaje.split(u'\n'))
    if (const QString t = l.trimmed(); !t.isEmpty())
      partes << t;
  QStringList evento;
  for (const QString &t : {inicio, clave, descripcion})
    if (!t.isEmpty())
      evento << TextoVisible(t);
  return QStringLiteral("fallido ") + TextoVisible(manifiesto) + QStringLiteral(": ") +
         evento.join(u' ') + QStringLiteral(": ") + TextoVisible(partes.join(u' '));
}

bool ResultadoVerificacion::Correcto() const {
  return !interrumpida && manifiestos > 0 && sinFedatos.isEmpty() && cancelados.isEmpty() &&
         std::all_of(fedatos.cbegin(), fedatos.cend(),
                     [](const auto &f) { return f.estado == EstadoFedato::Ok; }) &&
         std::none_of(paginas.cbegin(), paginas.cend(), [](const auto &p) { return p.alterada; });
}

QString ResultadoVerificacion::Resumen() const {
  const auto cuenta = [this](EstadoFedato e) {
    return std::count_if(fedatos.cbegin(), fedatos.cend(),
                         [e](const auto &f) { return f.estado == e; });
  };
  return QStringLiteral("Resumen: ") + Plural(fedatos.size(), "fedato", "fedatos") +
         QStringLiteral(" en ") + Plural(manifiestos, "manifiesto", "manifiestos") +
         QStringLiteral(": ") + QString::number(cuenta(EstadoFedato::Ok)) +
         QStringLiteral(" ok, ") + Plural(cuenta(EstadoFedato::Alterado), "alterado", "alterados") +
         QStringLiteral(", ") + Plural(cuenta(EstadoFedato::Falta), "falta", "faltan") +
         QStringLiteral("; ") + Plural(fallidos.size(), "evento sin fedato", "eventos sin fedato") +
         u'.';
}

ResultadoVerificacion
VerificaCarpeta(const QString &carpeta,
                const std::function<void(const QString &nombre, const QByteArray &bytes)> &alLeer,
                const OpcionesRevisionFirma &opcionesFirma) {
  ResultadoVerificacion r;
  const QStringList manifiestos =
      QDir(carpeta).entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name);
  QSet<QString> nombrados;
  for (const QString &nombre : manifiestos) {
    ++r.manifiestos;
    if (EsEnlace(carpeta, nombre)) {
      r.fedatos.append({EstadoFedato::Alterado, nombre, nombre,
                        QStringLiteral("es un enlace, no un manifiesto de la carpeta")});
      continue;
    }
    QString motivo;
    const std::optional<QByteArray> bytes = LeeManifiesto(QDir(carpeta).filePath(nombre), motivo);
    if (SenalRecibida() != 0) {
      r.interrumpida = true;
      break;
    }
    if (!bytes) {
      r.fedatos.append({EstadoFedato::Alterado, nombre, nombre, motivo});
      continue;
    }
    if (alLeer)
      alLeer(nombre, *bytes);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    const Manifiesto m = Manifiesto::DeJson(doc.object());
    if (m.formato != formatoManifiesto) {
      r.fedatos.append(
          {EstadoFedato::Alterado, nombre, nombre,
           QStringLiteral("no es un manifiesto legible (") +
               (error.error != QJsonParseError::NoError ? error.errorString() : formatoManifiesto) +
               u')'});
      continue;
    }
    if (m.fedatos.isEmpty())
      r.sinFedatos << nombre;
    if (m.cancelado)
      r.cancelados << nombre;
    for (const Manifiesto::Fedato &f : m.fedatos) {
      nombrados.insert(f.archivo);
      const RevisionFedato revision = RevisaFedato(carpeta, nombre, f);
      // A hash left half-made by the signal is no finding about the clip.
      if (SenalRecibida() != 0) {
        r.interrumpida = true;
        return r;
      }
      r.fedatos.append(revision);
    }
    for (const Manifiesto::Fallido &f : m.fallidos)
      r.fallidos.append({nombre, f.evento.inicio ? FechaIso(*f.evento.inicio) : QString(),
                         f.evento.clave, f.evento.descripcion, f.mensaje});
  }
  for (const QString &n :
       QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    if (!nombrados.contains(n) && !EsDelPaquete(n, manifiestos))
      r.ajenos << n;
  r.paginas = RevisaPaginasCarpeta(carpeta, opcionesFirma);
  return r;
}
