#pragma once

#include <QByteArray>
#include <QString>

// The base address and the path joined with one "/" between them: directly when the base
// ends with "/" or the path begins with one, else with a "/" added.
QString UneURL(const QString &base, const QString &ruta);

// GETs base + path over HTTPS (redirects followed to https addresses only) and fills
// `respuesta` with the body, a leading UTF-8 byte-order mark removed, or `error` with the
// reason ("Kind: message"; "Stream vacio" for an empty body). Both start empty. A failure is
// logged; in debug mode the address and the answer or error are shown in the text viewer.
void kvnWSGet(const QString &base, const QString &ruta, QString &error, QByteArray &respuesta);

// The largest answer accepted from the web service.
inline constexpr qint64 kLimiteRespuestaWS = 4 * 1024 * 1024;
