// OpenSSL's English error texts reach the user in Spanish; OpenSSL's own words stay in the
// activity log.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "firma/OpenSslPropio.h"
#include "registro/kvnDebugUtils.h"
#include "support/ProgramaTemporal.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace {

QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestErroresOpenSsl : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;

private Q_SLOTS:
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ERR_clear_error();
  }
  void cleanup() { programa_.reset(); }

  // A certificate file that is not PEM: what OpenSSL says ("no start line") in our words.
  void certificadoQueNoEsPem() {
    const QByteArray basura = "esto no es un certificado\n";
    BioPtr bio = BioDe(basura);
    QVERIFY(!PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    QCOMPARE(ErrorOpenSsl(u"no se pudo leer el certificado"_s),
             u"el archivo no tiene el formato PEM esperado"_s);
    QVERIFY2(Log().contains(u"OpenSSL: error:"_s), qPrintable(Log()));
    QVERIFY2(Log().contains(u"no start line"_s), qPrintable(Log()));
    // The queue was emptied: the next call has nothing to report.
    QCOMPARE(ErrorOpenSsl(u"nada"_s), u"nada"_s);
  }

  // DER that is not a certificate: OpenSSL's ASN.1 complaint, summarised.
  void derDanado() {
    const QByteArray der("\x30\x03\x02\x01", 4);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    QVERIFY(!d2i_X509(nullptr, &p, long(der.size())));
    const QString texto = ErrorOpenSsl();
    QVERIFY2(texto.startsWith(u"los datos no tienen el formato esperado (ASN.1)"_s),
             qPrintable(texto));
    QVERIFY(!texto.contains(u"error:"_s));
  }

  // Without any queued error the caller's own Spanish words are given.
  void sinError() { QCOMPARE(ErrorOpenSsl(u"respuesta rechazada"_s), u"respuesta rechazada"_s); }
};

QTEST_GUILESS_MAIN(TestErroresOpenSsl)
#include "tst_errores_openssl.moc"
