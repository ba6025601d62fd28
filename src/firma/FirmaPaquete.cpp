/*
 * Signs a batch's manifest with a detached CMS signature (.p7s), adds an RFC 3161 time stamp
 * (.tsr) and checks both. Signing comes first and stands by itself: a stamp that cannot be had
 * only leaves a notice, and SellaCarpeta can add it later. A check fills one RevisionFirma,
 * signature before stamp, because the stamp's part reads the anchor flag that the signature's part
 * sets; Falla and Lineas then judge and word the result. Signing, stamping and checking work on
 * bytes read once through LeeArchivoPropio, and new files are written whole under a temporary name
 * before they take their own.
 */
#include "firma/FirmaPaquete.h"
#include "texto/TextoVisible.h"

#include "archivos/NombreReclamado.h"
#include "archivos/RutasSeguras.h"
#include "common/AjusteAcotado.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "firma/IdentidadFirma.h"
#include "firma/OpenSslPropio.h"
#include "hilos/Cancelacion.h"
#include "hilos/KvnProgreso.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "updates/ClienteHttps.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Far larger than any signature, certificate or time stamp of ours.
constexpr qint64 kLimitePrueba = 4 * 1024 * 1024;
// The readers look for estacion*.crt, which also matches the numbered names PublicaFirma falls
// back to; a change of this name has to reach those patterns.
const QString nombreCertificadoPaquete = QStringLiteral("estacion.crt");

// The bytes of `ruta` when it is a regular file of its folder (not reached through a link) of
// at most `limite` bytes. Nothing with `ausente` true when there is no such name; with
// `motivo` set when it cannot be read as one.
std::optional<QByteArray> LeeArchivoPropio(const QString &ruta, qint64 limite, bool &ausente,
                                           QString &motivo) {
  QFile f;
  int error = 0;
  const AperturaPropia apertura = AbreArchivoPropio(ruta, f, error);
  // Set whatever the outcome, so callers can tell a missing file, often a normal case, from one
  // that is there but cannot be used.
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
  // One byte more than the limit is asked for: getting it proves the file too large without
  // loading the rest. A file of exactly `limite` bytes is still accepted.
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

// `datos` written whole under a temporary name of the folder; nothing, with `error` set, when
// it could not be (the temporary file is then gone).
std::unique_ptr<QTemporaryFile> Temporal(const QString &carpeta, const QByteArray &datos,
                                         QString &error) {
  // Created in the destination folder, so that taking the final name does not mean moving data
  // between file systems.
  auto f = std::make_unique<QTemporaryFile>(ConSeparadorFinal(carpeta) +
                                            QStringLiteral(".firma_XXXXXX.part"));
  QString motivo;
  if (!f->open() || !EscribeCompleto(*f, datos, motivo)) {
    // `motivo` is empty when the file did not even open, and then the file's own error text
    // explains the failure.
    error = QStringLiteral("No se pudo escribir en la carpeta \"%1\" (%2).")
                .arg(carpeta, motivo.isEmpty() ? ResumenTextoSistema(f->errorString()) : motivo);
    return nullptr;
  }
  f->close();
  // QTemporaryFile creates its files for the owner alone; the package must be readable by others
  // once the file has its final name.
  f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                    QFileDevice::ReadOther);
  return f;
}

// The file `ruta` only, never another name, written whole first.
QString EscribeUnico(const QString &ruta, const QByteArray &datos, QString &error) {
  const std::unique_ptr<QTemporaryFile> f = Temporal(QFileInfo(ruta).absolutePath(), datos, error);
  if (!f)
    return {};
  // Only the first candidate is a name; the empty one for any later number means that a taken
  // `ruta` fails instead of becoming a numbered copy.
  const QString escrito = ReclamaNombre(
      f->fileName(), [&ruta](int n) { return n == 1 ? ruta : QString(); }, error);
  // Once claimed, the file is no longer temporary and must outlive this object. If the claim
  // failed, the destructor removes the temporary one.
  if (!escrito.isEmpty())
    f->setAutoRemove(false);
  return escrito;
}

// The signature `rutaFirma` and the certificate that checks it, published together: the folder
// keeps its certificate in estacion.crt, or, when that holds another one (a renewed
// certificate), in the first free "estacion (2).crt"... Both are written whole before either
// takes its name, and a signature that cannot take its name takes the new certificate away:
// a full disk leaves neither.
bool PublicaFirma(const QString &carpeta, const QString &rutaFirma, const QByteArray &firma,
                  const QByteArray &pem, QString &error) {
  const std::unique_ptr<QTemporaryFile> temporalFirma = Temporal(carpeta, firma, error);
  if (!temporalFirma)
    return false;
  const QString deseado = ConSeparadorFinal(carpeta) + nombreCertificadoPaquete;
  int libre = 0;
  bool yaEsta = false;
  // Stops at the first name that already holds this certificate or at the first that is free. With
  // another certificate in estacion.crt and no second file, libre becomes 2. A file that exists
  // but cannot be read counts as taken and is passed over.
  for (int n = 1; n < 1000 && libre == 0 && !yaEsta; ++n) {
    bool ausente = false;
    QString motivo;
    const std::optional<QByteArray> actual =
        LeeArchivoPropio(NombreNumerado(deseado, n), kLimitePrueba, ausente, motivo);
    // Contained, not equal: a file that holds further certificates besides this one serves as
    // well.
    yaEsta = actual && actual->contains(pem);
    if (ausente)
      libre = n;
  }
  if (!yaEsta && libre == 0) {
    error =
        QStringLiteral("No se pudo escribir el certificado de la estación en \"%1\".").arg(carpeta);
    return false;
  }
  std::unique_ptr<QTemporaryFile> temporalCertificado;
  // When the certificate is already in the folder libre is 0 and no second temporary file is made.
  if (libre > 0 && !(temporalCertificado = Temporal(carpeta, pem, error)))
    return false;
  QString certificado;
  if (temporalCertificado) {
    // The free name may have been taken since the search, so the claim goes on from there: with
    // libre = 2, m = 1 tries number 2 and m = 2 tries number 3, up to 999.
    certificado = ReclamaNombre(
        temporalCertificado->fileName(),
        [&](int m) {
          return libre + m - 1 < 1000 ? NombreNumerado(deseado, libre + m - 1) : QString();
        },
        error);
    if (certificado.isEmpty())
      return false;
    temporalCertificado->setAutoRemove(false);
  }
  // The signature takes its name last, so once it is visible the certificate that checks it is
  // already in the folder.
  if (ReclamaNombre(
          temporalFirma->fileName(), [&](int m) { return m == 1 ? rutaFirma : QString(); }, error)
          .isEmpty()) {
    // certificado is empty when the folder already had the certificate. That file may serve other
    // manifests, so only one written by this call is removed.
    if (!certificado.isEmpty())
      QFile::remove(certificado);
    return false;
  }
  temporalFirma->setAutoRemove(false);
  return true;
}

// What a manifest says of itself that its signature is checked against: its station and when
// it was written.
struct EstacionManifiesto {
  int id = 0;
  QString nombre;
  QDateTime generado;
};

// Bytes that are not a JSON object give id 0, an empty name and an invalid time rather than an
// error; callers have to treat an id of 0 as no station.
EstacionManifiesto LeeEstacionManifiesto(const QByteArray &bytes) {
  const QJsonObject o = QJsonDocument::fromJson(bytes).object();
  const QJsonObject estacion = o.value(QStringLiteral("estacion")).toObject();
  return {estacion.value(QStringLiteral("id")).toInt(),
          estacion.value(QStringLiteral("nombre")).toString(),
          QDateTime::fromString(o.value(QStringLiteral("generado")).toString(), Qt::ISODate)};
}

QString Anfitrion(const QString &url) {
  return QUrl(url).host();
}

// The caller owns the store returned: it either hands it to a verify context or frees it. With no
// file named, OpenSSL's default trust locations are used. A null with `error` still empty means
// that the store could not be allocated.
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
  // The token information belongs to the response and is not freed here; a response that carries
  // no token gives an empty time.
  TS_TST_INFO *info = TS_RESP_get_tst_info(resp);
  return info ? TiempoIso(TS_TST_INFO_get_time(info)) : QString();
}

// Returns the reason for a failure, or an empty text when the stamp was written. `tiempo` is set
// only in that last case. An existing .tsr is not numbered around: EscribeUnico accepts that one
// name.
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
  // Evaluation stops at the first step that fails, leaving the later pointers null, which the free
  // calls below accept. The order matters: the algorithm must be complete before it goes into the
  // imprint, and the imprint before it goes into the request.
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
  // The request keeps its own copies of the nonce, the algorithm and the imprint, so the local
  // ones are freed whether or not the build succeeded.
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
  // The single wait follows the total time but stops at 30 seconds: a plazoMs of 60000 gives
  // 30000, one of 10000 stays 10000. The cap also keeps the conversion to int in range.
  opciones.esperaMs = int(qMin<qint64>(plazoMs, 30000));
  const QString fallo = GetHttps(url, destino, opciones);
  if (!fallo.isEmpty()) {
    // The log gets the full address and the raw failure; the message for the user names only the
    // host.
    EscribeLog(QStringLiteral("FirmaPaquete: la autoridad de sellado %1: %2").arg(url, fallo));
    s.error = QStringLiteral("la autoridad de sellado %1 no respondió bien: %2")
                  .arg(Anfitrion(url), MensajeSinClase(fallo));
    return s;
  }

  // The answer counts only when it is a granted stamp of this query, signed by an authority
  // that chains to the trusted one.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(respuesta.constData());
  // d2i moves the pointer it is given past what it parsed, hence the separate `p`, which leaves
  // the start of the buffer alone.
  TsRespPtr resp(d2i_TS_RESP(nullptr, &p, long(respuesta.size())));
  if (!resp) {
    ERR_clear_error();
    s.error = QStringLiteral("la autoridad de sellado %1 no respondió con un sello de tiempo")
                  .arg(Anfitrion(url));
    return s;
  }
  // Building the context from the request carries over its digest and nonce, so a genuine stamp
  // for other data, or an old answer sent again, does not pass.
  TsVerifyPtr ctx(TS_REQ_to_TS_VERIFY_CTX(req.get(), nullptr));
  QString error;
  X509_STORE *store = ctx ? AlmacenTsa(archivoCA, error) : nullptr;
  if (!store) {
    s.error = error.isEmpty() ? ErrorOpenSsl() : error;
    return s;
  }
  // The context owns the store from here on and frees it; freeing it here as well would be a
  // double free.
  TS_VERIFY_CTX_set_store(ctx.get(), store);
  // A context built from a request leaves the signature check out. Without this flag the token's
  // contents would be compared but its signer would not be held against the store.
  TS_VERIFY_CTX_add_flags(ctx.get(), int(TS_VFY_SIGNATURE | TS_VFY_SIGNER));
  if (TS_RESP_verify_response(ctx.get(), resp.get()) != 1) {
    s.error = QStringLiteral("el sello de %1 no es válido: %2")
                  .arg(Anfitrion(url), ErrorOpenSsl(QStringLiteral("respuesta rechazada")));
    return s;
  }
  // The time and the bytes are filled in only after the verification, so a result without error
  // carries a checked stamp. The bytes are kept as received, since they are what gets written to
  // the .tsr.
  s.tiempo = TiempoSello(resp.get());
  s.respuesta = respuesta;
  return s;
}

namespace {

// A batch ends here in one of three ways: `error` set, when it should have been signed and was
// not; only notices, when there is no identity to sign with; or `firmado`, with or without a
// stamp.
FirmaLote Firma(const QString &manifiesto) {
  FirmaLote r;
  const QString carpeta = QFileInfo(manifiesto).absolutePath();
  bool ausente = false;
  QString motivo;
  // Read once: the same bytes supply the station, are signed and are stamped, so a file changed
  // meanwhile cannot end up with a signature and a stamp over different contents.
  const std::optional<QByteArray> bytes =
      LeeArchivoPropio(manifiesto, 64LL * 1024 * 1024, ausente, motivo);
  if (!bytes) {
    r.error = QStringLiteral("El manifiesto no se firmó: no se pudo leer %1 (%2).")
                  .arg(manifiesto, motivo);
    return r;
  }
  // The manifest itself says which station it belongs to, and that id selects the signing
  // configuration to load.
  const EstacionManifiesto estacion = LeeEstacionManifiesto(*bytes);
  const ConfiguracionFirma configuracion = LeeConfiguracionFirma(estacion.id);
  QString error;
  const std::optional<IdentidadFirma> id = IdentidadFirma::Carga(configuracion, error);
  if (!id) {
    // Carga leaves `error` empty when there is simply no identity, which is only worth a notice. A
    // text there means that an identity exists but could not be loaded, and that is an error.
    if (error.isEmpty())
      r.avisos << QStringLiteral("El paquete no está firmado: la estación no tiene identidad de "
                                 "firma (créela en la página «Firma» del editor de la estación "
                                 "o con fedatos-cli firma crear --estacion %1).")
                      .arg(estacion.id > 0 ? QString::number(estacion.id) : QStringLiteral("ID"));
    else
      r.error = QStringLiteral("El manifiesto no se firmó: ") + error;
    return r;
  }
  // A batch is signed by its own station or not at all.
  if (!id->NombraEstacion(estacion.id, estacion.nombre)) {
    // The same mismatch weighs differently by configuration: with `legada` set the batch just goes
    // out unsigned with a notice, otherwise the certificate configured for this station is wrong
    // and the result is an error.
    if (configuracion.legada) {
      r.avisos << QStringLiteral("El paquete no está firmado: la identidad de firma de %1 es de "
                                 "otra estación (%2). Cree la de esta estación con «fedatos-cli "
                                 "firma crear --estacion %3».")
                      .arg(CarpetaFirma(), id->Sujeto())
                      .arg(estacion.id);
    } else {
      r.error = QStringLiteral("El manifiesto no se firmó: el certificado %1 (%2) no nombra a la "
                               "estación %3 (%4), y un lote sólo se firma con la identidad de su "
                               "propia estación.")
                    .arg(configuracion.certificado, id->Sujeto())
                    .arg(estacion.id)
                    .arg(estacion.nombre);
    }
    return r;
  }
  const QByteArray firma = id->FirmaDesprendida(*bytes, error);
  // An empty signature ends the condition before anything is published, and both failures share
  // `error` for their reason.
  if (firma.isEmpty() || !PublicaFirma(carpeta, manifiesto + QStringLiteral(".p7s"), firma,
                                       id->CertificadosPem(), error)) {
    r.error = QStringLiteral("El manifiesto no se firmó: ") + error;
    return r;
  }
  // From here the signature is in the folder. Whatever happens to the stamp adds notices and
  // leaves `error` empty.
  r.firmado = true;
  r.huella = id->Huella();
  r.avisos << QStringLiteral("Manifiesto firmado por la estación (certificado SHA-256 ") +
                  r.huella + QStringLiteral(").");
  EscribeLog(QStringLiteral("FirmaPaquete.FirmaManifiestoLote ") +
             QFileInfo(manifiesto).fileName() + QStringLiteral(" firmado por ") + id->Sujeto() +
             QStringLiteral(" SHA-256 ") + r.huella);

  if (configuracion.tsa.isEmpty()) {
    r.avisos << QStringLiteral("Sin sello de tiempo: no hay autoridad de sellado ([FIRMA] TSA).");
    return r;
  }
  // A cancelled batch asks no one for a stamp (the cancel would stop the request at once) and
  // says so: the authority is not to blame.
  const auto cancelado = [] { return DebeDetenerse() || ProgresoCancelado(); };
  const QString sellarDespues =
      QStringLiteral(" Séllelo después con «fedatos-cli sellar %1».").arg(carpeta);
  // Asked before the request, and again after a failure, because the cancel can arrive while the
  // authority is being waited for.
  if (cancelado()) {
    r.avisos << QStringLiteral("El paquete quedó sin sello de tiempo: se canceló la generación "
                               "antes de pedirlo.") +
                    sellarDespues;
    return r;
  }
  QString tiempo;
  const QString fallo = PideYGuardaSello(manifiesto, *bytes, configuracion, tiempo);
  // A failure after a cancel is told as a cancel, with the real reason kept in the log. A stamp
  // that arrived in spite of the cancel is kept and counted below.
  if (!fallo.isEmpty() && cancelado()) {
    EscribeLog(QStringLiteral("FirmaPaquete.FirmaManifiestoLote sin sello: ") + fallo);
    r.avisos << QStringLiteral("El paquete quedó sin sello de tiempo: se canceló mientras se "
                               "pedía.") +
                    sellarDespues;
    return r;
  }
  if (fallo.isEmpty()) {
    r.sellado = true;
    r.avisos
        << QStringLiteral("Sello de tiempo de %1: %2.").arg(Anfitrion(configuracion.tsa), tiempo);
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
  // Gathers the logging of errors in one place, whichever of Firma's early returns produced them.
  if (!r.error.isEmpty())
    EscribeLog(QStringLiteral("FirmaPaquete.FirmaManifiestoLote ") + r.error);
  return r;
}

namespace {

// The stamp `tsr` that does not check, moved out of the way to the first free
// "X.tsr.invalido", "X.tsr (2).invalido"...: its new name; empty when it could not be.
QString ApartaSelloInvalido(const QString &tsr) {
  const QString deseado = tsr + QStringLiteral(".invalido");
  for (int n = 1; n < 1000; ++n) {
    const QString destino = NombreNumerado(deseado, n);
    const int error = MueveSinReemplazar(tsr, destino);
    // Only a name already taken leads to the next number; any other error would repeat for every
    // name, so it ends the search.
    if (error == 0)
      return destino;
    if (error != EEXIST)
      return {};
  }
  return {};
}

// One manifest of `sellar`: its line, and whether it is stamped now.
bool SellaManifiesto(const QString &carpeta, const QString &nombre,
                     const ConfiguracionFirma &config, QStringList &lineas) {
  const QString ruta = QDir(carpeta).filePath(nombre);
  const QString tsr = ruta + QStringLiteral(".tsr");
  bool ausente = false;
  QString motivo;
  const std::optional<QByteArray> bytes =
      LeeArchivoPropio(ruta, 64LL * 1024 * 1024, ausente, motivo);
  if (!bytes) {
    lineas << QStringLiteral("sin sello %1: no se puede leer (%2)").arg(nombre, motivo);
    return false;
  }
  // Checked with default options before anything is asked for: the outcome decides whether a stamp
  // is needed and whether the manifest deserves one.
  const RevisionFirma revision = RevisaFirmaManifiesto(carpeta, nombre, *bytes, {});
  // exists() follows links, so a link whose target is gone would look like no stamp at all; the
  // second test still finds the name occupied.
  const bool hayAnterior = QFileInfo::exists(tsr) || QFileInfo(tsr).isSymLink();
  if (hayAnterior && revision.sello == EstadoPrueba::Valida) {
    lineas << QStringLiteral("ya sellado ") + nombre;
    return true;
  }
  // A stamp says when the bytes existed: a manifest whose signature fails, or that is signed by
  // another than the station, is not vouched for.
  if (revision.firma == EstadoPrueba::Invalida) {
    lineas << QStringLiteral("sin sello %1: su firma no es válida (%2)")
                  .arg(nombre, revision.motivoFirma);
    return false;
  }
  // The absence of a signature does not by itself stop the stamp; a signature that fails or comes
  // from another signer does.
  if (revision.firmanteEstado == EstadoFirmante::Ajeno) {
    lineas
        << QStringLiteral("sin sello %1: firmante ajeno (%2)").arg(nombre, revision.motivoFirmante);
    return false;
  }
  // The new stamp is obtained before the old one is touched, so an authority that does not answer
  // leaves the folder as it was.
  const SelloTiempo s = PideSelloTiempo(config.tsa, config.tsaCA, *bytes, config.plazoTsaMs);
  if (!s.error.isEmpty()) {
    lineas << QStringLiteral("sin sello %1: %2").arg(nombre, s.error);
    return false;
  }
  QString apartado;
  // EscribeUnico needs the .tsr name free, so the old stamp is moved away now, and kept under
  // another name instead of being deleted.
  if (hayAnterior && (apartado = ApartaSelloInvalido(tsr)).isEmpty()) {
    lineas << QStringLiteral("sin sello %1: su sello no es válido y no se pudo apartar (%2)")
                  .arg(nombre, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  QString error;
  if (EscribeUnico(tsr, s.respuesta, error).isEmpty()) {
    // The new stamp could not be written, so the old one is moved back to its name.
    if (!apartado.isEmpty())
      MueveSinReemplazar(apartado, tsr);
    lineas << QStringLiteral("sin sello %1: %2").arg(nombre, error);
    return false;
  }
  if (apartado.isEmpty()) {
    lineas << QStringLiteral("sellado %1: %2").arg(nombre, s.tiempo);
  } else {
    lineas << QStringLiteral("sellado de nuevo %1: %2 (el sello anterior no era válido: %3; se "
                             "guardó como %4)")
                  .arg(nombre, s.tiempo,
                       revision.motivoSello.isEmpty() ? QStringLiteral("no se pudo leer")
                                                      : revision.motivoSello,
                       QFileInfo(apartado).fileName());
    EscribeLog(QStringLiteral("FirmaPaquete.SellaCarpeta ") + nombre +
               QStringLiteral(": sello inválido apartado como ") + apartado);
  }
  return true;
}

} // namespace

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
  // The call stands to the left of && so that a manifest that fails does not keep the following
  // ones from being stamped.
  for (const QString &nombre : manifiestos)
    todo = SellaManifiesto(carpeta, nombre, config, lineas) && todo;
  // A folder without manifests counts as a failure, since nothing was stamped.
  if (manifiestos.isEmpty()) {
    lineas << QStringLiteral("No hay manifiestos (manifiesto_*.json) en la carpeta ") + carpeta;
    return false;
  }
  return todo;
}

namespace {

// The certificates of the PEM files of the package folder named estacion*.crt.
QByteArray CertificadosDeCarpeta(const QString &carpeta) {
  QByteArray pem;
  for (const QString &n :
       QDir(carpeta).entryList({QStringLiteral("estacion*.crt")}, QDir::Files, QDir::Name)) {
    bool ausente = false;
    QString error;
    // The line break keeps the end of one PEM file from running into the beginning of the next
    // when a file lacks its final newline. Files that cannot be read are left out without a word.
    if (const std::optional<QByteArray> texto =
            LeeArchivoPropio(QDir(carpeta).filePath(n), kLimitePrueba, ausente, error))
      pem += *texto + '\n';
  }
  return pem;
}

// What the signer must be, when the reader has something a forger cannot change.
struct Ancla {
  QByteArray pem;      // certificates the signer must be or chain to
  QString huella;      // or the fingerprint it must have
  QString descripcion; // for the reader; empty: no anchor
};

// The first source that applies wins: a certificate file, then a fingerprint, then the station's
// own identity. The last needs a manifest with a station id and certificates found for it; failing
// that, the result is no anchor at all.
Ancla AnclaDe(const OpcionesRevisionFirma &opciones, const EstacionManifiesto &estacion) {
  Ancla a;
  if (!opciones.certificado.isEmpty()) {
    QFile f(opciones.certificado);
    if (f.open(QIODevice::ReadOnly))
      a.pem = f.read(kLimitePrueba);
    // Described even when the file could not be read. The check then stays anchored to an empty
    // list, which no signer can match, instead of quietly falling back to the package's own
    // certificate.
    a.descripcion = QStringLiteral("el certificado ") + opciones.certificado;
  } else if (!opciones.huella.isEmpty()) {
    // Normalized because RevisaFirma compares it with the signer's fingerprint by plain equality;
    // the description keeps what the user typed.
    a.huella = NormalizaHuella(opciones.huella);
    a.descripcion = QStringLiteral("la huella SHA-256 ") + opciones.huella;
  } else if (opciones.identidadPropia && estacion.id > 0) {
    const CertificadosEstacion propios = CertificadosPropiosEstacion(estacion.id);
    if (!propios.pem.isEmpty()) {
      a.pem = propios.pem;
      a.descripcion = QStringLiteral("la identidad de la estación %1 en %2")
                          .arg(estacion.id)
                          .arg(propios.origen);
    }
  }
  return a;
}

// Whether the signature's signer is, or chains to, one of the certificates of `pem` (a
// certificate of the list counts as a root by itself).
bool EncadenaA(CMS_ContentInfo *cms, STACK_OF(X509) * otros, const QByteArray &pem,
               const QByteArray &bytes) {
  StorePtr store(X509_STORE_new());
  PilaX509Ptr confianza = LeeCertificadosPem(pem);
  // An empty list trusts nobody. This is also what an unreadable certificate file comes to.
  if (!store || sk_X509_num(confianza.get()) == 0)
    return false;
  for (int i = 0; i < sk_X509_num(confianza.get()); ++i)
    X509_STORE_add_cert(store.get(), sk_X509_value(confianza.get(), i));
  // CMS_verify otherwise requires a certificate fit for S/MIME signing, and a station's
  // certificate need not be marked for that.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  // Lets a certificate of the list end the chain even when it is not self-signed; without it the
  // issuer's root would have to be present too.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  // CMS_verify reads the content to its end, so each check needs a fresh BIO over the same bytes.
  BioPtr contenido = BioDe(bytes);
  const bool ok = CMS_verify(cms, otros, store.get(), contenido.get(), nullptr, CMS_BINARY) == 1;
  // Not chaining is an ordinary answer here. The errors left in OpenSSL's queue would otherwise
  // turn up in the text of some later failure.
  ERR_clear_error();
  return ok;
}

// The first estacion*.crt of the folder, in name order, that the signature of `cms` over
// `bytes` chains to: the file an auditor names with -CAfile for this manifest (a folder with
// two stations' packages, or a renewed certificate, holds several). Empty when none.
QString CertificadoQueVerifica(CMS_ContentInfo *cms, STACK_OF(X509) * otros, const QString &carpeta,
                               const QByteArray &bytes) {
  for (const QString &n :
       QDir(carpeta).entryList({QStringLiteral("estacion*.crt")}, QDir::Files, QDir::Name)) {
    bool ausente = false;
    QString error;
    const std::optional<QByteArray> pem =
        LeeArchivoPropio(QDir(carpeta).filePath(n), kLimitePrueba, ausente, error);
    if (pem && EncadenaA(cms, otros, *pem, bytes))
      return n;
  }
  return {};
}

// Goes from the file to its format, to the signature over the bytes, and last to who signed. Each
// early return leaves `firma` at Ausente or Invalida; only a signature that passed its checks
// becomes Valida. A foreign signer does not undo that: it is told apart in firmanteEstado.
void RevisaFirma(RevisionFirma &r, const QString &carpeta, const QByteArray &bytes,
                 const OpcionesRevisionFirma &opciones, const EstacionManifiesto &estacion) {
  const Ancla ancla = AnclaDe(opciones, estacion);
  r.anclada = !ancla.descripcion.isEmpty();
  r.ancla = ancla.descripcion;
  bool ausente = false;
  const std::optional<QByteArray> der =
      LeeArchivoPropio(QDir(carpeta).filePath(r.manifiesto + QStringLiteral(".p7s")), kLimitePrueba,
                       ausente, r.motivoFirma);
  if (!der) {
    // A missing file is a state of its own, while one that is present but unreadable is invalid.
    // The reason read from the system is replaced when the file is missing, and it stays empty
    // without an anchor, where a missing signature is no failure.
    r.firma = ausente ? EstadoPrueba::Ausente : EstadoPrueba::Invalida;
    if (ausente)
      r.motivoFirma = r.anclada ? QStringLiteral("falta la firma: sin ella nada dice quién hizo "
                                                 "el manifiesto")
                                : QString();
    return;
  }
  // Invalid until proven otherwise, so the returns below need only give their reason.
  r.firma = EstadoPrueba::Invalida;
  BioPtr entrada = BioDe(*der);
  CmsPtr cms(d2i_CMS_bio(entrada.get(), nullptr));
  if (!cms) {
    ERR_clear_error();
    r.motivoFirma = QStringLiteral("no es una firma CMS");
    return;
  }
  // The folder's and the anchor's certificates serve a signature that does not carry its own.
  const QByteArray carpetaPem = CertificadosDeCarpeta(carpeta);
  PilaX509Ptr otros = LeeCertificadosPem(carpetaPem + '\n' + ancla.pem);
  // The certificate the signature names, shown whether or not it is trusted.
  X509Ptr firmante;
  // Matches the signers with certificates from `otros` or from the signature itself.
  // CMS_get0_signers lists only signers matched this way, so this has to come first.
  CMS_set1_signers_certs(cms.get(), otros.get(), 0);
  if (STACK_OF(X509) *firmantes = CMS_get0_signers(cms.get())) {
    // The stack is ours but the certificates in it are not, so an extra reference is taken to keep
    // the first signer after the stack is freed.
    if (sk_X509_num(firmantes) > 0 && X509_up_ref(sk_X509_value(firmantes, 0)) == 1)
      firmante.reset(sk_X509_value(firmantes, 0));
    sk_X509_free(firmantes);
  }
  ERR_clear_error();
  // Filled in before the signature is checked, so that Lineas can also name the supposed signer of
  // an invalid one.
  r.firmante = SujetoCertificado(firmante.get());
  r.huella = HuellaCertificado(firmante.get());
  // First the signature itself: the manifest's bytes, signed by the key of the certificate it
  // names.
  BioPtr contenido = BioDe(bytes);
  // No store is given and the signer's certificate is not verified: this step proves only that the
  // key matches the bytes, not whose key it is. CMS_BINARY keeps line endings from being
  // translated, which would alter the signed bytes.
  if (CMS_verify(cms.get(), otros.get(), nullptr, contenido.get(), nullptr,
                 CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    r.motivoFirma = ErrorOpenSsl(QStringLiteral("la firma no corresponde al manifiesto"));
    return;
  }
  // For the reader's information: it stays empty when no certificate of the folder fits, and that
  // alone does not fail the check.
  r.certificado = CertificadoQueVerifica(cms.get(), otros.get(), carpeta, bytes);
  if (r.anclada) {
    // A fingerprint must be the signer's own, while a certificate may also be one the signer
    // chains to.
    const bool propio = ancla.huella.isEmpty() ? EncadenaA(cms.get(), otros.get(), ancla.pem, bytes)
                                               : r.huella == ancla.huella;
    r.firma = EstadoPrueba::Valida;
    r.firmanteEstado = propio ? EstadoFirmante::Propio : EstadoFirmante::Ajeno;
    if (!propio)
      r.motivoFirmante = QStringLiteral("el manifiesto está firmado por otro certificado que no "
                                        "es ") +
                         ancla.descripcion;
  } else {
    // Without an anchor the package's own certificate is all there is: the signer must at least
    // be the one it carries.
    if (carpetaPem.isEmpty()) {
      r.motivoFirma =
          QStringLiteral("la carpeta no tiene el certificado de la estación (estacion.crt)");
      return;
    }
    if (!EncadenaA(cms.get(), otros.get(), carpetaPem, bytes)) {
      r.motivoFirma =
          QStringLiteral("el firmante no es el certificado de la carpeta (estacion.crt)");
      return;
    }
    // firmanteEstado is not raised to Propio here, because the package is vouching for itself;
    // Lineas tells the reader to compare the fingerprint by other means.
    r.firma = EstadoPrueba::Valida;
  }
  // Whoever it is, the certificate must name the manifest's own station.
  if (r.firmanteEstado != EstadoFirmante::Ajeno &&
      !CertificadoNombraEstacion(firmante.get(), estacion.id, estacion.nombre)) {
    // This also overrules a signer that the anchor had just accepted as Propio: a known
    // certificate may not sign another station's manifest.
    r.firmanteEstado = EstadoFirmante::Ajeno;
    r.motivoFirmante = QStringLiteral("el certificado que firmó (%1) no nombra a la estación %2 "
                                      "(%3) del manifiesto")
                           .arg(r.firmante)
                           .arg(estacion.id)
                           .arg(estacion.nombre);
  }
}

// Hours a stamp may come after the manifest's own time before the check says so.
double HorasRetrasoSello() {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  // 24 hours unless the setting says otherwise, kept within 0 and 8784 hours (366 days).
  return LeeAjusteAcotado(ini, QStringLiteral("FIRMA/RetrasoSello"), 24, 0, 24 * 366);
}

// Needs RevisaFirma to have run on the same result, because `anclada` decides whether a missing
// stamp gets a reason. As there, the state is Invalida until the verification has passed.
void RevisaSello(RevisionFirma &r, const QString &carpeta, const QByteArray &bytes,
                 const OpcionesRevisionFirma &opciones, const EstacionManifiesto &estacion) {
  bool ausente = false;
  const std::optional<QByteArray> der =
      LeeArchivoPropio(QDir(carpeta).filePath(r.manifiesto + QStringLiteral(".tsr")), kLimitePrueba,
                       ausente, r.motivoSello);
  if (!der) {
    r.sello = ausente ? EstadoPrueba::Ausente : EstadoPrueba::Invalida;
    if (ausente)
      r.motivoSello = r.anclada ? QStringLiteral("falta el sello de tiempo: sin él nada dice "
                                                 "cuándo existió el manifiesto (séllelo con "
                                                 "fedatos-cli sellar)")
                                : QString();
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
  // Taken before the stamp is verified, so it may hold the time of an invalid one; Lineas shows it
  // only when the stamp is valid.
  r.tiempo = TiempoSello(resp.get());
  TsVerifyPtr ctx(TS_VERIFY_CTX_new());
  // An authority certificate given for this check goes before the one in the settings.
  const QString ca = !opciones.tsaCA.isEmpty() ? opciones.tsaCA : LeeConfiguracionFirma().tsaCA;
  X509_STORE *store = ctx ? AlmacenTsa(ca, r.motivoSello) : nullptr;
  BIO *datos = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
  // Either allocation may have failed, and neither object has an owner yet, so both are released
  // here; the free calls accept null.
  if (!store || !datos) {
    X509_STORE_free(store);
    BIO_free(datos);
    return;
  }
  // From this point the context owns the store and the BIO and frees both.
  TS_VERIFY_CTX_set_store(ctx.get(), store);
  // The manifest's bytes are hashed afresh and compared with the digest in the token. There is no
  // nonce to compare at this stage, since the original query was not kept.
  TS_VERIFY_CTX_set_data(ctx.get(), datos);
  // What `openssl ts -verify -data` checks.
  TS_VERIFY_CTX_set_flags(ctx.get(),
                          int(TS_VFY_VERSION | TS_VFY_SIGNER | TS_VFY_SIGNATURE | TS_VFY_DATA));
  if (TS_RESP_verify_response(ctx.get(), resp.get()) != 1) {
    r.motivoSello = ErrorOpenSsl(QStringLiteral("el sello no corresponde al manifiesto"));
    return;
  }
  r.sello = EstadoPrueba::Valida;
  // A stamp long after the manifest's own time vouches only for that later time.
  const QDateTime sellado = QDateTime::fromString(r.tiempo, Qt::ISODate);
  // Without both times there is nothing to compare, and the stamp remains valid with no delay
  // noted.
  if (sellado.isValid() && estacion.generado.isValid()) {
    const qint64 retraso = estacion.generado.secsTo(sellado);
    // With the limit at 24 hours, a stamp 100000 seconds later is recorded and one 80000 seconds
    // later is not. A stamp earlier than the manifest's own time gives a negative number and is
    // never recorded.
    if (double(retraso) > HorasRetrasoSello() * 3600)
      r.retrasoSelloS = retraso;
  }
}

QString Cuenta(qint64 n, const char *singular, const char *plural) {
  return QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? singular : plural);
}

} // namespace

RevisionFirma RevisaFirmaManifiesto(const QString &carpeta, const QString &nombre,
                                    const QByteArray &bytes,
                                    const OpcionesRevisionFirma &opciones) {
  RevisionFirma r;
  r.manifiesto = nombre;
  const EstacionManifiesto estacion = LeeEstacionManifiesto(bytes);
  // This order is required: the signature's part sets the anchor flag that the stamp's part reads.
  RevisaFirma(r, carpeta, bytes, opciones, estacion);
  RevisaSello(r, carpeta, bytes, opciones, estacion);
  return r;
}

// A missing signature or stamp fails only with an anchor, when the reader asked for proof. An
// unchecked signer and a late stamp do not fail; Lineas reports them instead.
bool RevisionFirma::Falla() const {
  return firma == EstadoPrueba::Invalida || sello == EstadoPrueba::Invalida ||
         firmanteEstado == EstadoFirmante::Ajeno ||
         (anclada && (firma == EstadoPrueba::Ausente || sello == EstadoPrueba::Ausente));
}

QStringList RevisionFirma::Lineas() const {
  QStringList lineas;
  const QString nombre = TextoVisible(manifiesto);
  switch (firma) {
  case EstadoPrueba::Valida:
    // The signature itself is good in both branches, but a foreign signer must not be announced as
    // a valid signature.
    if (firmanteEstado == EstadoFirmante::Ajeno)
      lineas << QStringLiteral("firmante ajeno ") + nombre + QStringLiteral(": ") +
                    TextoVisible(motivoFirmante);
    else
      lineas << QStringLiteral("firma válida ") + nombre;
    break;
  case EstadoPrueba::Invalida:
    lineas << QStringLiteral("firma inválida ") + nombre;
    break;
  case EstadoPrueba::Ausente:
    lineas << QStringLiteral("sin firma ") + nombre;
    break;
  }
  if (!huella.isEmpty())
    lineas << QStringLiteral("firmante ") + nombre + QStringLiteral(": ") + TextoVisible(firmante) +
                  QStringLiteral(" SHA-256 ") + huella;
  // This line and the next are two answers to the same question, who signed, and at most one
  // appears. A foreign signer was already reported above.
  if (firma == EstadoPrueba::Valida && firmanteEstado == EstadoFirmante::Propio)
    lineas << QStringLiteral("firmante comprobado ") + nombre + QStringLiteral(": es ") +
                  TextoVisible(ancla);
  if (firma == EstadoPrueba::Valida && firmanteEstado == EstadoFirmante::NoComprobado)
    lineas << QStringLiteral("firmante no comprobado ") + nombre +
                  QStringLiteral(": la firma sólo se revisó con el certificado que trae el "
                                 "paquete, y eso no prueba quién lo hizo. Compare la huella "
                                 "SHA-256 de arriba con la que la estación imprime en sus "
                                 "contratos y facturas, o verifique con --huella o "
                                 "--certificado.");
  switch (sello) {
  case EstadoPrueba::Valida:
    lineas << QStringLiteral("sello válido ") + nombre + QStringLiteral(": ") + tiempo;
    break;
  case EstadoPrueba::Invalida:
    lineas << QStringLiteral("sello inválido ") + nombre;
    break;
  case EstadoPrueba::Ausente:
    lineas << QStringLiteral("sin sello ") + nombre;
    break;
  }
  // Whole units, rounded down, with days from 86400 seconds on: 180000 seconds read as 2 días,
  // 7200 as 2 horas.
  if (retrasoSelloS > 0)
    lineas << QStringLiteral("sellado ") +
                  (retrasoSelloS >= 86400 ? Cuenta(retrasoSelloS / 86400, "día", "días")
                                          : Cuenta(retrasoSelloS / 3600, "hora", "horas")) +
                  QStringLiteral(" después de generado ") + nombre;
  return lineas;
}

// Says which certificate the signature names without verifying anything, so the result is good for
// identifying a signature and not for accepting it. Empty when the .p7s is missing, unreadable or
// not CMS, or does not carry its signer's certificate.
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
  // No outside certificates are offered, so only those inside the signature can match. A negative
  // result is an error, while 0 just means that none matched.
  if (cms && CMS_set1_signers_certs(cms.get(), nullptr, 0) >= 0)
    if (STACK_OF(X509) *firmantes = CMS_get0_signers(cms.get())) {
      // The certificate still belongs to the signature, which outlives this use, so no extra
      // reference is taken, unlike in RevisaFirma.
      if (sk_X509_num(firmantes) > 0)
        huella = HuellaCertificado(sk_X509_value(firmantes, 0));
      sk_X509_free(firmantes);
    }
  ERR_clear_error();
  return huella;
}
