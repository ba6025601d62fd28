/*
 * Fetches one answer of the update web service into memory and hands back either its body or an
 * error text. The address is joined first, then a cancelable request runs with a size limit and a
 * total time limit, and a failed request is logged before the call returns.
 */
#include "updates/kvnRESTws.h"

#include <QBuffer>

#include "forms/NotificaErrores.h"
#include "hilos/Dialogos.h"
#include "hilos/Hilos.h"
#include "hilos/KvnProgreso.h"
#include "registro/kvnDebugUtils.h"
#include "updates/ClienteHttps.h"
#include "updates/ConfiguracionActualizaciones.h"

QString UneURL(const QString &base, const QString &ruta) {
  if (ruta.startsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('/')))
    return base + ruta;
  return base + QLatin1Char('/') + ruta;
}

void kvnWSGet(const QString &base, const QString &ruta, QString &error, QByteArray &respuesta) {
  error.clear();
  respuesta.clear();
  const QString url = UneURL(base, ruta);
  const bool principal = EsHiloPrincipal();
  // Qt allows widgets on the main thread only, so a worker gets neither the cursor nor the viewer,
  // even in debug mode.
  const bool muestra = principal && ModoDebug();
  if (principal)
    CursorEspera();

  QBuffer cuerpo;
  cuerpo.open(QIODevice::WriteOnly);
  OpcionesHttps opciones;
  opciones.sigueRedirecciones = true;
  opciones.limiteBytes = kLimiteRespuestaWS;
  opciones.plazoTotalMs = PlazoRespuestaActualizacionesMs();
  opciones.cancelable = true;
  error = GetHttps(url, cuerpo, opciones);
  if (principal)
    CursorNormal();

  // What arrived before the failure stays in cuerpo; respuesta is still empty from the clear
  // above.
  if (!error.isEmpty()) {
    EscribeLog(QStringLiteral("kvnRESTws.kvnWSGet(") + url + QStringLiteral(") ") + error);
    if (muestra)
      MuestraTexto(QStringLiteral("kvnWSGet"), QStringLiteral("ERROR"),
                   url + QStringLiteral("\r\n\r\n") + error, false);
    return;
  }
  respuesta = cuerpo.data();
  if (respuesta.isEmpty()) {
    error = QStringLiteral("El servidor de actualizaciones respondió sin contenido.");
    return;
  }
  if (respuesta.startsWith("\xEF\xBB\xBF"))
    respuesta.remove(0, 3);
  if (muestra)
    MuestraTexto(QStringLiteral("kvnWSGet"), QStringLiteral("Respuesta"),
                 url + QStringLiteral("\r\n\r\n") + QString::fromUtf8(respuesta), false);
}
