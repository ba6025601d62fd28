#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real HTTPS server on 127.0.0.1 for one test: a throw-away certificate authority made with
// openssl, a server certificate it signs for the names asked for, and Python's http.server
// with ssl on a port the system picks. It serves the files under carpeta() (the query string is
// ignored) and, for the tests of bad answers, a few fixed paths:
//   /redirige/RUTA       302 to /RUTA            /redirige-http/RUTA  302 to http://…/RUTA
//   /estado/N            status N, short body    /corto/RUTA          the file, 1000 bytes short
//   /enorme              announces a terabyte and streams zeros until the client hangs up
//   /goteo/RUTA          the file (100 bytes when there is none) one byte every 0.2 s
//   /cortado/RUTA        chunked, one chunk announcing the whole file; the connection closes
//                        after half of it
//   /sinlargo/RUTA       no Content-Length; half the file, then the connection is dropped
//                        without TLS's close notice
//   /sinlargo-entero/RUTA  the same with the whole file
// POSTs, once ActivaTsa() was called:
//   /tsa                 an RFC 3161 time-stamping authority: the query answered by
//                        `openssl ts -reply` with a key and certificate signed by the same CA
//   /basura              200 with a body that is no time stamp
// Every requested path (with its query) is recorded. The server dies with the test process.
class ServidorHttps {
public:
  // `nombres` are the certificate's subjectAltName entries ("IP:127.0.0.1", "DNS:host").
  explicit ServidorHttps(const QStringList &nombres = {QStringLiteral("IP:127.0.0.1"),
                                                       QStringLiteral("DNS:localhost")});
  ~ServidorHttps();
  ServidorHttps(const ServidorHttps &) = delete;
  ServidorHttps &operator=(const ServidorHttps &) = delete;

  bool activo() const { return activo_; }
  QString error() const { return error_; }
  int puerto() const { return puerto_; }
  // "https://127.0.0.1:PORT/" + ruta.
  QString url(const QString &ruta = {}) const;
  // The served folder, with a final separator.
  QString carpeta() const;
  // The authority's certificate (PEM), to be trusted by the client.
  QString archivoCA() const;

  // Makes the time-stamping authority's key and certificate (extended key usage timeStamping,
  // signed by archivoCA()) and the configuration of `openssl ts -reply`. False on failure
  // (error() says why).
  bool ActivaTsa();
  // The authority's own certificate (PEM).
  QString archivoCertificadoTsa() const;

  // Writes a served file (folders made as needed).
  void EscribeArchivo(const QString &ruta, const QByteArray &contenido) const;
  // The answer of the updates web service.
  void RespondeActualizaciones(const QByteArray &json) const;
  // Paths requested so far, in order.
  QStringList peticiones() const;

private:
  bool Inicia(const QStringList &nombres);
  QString Openssl(const QStringList &argumentos);

  QTemporaryDir dir_;
  std::unique_ptr<QProcess> proceso_;
  int puerto_ = 0;
  bool activo_ = false;
  QString error_;
};
