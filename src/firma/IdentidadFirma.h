#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The station's signing identity: an ECDSA P-256 key and the X.509 certificate that names the
// station. By default a self-signed pair in the program folder's FIRMA/ (estacion.crt and
// estacion.key, made by `fedatos-cli firma crear`); a station with a certificate from its own
// authority names its PEM files in the ini instead ([FIRMA] Certificado=, Clave=; the
// certificate file may hold its chain after it). The key file must be readable by its owner
// only, as cabina.cnf: a key that group or others may read is refused. The key never leaves
// this class: no text, log line or message holds it.

struct ConfiguracionFirma {
  QString certificado; // absolute paths
  QString clave;
  bool enIni = false; // named in the ini, not the FIRMA/ folder's own
  QString tsa;        // [FIRMA] TSA: the time-stamping authority's https address; empty: none
  QString tsaCA;      // [FIRMA] TSA_CA: its authority's certificates (PEM); empty: the system's
  qint64 plazoTsaMs = 30000; // [FIRMA] PlazoTSA, seconds the TSA's whole answer may take
};

// The program folder's FIRMA/, with a final separator.
QString CarpetaFirma();
// The [FIRMA] section of the ini, relative paths taken from the program folder.
ConfiguracionFirma LeeConfiguracionFirma();

class IdentidadFirma {
public:
  ~IdentidadFirma();
  IdentidadFirma(IdentidadFirma &&) noexcept;
  IdentidadFirma &operator=(IdentidadFirma &&) noexcept;

  // The configured identity. Nothing with `error` empty: the station has none (the ini names
  // none and FIRMA/ holds none). Nothing with `error` set: it is there but cannot be used (a
  // file missing or unreadable, a key that others may read, a key that is not the
  // certificate's), the file named in the text.
  static std::optional<IdentidadFirma> Carga(QString &error);
  static std::optional<IdentidadFirma> Carga(const ConfiguracionFirma &config, QString &error);

  QString Sujeto() const;
  QString Huella() const; // SHA-256 of the certificate, "AB:CD:…"
  QString Desde() const;  // validity, "2026-12-15T22:40:01Z"
  QString Hasta() const;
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

// `fedatos-cli firma crear`: a new key and a self-signed certificate for the station
// (CN = its name, OU = "Estación ID"), valid ten years, into FIRMA/. An identity already there
// is never replaced. Returns the certificate's path; empty, with `error` set, on failure.
QString CreaIdentidadEstacion(int idEstacion, const QString &nombreEstacion, QString &error);
