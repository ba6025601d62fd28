#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

// The one way the program talks to its update server: an HTTPS GET with the certificate chain
// and host name verified, TLS 1.2 or newer, the system's authorities plus the one named in
// [ACTUALIZACIONES] CA. Any other scheme is refused before anything is sent. The call waits in
// a local event loop, so windows keep painting.
struct OpcionesHttps {
  // Redirects are followed only to https addresses.
  bool sigueRedirecciones = false;
  // A body longer than this is an error (checked against the announced length first).
  qint64 limiteBytes = 0;
  // An answer that does not announce its length (Content-Length) is refused as soon as its
  // head arrives: a body read until the connection closes cannot be told from one cut short.
  bool exigeLargo = false;
  // Called as the body arrives: bytes so far and the announced total (0 when unknown).
  std::function<void(qint64 recibidos, qint64 total)> alAvanzar;
  // Called once the answer's head has arrived and was accepted, before the first byte of body.
  std::function<void(qint64 total)> alIniciar;
  // Inactivity allowed before the transfer is abandoned.
  int esperaMs = 30000;
  // The whole answer must have arrived within this time (0: no limit).
  qint64 plazoTotalMs = 0;
  // The body must keep coming at this average, measured over each span of `ventanaMs`
  // (0: no minimum): a server that sends a byte now and then cannot hold the transfer.
  double bytesPorSegundoMinimo = 0;
  qint64 ventanaMs = 30000;
  // Whether the user's Cancelar is heard too (an interruption signal always stops it).
  bool cancelable = false;
  // A POST of this body with this Content-Type instead of the GET (a time-stamp query).
  QByteArray cuerpo;
  QByteArray tipoCuerpo;
  // The extra authority trusted for this server instead of [ACTUALIZACIONES] CA (empty: only
  // the system's); unset: that one.
  std::optional<QString> archivoCA;
};

// What "Mozilla/5.0 (…) Firefox/42.0" the update server has always been sent.
extern const char *const kAgenteUsuario;

// POSTs instead when OpcionesHttps::cuerpo is set.
// GETs `url` into `destino`. Only a complete answer with status 200 counts: a redirect not
// followed, another status, a body shorter than announced or one over the limit is an error,
// and so is, with exigeLargo, an answer that announces no length ("EDescargaSinLargo: ..."),
// and so is a deadline missed ("ETiempoAgotado: ...") or a stop asked for ("ECancelado: ...",
// an interruption signal of the command line or, when cancelable, the progress window's
// Cancelar).
// Returns the error as "Kind: message" (empty on success); whatever reached `destino` on an
// error is to be thrown away by the caller.
QString GetHttps(const QString &url, QIODevice &destino, const OpcionesHttps &opciones);

// The address as it will be requested (percent-encoded), or an error text when it is not a
// valid https address.
QString ValidaUrlHttps(const QString &url, QString *error);
