/*
 * Finds, loads, makes and replaces the key and certificate a station signs with, and signs data
 * with them. LeeConfiguracionFirma decides which files count, Carga turns them into an
 * IdentidadFirma whose key is known to match its certificate, and signing and the summary work on
 * that loaded pair. Creating and replacing first ask TieneIdentidad what is on disk, then
 * HazIdentidad makes the pair and EscribeNuevo writes it. These paths share no memory of their
 * own, only the files and OpenSSL's error queue, which is emptied after a failure so that a later
 * message does not report it.
 */
#include "firma/IdentidadFirma.h"

#include "archivos/NombreReclamado.h"
#include "common/AjusteAcotado.h"
#include "common/CarpetaPrograma.h"
#include "firma/OpenSslPropio.h"
#include "registro/ErrorSistema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString nombreCertificado = QStringLiteral("estacion.crt");
const QString nombreClave = QStringLiteral("estacion.key");

// An empty setting stays empty here; resolved as a path it would become the program folder itself
// and Carga could no longer tell that it was missing. An absolute path passes unchanged.
QString RutaDelPrograma(const QString &ruta) {
  return ruta.isEmpty() ? QString() : QDir(CarpetaPrograma()).absoluteFilePath(ruta);
}

// Reads errno as it stands, so it must be called right after the failing system call, before
// anything else that may change it.
QString Sistema() {
  return TextoErrorSistema(errno);
}

// The bytes of a file that must be the user's own secret: refused when group or others may
// read it. The file is checked on the descriptor it is read from.
std::optional<QByteArray> LeeClavePrivada(const QString &ruta, QString &error) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the regular
  // file check below then refuses it.
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("No se pudo abrir la clave de firma %1: %2").arg(ruta, Sistema());
    return std::nullopt;
  }
  QFile f;
  // From here the QFile owns the descriptor and closes it on each later return; only when this
  // open fails must it be closed by hand. Unbuffered, so that the key does not also pass through
  // QFile's own read buffer.
  if (!f.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    error = QStringLiteral("No se pudo abrir la clave de firma %1.").arg(ruta);
    return std::nullopt;
  }
  struct stat datos {};
  if (::fstat(fd, &datos) != 0 || !S_ISREG(datos.st_mode)) {
    error = QStringLiteral("La clave de firma %1 no es un archivo común.").arg(ruta);
    return std::nullopt;
  }
  // For example 0640 has the group read bit and is refused, while 0600 and 0400 pass.
  if (datos.st_mode & (S_IRGRP | S_IROTH)) {
    error = QStringLiteral("El archivo %1 guarda la clave de firma de la estación y otros usuarios "
                           "pueden leerlo. Quite los permisos de grupo y de otros (chmod 600) "
                           "para usarlo.")
                .arg(ruta);
    return std::nullopt;
  }
  // Checked before reading, so that a huge file named by mistake is not loaded into memory: the
  // limit is 1 MiB.
  if (datos.st_size > 1024 * 1024) {
    error = QStringLiteral("El archivo %1 no es una clave de firma.").arg(ruta);
    return std::nullopt;
  }
  QByteArray bytes = f.readAll();
  // A read that fails midway may already have brought in part of the key, so those bytes are wiped
  // before they are dropped.
  if (f.error() != QFileDevice::NoError) {
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    error = QStringLiteral("No se pudo leer la clave de firma %1: %2")
                .arg(ruta, ResumenTextoSistema(f.errorString()));
    return std::nullopt;
  }
  return bytes;
}

// A PEM key never asks for a password at a terminal: an encrypted key is refused.
int SinContrasena(char *, int, int, void *) {
  // The value is the length of the password supplied. PEM_read_bio_PrivateKey calls this only for
  // an encrypted key; without a callback OpenSSL would use its own terminal prompt.
  return 0;
}

// The "hash" value of the subject key identifier is computed from the public key in `cert`, so the
// key must be set before this is called.
bool AgregaExtension(X509 *cert, int nid, const char *valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate because it is self-signed.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  if (!ext)
    return false;
  // X509_add_ext stores a copy, so `ext` is still ours and is freed whether or not it was added.
  // The -1 appends it after the extensions already there.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Writes `datos` as a new file `ruta` with `modo`, whole, never over an existing file.
bool EscribeNuevo(const QString &ruta, const char *datos, qsizetype n, mode_t modo,
                  QString &error) {
  // The bytes go to a neighbour file first and take the final name only when complete, so that
  // `ruta` is never seen half written.
  const QString temporal = ruta + QStringLiteral(".part");
  const int fd = ::open(QFile::encodeName(temporal).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
  // This return comes before the cleanup at the end: a ".part" file that O_EXCL found already
  // there is not ours and is not removed.
  if (fd < 0) {
    error = QStringLiteral("No se pudo crear %1: %2").arg(temporal, Sistema());
    return false;
  }
  QFile f;
  QString motivo;
  // The umask can take bits from the mode given to open: 0644 under a umask of 077 would end as
  // 0600. fchmod sets the exact mode, and does so before the first byte is written.
  bool ok =
      ::fchmod(fd, modo) == 0 &&
      f.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle) &&
      EscribeCompleto(f, QByteArray::fromRawData(datos, n), motivo);
  // If fchmod or the QFile open failed, the QFile never took the descriptor and it has to be
  // closed here; otherwise the close below does it.
  if (!f.isOpen())
    ::close(fd);
  f.close();
  // The move refuses an existing `ruta`, which is what keeps a key or certificate already in place
  // from being overwritten.
  if (ok && MueveSinReemplazar(temporal, ruta) != 0) {
    motivo = QStringLiteral("ya existe o no se pudo nombrar");
    ok = false;
  }
  if (!ok) {
    ::unlink(QFile::encodeName(temporal).constData());
    error = QStringLiteral("No se pudo escribir %1 (%2).").arg(ruta, motivo);
  }
  return ok;
}

// Whether nothing is under `ruta`. A file this user may not see (a FIRMA/ folder of another
// user) is there: the station has an identity that this run cannot use, not none.
bool NoExiste(const QString &ruta) {
  struct stat datos {};
  if (::stat(QFile::encodeName(ruta).constData(), &datos) == 0)
    return false;
  // ENOENT is a missing name and ENOTDIR a path that goes through something that is not a folder.
  // Other failures, such as EACCES, count as present.
  return errno == ENOENT || errno == ENOTDIR;
}

} // namespace

QString CarpetaFirma() {
  return CarpetaPrograma() + QStringLiteral("FIRMA/");
}

QString CarpetaFirmaEstacion(int idEstacion) {
  return CarpetaFirma() + QString::number(idEstacion) + u'/';
}

ConfiguracionFirma LeeConfiguracionFirma(int idEstacion) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("FIRMA"));
  // Trimmed, so that a value of spaces alone counts as not set.
  auto valor = [&ini](const char *clave) {
    return ini.value(QString::fromLatin1(clave)).toString().trimmed();
  };
  ConfiguracionFirma c;
  const QString certificado = valor("Certificado");
  const QString clave = valor("Clave");
  // One of the two keys is enough to leave the FIRMA/ folder aside. Carga then reports the other
  // as missing instead of mixing an ini file with one of the folder.
  c.enIni = !certificado.isEmpty() || !clave.isEmpty();
  const QString propia = CarpetaFirmaEstacion(idEstacion);
  // The station's own folder wins as soon as it holds either file. With only estacion.key in it,
  // `legada` stays false and Carga reports the missing certificate, rather than the shared
  // identity hiding a damaged one.
  c.legada = !c.enIni && (idEstacion <= 0 ||
                          (NoExiste(propia + nombreCertificado) && NoExiste(propia + nombreClave)));
  const QString carpeta = c.legada ? CarpetaFirma() : propia;
  c.certificado = c.enIni ? RutaDelPrograma(certificado) : carpeta + nombreCertificado;
  c.clave = c.enIni ? RutaDelPrograma(clave) : carpeta + nombreClave;
  c.tsa = valor("TSA");
  c.tsaCA = RutaDelPrograma(valor("TSA_CA"));
  // Seconds, at most ten minutes.
  c.plazoTsaMs = qint64(
      LeeAjusteAcotado(ini, QStringLiteral("PlazoTSA"), double(c.plazoTsaMs) / 1000, 0.1, 600) *
      1000);
  return c;
}

namespace {

// The certificates of a PEM file of the program folder; empty when it cannot be read.
PilaX509Ptr LeeArchivoCertificados(const QString &ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly))
    return PilaX509Ptr(sk_X509_new_null());
  // Reads at most 4 MiB; certificates beyond that are not seen.
  return LeeCertificadosPem(f.read(4 * 1024 * 1024));
}

} // namespace

CertificadosEstacion CertificadosPropiosEstacion(int idEstacion) {
  CertificadosEstacion r;
  const ConfiguracionFirma c = LeeConfiguracionFirma(idEstacion);
  QStringList archivos;
  // With files named in the ini, only that certificate file counts: neither the replaced
  // certificates nor the shared one is added.
  if (c.enIni) {
    archivos << c.certificado;
    r.origen = QStringLiteral("[FIRMA] Certificado= de ") + ArchivoIni();
  } else {
    const QString propia = CarpetaFirmaEstacion(idEstacion);
    // The certificate in use goes first and the replaced ones follow by name, which for the dated
    // names ReemplazaIdentidadEstacion gives them follows their dates.
    archivos << propia + nombreCertificado;
    const QDir anteriores(propia + QStringLiteral("anteriores"));
    for (const QString &n :
         anteriores.entryList({QStringLiteral("*.crt")}, QDir::Files, QDir::Name))
      archivos << anteriores.filePath(n);
    r.origen = QStringLiteral("FIRMA/%1/ del programa").arg(idEstacion);
  }
  // A file that cannot be read gives an empty stack and adds nothing, so a station without
  // certificates ends with an empty `pem` and not with an error.
  for (const QString &a : archivos) {
    PilaX509Ptr pila = LeeArchivoCertificados(a);
    for (int i = 0; i < sk_X509_num(pila.get()); ++i)
      r.pem += PemDe(sk_X509_value(pila.get(), i));
  }
  // The shared identity of earlier versions serves only the station it names.
  if (!c.enIni) {
    // No station name is passed below, so only the certificate's OU can match, not its CN. The
    // first certificate is the one tested, and when it matches the whole file is added with its
    // chain.
    PilaX509Ptr legada = LeeArchivoCertificados(CarpetaFirma() + nombreCertificado);
    if (sk_X509_num(legada.get()) > 0 &&
        CertificadoNombraEstacion(sk_X509_value(legada.get(), 0), idEstacion, {})) {
      // The origin changes only when the station's own folder gave nothing; otherwise it keeps
      // naming that folder.
      if (r.pem.isEmpty())
        r.origen = QStringLiteral("FIRMA/ del programa");
      for (int i = 0; i < sk_X509_num(legada.get()); ++i)
        r.pem += PemDe(sk_X509_value(legada.get(), i));
    }
  }
  if (r.pem.isEmpty())
    r.origen.clear();
  return r;
}

// Both pointers are null after the constructor; Carga, which hands out the object, returns it only
// once both are set and match. `cadena` holds the other certificates of the file, without the
// signer's.
struct IdentidadFirma::Datos {
  X509Ptr certificado;
  PkeyPtr clave;
  PilaX509Ptr cadena{sk_X509_new_null()};
};

IdentidadFirma::IdentidadFirma() : d_(std::make_unique<Datos>()) {}
// The destructor and the moves are defined here because Datos is complete only in this file. An
// object that was moved from has a null `d_`, so its methods must not be called.
IdentidadFirma::~IdentidadFirma() = default;
IdentidadFirma::IdentidadFirma(IdentidadFirma &&) noexcept = default;
IdentidadFirma &IdentidadFirma::operator=(IdentidadFirma &&) noexcept = default;

std::optional<IdentidadFirma> IdentidadFirma::Carga(const ConfiguracionFirma &c, QString &error) {
  error.clear();
  // The one case that returns nothing and leaves `error` empty, which callers read as "no
  // identity". If either file exists the load goes on, and the one that is missing becomes an
  // error.
  if (!c.enIni && NoExiste(c.certificado) && NoExiste(c.clave))
    return std::nullopt;
  // Only ini settings can be empty here, since the FIRMA/ paths are always built from a folder and
  // a file name.
  if (c.certificado.isEmpty() || c.clave.isEmpty()) {
    error = QStringLiteral("La sección [FIRMA] del archivo %1 debe nombrar el certificado "
                           "(Certificado=) y la clave (Clave=).")
                .arg(ArchivoIni());
    return std::nullopt;
  }
  IdentidadFirma id;
  QFile fc(c.certificado);
  if (!fc.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("No se pudo leer el certificado de firma %1: %2")
                .arg(c.certificado, ResumenTextoSistema(fc.errorString()));
    return std::nullopt;
  }
  PilaX509Ptr certificados = LeeCertificadosPem(fc.read(4 * 1024 * 1024));
  if (sk_X509_num(certificados.get()) == 0) {
    error = QStringLiteral("El archivo %1 no tiene un certificado (PEM).").arg(c.certificado);
    return std::nullopt;
  }
  // The first certificate in the file is the signer's and the rest its chain: a file with A, B, C
  // gives A as `certificado` and B, C as `cadena`. sk_X509_shift takes it off the stack, so it is
  // owned once.
  id.d_->certificado.reset(sk_X509_shift(certificados.get()));
  id.d_->cadena = std::move(certificados);

  std::optional<QByteArray> pem = LeeClavePrivada(c.clave, error);
  if (!pem)
    return std::nullopt;
  {
    // The BIO reads the bytes of `pem` in place, so its scope ends before they are wiped.
    BioPtr bio = BioDe(*pem);
    id.d_->clave.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, SinContrasena, nullptr));
  }
  // Wiped before the result is looked at, so that the PEM text goes away on failure too.
  OPENSSL_cleanse(pem->data(), size_t(pem->size()));
  ERR_clear_error();
  if (!id.d_->clave) {
    error =
        QStringLiteral("El archivo %1 no tiene una clave privada sin cifrar (PEM).").arg(c.clave);
    return std::nullopt;
  }
  // Without this check a key left from another certificate would load normally and the trouble
  // would show only when signing or when checking the signature.
  if (X509_check_private_key(id.d_->certificado.get(), id.d_->clave.get()) != 1) {
    ERR_clear_error();
    error = QStringLiteral("La clave %1 no es la del certificado %2.").arg(c.clave, c.certificado);
    return std::nullopt;
  }
  return id;
}

QString IdentidadFirma::Sujeto() const {
  return SujetoCertificado(d_->certificado.get());
}

QString IdentidadFirma::Huella() const {
  return HuellaCertificado(d_->certificado.get());
}

QString IdentidadFirma::Desde() const {
  return TiempoIso(X509_get0_notBefore(d_->certificado.get()));
}

QString IdentidadFirma::Hasta() const {
  return TiempoIso(X509_get0_notAfter(d_->certificado.get()));
}

bool IdentidadFirma::NombraEstacion(int idEstacion, const QString &nombreEstacion) const {
  return CertificadoNombraEstacion(d_->certificado.get(), idEstacion, nombreEstacion);
}

// Writes the signer's certificate first and then its chain, the same order in which Carga expects
// to read them.
QByteArray IdentidadFirma::CertificadosPem() const {
  QByteArray pem = PemDe(d_->certificado.get());
  for (int i = 0; i < sk_X509_num(d_->cadena.get()); ++i)
    pem += PemDe(sk_X509_value(d_->cadena.get(), i));
  return pem;
}

QByteArray IdentidadFirma::FirmaDesprendida(const QByteArray &datos, QString &error) const {
  BioPtr contenido = BioDe(datos);
  // The exact bytes (no MIME canonical form), the signer's certificate and chain included;
  // the default signed attributes carry the content type, the signing time and the digest.
  CmsPtr cms(CMS_sign(d_->certificado.get(), d_->clave.get(), d_->cadena.get(), contenido.get(),
                      CMS_DETACHED | CMS_BINARY));
  BioPtr der(BIO_new(BIO_s_mem()));
  // A failure in any of the three steps ends in one message; ErrorOpenSsl takes the reason from
  // the queue and empties it.
  if (!cms || !der || i2d_CMS_bio(der.get(), cms.get()) != 1) {
    error =
        QStringLiteral("No se pudo firmar: ") + ErrorOpenSsl(QStringLiteral("error de OpenSSL"));
    return {};
  }
  return BytesDe(der.get());
}

// Three results have `tiene` false: no identity, with `error` empty; one that cannot be loaded,
// with Carga's text; and one of another station, where subject, dates and fingerprint are filled
// in as well so that it can be shown.
ResumenIdentidad ResumeIdentidadEstacion(int idEstacion, const QString &nombreEstacion) {
  ResumenIdentidad r;
  const ConfiguracionFirma c = LeeConfiguracionFirma(idEstacion);
  r.tsa = c.tsa;
  r.legada = c.legada;
  r.certificado = c.certificado;
  // Counted before the identity is loaded, so the number is right even when the load fails. A
  // missing folder gives 0.
  r.anteriores = int(QDir(CarpetaFirmaEstacion(idEstacion) + QStringLiteral("anteriores"))
                         .entryList({QStringLiteral("*.crt")}, QDir::Files)
                         .size());
  const std::optional<IdentidadFirma> id = IdentidadFirma::Carga(c, r.error);
  if (!id)
    return r;
  r.sujeto = id->Sujeto();
  r.desde = id->Desde();
  r.hasta = id->Hasta();
  r.huella = id->Huella();
  if (!id->NombraEstacion(idEstacion, nombreEstacion)) {
    r.error = c.legada ? QStringLiteral("La estación %1 no tiene identidad de firma propia: la de "
                                        "%2 es de otra estación (%3).")
                             .arg(idEstacion)
                             .arg(CarpetaFirma(), r.sujeto)
                       : QStringLiteral("El certificado %1 (%2) no nombra a la estación %3 (%4): "
                                        "no firma sus lotes.")
                             .arg(c.certificado, r.sujeto)
                             .arg(idEstacion)
                             .arg(nombreEstacion);
    return r;
  }
  r.tiene = true;
  return r;
}

namespace {

// Whether the station has an identity of its own here: FIRMA/<ID>/, or the shared one of
// FIRMA/ that names it. Its folder in `carpeta`.
bool TieneIdentidad(int idEstacion, QString &carpeta) {
  const QString propia = CarpetaFirmaEstacion(idEstacion);
  // `carpeta` is always set, also when the answer is false; it then holds FIRMA/, so a caller must
  // not take it as the station's own folder.
  carpeta = propia;
  // Either file is enough: a lone key or certificate blocks creation, so that what remains of an
  // identity is not mixed with a new one.
  if (!NoExiste(propia + nombreCertificado) || !NoExiste(propia + nombreClave))
    return true;
  PilaX509Ptr legada = LeeArchivoCertificados(CarpetaFirma() + nombreCertificado);
  carpeta = CarpetaFirma();
  return sk_X509_num(legada.get()) > 0 &&
         CertificadoNombraEstacion(sk_X509_value(legada.get(), 0), idEstacion, {});
}

bool CreaCarpetaPrivada(const QString &carpeta, QString &error) {
  const auto soloDueno = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  // mkpath also succeeds for a folder that exists, and its permissions are then set again to owner
  // only. FIRMA/ is closed too because the station folders are reached through it.
  if (!QDir().mkpath(carpeta) || !QFile::setPermissions(CarpetaFirma(), soloDueno) ||
      !QFile::setPermissions(carpeta, soloDueno)) {
    error = QStringLiteral("No se pudo crear la carpeta %1.").arg(carpeta);
    return false;
  }
  return true;
}

// A new key and self-signed certificate naming the station, written as the new files
// `rutaClave` and `rutaCertificado` (never over a file).
bool HazIdentidad(int idEstacion, const QString &nombreEstacion, const QString &rutaClave,
                  const QString &rutaCertificado, QString &error) {
  PkeyPtr clave(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  // Each step runs only while `ok` holds, so the error left in OpenSSL's queue is that of the step
  // that failed.
  bool ok = clave && cert && X509_set_version(cert.get(), X509_VERSION_3) == 1;
  // A random positive serial of 127 bits.
  unsigned char serie[16];
  ok = ok && RAND_bytes(serie, sizeof serie) == 1;
  // Clearing the top bit keeps the number positive in its signed ASN.1 form: a first byte of 0xFF
  // becomes 0x7F.
  serie[0] &= 0x7F;
  if (ok) {
    BIGNUM *bn = BN_bin2bn(serie, sizeof serie, nullptr);
    // The value is copied into the serial number the certificate already owns, so `bn` is freed in
    // either case.
    ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
  }
  // This name belongs to the certificate and is filled in place; it must not be freed.
  X509_NAME *nombre = X509_get_subject_name(cert.get());
  // OpenSSL limits a common name to 64 characters and would refuse to add a longer one.
  const QByteArray cn = nombreEstacion.left(64).toUtf8();
  // CertificadoNombraEstacion looks for exactly this form, for example "Estación 7". Changing the
  // text here without its pattern would leave new certificates naming no station.
  const QByteArray ou = (QStringLiteral("Estación ") + QString::number(idEstacion)).toUtf8();
  // The order matters: the issuer is a copy of the finished subject, the key must be in place
  // before the extensions, and the signature comes last because it covers all the rest. The
  // validity is 3650 days of 86400 seconds, 315360000 in all.
  ok = ok &&
       X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char *>(cn.constData()),
                                  int(cn.size()), -1, 0) == 1 &&
       X509_NAME_add_entry_by_txt(nombre, "OU", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char *>(ou.constData()),
                                  int(ou.size()), -1, 0) == 1 &&
       X509_set_issuer_name(cert.get(), nombre) == 1 &&
       X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) &&
       X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600) &&
       X509_set_pubkey(cert.get(), clave.get()) == 1 &&
       AgregaExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
       AgregaExtension(cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation") &&
       AgregaExtension(cert.get(), NID_subject_key_identifier, "hash") &&
       X509_sign(cert.get(), clave.get(), EVP_sha256()) > 0;
  if (!ok) {
    error = QStringLiteral("No se pudo hacer la identidad de firma: ") +
            ErrorOpenSsl(QStringLiteral("error de OpenSSL"));
    return false;
  }
  // The key goes from a memory that is wiped when freed straight to its 0600 file.
  BioPtr pem(BIO_new(BIO_s_secmem()));
  // No cipher is given, so the key is written unencrypted, the only form Carga accepts; the file's
  // mode is what protects it.
  if (!pem || PEM_write_bio_PrivateKey(pem.get(), clave.get(), nullptr, nullptr, 0, nullptr,
                                       nullptr) != 1) {
    error = QStringLiteral("No se pudo escribir la clave: ") + ErrorOpenSsl();
    return false;
  }
  char *bytes = nullptr;
  // `bytes` points into the BIO's own memory, so `pem` must live until the file is written.
  const long n = BIO_get_mem_data(pem.get(), &bytes);
  if (!EscribeNuevo(rutaClave, bytes, n, 0600, error))
    return false;
  const QByteArray crt = PemDe(cert.get());
  if (!EscribeNuevo(rutaCertificado, crt.constData(), crt.size(), 0644, error)) {
    // A key without its certificate would count as an identity in TieneIdentidad and block another
    // attempt. The file removed is the one just written, since EscribeNuevo does not replace.
    QFile::remove(rutaClave);
    return false;
  }
  return true;
}

} // namespace

QString CreaIdentidadEstacion(int idEstacion, const QString &nombreEstacion, QString &error) {
  QString carpeta;
  if (TieneIdentidad(idEstacion, carpeta)) {
    error = QStringLiteral("La estación %1 ya tiene una identidad de firma en %2; no se reemplaza "
                           "(para cambiarla: fedatos-cli firma reemplazar --estacion %1).")
                .arg(idEstacion)
                .arg(carpeta);
    return {};
  }
  // Set again because TieneIdentidad left FIRMA/ in it. Once the pair is here,
  // LeeConfiguracionFirma prefers it to the shared one.
  carpeta = CarpetaFirmaEstacion(idEstacion);
  if (!CreaCarpetaPrivada(carpeta, error) ||
      !HazIdentidad(idEstacion, nombreEstacion, carpeta + nombreClave, carpeta + nombreCertificado,
                    error))
    return {};
  return carpeta + nombreCertificado;
}

QString ReemplazaIdentidadEstacion(int idEstacion, const QString &nombreEstacion, QString &error) {
  QString actual;
  if (!TieneIdentidad(idEstacion, actual)) {
    error = QStringLiteral("La estación %1 no tiene identidad de firma que reemplazar; créela con "
                           "fedatos-cli firma crear --estacion %1.")
                .arg(idEstacion);
    return {};
  }
  const QString carpeta = CarpetaFirmaEstacion(idEstacion);
  const QString anteriores = carpeta + QStringLiteral("anteriores/");
  if (!CreaCarpetaPrivada(anteriores, error))
    return {};
  // The new pair is made whole beside the old one; the old certificate is kept before the
  // new files take its names, each in one rename.
  const QString sufijo = QStringLiteral(".nueva");
  const QString clave = carpeta + nombreClave, certificado = carpeta + nombreCertificado;
  // An interrupted run may have left these files, and EscribeNuevo would refuse their names.
  QFile::remove(clave + sufijo);
  QFile::remove(certificado + sufijo);
  if (!HazIdentidad(idEstacion, nombreEstacion, clave + sufijo, certificado + sufijo, error))
    return {};
  const auto descarta = [&] {
    QFile::remove(clave + sufijo);
    QFile::remove(certificado + sufijo);
  };
  // Kept also when it is the shared one of FIRMA/, which stays where it is. A certificate that
  // is gone (an identity left without it) has nothing to keep.
  QFile viejo(actual + nombreCertificado);
  const QByteArray pem = viejo.open(QIODevice::ReadOnly) ? viejo.readAll() : QByteArray();
  const QString base = anteriores + QStringLiteral("estacion_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                       QStringLiteral(".crt");
  // With nothing to keep, the loop is skipped and the replacement goes on.
  bool guardado = pem.isEmpty();
  // Tries up to 99 names, for replacements that fall within the same second. A name in use moves
  // on to the next; a failed write ends the loop, with its reason in `error`.
  for (int n = 1; !guardado && n < 100; ++n) {
    const QString ruta = NombreNumerado(base, n);
    if (QFileInfo::exists(ruta))
      continue;
    if (!EscribeNuevo(ruta, pem.constData(), pem.size(), 0644, error))
      break;
    guardado = true;
  }
  if (!guardado) {
    descarta();
    error = QStringLiteral("No se pudo guardar el certificado anterior en %1; la identidad no se "
                           "reemplazó. %2")
                .arg(anteriores, error);
    return {};
  }
  // rename replaces the old file in one step, so each name always leads to a whole file. The old
  // key is overwritten here and no copy of it is kept. If the key cannot be moved, the certificate
  // is not touched.
  if (::rename(QFile::encodeName(clave + sufijo).constData(),
               QFile::encodeName(clave).constData()) != 0 ||
      ::rename(QFile::encodeName(certificado + sufijo).constData(),
               QFile::encodeName(certificado).constData()) != 0) {
    // The message is built before the cleanup, because removing files may change errno.
    error = QStringLiteral("No se pudo poner la nueva identidad en %1: %2").arg(carpeta, Sistema());
    descarta();
    return {};
  }
  return certificado;
}
