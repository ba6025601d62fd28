#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A batch's manifest signed by the station and stamped by a third party's clock, in the
// standards that stock OpenSSL checks:
//   manifiesto_<…>.json.p7s  a detached CMS signature (DER) over the manifest's exact bytes,
//                            the signer's certificate included
//                            (openssl cms -verify -binary -inform DER -in X.p7s -content X.json
//                             -CAfile estacion.crt -purpose any)
//   manifiesto_<…>.json.tsr  an RFC 3161 time-stamp response whose imprint is the SHA-256 of
//                            the manifest's bytes (openssl ts -verify -data X.json -in X.tsr
//                             -CAfile tsa.pem)
//   estacion.crt             the station's certificate (and chain), written once per folder
// Files of a package are never replaced.

// The time stamp of `datos` from the RFC 3161 authority `url` (https only), asked through the
// program's HTTPS client and checked before it is accepted: its imprint, its nonce and the
// signature of the authority, whose chain must end in `archivoCA` (empty: the system's
// authorities).
struct SelloTiempo {
  QByteArray respuesta; // the DER response as the authority gave it; empty on failure
  QString tiempo;       // the authority's time, "2026-12-15T22:40:01Z"
  QString error;
};
SelloTiempo PideSelloTiempo(const QString &url, const QString &archivoCA, const QByteArray &datos,
                            qint64 plazoMs);

// What signing a new manifest left: lines for the batch's closing message, and an error when
// the station has an identity that could not sign (the batch then reports it).
struct FirmaLote {
  bool firmado = false;
  bool sellado = false;
  QString huella; // the signer's certificate fingerprint
  QStringList avisos;
  QString error;
};
// Signs the manifest just written (the bytes on disk) with the identity of the manifest's own
// station (never another station's: a certificate that does not name it signs nothing), writes
// the folder's estacion.crt when it lacks it, and asks the configured TSA for its stamp. The
// signature and the certificate are written whole under temporary names and published only
// when both are. A TSA that cannot be reached or answers wrong leaves the manifest unstamped and
// says so: it never fails the batch.
FirmaLote FirmaManifiestoLote(const QString &manifiesto);

// `fedatos-cli sellar`: every manifest of `carpeta` without a stamp that checks is stamped now
// by the configured TSA (one with a signature that does not check, or of another signer than
// the station, is left alone). A stamp that does not check (garbage, empty, a link, another
// manifest's) is kept as .tsr.invalido and replaced. One line per manifest in `lineas`; false
// when some manifest could not be stamped.
bool SellaCarpeta(const QString &carpeta, QStringList &lineas);

// The check of one manifest's signature and time stamp, on the bytes the check read.
enum class EstadoPrueba { Valida, Invalida, Ausente };

// Who must have signed. An anchor is something a forger of the package cannot change: the
// station's certificate or its fingerprint as the station gives it, or, in the station's own
// program folder, its own identity. Without one, the signature is checked only against the
// certificate inside the package, which proves nothing about who made it.
struct OpcionesRevisionFirma {
  // The certificate(s) the signer must be or chain to (--certificado).
  QString certificado;
  // The SHA-256 fingerprint the signer's certificate must have (--huella).
  QString huella;
  // The TSA's authority; empty: [FIRMA] TSA_CA of the ini, else the system's authorities.
  QString tsaCA;
  // Without the two above: the program folder's own identity of the manifest's station.
  bool identidadPropia = true;
};

// Whom the signature is by, against the anchor.
enum class EstadoFirmante {
  NoComprobado, // no anchor: only the package's own certificate
  Propio,       // the anchor's
  Ajeno,        // not the anchor's, or a certificate that does not name the manifest's station
};

struct RevisionFirma {
  QString manifiesto;
  EstadoPrueba firma = EstadoPrueba::Ausente;
  QString firmante; // subject of the certificate in the signature
  QString huella;   // its SHA-256 fingerprint
  // The folder's estacion*.crt the signature chains to (what -CAfile names); empty when none.
  QString certificado;
  QString motivoFirma;
  EstadoFirmante firmanteEstado = EstadoFirmante::NoComprobado;
  bool anclada = false; // there was an anchor for this manifest
  QString ancla;        // what it was, for the reader
  QString motivoFirmante;
  EstadoPrueba sello = EstadoPrueba::Ausente;
  QString tiempo; // the TSA's time
  QString motivoSello;
  // How long after the manifest's own time it was stamped, when more than [FIRMA]
  // RetrasoSello hours (default 24); 0 otherwise.
  qint64 retrasoSelloS = 0;
  // "firma válida|firma inválida|sin firma|firmante ajeno NOMBRE…",
  // "firmante NOMBRE: SUJETO SHA-256 HUELLA", "firmante comprobado|firmante no comprobado
  // NOMBRE: …", "sello válido NOMBRE: TIEMPO|sello inválido NOMBRE|sin sello NOMBRE",
  // "sellado N días después de generado NOMBRE".
  QStringList Lineas() const;
  // A signature or stamp that does not check, a signer that is not the station, or, with an
  // anchor, a signature or stamp missing.
  bool Falla() const;
  bool Invalida() const {
    return firma == EstadoPrueba::Invalida || sello == EstadoPrueba::Invalida;
  }
};
RevisionFirma RevisaFirmaManifiesto(const QString &carpeta, const QString &nombre,
                                    const QByteArray &bytes, const OpcionesRevisionFirma &opciones);

// The fingerprint of the certificate in the manifest's .p7s (what the affidavits print); empty
// when the manifest is not signed.
QString HuellaFirmaManifiesto(const QString &manifiesto);
