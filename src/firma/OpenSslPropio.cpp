/*
 * Joins OpenSSL's C interface to Qt types for the signing code: bytes to and from BIOs,
 * certificates to and from PEM, and their names, dates and fingerprints as text. Values that
 * cannot be read come back empty, and callers test for that. The one state in play is OpenSSL's
 * error queue: ErrorOpenSsl turns it into a message for the user and empties it, so it must be
 * called right after the failure, before another call here clears the reason.
 */
#include "firma/OpenSslPropio.h"

#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <algorithm>

#include <QRegularExpression>

#include <ctime>

// The BIO reads the bytes in place without copying them, so `datos` must outlive it and stay
// unchanged.
BioPtr BioDe(const QByteArray &datos) {
  return BioPtr(BIO_new_mem_buf(datos.constData(), int(datos.size())));
}

QByteArray BytesDe(BIO *bio) {
  char *datos = nullptr;
  // The pointer belongs to the BIO; the QByteArray returned is a copy and can outlive it.
  const long n = BIO_get_mem_data(bio, &datos);
  return n > 0 ? QByteArray(datos, qsizetype(n)) : QByteArray();
}

namespace {

// OpenSSL's reason in a few Spanish words; empty for one it has none for.
QString RazonOpenSsl(unsigned long codigo) {
  const int biblioteca = ERR_GET_LIB(codigo);
  const int razon = ERR_GET_REASON(codigo);
  // For system errors OpenSSL keeps the errno value as the reason, so the system's own text fits.
  if (biblioteca == ERR_LIB_SYS)
    return TextoErrorSistema(razon);
  const char *texto = nullptr;
  switch (biblioteca) {
  case ERR_LIB_PEM:
    texto = razon == PEM_R_NO_START_LINE ? "el archivo no tiene el formato PEM esperado"
            : razon == PEM_R_BAD_DECRYPT ? "la contraseña de la clave no es correcta"
                                         : "el archivo PEM no se pudo leer";
    break;
  case ERR_LIB_ASN1:
    texto = "los datos no tienen el formato esperado (ASN.1): el archivo está dañado o no es de "
            "este tipo";
    break;
  case ERR_LIB_CMS:
    switch (razon) {
    case CMS_R_CONTENT_VERIFY_ERROR:
    case CMS_R_VERIFICATION_FAILURE:
      texto = "la firma no corresponde al contenido firmado";
      break;
    case CMS_R_CERTIFICATE_VERIFY_ERROR:
      texto = "el certificado del firmante no se pudo comprobar con la autoridad de confianza";
      break;
    case CMS_R_SIGNER_CERTIFICATE_NOT_FOUND:
      texto = "no se encontró el certificado del firmante";
      break;
    default:
      texto = "la firma (CMS) no es válida";
    }
    break;
  case ERR_LIB_TS:
    switch (razon) {
    case TS_R_MESSAGE_IMPRINT_MISMATCH:
    case TS_R_NONCE_MISMATCH:
      texto = "el sello de tiempo no corresponde a lo que se pidió sellar";
      break;
    case TS_R_CERTIFICATE_VERIFY_ERROR:
    case TS_R_TSA_UNTRUSTED:
      texto = "el certificado de la autoridad de sellado no es de confianza";
      break;
    case TS_R_SIGNATURE_FAILURE:
      texto = "la firma del sello de tiempo no es válida";
      break;
    default:
      texto = "el sello de tiempo no es válido";
    }
    break;
  case ERR_LIB_X509:
    texto = razon == X509_R_KEY_VALUES_MISMATCH          ? "la clave no corresponde al certificado"
            : razon == X509_R_CERT_ALREADY_IN_HASH_TABLE ? "el certificado ya estaba cargado"
                                                         : "el certificado no es válido";
    break;
  case ERR_LIB_EVP:
    texto = razon == EVP_R_BAD_DECRYPT ? "la contraseña de la clave no es correcta"
                                       : "falló una operación de cifrado";
    break;
  // Only a library not listed above gives an empty text; the listed ones have a general sentence
  // for reasons without their own.
  default:
    return {};
  }
  return QString::fromUtf8(texto);
}

} // namespace

QString ErrorOpenSsl(const QString &omision) {
  // Takes the oldest error in the queue, the one nearest the cause; later entries usually come
  // from the callers it passed through. With an empty queue the answer is `omision` as given.
  const unsigned long codigo = ERR_peek_error();
  QString texto = omision;
  if (codigo != 0) {
    // OpenSSL's own English text goes to the log; the user reads ours.
    char buffer[256];
    ERR_error_string_n(codigo, buffer, sizeof buffer);
    EscribeLog(QStringLiteral("OpenSSL: ") + QString::fromUtf8(buffer));
    const QString razon = RazonOpenSsl(codigo);
    texto = !razon.isEmpty()     ? razon
            : !omision.isEmpty() ? omision
                                 : QStringLiteral("error de la biblioteca de cifrado (OpenSSL)");
  }
  // Entries left behind would be reported as the cause of some later, unrelated failure.
  ERR_clear_error();
  return texto;
}

QString HuellaCertificado(X509 *certificado) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!certificado || X509_digest(certificado, EVP_sha256(), md, &n) != 1)
    return {};
  // Two digits for each byte, so 10 gives "0A"; the 32 bytes of SHA-256 make 95 characters with
  // their colons.
  QStringList pares;
  for (unsigned int i = 0; i < n; ++i)
    pares << QStringLiteral("%1").arg(uint(md[i]), 2, 16, QLatin1Char('0')).toUpper();
  return pares.join(u':');
}

QString SujetoCertificado(X509 *certificado) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Without ESC_MSB the accents come out as UTF-8 and not as escaped bytes. RFC 2253 order prints
  // the last entry first, so a certificate made here reads "OU=Estación 7,CN=…".
  if (!certificado || !bio ||
      X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificado), 0,
                         XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
    return {};
  return QString::fromUtf8(BytesDe(bio.get()));
}

namespace {

// The texts of the subject's entries `nid`, as UTF-8.
QStringList Entradas(X509 *certificado, int nid) {
  QStringList textos;
  X509_NAME *nombre = certificado ? X509_get_subject_name(certificado) : nullptr;
  // A subject may hold several entries of one kind; each search resumes after the index found
  // before, starting at -1.
  for (int i = nombre ? X509_NAME_get_index_by_NID(nombre, nid, -1) : -1; i >= 0;
       i = X509_NAME_get_index_by_NID(nombre, nid, i)) {
    unsigned char *utf8 = nullptr;
    const int n =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nombre, i)));
    if (n >= 0)
      textos << QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    // Each text is allocated by OpenSSL and freed here; after a failed conversion the pointer is
    // still null, which is harmless to free.
    OPENSSL_free(utf8);
  }
  return textos;
}

} // namespace

bool CertificadoNombraEstacion(X509 *certificado, int idEstacion, const QString &nombreEstacion) {
  static const QRegularExpression unidad(QStringLiteral("^Estación (\\d+)$"));
  bool conUnidad = false;
  for (const QString &ou : Entradas(certificado, NID_organizationalUnitName))
    if (const auto m = unidad.match(ou.trimmed()); m.hasMatch()) {
      // Once an OU names some station, the CN no longer counts: with "Estación 3", a question
      // about station 2 is answered no even if the name matches.
      conUnidad = true;
      if (m.captured(1).toLongLong() == idEstacion)
        return true;
    }
  // An empty name must not match a certificate whose CN is blank, and callers pass one to ask
  // about the OU alone.
  if (conUnidad || nombreEstacion.trimmed().isEmpty())
    return false;
  const QStringList cn = Entradas(certificado, NID_commonName);
  return std::any_of(cn.cbegin(), cn.cend(),
                     [&](const QString &t) { return t.trimmed() == nombreEstacion.trimmed(); });
}

// Accepts a fingerprint as people copy it, in either case and with colons, spaces, hyphens or
// nothing between digits, and returns the form HuellaCertificado gives, so that the two compare as
// plain text.
QString NormalizaHuella(const QString &texto) {
  QString hex;
  for (const QChar c : texto)
    if (c.isLetterOrNumber())
      hex += c.toUpper();
    else if (c != u':' && c != u' ' && c != u'-')
      return {};
  static const QRegularExpression soloHex(QStringLiteral("^[0-9A-F]{64}$"));
  // 64 digits are the 32 bytes of SHA-256; letters past F went through the loop above and are
  // refused here.
  if (!soloHex.match(hex).hasMatch())
    return {};
  QStringList pares;
  for (int i = 0; i < hex.size(); i += 2)
    pares << hex.mid(i, 2);
  return pares.join(u':');
}

PilaX509Ptr LeeCertificadosPem(const QByteArray &pem) {
  PilaX509Ptr pila(sk_X509_new_null());
  BioPtr bio = BioDe(pem);
  // Stops at the first block that cannot be read, at the end or before it, and keeps the
  // certificates already found. The stack takes each pointer without copying it.
  while (X509 *c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    sk_X509_push(pila.get(), c);
  // The end of the text is an error in OpenSSL's queue too.
  ERR_clear_error();
  return pila;
}

QByteArray PemDe(X509 *certificado) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificado) != 1)
    return {};
  return BytesDe(bio.get());
}

QString TiempoIso(const ASN1_TIME *tiempo) {
  tm t{};
  // ASN1_TIME_to_tm gives the time in UTC, which is why the text can end in Z without a
  // conversion.
  if (!tiempo || ASN1_TIME_to_tm(tiempo, &t) != 1)
    return {};
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &t);
  return QString::fromLatin1(texto);
}
