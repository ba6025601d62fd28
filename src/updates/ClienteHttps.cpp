/*
 * Performs one blocking https request and streams the body into a device, returning an empty
 * string on success or a text that begins with an error code. GetHttps validates the address,
 * prepares TLS, then runs a local event loop in which the reply's signals and a 100 ms timer share
 * the same local state. The headers must be accepted before any byte is written to the device. The
 * first failure recorded stops the rest and is what the caller gets. On failure the device may
 * already hold part of the body.
 */
#include "updates/ClienteHttps.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>
#include <utility>

#include "hilos/Cancelacion.h"
#include "hilos/KvnProgreso.h"
#include "registro/ErrorSistema.h"
#include "updates/ConfiguracionActualizaciones.h"

const char *const kAgenteUsuario =
    "Mozilla/5.0 (Windows NT 10.0; WOW64; rv:42.0) Gecko/20100101 Firefox/42.0";

QString ValidaUrlHttps(const QString &url, QString *error) {
  const QUrl u(url.trimmed(), QUrl::TolerantMode);
  QString e;
  if (!u.isValid() || u.host().isEmpty())
    e = QStringLiteral("EURLInvalida: la dirección \"%1\" no es válida").arg(url);
  else if (u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
    e = QStringLiteral("EURLInsegura: la dirección \"%1\" no es https; las actualizaciones solo "
                       "se piden por https")
            .arg(url);
  // Written on success too, as an empty string, so a caller can test it without clearing it first.
  if (error)
    *error = e;
  return e.isEmpty() ? u.toString(QUrl::FullyEncoded) : QString();
}

namespace {

// The system's authorities, the installation's own one, TLS 1.2 or newer, peer verified.
QString ConfiguracionTls(QSslConfiguration &ssl, const std::optional<QString> &archivoCA) {
  // Returns an empty string on success, otherwise the failure text.
  ssl = QSslConfiguration::defaultConfiguration();
  ssl.setProtocol(QSsl::TlsV1_2OrLater);
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // A value in archivoCA replaces the configured path even when it is empty, and an empty path
  // means no extra authority.
  const QString ca = archivoCA ? *archivoCA : ArchivoCAActualizaciones();
  if (ca.isEmpty())
    return {};
  const QList<QSslCertificate> certificados = QSslCertificate::fromPath(ca, QSsl::Pem);
  // A configured file that yields no certificate fails the request instead of going on with the
  // system's authorities alone.
  if (certificados.isEmpty())
    return QStringLiteral("ECertificado: no se pudo leer el certificado de autoridad \"%1\"%2")
        .arg(ca, archivoCA ? QString() : QStringLiteral(" ([ACTUALIZACIONES] CA)"));
  ssl.addCaCertificates(certificados);
  return {};
}

QString TextoEstado(QNetworkReply *r) {
  const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString frase = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  QString texto = QStringLiteral("EHTTPError: el servidor respondió HTTP %1").arg(estado);
  if (!frase.isEmpty())
    texto += QLatin1Char(' ') + frase;
  // A 302 gives "EHTTPError: el servidor respondió HTTP 302 Found (una redirección, que no se
  // sigue)".
  if (estado >= 300 && estado < 400)
    texto += QStringLiteral(" (una redirección, que no se sigue)");
  return texto;
}

QString LimiteExcedido(qint64 limite) {
  return QStringLiteral("EDescargaExcedida: la respuesta pasa del límite de %1 bytes").arg(limite);
}

} // namespace

QString GetHttps(const QString &url, QIODevice &destino, const OpcionesHttps &opciones) {
  QString fallo;
  const QString direccion = ValidaUrlHttps(url, &fallo);
  if (!fallo.isEmpty())
    return fallo;
  // Checked before anything is sent, since the timer that looks at this again only runs inside the
  // event loop.
  if (DebeDetenerse() || (opciones.cancelable && ProgresoCancelado()))
    return QStringLiteral("ECancelado: se canceló la transferencia");
  QSslConfiguration ssl;
  fallo = ConfiguracionTls(ssl, opciones.archivoCA);
  if (!fallo.isEmpty())
    return fallo;

  QNetworkRequest peticion{QUrl(direccion, QUrl::StrictMode)};
  peticion.setSslConfiguration(ssl);
  peticion.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kAgenteUsuario));
  peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        opciones.sigueRedirecciones ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                    : QNetworkRequest::ManualRedirectPolicy);
  peticion.setMaximumRedirectsAllowed(5);
  peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // This limits the time without any bytes moving, so a server that trickles data never sets it
  // off; the timer below covers that case.
  peticion.setTransferTimeout(opciones.esperaMs);

  // Declared before the reply so that it is destroyed after it: the manager is the reply's parent
  // and would otherwise delete it first, leaving the unique_ptr to delete it again.
  QNetworkAccessManager red;
  if (!opciones.cuerpo.isEmpty())
    peticion.setHeader(QNetworkRequest::ContentTypeHeader, opciones.tipoCuerpo);
  std::unique_ptr<QNetworkReply> r(opciones.cuerpo.isEmpty() ? red.get(peticion)
                                                             : red.post(peticion, opciones.cuerpo));
  QStringList erroresTls;
  qint64 recibidos = 0;
  qint64 total = 0;
  bool anunciado = false; // a Content-Length came, maybe 0
  bool aceptada = false;
  // Stopped from the event loop, not from inside the reply's own signal, so that the reply
  // reports its state once.
  auto aborta = [&](const QString &motivo) {
    // Only the first reason is kept. A non-empty fallo also turns later calls of alCabecera and
    // alDatos into no-ops.
    if (!fallo.isEmpty())
      return;
    fallo = motivo;
    QMetaObject::invokeMethod(
        r.get(),
        [respuesta = r.get()] {
          if (!respuesta->isFinished())
            respuesta->abort();
        },
        Qt::QueuedConnection);
  };
  // Judges the status and headers once; it is called from metaDataChanged and again before each
  // read, and does nothing after accepting or failing.
  auto alCabecera = [&] {
    if (aceptada || !fallo.isEmpty())
      return;
    const QVariant estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!estado.isValid())
      return;
    // A redirect that is followed is not the answer yet.
    if (opciones.sigueRedirecciones && estado.toInt() >= 300 && estado.toInt() < 400 &&
        r->hasRawHeader("Location"))
      return;
    // Only 200 is accepted, so a 204 or a 206 fails as well.
    if (estado.toInt() != 200) {
      aborta(TextoEstado(r.get()));
      return;
    }
    const QVariant largo = r->header(QNetworkRequest::ContentLengthHeader);
    if (opciones.exigeLargo && !largo.isValid()) {
      aborta(QStringLiteral("EDescargaSinLargo: el servidor no anunció el tamaño de la descarga "
                            "(Content-Length) ni dio su suma sha256, así que no hay forma de "
                            "comprobar que llegue completa; el servidor de actualizaciones debe "
                            "enviar una de las dos"));
      return;
    }
    // The callbacks get 0 when the size is unknown; anunciado tells that apart from a real
    // Content-Length of 0.
    total = largo.isValid() ? largo.toLongLong() : 0;
    anunciado = largo.isValid();
    if (opciones.limiteBytes > 0 && total > opciones.limiteBytes) {
      aborta(LimiteExcedido(opciones.limiteBytes));
      return;
    }
    aceptada = true;
    if (opciones.alIniciar)
      opciones.alIniciar(total);
  };
  auto alDatos = [&] {
    alCabecera();
    if (!aceptada || !fallo.isEmpty())
      return;
    const QByteArray datos = r->readAll();
    if (datos.isEmpty())
      return;
    recibidos += datos.size();
    // Counted as the data arrives because the size may not have been announced. The check comes
    // before the write, so the device never receives more than the limit.
    if (opciones.limiteBytes > 0 && recibidos > opciones.limiteBytes) {
      aborta(LimiteExcedido(opciones.limiteBytes));
      return;
    }
    if (destino.write(datos) != datos.size()) {
      aborta(QStringLiteral("EEscritura: no se pudo guardar lo recibido (%1)")
                 .arg(ResumenTextoSistema(destino.errorString())));
      return;
    }
    if (opciones.alAvanzar)
      opciones.alAvanzar(recibidos, total);
  };
  QObject::connect(r.get(), &QNetworkReply::metaDataChanged, r.get(), alCabecera);
  QObject::connect(r.get(), &QNetworkReply::readyRead, r.get(), alDatos);
  QObject::connect(r.get(), &QNetworkReply::sslErrors, r.get(),
                   [&erroresTls](const QList<QSslError> &errores) {
                     // The errors are only collected for the message, never ignored, so the
                     // handshake still fails and ends in the switch below.
                     for (const QSslError &e : errores)
                       erroresTls.append(e.errorString());
                   });
  // A reply that has already finished would not emit finished again, and the loop would wait
  // forever.
  if (!r->isFinished()) {
    QEventLoop espera;
    QObject::connect(r.get(), &QNetworkReply::finished, &espera, &QEventLoop::quit);
    // Deadlines and stops are looked at a few times a second, whatever the server does.
    QElapsedTimer reloj;
    reloj.start();
    std::deque<std::pair<qint64, qint64>> muestras; // (ms, bytes received by then)
    QTimer vigia;
    vigia.setInterval(100);
    QObject::connect(&vigia, &QTimer::timeout, &espera, [&] {
      const qint64 ahora = reloj.elapsed();
      if (DebeDetenerse() || (opciones.cancelable && ProgresoCancelado())) {
        aborta(QStringLiteral("ECancelado: se canceló la transferencia"));
        return;
      }
      // Counts from the start of the wait and applies even while data is still arriving.
      if (opciones.plazoTotalMs > 0 && ahora >= opciones.plazoTotalMs) {
        aborta(QStringLiteral("ETiempoAgotado: el servidor no respondió en %1 s")
                   .arg(QString::number(double(opciones.plazoTotalMs) / 1000.0)));
        return;
      }
      if (opciones.bytesPorSegundoMinimo <= 0 || opciones.ventanaMs <= 0)
        return;
      muestras.emplace_back(ahora, recibidos);
      // Leaves in front the newest sample that is at least one window old. With ventanaMs at 10000
      // and samples at 0, 100, 200 and so on, at 10100 the one at 0 is dropped and the span
      // measured is 100 to 10100.
      while (muestras.size() > 1 && ahora - muestras[1].first >= opciones.ventanaMs)
        muestras.pop_front();
      // A full span behind us: what arrived in it must reach the minimum average.
      if (ahora - muestras.front().first >= opciones.ventanaMs &&
          double(recibidos - muestras.front().second) * 1000.0 <
              opciones.bytesPorSegundoMinimo * double(ahora - muestras.front().first))
        aborta(QStringLiteral("ETiempoAgotado: la descarga llegó a menos de %1 kB/s durante %2 s")
                   .arg(QString::number(opciones.bytesPorSegundoMinimo / 1000.0),
                        QString::number(double(opciones.ventanaMs) / 1000.0)));
    });
    // Starting from zero bytes at time zero makes the first speed check wait a full window, with
    // the connection time counted in it.
    muestras.emplace_back(0, 0);
    vigia.start();
    espera.exec();
  }
  // Reads what is left in the reply, and runs the header check for an answer without a body, which
  // may never have signalled readyRead.
  if (fallo.isEmpty() && r->error() == QNetworkReply::NoError)
    alDatos();
  // Must come before the switch: abort() leaves OperationCanceledError in the reply, which would
  // be reported as a server that stopped responding.
  if (!fallo.isEmpty())
    return fallo;

  switch (r->error()) {
  case QNetworkReply::NoError:
    break;
  case QNetworkReply::SslHandshakeFailedError:
    return QStringLiteral("ESSLError: no se pudo verificar la conexión segura con el servidor (") +
           (erroresTls.isEmpty() ? r->errorString() : erroresTls.join(QStringLiteral("; "))) +
           QLatin1Char(')');
  case QNetworkReply::InsecureRedirectError:
    return QStringLiteral("EURLInsegura: el servidor redirigió a una dirección que no es https");
  // Cancellations made through aborta have already returned, so what arrives here comes from the
  // transfer timeout.
  case QNetworkReply::OperationCanceledError:
  case QNetworkReply::TimeoutError:
    return QStringLiteral("ETiempoAgotado: el servidor dejó de responder");
  default:
    // A status other than 200 explains more than Qt's error text; a connection lost after a 200 is
    // reported as a network error.
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
      return TextoEstado(r.get());
    return QStringLiteral("ENetworkError: ") + r->errorString();
  }
  // alCabecera leaves the answer neither accepted nor failed when it has no status, or when the
  // last one seen is a 3xx with Location while redirects are followed.
  if (!aceptada)
    return TextoEstado(r.get());
  // With 1000 bytes announced and 600 received this fails. Without a Content-Length nothing is
  // compared, and the caller has to check completeness by other means.
  if (anunciado && recibidos != total)
    return QStringLiteral("EDescargaIncompleta: se recibieron %1 de %2 bytes")
        .arg(recibidos)
        .arg(total);
  return {};
}
