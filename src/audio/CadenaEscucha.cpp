#include "audio/CadenaEscucha.h"

#include "archivos/VoxetaUtils.h"
#include "clips/CacheGrabaciones.h"
#include "clips/FedatosUtils.h"
#include "common/CarpetaPrograma.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QList<GrabacionEscucha> CadenaEscucha(const QString &rutaGrabalia, const QString &archivo,
                                      FechaHora inicio, FechaHora momento, qint64 duracionMs,
                                      const QString &carpetaFedato) {
  CacheGrabaciones grabaciones;
  QString error;
  QList<GrabacionEscucha> cadena{{archivo, inicio, grabaciones.Duracion(archivo, error)}};
  if (duracionMs <= 0 || !error.isEmpty() ||
      inicio.masMs(qint64(cadena.first().segundos * 1000.0)) >=
          momento.masSegundos(SegundosHaciaArriba(duracionMs)))
    return cadena;
  // The plan of a clip of the event alone (no margin) names the recordings it runs over; it is
  // never cut. The clip's name only has to lie outside the recordings.
  QStringList errores;
  const auto plan =
      PlanificaFedato(rutaGrabalia, ConSeparadorFinal(carpetaFedato) + QStringLiteral("fedato"), 0,
                      errores, duracionMs, momento, grabaciones);
  // Entry 0 of the plan must be the recording already in the chain, because the loop below skips
  // it and adds from entry 1 on.
  if (!plan || plan->tramos.isEmpty() || plan->tramos.first().archivo != archivo)
    return cadena;
  for (qsizetype i = 1; i < plan->tramos.size(); ++i) {
    const TramoFedato &t = plan->tramos.at(i);
    const double segundos = grabaciones.Duracion(t.archivo, error);
    // Stopping at the first unreadable recording, rather than skipping it, keeps the chain free of
    // holes.
    if (!error.isEmpty())
      break;
    cadena.append({t.archivo, t.inicio, segundos});
  }
  return cadena;
}

double SegundosEnCadena(const QList<GrabacionEscucha> &cadena, int indice, double posicion) {
  if (indice < 0 || indice >= cadena.size())
    return posicion;
  // Start times are subtracted, not lengths added, so a gap between recordings counts. With starts
  // at 10:00:00 and 11:00:00, second 20 of recording 1 is 3600 + 20 = 3620.
  return double(cadena.first().inicio.msHasta(cadena.at(indice).inicio)) / 1000.0 + posicion;
}

LugarEscucha UbicaEnCadena(const QList<GrabacionEscucha> &cadena, double segundosCadena) {
  // The last recording that starts at or before the place holds it, if it lasts that long.
  for (qsizetype i = cadena.size() - 1; i >= 0; --i) {
    const double desde = SegundosEnCadena(cadena, int(i), 0);
    if (segundosCadena < desde)
      continue;
    const double dentro = segundosCadena - desde;
    // The place falls in a gap or after the end. If recording 0 lasts 3590 s and the next starts
    // at 3600, then 3595 belongs to neither, while 3600 is second 0 of recording 1.
    if (dentro > cadena.at(i).segundos)
      return {};
    return {int(i), dentro};
  }
  return {};
}

GrabacionDelEvento BuscaGrabacionDelEvento(const QString &rutaGrabalia, FechaHora momento,
                                           qint64 duracionMs, bool conCadena,
                                           const QString &carpetaFedato) {
  GrabacionDelEvento g;
  if (rutaGrabalia.isEmpty()) {
    g.error = QStringLiteral("No está definida la ruta de los archivos de grabalia: indíquela en "
                             "la estación («Ruta a los archivos de Korvan Grabalia»).");
    return g;
  }
  int cuenta = 0;
  g.archivo = BuscaArchivoGrabalia(rutaGrabalia, momento, g.inicio, cuenta);
  if (g.archivo.isEmpty()) {
    g.error = QStringLiteral(
        "No se encontraron archivos para la fecha y hora seleccionadas: "
        "ninguna grabación de su carpeta del mes comienza en esa hora. "
        "Revise la fecha y la hora, o la ruta a los archivos de Korvan Grabalia de la estación.");
    return g;
  }
  g.segundo = g.inicio.msHasta(momento) / 1000; // cut down to whole seconds
  if (conCadena)
    g.cadena = CadenaEscucha(rutaGrabalia, g.archivo, g.inicio, momento, duracionMs, carpetaFedato);
  return g;
}

QString CarpetaFedatoManual(const QString &rutaGuardar) {
  if (rutaGuardar.isEmpty() || !QFileInfo(rutaGuardar).isDir())
    return QDir::homePath();
  // The batch stores its last folder as the station's: a manual clip goes in a folder of its
  // own below it, never in beside a package that no manifest of which names it.
  return ConSeparadorFinal(rutaGuardar) + QStringLiteral("Manuales");
}
