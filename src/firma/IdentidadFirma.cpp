#include "firma/IdentidadFirma.h"

#include "archivos/NombreReclamado.h"
#include "common/CarpetaPrograma.h"
#include "firma/OpenSslPropio.h"
#include "registro/ErrorSistema.h"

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

QString RutaDelPrograma(const QString &ruta) {
  return ruta.isEmpty() ? QString() : QDir(CarpetaPrograma()).absoluteFilePath(ruta);
}

QString Sistema() {
  return TextoErrorSistema(errno);
}

// The bytes of a file that must be the user's own secret: refused when group or others may
// read it. The file is checked on the descriptor it is read from.
std::optional<QByteArray> LeeClavePrivada(const QString &ruta, QString &error) {
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("No se pudo abrir la clave de firma %1: %2").arg(ruta, Sistema());
    return std::nullopt;
  }
  QFile f;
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
  if (datos.st_mode & (S_IRGRP | S_IROTH)) {
    error = QStringLiteral("El archivo %1 guarda la clave de firma de la estación y otros usuarios "
                           "pueden leerlo. Quite los permisos de grupo y de otros (chmod 600) "
                           "para usarlo.")
                .arg(ruta);
    return std::nullopt;
  }
  if (datos.st_size > 1024 * 1024) {
    error = QStringLiteral("El archivo %1 no es una clave de firma.").arg(ruta);
    return std::nullopt;
  }
  QByteArray bytes = f.readAll();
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
  return 0;
}

bool AgregaExtension(X509 *cert, int nid, const char *valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  if (!ext)
    return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Writes `datos` as a new file `ruta` with `modo`, whole, never over an existing file.
bool EscribeNuevo(const QString &ruta, const char *datos, qsizetype n, mode_t modo,
                  QString &error) {
  const QString temporal = ruta + QStringLiteral(".part");
  const int fd = ::open(QFile::encodeName(temporal).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
  if (fd < 0) {
    error = QStringLiteral("No se pudo crear %1: %2").arg(temporal, Sistema());
    return false;
  }
  QFile f;
  QString motivo;
  bool ok =
      ::fchmod(fd, modo) == 0 &&
      f.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle) &&
      EscribeCompleto(f, QByteArray::fromRawData(datos, n), motivo);
  if (!f.isOpen())
    ::close(fd);
  f.close();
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

} // namespace

QString CarpetaFirma() {
  return CarpetaPrograma() + QStringLiteral("FIRMA/");
}

ConfiguracionFirma LeeConfiguracionFirma() {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("FIRMA"));
  auto valor = [&ini](const char *clave) {
    return ini.value(QString::fromLatin1(clave)).toString().trimmed();
  };
  ConfiguracionFirma c;
  const QString certificado = valor("Certificado");
  const QString clave = valor("Clave");
  c.enIni = !certificado.isEmpty() || !clave.isEmpty();
  c.certificado = c.enIni ? RutaDelPrograma(certificado) : CarpetaFirma() + nombreCertificado;
  c.clave = c.enIni ? RutaDelPrograma(clave) : CarpetaFirma() + nombreClave;
  c.tsa = valor("TSA");
  c.tsaCA = RutaDelPrograma(valor("TSA_CA"));
  bool ok = false;
  const double plazo = valor("PlazoTSA").toDouble(&ok);
  if (ok && plazo > 0)
    c.plazoTsaMs = qint64(plazo * 1000);
  return c;
}

struct IdentidadFirma::Datos {
  X509Ptr certificado;
  PkeyPtr clave;
  PilaX509Ptr cadena{sk_X509_new_null()};
};

IdentidadFirma::IdentidadFirma() : d_(std::make_unique<Datos>()) {}
IdentidadFirma::~IdentidadFirma() = default;
IdentidadFirma::IdentidadFirma(IdentidadFirma &&) noexcept = default;
IdentidadFirma &IdentidadFirma::operator=(IdentidadFirma &&) noexcept = default;

namespace {

// Whether nothing is under `ruta`. A file this user may not see (a FIRMA/ folder of another
// user) is there: the station has an identity that this run cannot use, not none.
bool NoExiste(const QString &ruta) {
  struct stat datos {};
  if (::stat(QFile::encodeName(ruta).constData(), &datos) == 0)
    return false;
  return errno == ENOENT || errno == ENOTDIR;
}

} // namespace

std::optional<IdentidadFirma> IdentidadFirma::Carga(QString &error) {
  return Carga(LeeConfiguracionFirma(), error);
}

std::optional<IdentidadFirma> IdentidadFirma::Carga(const ConfiguracionFirma &c, QString &error) {
  error.clear();
  if (!c.enIni && NoExiste(c.certificado) && NoExiste(c.clave))
    return std::nullopt;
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
  id.d_->certificado.reset(sk_X509_shift(certificados.get()));
  id.d_->cadena = std::move(certificados);

  std::optional<QByteArray> pem = LeeClavePrivada(c.clave, error);
  if (!pem)
    return std::nullopt;
  {
    BioPtr bio = BioDe(*pem);
    id.d_->clave.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, SinContrasena, nullptr));
  }
  OPENSSL_cleanse(pem->data(), size_t(pem->size()));
  ERR_clear_error();
  if (!id.d_->clave) {
    error =
        QStringLiteral("El archivo %1 no tiene una clave privada sin cifrar (PEM).").arg(c.clave);
    return std::nullopt;
  }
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
  if (!cms || !der || i2d_CMS_bio(der.get(), cms.get()) != 1) {
    error =
        QStringLiteral("No se pudo firmar: ") + ErrorOpenSsl(QStringLiteral("error de OpenSSL"));
    return {};
  }
  return BytesDe(der.get());
}

QString CreaIdentidadEstacion(int idEstacion, const QString &nombreEstacion, QString &error) {
  const QString carpeta = CarpetaFirma();
  const QString rutaCertificado = carpeta + nombreCertificado;
  const QString rutaClave = carpeta + nombreClave;
  if (QFileInfo::exists(rutaCertificado) || QFileInfo::exists(rutaClave)) {
    error = QStringLiteral("La estación ya tiene una identidad de firma en %1; no se reemplaza.")
                .arg(carpeta);
    return {};
  }
  if (!QDir().mkpath(carpeta) ||
      !QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner)) {
    error = QStringLiteral("No se pudo crear la carpeta %1.").arg(carpeta);
    return {};
  }
  PkeyPtr clave(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  bool ok = clave && cert && X509_set_version(cert.get(), X509_VERSION_3) == 1;
  // A random positive serial of 127 bits.
  unsigned char serie[16];
  ok = ok && RAND_bytes(serie, sizeof serie) == 1;
  serie[0] &= 0x7F;
  if (ok) {
    BIGNUM *bn = BN_bin2bn(serie, sizeof serie, nullptr);
    ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
  }
  X509_NAME *nombre = X509_get_subject_name(cert.get());
  const QByteArray cn = nombreEstacion.left(64).toUtf8();
  const QByteArray ou = (QStringLiteral("Estación ") + QString::number(idEstacion)).toUtf8();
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
    return {};
  }
  // The key goes from a memory that is wiped when freed straight to its 0600 file.
  BioPtr pem(BIO_new(BIO_s_secmem()));
  if (!pem || PEM_write_bio_PrivateKey(pem.get(), clave.get(), nullptr, nullptr, 0, nullptr,
                                       nullptr) != 1) {
    error = QStringLiteral("No se pudo escribir la clave: ") + ErrorOpenSsl();
    return {};
  }
  char *bytes = nullptr;
  const long n = BIO_get_mem_data(pem.get(), &bytes);
  if (!EscribeNuevo(rutaClave, bytes, n, 0600, error))
    return {};
  const QByteArray crt = PemDe(cert.get());
  if (!EscribeNuevo(rutaCertificado, crt.constData(), crt.size(), 0644, error)) {
    QFile::remove(rutaClave);
    return {};
  }
  return rutaCertificado;
}
