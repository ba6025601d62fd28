/*
 * Proposes a name for the package's .zip from the manifests in its folder, and has the
 * `fedatos-cli` program write it. The child process reports through its exit code, its standard
 * output (the path written) and its error output (the reason for a failure), and these choose the
 * message shown. A local event loop keeps the window responsive, yet OfreceEnvioPaquete returns
 * only when the process has ended and the user has been told.
 */
#include "clips/EnvioPaquete.h"

#include "clips/GeneracionLote.h"
#include "clips/Manifiesto.h"
#include "common/CarpetaPrograma.h"
#include "hilos/Dialogos.h"
#include "pagina/PaginaPaquete.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>

// Gathers the distinct stations and the widest span of days over the manifests, read in name
// order. Without any station name, "paquete" stands in; without valid dates, none are added.
QString NombrePaqueteParaEnviar(const QString &carpeta) {
  QStringList estaciones;
  QDate desde, hasta;
  for (const QString &m :
       QDir(carpeta).entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name)) {
    QString motivo;
    const std::optional<QByteArray> bytes = LeeArchivoDelPaquete(QDir(carpeta).filePath(m), motivo);
    // An unreadable manifest just adds nothing to the name; its reason is dropped, since this is
    // only a suggestion.
    if (!bytes)
      continue;
    const Manifiesto man = Manifiesto::DeJson(QJsonDocument::fromJson(*bytes).object());
    const QString estacion = man.estacion.nombre.trimmed();
    if (!estacion.isEmpty() && !estaciones.contains(estacion))
      estaciones << estacion;
    // Manifests for the 15th to 16th and for the 17th give 15th to 17th; days missing in between
    // do not show.
    if (man.desde.isValid())
      desde = desde.isValid() ? std::min(desde, man.desde) : man.desde;
    if (man.hasta.isValid())
      hasta = hasta.isValid() ? std::max(hasta, man.hasta) : man.hasta;
  }
  // A folder holding several stations' packages is named after all of them, so that nobody
  // takes it for one station's.
  QString estacion = estaciones.value(0);
  // Three stations A, B and C become "A, B y C".
  if (estaciones.size() > 1)
    estacion = estaciones.mid(0, estaciones.size() - 1).join(QStringLiteral(", ")) +
               QStringLiteral(" y ") + estaciones.last();
  QString nombre = NombreSeguroArchivo(estacion.isEmpty() ? QStringLiteral("paquete") : estacion);
  if (desde.isValid())
    nombre += u'_' + desde.toString(QStringLiteral("yyyyMMdd"));
  // A single day is written once: "_20240315", not "_20240315-20240315".
  if (hasta.isValid() && hasta != desde)
    nombre += u'-' + hasta.toString(QStringLiteral("yyyyMMdd"));
  return nombre;
}

void OfreceEnvioPaquete(const QString &carpeta) {
  if (!Dialogos().Pregunta({}, QStringLiteral("Enviar paquete…\n\n¿Desea guardar el paquete de "
                                              "prueba en un solo archivo .zip (la página, los "
                                              "fedatos, los manifiestos y las constancias) para "
                                              "enviarlo al anunciante?")))
    return;
  const std::optional<QString> zip = Dialogos().PideArchivoGuardar(
      QStringLiteral("Enviar paquete"),
      QDir(carpeta).filePath(NombrePaqueteParaEnviar(carpeta) + QStringLiteral(".zip")),
      QStringLiteral("Paquete comprimido (*.zip)"));
  if (!zip || zip->isEmpty())
    return;
  // The check hashes every clip: it runs in a process of its own while the window stays live.
  QProcess p;
  QEventLoop espera;
  QObject::connect(&p, &QProcess::finished, &espera, &QEventLoop::quit);
  // `finished` is not emitted for a program that could not start, so without this connection the
  // loop would never end.
  QObject::connect(&p, &QProcess::errorOccurred, &espera, &QEventLoop::quit);
  p.start(CarpetaEjecutable() + QStringLiteral("fedatos-cli"),
          {QStringLiteral("paquete"), carpeta, QStringLiteral("--zip"), QStringLiteral("--archivo"),
           *zip, QStringLiteral("--carpeta"), CarpetaPrograma()});
  // If the start has already failed, the quit signal came before the loop ran and had no effect;
  // entering it now would wait forever.
  if (p.state() != QProcess::NotRunning)
    espera.exec();
  const QString escrito = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  // Tested first because a program that never ran has no meaningful exit status or output.
  if (p.error() == QProcess::FailedToStart) {
    MuestraError(QStringLiteral("No se pudo escribir el paquete: no se pudo ejecutar %1 (%2).")
                     .arg(p.program(), p.errorString()));
  } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || escrito.isEmpty()) {
    // Reached on a crash, a nonzero exit code, or a success that printed no path; the tool's own
    // error text is preferred to the general message.
    const QString error = QString::fromUtf8(p.readAllStandardError()).trimmed();
    MuestraError(error.isEmpty() ? QStringLiteral("No se pudo escribir el paquete.") : error);
  } else {
    MuestraInformacion(QStringLiteral("El paquete está listo para enviarse al anunciante:\n") +
                       escrito +
                       QStringLiteral("\n\nAl abrirlo, la página index.html muestra cada "
                                      "transmisión y comprueba sus archivos."));
  }
}
