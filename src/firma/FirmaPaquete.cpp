#include "firma/FirmaPaquete.h"
#include "texto/TextoVisible.h"

#include "archivos/NombreReclamado.h"
#include "archivos/RutasSeguras.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "firma/IdentidadFirma.h"
#include "firma/OpenSslPropio.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "updates/ClienteHttps.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>

namespace {

// Far larger than any signature, certificate or time stamp of ours.
constexpr qint64 kLimitePrueba = 4 * 1024 * 1024;
const QString nombreCertificadoPaquete = QStringLiteral("estacion.crt");

// The bytes of `ruta` when it is a regular file of its folder (not reached through a link) of
// at most `limite` bytes. Nothing with `ausente` true when there is no such name; with
// `motivo` set when it cannot be read as one.
std::optional<QByteArray> LeeArchivoPropio(const QString &ruta, qint64 limite, bool &ausente,
                                           QString &motivo) {
  QFile f;
  int error = 0;
  const AperturaPropia apertura = AbreArchivoPropio(ruta, f, error);
  ausente = error == ENOENT;
  switch (apertura) {
  case AperturaPropia::Abierta:
    break;
  case AperturaPropia::Enlace:
    motivo = QStringLiteral("es un enlace, no un archivo de la carpeta");
    return std::nullopt;
  case AperturaPropia::NoAbre:
    motivo = error != 0 ? TextoErrorSistema(error) : QStringLiteral("no se puede abrir");
    return std::nullopt;
  case AperturaPropia::NoEsComun:
    motivo = QStringLiteral("no es un archivo común");
    return std::nullopt;
  }
  QByteArray bytes = f.read(limite + 1);
  if (f.error() != QFileDevice::NoError) {
    motivo = ResumenTextoSistema(f.errorString());
    return std::nullopt;
  }
  if (bytes.size() > limite) {
    motivo = QStringLiteral("es demasiado grande");
    return std::nullopt;
  }
  return bytes;
}

// A file of the package, written whole under a temporary name and then given the first free
// of `candidato(1)`, `candidato(2)`... (never over a file). Its path; empty with `error` set.
QString EscribeArchivoPaquete(const QString &carpeta, const QByteArray &datos,
                              const std::function<QString(int)> &candidato, QString &error) {
  QTemporaryFile f(ConSeparadorFinal(carpeta) + QStringLiteral(".firma_XXXXXX.part"));
  QString motivo;
  if (!f.open() || !EscribeCompleto(f, datos, motivo)) {
    error = QStringLiteral("No se pudo escribir en la carpeta \"%1\" (%2).")
                .arg(carpeta, motivo.isEmpty() ? ResumenTextoSistema(f.errorString()) : motivo);
    return {};
  }
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                   QFileDevice::ReadOther);
  const QString ruta = ReclamaNombre(f.fileName(), candidato, error);
  if (!ruta.isEmpty())
    f.setAutoRemove(false);
  return ruta;
}

// The file `ruta` only, never another name.
QString EscribeUnico(const QString &ruta, const QByteArray &datos, QString &error) {
  return EscribeArchivoPaquete(
      QFileInfo(ruta).absolutePath(), datos, [&ruta](int n) { return n == 1 ? ruta : QString(); },
      error);
}

// The folder keeps the certificate that checks its signatures: estacion.crt, or, when that
// holds another one (a renewed certificate), the first free "estacion (2).crt"...
bool EscribeCertificadoPaquete(const QString &carpeta, const QByteArray &pem, QString &error) {
  const QString deseado = ConSeparadorFinal(carpeta) + nombreCertificadoPaquete;
  for (int n = 1; n < 1000; ++n) {
    const QString ruta = NombreNumerado(deseado, n);
    bool ausente = false;
    QString motivo;
    const std::optional<QByteArray> actual = LeeArchivoPropio(ruta, kLimitePrueba, ausente, motivo);
    if (actual && actual->contains(pem))
      return true;
    if (!ausente)
      continue;
    if (!EscribeArchivoPaquete(
             carpeta, pem, [&ruta](int m) { return m == 1 ? ruta : QString(); }, error)
             .isEmpty())
      return true;
    // Taken meanwhile: the next name.
    error.clear();
  }
  error =
      QStringLiteral("No se pudo escribir el certificado de la estación en \"%1\".").arg(carpeta);
  return false;
}

QString Anfitrion(const QString &url) {
  return QUrl(url).host();
}

X509_STORE *AlmacenTsa(const QString &archivoCA, QString &error) {
  StorePtr store(X509_STORE_new());
  if (!store)
    return nullptr;
  if (archivoCA.isEmpty()) {
    X509_STORE_set_default_paths(store.get());
  } else if (X509_STORE_load_file(store.get(), QFile::encodeName(archivoCA).constData()) != 1) {
    ERR_clear_error();
    error = QStringLiteral("no se pudo leer el certificado de la autoridad de sellado %1")
                .arg(archivoCA);
    return nullptr;
  }
  return store.release();
}

// The token's time, "2026-12-15T22:40:01Z".
QString TiempoSello(TS_RESP *resp) {
  TS_TST_INFO *info = TS_RESP_get_tst_info(resp);
  return info ? TiempoIso(TS_TST_INFO_get_time(info)) : QString();
}

QString PideYGuardaSello(const QString &manifiesto, const QByteArray &bytes,
                         const ConfiguracionFirma &config, QString &tiempo) {
  const SelloTiempo s = PideSelloTiempo(config.tsa, config.tsaCA, bytes, config.plazoTsaMs);
  if (!s.error.isEmpty())
    return s.error;
  QString error;
  if (EscribeUnico(manifiesto + QStringLiteral(".tsr"), s.respuesta, error).isEmpty())
    return error;
  tiempo = s.tiempo;
  return {};
}

} // namespace

SelloTiempo PideSelloTiempo(const QString &url, const QString &archivoCA, const QByteArray &datos,
                            qint64 plazoMs) {
  SelloTiempo s;
  if (QUrl(url).scheme() != QStringLiteral("https")) {
    s.error = QStringLiteral("la dirección de la autoridad de sellado no es https: ") + url;
    return s;
  }
  // The query: the SHA-256 of the data, a random nonce, and the authority's certificate asked
  // for, so that the token checks with the authority's root alone.
  const QByteArray resumen = QCryptographicHash::hash(datos, QCryptographicHash::Sha256);
  TsReqPtr req(TS_REQ_new());
  TS_MSG_IMPRINT *imprint = TS_MSG_IMPRINT_new();
  X509_ALGOR *algoritmo = X509_ALGOR_new();
  unsigned char azar[8];
  BIGNUM *bn = nullptr;
  ASN1_INTEGER *nonce = nullptr;
  bool ok = req && imprint && algoritmo && TS_REQ_set_version(req.get(), 1) == 1 &&
            X509_ALGOR_set0(algoritmo, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) == 1 &&
            TS_MSG_IMPRINT_set_algo(imprint, algoritmo) == 1 &&
            TS_MSG_IMPRINT_set_msg(
                imprint, reinterpret_cast<unsigned char *>(const_cast<char *>(resumen.constData())),
                int(resumen.size())) == 1 &&
            TS_REQ_set_msg_imprint(req.get(), imprint) == 1 && RAND_bytes(azar, sizeof azar) == 1 &&
            (bn = BN_bin2bn(azar, sizeof azar, nullptr)) != nullptr &&
            (nonce = BN_to_ASN1_INTEGER(bn, nullptr)) != nullptr &&
            TS_REQ_set_nonce(req.get(), nonce) == 1 && TS_REQ_set_cert_req(req.get(), 1) == 1;
  ASN1_INTEGER_free(nonce);
  BN_free(bn);
  X509_ALGOR_free(algoritmo);
  TS_MSG_IMPRINT_free(imprint);
  BioPtr consulta(BIO_new(BIO_s_mem()));
  if (!ok || !consulta || i2d_TS_REQ_bio(consulta.get(), req.get()) != 1) {
    s.error = QStringLiteral("no se pudo hacer la consulta de sello: ") + ErrorOpenSsl();
    return s;
  }

  QByteArray respuesta;
  QBuffer destino(&respuesta);
  destino.open(QIODevice::WriteOnly);
  OpcionesHttps opciones;
  opciones.cuerpo = BytesDe(consulta.get());
  opciones.tipoCuerpo = "application/timestamp-query";
  opciones.archivoCA = archivoCA;
  opciones.limiteBytes = 1024 * 1024;
  opciones.plazoTotalMs = plazoMs;
  opciones.esperaMs = int(qMin<qint64>(plazoMs, 30000));
  const QString fallo = GetHttps(url, destino, opciones);
  if (!fallo.isEmpty()) {
    EscribeLog(QStringLiteral("FirmaPaquete: la autoridad de sellado %1: %2").arg(url, fallo));
    s.error = QStringLiteral("la autoridad de sellado %1 no respondió bien: %2")
                  .arg(Anfitrion(url), MensajeSinClase(fallo));
    return s;
  }

  // The answer counts only when it is a granted stamp of this query, signed by an authority
  // that chains to the trusted one.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(respuesta.constData());
  TsRespPtr resp(d2i_TS_RESP(nullptr, &p, long(respuesta.size())));
  if (!resp) {
    ERR_clear_error();
    s.error = QStringLiteral("la autoridad de sellado %1 no respondió con un sello de tiempo")
                  .arg(Anfitrion(url));
    return s;
  }
  TsVerifyPtr ctx(TS_REQ_to_TS_VERIFY_CTX(req.get(), nullptr));
  QString error;
  X509_STORE *store = ctx ? AlmacenTsa(archivoCA, error) : nullptr;
  if (!store) {
    s.error = error.isEmpty() ? ErrorOpenSsl() : error;
    return s;
  }
  TS_VERIFY_CTX_set_store(ctx.get(), store);
  TS_VERIFY_CTX_add_flags(ctx.get(), int(TS_VFY_SIGNATURE | TS_VFY_SIGNER));
  if (TS_RESP_verify_response(ctx.get(), resp.get()) != 1) {
    s.error = QStringLiteral("el sello de %1 no es válido: %2")
                  .arg(Anfitrion(url), ErrorOpenSsl(QStringLiteral("respuesta rechazada")));
    return s;
  }
  s.tiempo = TiempoSello(resp.get());
  s.respuesta = respuesta;
  return s;
}

namespace {

FirmaLote Firma(const QString &manifiesto) {
  FirmaLote r;
  QString error;
  const std::optional<IdentidadFirma> id = IdentidadFirma::Carga(error);
  if (!id) {
    if (error.isEmpty())
      r.avisos << QStringLiteral("El paquete no está firmado: la estación no tiene identidad de "
                                 "firma (fedatos-cli firma crear).");
    else
      r.error = QStringLiteral("El manifiesto no se firmó: ") + error;
    return r;
  }
  const QString carpeta = QFileInfo(manifiesto).absolutePath();
  bool ausente = false;
  QString motivo;
  const std::optional<QByteArray> bytes =
      LeeArchivoPropio(manifiesto, 64LL * 1024 * 1024, ausente, motivo);
  if (!bytes) {
    r.error = QStringLiteral("El manifiesto no se firmó: no se pudo leer %1 (%2).")
                  .arg(manifiesto, motivo);
    return r;
  }
  const QByteArray firma = id->FirmaDesprendida(*bytes, error);
  if (firma.isEmpty() ||
      EscribeUnico(manifiesto + QStringLiteral(".p7s"), firma, error).isEmpty() ||
      !EscribeCertificadoPaquete(carpeta, id->CertificadosPem(), error)) {
    r.error = QStringLiteral("El manifiesto no se firmó: ") + error;
    return r;
  }
  r.firmado = true;
  r.huella = id->Huella();
  r.avisos << QStringLiteral("Manifiesto firmado por la estación (certificado SHA-256 ") +
                  r.huella + QStringLiteral(").");
  EscribeLog(QStringLiteral("FirmaPaquete.FirmaManifiestoLote ") +
             QFileInfo(manifiesto).fileName() + QStringLiteral(" firmado por ") + id->Sujeto() +
             QStringLiteral(" SHA-256 ") + r.huella);

  const ConfiguracionFirma config = LeeConfiguracionFirma();
  if (config.tsa.isEmpty()) {
    r.avisos << QStringLiteral("Sin sello de tiempo: no hay autoridad de sellado ([FIRMA] TSA).");
    return r;
  }
  QString tiempo;
  const QString fallo = PideYGuardaSello(manifiesto, *bytes, config, tiempo);
  if (fallo.isEmpty()) {
    r.sellado = true;
    r.avisos << QStringLiteral("Sello de tiempo de %1: %2.").arg(Anfitrion(config.tsa), tiempo);
  } else {
    EscribeLog(QStringLiteral("FirmaPaquete.FirmaManifiestoLote sin sello: ") + fallo);
    r.avisos << QStringLiteral("El paquete quedó sin sello de tiempo (%1). Séllelo después con "
                               "«fedatos-cli sellar %2».")
                    .arg(fallo, carpeta);
  }
  return r;
}

} // namespace

FirmaLote FirmaManifiestoLote(const QString &manifiesto) {
  FirmaLote r = Firma(manifiesto);
  if (!r.error.isEmpty())
    EscribeLog(QStringLiteral("FirmaPaquete.FirmaManifiestoLote ") + r.error);
  return r;
}

bool SellaCarpeta(const QString &carpeta, QStringList &lineas) {
  const ConfiguracionFirma config = LeeConfiguracionFirma();
  if (config.tsa.isEmpty()) {
    lineas << QStringLiteral("No hay autoridad de sellado: escriba su dirección en [FIRMA] TSA= "
                             "de %1.")
                  .arg(ArchivoIni());
    return false;
  }
  bool todo = true;
  const QStringList manifiestos =
      QDir(carpeta).entryList({QStringLiteral("manifiesto_*.json")}, QDir::Files, QDir::Name);
  for (const QString &nombre : manifiestos) {
    const QString ruta = QDir(carpeta).filePath(nombre);
    if (QFileInfo::exists(ruta + QStringLiteral(".tsr")) ||
        QFileInfo(ruta + QStringLiteral(".tsr")).isSymLink()) {
      lineas << QStringLiteral("ya sellado ") + nombre;
      continue;
    }
    bool ausente = false;
    QString motivo;
    const std::optional<QByteArray> bytes =
        LeeArchivoPropio(ruta, 64LL * 1024 * 1024, ausente, motivo);
    if (!bytes) {
      lineas << QStringLiteral("sin sello %1: no se puede leer (%2)").arg(nombre, motivo);
      todo = false;
      continue;
    }
    // A stamp says when the bytes existed: a manifest whose signature fails is not vouched for.
    const RevisionFirma revision = RevisaFirmaManifiesto(carpeta, nombre, *bytes, {});
    if (revision.firma == EstadoPrueba::Invalida) {
      lineas << QStringLiteral("sin sello %1: su firma no es válida (%2)")
                    .arg(nombre, revision.motivoFirma);
      todo = false;
      continue;
    }
    QString tiempo;
    const QString fallo = PideYGuardaSello(ruta, *bytes, config, tiempo);
    if (fallo.isEmpty()) {
      lineas << QStringLiteral("sellado %1: %2").arg(nombre, tiempo);
    } else {
      lineas << QStringLiteral("sin sello %1: %2").arg(nombre, fallo);
      todo = false;
    }
  }
  if (manifiestos.isEmpty()) {
    lineas << QStringLiteral("No hay manifiestos (manifiesto_*.json) en la carpeta ") + carpeta;
    return false;
  }
  return todo;
}

namespace {

// The certificates the signature must chain to: the given file, else the folder's estacion*.crt.
bool CargaConfianza(X509_STORE *store, const QString &carpeta, const QString &certificado,
                    QString &motivo) {
  QStringList archivos;
  if (!certificado.isEmpty())
    archivos << certificado;
  else
    for (const QString &n :
         QDir(carpeta).entryList({QStringLiteral("estacion*.crt")}, QDir::Files, QDir::Name))
      archivos << QDir(carpeta).filePath(n);
  int cargados = 0;
  for (const QString &a : archivos) {
    bool ausente = false;
    QString error;
    const std::optional<QByteArray> pem = LeeArchivoPropio(a, kLimitePrueba, ausente, error);
    if (!pem)
      continue;
    PilaX509Ptr pila = LeeCertificadosPem(*pem);
    for (int i = 0; i < sk_X509_num(pila.get()); ++i)
      cargados += X509_STORE_add_cert(store, sk_X509_value(pila.get(), i)) == 1 ? 1 : 0;
  }
  ERR_clear_error();
  if (cargados == 0)
    motivo =
        certificado.isEmpty()
            ? QStringLiteral("la carpeta no tiene el certificado de la estación (estacion.crt)")
            : QStringLiteral("no se pudo leer el certificado ") + certificado;
  return cargados > 0;
}

void RevisaFirma(RevisionFirma &r, const QString &carpeta, const QByteArray &bytes,
                 const OpcionesRevisionFirma &opciones) {
  bool ausente = false;
  const std::optional<QByteArray> der =
      LeeArchivoPropio(QDir(carpeta).filePath(r.manifiesto + QStringLiteral(".p7s")), kLimitePrueba,
                       ausente, r.motivoFirma);
  if (!der) {
    r.firma = ausente ? EstadoPrueba::Ausente : EstadoPrueba::Invalida;
    if (ausente)
      r.motivoFirma.clear();
    return;
  }
  r.firma = EstadoPrueba::Invalida;
  BioPtr entrada = BioDe(*der);
  CmsPtr cms(d2i_CMS_bio(entrada.get(), nullptr));
  if (!cms) {
    ERR_clear_error();
    r.motivoFirma = QStringLiteral("no es una firma CMS");
    return;
  }
  // The certificate the signature names, shown whether or not it is trusted.
  CMS_set1_signers_certs(cms.get(), nullptr, 0);
  if (STACK_OF(X509) *firmantes = CMS_get0_signers(cms.get())) {
    if (sk_X509_num(firmantes) > 0) {
      r.firmante = SujetoCertificado(sk_X509_value(firmantes, 0));
      r.huella = HuellaCertificado(sk_X509_value(firmantes, 0));
    }
    sk_X509_free(firmantes);
  }
  ERR_clear_error();
  StorePtr store(X509_STORE_new());
  if (!store || !CargaConfianza(store.get(), carpeta, opciones.certificado, r.motivoFirma))
    return;
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  BioPtr contenido = BioDe(bytes);
  if (CMS_verify(cms.get(), nullptr, store.get(), contenido.get(), nullptr, CMS_BINARY) != 1) {
    r.motivoFirma = ErrorOpenSsl(QStringLiteral("la firma no corresponde al manifiesto"));
    return;
  }
  r.firma = EstadoPrueba::Valida;
}

void RevisaSello(RevisionFirma &r, const QString &carpeta, const QByteArray &bytes,
                 const OpcionesRevisionFirma &opciones) {
  bool ausente = false;
  const std::optional<QByteArray> der =
      LeeArchivoPropio(QDir(carpeta).filePath(r.manifiesto + QStringLiteral(".tsr")), kLimitePrueba,
                       ausente, r.motivoSello);
  if (!der) {
    r.sello = ausente ? EstadoPrueba::Ausente : EstadoPrueba::Invalida;
    if (ausente)
      r.motivoSello.clear();
    return;
  }
  r.sello = EstadoPrueba::Invalida;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(der->constData());
  TsRespPtr resp(d2i_TS_RESP(nullptr, &p, long(der->size())));
  if (!resp) {
    ERR_clear_error();
    r.motivoSello = QStringLiteral("no es un sello de tiempo RFC 3161");
    return;
  }
  r.tiempo = TiempoSello(resp.get());
  TsVerifyPtr ctx(TS_VERIFY_CTX_new());
  const QString ca = !opciones.tsaCA.isEmpty() ? opciones.tsaCA : LeeConfiguracionFirma().tsaCA;
  X509_STORE *store = ctx ? AlmacenTsa(ca, r.motivoSello) : nullptr;
  BIO *datos = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
  if (!store || !datos) {
    X509_STORE_free(store);
    BIO_free(datos);
    return;
  }
  TS_VERIFY_CTX_set_store(ctx.get(), store);
  TS_VERIFY_CTX_set_data(ctx.get(), datos);
  // What `openssl ts -verify -data` checks.
  TS_VERIFY_CTX_set_flags(ctx.get(),
                          int(TS_VFY_VERSION | TS_VFY_SIGNER | TS_VFY_SIGNATURE | TS_VFY_DATA));
  if (TS_RESP_verify_response(ctx.get(), resp.get()) != 1) {
    r.motivoSello = ErrorOpenSsl(QStringLiteral("el sello no corresponde al manifiesto"));
    return;
  }
  r.sello = EstadoPrueba::Valida;
}

} // namespace

RevisionFirma RevisaFirmaManifiesto(const QString &carpeta, const QString &nombre,
                                    const QByteArray &bytes,
                                    const OpcionesRevisionFirma &opciones) {
  RevisionFirma r;
  r.manifiesto = nombre;
  RevisaFirma(r, carpeta, bytes, opciones);
  RevisaSello(r, carpeta, bytes, opciones);
  return r;
}

QStringList RevisionFirma::Lineas() const {
  QStringList lineas;
  switch (firma) {
  case EstadoPrueba::Valida:
    lineas << QStringLiteral("firma válida ") + TextoVisible(manifiesto);
    break;
  case EstadoPrueba::Invalida:
    lineas << QStringLiteral("firma inválida ") + TextoVisible(manifiesto);
    break;
  case EstadoPrueba::Ausente:
    lineas << QStringLiteral("sin firma ") + TextoVisible(manifiesto);
    break;
  }
  if (!huella.isEmpty())
    lineas << QStringLiteral("firmante ") + TextoVisible(manifiesto) + QStringLiteral(": ") +
                  TextoVisible(firmante) + QStringLiteral(" SHA-256 ") + huella;
  switch (sello) {
  case EstadoPrueba::Valida:
    lineas << QStringLiteral("sello válido ") + TextoVisible(manifiesto) + QStringLiteral(": ") +
                  tiempo;
    break;
  case EstadoPrueba::Invalida:
    lineas << QStringLiteral("sello inválido ") + TextoVisible(manifiesto);
    break;
  case EstadoPrueba::Ausente:
    lineas << QStringLiteral("sin sello ") + TextoVisible(manifiesto);
    break;
  }
  return lineas;
}

QString HuellaFirmaManifiesto(const QString &manifiesto) {
  bool ausente = false;
  QString motivo;
  const std::optional<QByteArray> der =
      LeeArchivoPropio(manifiesto + QStringLiteral(".p7s"), kLimitePrueba, ausente, motivo);
  if (!der)
    return {};
  BioPtr entrada = BioDe(*der);
  CmsPtr cms(d2i_CMS_bio(entrada.get(), nullptr));
  QString huella;
  if (cms && CMS_set1_signers_certs(cms.get(), nullptr, 0) >= 0)
    if (STACK_OF(X509) *firmantes = CMS_get0_signers(cms.get())) {
      if (sk_X509_num(firmantes) > 0)
        huella = HuellaCertificado(sk_X509_value(firmantes, 0));
      sk_X509_free(firmantes);
    }
  ERR_clear_error();
  return huella;
}
