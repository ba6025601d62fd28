/*
 * Builds a tree of recordings and other files on disk for tests. Paths are made by joining
 * strings, which works because CreaCarpeta returns folders with a final slash. A recording goes
 * through its month folder and optional sub-folder, then GeneradorGrabaciones names and writes it.
 * Folder and file failures found here throw EKvnError.
 */
#include "ArbolGrabador.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Errores.h"
#include "texto/Formatos.h"

namespace {

// mkpath also succeeds when the folder already exists, so repeated calls for one month are
// harmless.
QString CreaCarpeta(const QString &ruta) {
  if (!QDir().mkpath(ruta))
    throw EKvnError(QStringLiteral("EArbolGrabador"),
                    QStringLiteral("No se pudo crear la carpeta ") + ruta);
  return ruta.endsWith(QLatin1Char('/')) ? ruta : ruta + QLatin1Char('/');
}

} // namespace

ArbolGrabador::ArbolGrabador(const QString &raiz) : raiz_(CreaCarpeta(raiz)) {}

QString ArbolGrabador::CarpetaMes(FechaHora momento) const {
  return CreaCarpeta(raiz_ + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), momento));
}

QString ArbolGrabador::AgregaGrabacion(FechaHora inicio, const OpcionesGrabacion &opciones,
                                       const QString &subcarpeta, const QString &prefijo,
                                       bool extensionMayusculas) const {
  QString carpeta = CarpetaMes(inicio);
  if (!subcarpeta.isEmpty())
    carpeta = CreaCarpeta(carpeta + subcarpeta);
  const QString ruta =
      carpeta + prefijo +
      GeneradorGrabaciones::NombreGrabacion(inicio, extensionMayusculas ? QStringLiteral(".M4A")
                                                                        : QStringLiteral(".m4a"));
  GeneradorGrabaciones::EscribeGrabacion(ruta, opciones);
  return ruta;
}

QStringList ArbolGrabador::AgregaHoras(FechaHora desde, int horas,
                                       const OpcionesGrabacion &opciones,
                                       const QString &subcarpeta) const {
  QStringList rutas;
  // Starts are counted from desde, so h = 2 begins 7200 seconds later whatever opciones says about
  // length.
  for (int h = 0; h < horas; ++h)
    rutas.append(AgregaGrabacion(desde.masSegundos(qint64(h) * 3600), opciones, subcarpeta));
  return rutas;
}

QString ArbolGrabador::AgregaArchivo(const QString &rutaRelativa,
                                     const QByteArray &contenido) const {
  const QString ruta = raiz_ + rutaRelativa;
  // The relative path may contain folders of its own; they must exist before the file is opened.
  CreaCarpeta(QFileInfo(ruta).absolutePath());
  QFile f(ruta);
  if (!f.open(QIODevice::WriteOnly) || f.write(contenido) != contenido.size())
    throw EKvnError(QStringLiteral("EArbolGrabador"),
                    QStringLiteral("No se pudo escribir ") + ruta);
  return ruta;
}
