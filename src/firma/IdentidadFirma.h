#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The station's signing identity: an ECDSA P-256 key and the X.509 certificate that names the
// station. Each station has its own, by default a self-signed pair in the program folder's
// FIRMA/<ID de estación>/ (estacion.crt and estacion.key, made by `fedatos-cli firma crear`);
// the certificates it replaced stay in FIRMA/<ID>/anteriores/, so that its older packages still
// check as its own. Program folders of earlier versions kept one identity for all their stations
// in FIRMA/ itself: it still serves the station it names, and no other. A station with a
// certificate from its own authority names its PEM files in the ini instead ([FIRMA]
// Certificado=, Clave=; the certificate file may hold its chain after it). The key file must be
// readable by its owner only, as cabina.cnf: a key that group or others may read is refused. The
// key never leaves this class: no text, log line or message holds it.

struct ConfiguracionFirma {
  QString certificado; // absolute paths
  QString clave;
  bool enIni = false;  // named in the ini, not the FIRMA/ folder's own
  bool legada = false; // the one identity of FIRMA/ itself that earlier versions shared
  QString tsa;         // [FIRMA] TSA: the time-stamping authority's https address; empty: none
  QString tsaCA;       // [FIRMA] TSA_CA: its authority's certificates (PEM); empty: the system's
  // [FIRMA] PlazoTSA, seconds the TSA's whole answer may take (0.1 to 600; else 30)
  qint64 plazoTsaMs = 30000;
};

// The program folder's FIRMA/, with a final separator.
QString CarpetaFirma();
// The station's own FIRMA/<ID>/, with a final separator.
QString CarpetaFirmaEstacion(int idEstacion);
// The [FIRMA] section of the ini, relative paths taken from the program folder, and the
// identity of station `idEstacion`: the ini's files, else FIRMA/<ID>/ when it holds one, else
// the shared one of FIRMA/ (`legada`). 0: the shared one.
ConfiguracionFirma LeeConfiguracionFirma(int idEstacion = 0);

// The certificates that are station `idEstacion`'s own in this program folder: the one in use,
// those it replaced, and the shared one of FIRMA/ when it names this station. What a package
// of this station must be signed by. Empty when the station has none here.
struct CertificadosEstacion {
  QByteArray pem;
  QString origen; // where they are, for the reader ("FIRMA/2/ del programa")
};
CertificadosEstacion CertificadosPropiosEstacion(int idEstacion);

class IdentidadFirma {
public:
  ~IdentidadFirma();
  IdentidadFirma(IdentidadFirma &&) noexcept;
  IdentidadFirma &operator=(IdentidadFirma &&) noexcept;

  // The identity `config` names (LeeConfiguracionFirma). Nothing with `error` empty: the station has none (the ini names
  // none and FIRMA/ holds none). Nothing with `error` set: it is there but cannot be used (a
  // file missing or unreadable, a key that others may read, a key that is not the
  // certificate's), the file named in the text.
  static std::optional<IdentidadFirma> Carga(const ConfiguracionFirma &config, QString &error);

  QString Sujeto() const;
  QString Huella() const; // SHA-256 of the certificate, "AB:CD:…"
  QString Desde() const;  // validity, "2026-12-15T22:40:01Z"
  QString Hasta() const;
  // Whether the certificate names the station: its OU "Estación ID" when it has one (ours
  // do), else its CN is the station's name (a certificate of the station's own authority).
  bool NombraEstacion(int idEstacion, const QString &nombreEstacion) const;
  // The certificate and its chain as PEM: what a package's estacion.crt holds.
  QByteArray CertificadosPem() const;
  // A detached CMS signature (DER) of `datos`, the certificate and its chain included.
  // Empty, with `error` set, when it cannot be made.
  QByteArray FirmaDesprendida(const QByteArray &datos, QString &error) const;

private:
  IdentidadFirma();
  struct Datos;
  std::unique_ptr<Datos> d_;
};

// What the station editor's "Firma" page and `fedatos-cli firma mostrar` show of a station's
// identity.
struct ResumenIdentidad {
  bool tiene = false; // an identity that signs this station's batches
  QString error;      // there is one but it cannot be used, or it is another station's
  QString certificado, sujeto, desde, hasta, huella;
  int anteriores = 0;  // certificates it replaced, kept in FIRMA/<ID>/anteriores/
  bool legada = false; // the shared one of FIRMA/ of earlier versions
  QString tsa;         // the time-stamping authority, empty: none
};
ResumenIdentidad ResumeIdentidadEstacion(int idEstacion, const QString &nombreEstacion);

// `fedatos-cli firma crear`: a new key and a self-signed certificate for the station
// (CN = its name, OU = "Estación ID"), valid ten years, into FIRMA/<ID>/. An identity the
// station already has is never replaced. Returns the certificate's path; empty, with `error`
// set, on failure.
QString CreaIdentidadEstacion(int idEstacion, const QString &nombreEstacion, QString &error);
// `fedatos-cli firma reemplazar`: a new pair for a station that has one; the certificate it
// replaces is kept in FIRMA/<ID>/anteriores/ (its key is not). Returns the new certificate's
// path; empty, with `error` set, on failure (the identity in use is then unchanged).
QString ReemplazaIdentidadEstacion(int idEstacion, const QString &nombreEstacion, QString &error);
