#pragma once

// Ownership of OpenSSL's objects: each freed by its own function on every path.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>

template <auto Libera> struct LiberaOpenSsl {
  template <typename T> void operator()(T *p) const { Libera(p); }
};

using BioPtr = std::unique_ptr<BIO, LiberaOpenSsl<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, LiberaOpenSsl<X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, LiberaOpenSsl<EVP_PKEY_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, LiberaOpenSsl<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, LiberaOpenSsl<X509_STORE_free>>;
using TsReqPtr = std::unique_ptr<TS_REQ, LiberaOpenSsl<TS_REQ_free>>;
using TsRespPtr = std::unique_ptr<TS_RESP, LiberaOpenSsl<TS_RESP_free>>;
using TsVerifyPtr = std::unique_ptr<TS_VERIFY_CTX, LiberaOpenSsl<TS_VERIFY_CTX_free>>;

struct LiberaPilaX509 {
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
using PilaX509Ptr = std::unique_ptr<STACK_OF(X509), LiberaPilaX509>;

// A read-only memory BIO over `datos` (which must outlive it).
BioPtr BioDe(const QByteArray &datos);
// What a memory BIO holds.
QByteArray BytesDe(BIO *bio);
// The first of OpenSSL's queued errors in a few Spanish words (the queue is emptied; OpenSSL's own
// English text goes to the activity log); `omision` when none, or when OpenSSL's reason has no
// words of ours.
QString ErrorOpenSsl(const QString &omision = {});
// SHA-256 fingerprint of a certificate as `openssl x509 -fingerprint -sha256` prints it:
// upper-case hex pairs joined by ":".
QString HuellaCertificado(X509 *certificado);
// The certificate's subject on one line (RFC 2253 order, UTF-8 kept).
QString SujetoCertificado(X509 *certificado);
// Whether the certificate names station `idEstacion`: its OU "Estación ID" when it has one of
// that form, else a CN that is the station's name.
bool CertificadoNombraEstacion(X509 *certificado, int idEstacion, const QString &nombreEstacion);
// A fingerprint as the user may type it ("ab:cd…", "AB CD…", "abcd…"): upper-case hex pairs
// joined by ":"; empty when it is not 32 bytes of hex.
QString NormalizaHuella(const QString &texto);
// The certificates of a PEM text, in order; empty when there are none.
PilaX509Ptr LeeCertificadosPem(const QByteArray &pem);
// A certificate as PEM.
QByteArray PemDe(X509 *certificado);
// "2026-12-15T22:40:01Z" from an ASN.1 time; empty when unreadable.
QString TiempoIso(const ASN1_TIME *tiempo);
