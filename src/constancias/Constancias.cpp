#include "constancias/Constancias.h"
#include "firma/FirmaPaquete.h"
#include "registro/ErrorSistema.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "archivos/NombreReclamado.h"
#include "clips/GeneracionLote.h"
#include "common/CarpetaPrograma.h"
#include "constancias/ComercialesManifiesto.h"
#include "constancias/DocumentoConstancia.h"
#include "hilos/Traspaso.h"
#include "texto/Formatos.h"

namespace {

// An advertiser's part of a file name stays short enough for any file system.
constexpr qsizetype largoMaximoAnunciante = 80;

QString Entrecomillado(const QString &texto) {
  return u'"' + texto + u'"';
}

// "manifiesto_20241215_103000 (2).json" gives "20241215_103000 (2)".
QString SelloManifiesto(const QFileInfo &manifiesto) {
  const QString prefijo = QStringLiteral("manifiesto_");
  QString base = manifiesto.completeBaseName();
  if (base.startsWith(prefijo, Qt::CaseInsensitive) && base.size() > prefijo.size())
    base.remove(0, prefijo.size());
  return NombreSeguroArchivo(base);
}

// The advertiser as the end of a file name; no dot or space at its end, so that "ACME S.A."
// does not give "ACME S.A..pdf".
QString NombreAnunciante(const QString &anunciante) {
  QString nombre = NombreSeguroArchivo(anunciante.simplified()).left(largoMaximoAnunciante);
  while (!nombre.isEmpty() && (nombre.endsWith(u'.') || nombre.endsWith(u' ')))
    nombre.chop(1);
  return nombre.isEmpty() ? QStringLiteral("sin descripción") : nombre;
}

QString Emision() {
  return QStringLiteral("Emitida el ") +
         Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy \"a las\" hh:nn:ss"),
                                     FechaHora::deQDateTime(QDateTime::currentDateTime())) +
         QStringLiteral(" en el equipo ") + QSysInfo::machineHostName() +
         QStringLiteral(" con " FEDATOS_PRODUCTO " " FEDATOS_VERSION_COMPLETA ".");
}

// An affidavit drawn in memory; empty when the drawing failed.
QByteArray DibujaConstancia(const ComercialesManifiesto &lote,
                            const AnuncianteManifiesto &anunciante, const PieConstancia &pie) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  if (!EscribeConstanciaPdf(buffer, lote, anunciante, pie))
    pdf.clear();
  return pdf;
}

// Writes one affidavit under a temporary name in `carpeta` and gives it the first free name from
// `base` (".pdf", " (2).pdf"...), claimed atomically: a file that appeared meanwhile is never
// replaced. Returns the path, or nothing with `error` set and no file left.
std::optional<QString> EscribeConstancia(const QString &carpeta, const QString &base,
                                         const QString &anunciante, const QByteArray &pdf,
                                         QString &error) {
  QTemporaryFile temporal(ConSeparadorFinal(carpeta) + QStringLiteral(".constancia_XXXXXX.part"));
  if (!temporal.open()) {
    error = QStringLiteral("No fue posible crear un archivo en la carpeta ") +
            Entrecomillado(carpeta) + QStringLiteral(": ") +
            ResumenTextoSistema(temporal.errorString());
    return std::nullopt;
  }
  QString motivo;
  if (pdf.isEmpty())
    motivo = QStringLiteral("no se pudo dibujar");
  else
    EscribeCompleto(temporal, pdf, motivo);
  if (!motivo.isEmpty()) {
    error = QStringLiteral("No fue posible escribir la constancia de ") +
            Entrecomillado(anunciante) + QStringLiteral(" en la carpeta ") +
            Entrecomillado(carpeta) + QStringLiteral(": ") + motivo;
    return std::nullopt;
  }
  temporal.close();
  // Readable like any other document of the folder, not only by its owner.
  temporal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  const QString ruta =
      ReclamaNombreLibre(temporal.fileName(), base + QStringLiteral(".pdf"), error);
  if (ruta.isEmpty())
    return std::nullopt;
  temporal.setAutoRemove(false);
  return ruta;
}

} // namespace

QStringList GeneraConstancias(const QString &rutaManifiestoJson, QString *error) {
  QStringList escritas;
  QString motivo;
  const auto falla = [&](const QString &mensaje) {
    if (error)
      *error = mensaje;
    return escritas;
  };
  if (error)
    error->clear();
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return falla(QStringLiteral("No fue posible hacer las constancias de transmisión: el "
                                "programa no inició la parte gráfica que dibuja el PDF."));

  QFile archivo(rutaManifiestoJson);
  if (!archivo.open(QIODevice::ReadOnly))
    return falla(QStringLiteral("No fue posible leer el manifiesto ") +
                 Entrecomillado(rutaManifiestoJson) + QStringLiteral(": ") +
                 ResumenTextoSistema(archivo.errorString()));
  const QByteArray bytes = archivo.readAll();
  if (archivo.error() != QFileDevice::NoError)
    return falla(QStringLiteral("No fue posible leer el manifiesto ") +
                 Entrecomillado(rutaManifiestoJson) + QStringLiteral(": ") +
                 ResumenTextoSistema(archivo.errorString()));
  archivo.close();

  const auto lote = LeeComercialesManifiesto(bytes, motivo);
  if (!lote)
    return falla(QStringLiteral("El archivo ") + Entrecomillado(rutaManifiestoJson) +
                 QStringLiteral(" no es un manifiesto válido: ") + motivo + u'.');

  const QFileInfo info(rutaManifiestoJson);
  const QString carpeta = info.absolutePath();
  const PieConstancia pie{
      info.fileName(),
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
      Emision(), HuellaFirmaManifiesto(rutaManifiestoJson)};
  const QString prefijo =
      ConSeparadorFinal(carpeta) + QStringLiteral("constancia_") + SelloManifiesto(info) + u'_';
  // Drawing is most of the time and each advertiser's is independent: drawers take the next
  // advertiser until none is left, the calling thread and as many of Qt's shared pool as are
  // idle (each thread loads its own fonts, and the pool's stay loaded for the next batch). They
  // are then written in order, so that names come as before.
  const qsizetype n = lote->anunciantes.size();
  std::vector<QByteArray> pdfs(static_cast<size_t>(n));
  std::atomic<qsizetype> siguiente{0};
  const auto dibuja = [&] {
    for (qsizetype i; (i = siguiente++) < n;)
      pdfs[size_t(i)] = DibujaConstancia(*lote, lote->anunciantes[i], pie);
  };
  std::vector<std::future<void>> ayudantes;
  for (qsizetype k = 1; k < qMin<qsizetype>(QThread::idealThreadCount(), n); ++k) {
    auto tarea = std::make_shared<std::packaged_task<void()>>(dibuja);
    // Only a thread free now: waiting for a busy pool could wait for this very thread.
    if (!IntentaEnPool(*QThreadPool::globalInstance(), [tarea] { (*tarea)(); }))
      break;
    ayudantes.push_back(tarea->get_future());
  }
  dibuja();
  for (std::future<void> &a : ayudantes)
    a.get();
  // One advertiser's failure (a full disk) leaves the others to be tried: each is written if it
  // can be, and every one that could not is named.
  QStringList fallas;
  for (size_t i = 0; i < pdfs.size(); ++i) {
    const AnuncianteManifiesto &a = lote->anunciantes[qsizetype(i)];
    const auto ruta =
        EscribeConstancia(carpeta, prefijo + NombreAnunciante(a.nombre), a.nombre, pdfs[i], motivo);
    if (ruta)
      escritas.append(*ruta);
    else
      fallas << QStringLiteral("  ") + motivo;
  }
  if (!fallas.isEmpty())
    return falla(QStringLiteral("Constancias de transmisión sin escribir: ") +
                 QString::number(fallas.size()) + QStringLiteral(" de ") + QString::number(n) +
                 QStringLiteral(":\n") + fallas.join(u'\n'));
  return escritas;
}
