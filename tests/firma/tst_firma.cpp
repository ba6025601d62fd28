// The station's signature and a third party's time stamp on a batch's manifest, end to end:
// `fedatos-cli generar` over a private MariaDB booth, generated recordings and the real clip
// tool, with the identity made by `fedatos-cli firma crear` and a local RFC 3161 authority
// (`openssl ts -reply` behind an HTTPS server with a throw-away CA). The stock `openssl cms` and
// `openssl ts` commands are the independent checkers; `fedatos-cli verificar` must agree.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"

#include "support/ServidorHttps.h"
#include "support/ServidorMariaDB.h"
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

Salida Ejecuta(const QString &programa, const QStringList &argumentos) {
  QProcess p;
  p.start(programa, argumentos);
  if (!p.waitForFinished(300000))
    return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

Salida Openssl(const QStringList &argumentos) {
  return Ejecuta(u"openssl"_s, argumentos);
}

QStringList Manifiestos(const QString &carpeta) {
  return QDir(carpeta).entryList({u"manifiesto_*.json"_s}, QDir::Files, QDir::Name);
}

QByteArray Lee(const QString &archivo) {
  QFile f(archivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Escribe(const QString &archivo, const QByteArray &datos) {
  QFile f(archivo);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

// The stock command an advertiser runs on a signed manifest.
Salida VerificaCms(const QString &json, const QString &ca) {
  return Openssl({u"cms"_s, u"-verify"_s, u"-binary"_s, u"-inform"_s, u"DER"_s, u"-in"_s,
                  json + u".p7s"_s, u"-content"_s, json, u"-CAfile"_s, ca, u"-purpose"_s, u"any"_s,
                  u"-out"_s, u"/dev/null"_s});
}

Salida VerificaTs(const QString &json, const QString &ca) {
  return Openssl(
      {u"ts"_s, u"-verify"_s, u"-data"_s, json, u"-in"_s, json + u".tsr"_s, u"-CAfile"_s, ca});
}

// "AB:CD:…" as openssl prints the certificate's SHA-256 fingerprint.
QString HuellaOpenssl(const QString &certificado) {
  const Salida s =
      Openssl({u"x509"_s, u"-noout"_s, u"-fingerprint"_s, u"-sha256"_s, u"-in"_s, certificado});
  return s.out.trimmed().section(u'=', 1);
}

// A key and self-signed certificate made by openssl, not by the program.
bool ClaveAjena(const QString &carpeta, const QString &nombre,
                const QString &sujeto = u"/CN=Otra estación"_s) {
  return Openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                  u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s,
                  carpeta + u'/' + nombre + u".key"_s, u"-out"_s,
                  carpeta + u'/' + nombre + u".crt"_s, u"-days"_s, u"2"_s, u"-utf8"_s, u"-subj"_s,
                  sujeto})
             .codigo == 0;
}

// A detached signature of `json` by someone's own key, as openssl makes it.
bool FirmaConOpenssl(const QString &json, const QString &crt, const QString &key) {
  QFile::remove(json + u".p7s"_s);
  return Openssl({u"cms"_s, u"-sign"_s, u"-binary"_s, u"-in"_s, json, u"-signer"_s, crt,
                  u"-inkey"_s, key, u"-outform"_s, u"DER"_s, u"-out"_s, json + u".p7s"_s})
             .codigo == 0;
}

QJsonObject LeeJson(const QString &archivo) {
  return QJsonDocument::fromJson(Lee(archivo)).object();
}

} // namespace

class TestFirma : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ServidorHttps> https_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  QString grabaciones_;
  int estacion_ = 0;
  int lotes_ = 0;
  // Everything the program printed, to be searched for the key at the end.
  QString impreso_;

  Salida Cli(const QString &orden, QStringList argumentos) {
    return CliEn(*programa_, orden, std::move(argumentos));
  }
  // The command run in another program folder: an advertiser's, or a forger's.
  Salida CliEn(const ProgramaTemporal &programa, const QString &orden, QStringList argumentos) {
    argumentos.prepend(orden);
    argumentos << u"--carpeta"_s << programa.carpeta();
    if (orden == u"generar"_s)
      argumentos << u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s;
    const Salida s = Ejecuta(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
    impreso_ += s.out + s.err;
    return s;
  }
  // The day's commercials into a new folder; the folder.
  QString Genera(Salida &s, int estacion = 0, QString salida = {}) {
    if (salida.isEmpty())
      salida = dir_.path() + u"/lote"_s + QString::number(++lotes_);
    s = Cli(u"generar"_s, {u"--estacion"_s, QString::number(estacion ? estacion : estacion_),
                           u"--desde"_s, u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s,
                           u"--comerciales"_s, u"--salida"_s, salida, u"--margen"_s, u"1"_s});
    return salida;
  }
  QString CarpetaFirma(int estacion = 0) const {
    return programa_->carpeta() + u"FIRMA/"_s + QString::number(estacion ? estacion : estacion_) +
           u'/';
  }
  QString ClaveEstacion(int estacion = 0) const {
    return CarpetaFirma(estacion) + u"estacion.key"_s;
  }
  QString CertificadoEstacion(int estacion = 0) const {
    return CarpetaFirma(estacion) + u"estacion.crt"_s;
  }
  void CreaIdentidad(int estacion = 0) {
    const Salida s = Cli(u"firma"_s, {u"crear"_s, u"--estacion"_s,
                                      QString::number(estacion ? estacion : estacion_)});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
  }
  Salida Mostrar(int estacion = 0) {
    return Cli(u"firma"_s,
               {u"mostrar"_s, u"--estacion"_s, QString::number(estacion ? estacion : estacion_)});
  }
  void ConTsa(const QString &url) {
    programa_->EscribeIni(u"FIRMA"_s, u"TSA"_s, url);
    programa_->EscribeIni(u"FIRMA"_s, u"TSA_CA"_s, https_->archivoCA());
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(0, 0, 0));
    for (const auto &[inicio, clave, anunciante] :
         {std::tuple{F(10, 10, 0), u"C1"_s, u"Farmacias Sol"_s},
          std::tuple{F(10, 20, 0), u"C2"_s, u"Refrescos Luna"_s}}) {
      RegistroCabina e;
      e.Fecha = inicio;
      e.FechaFin = inicio.masSegundos(10);
      e.Duracion = 10;
      e.TipoAudio = 2;
      e.Clave = clave;
      e.Titulo = u"Spot "_s + clave;
      e.Interprete = anunciante;
      e.Fuente = u"PAUTA"_s;
      servidor_->InsertaEvento(e);
    }
    grabaciones_ = dir_.path() + u"/grabalia/"_s;
    QDir().mkpath(grabaciones_ + u"2024 03"_s);
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + u"2024 03"_s, F(10, 0, 0), o);
    https_ = std::make_unique<ServidorHttps>();
    QVERIFY2(https_->activo(), qPrintable(https_->error()));
    QVERIFY2(https_->ActivaTsa(), qPrintable(https_->error()));
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ = programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_);
  }
  void cleanup() {
    // Whatever the program wrote to its log and dumps is searched for the key too.
    if (programa_ && QFile::exists(ClaveEstacion())) {
      const QByteArray clave = Lee(ClaveEstacion());
      QDirIterator it(programa_->carpeta(), QDir::Files, QDirIterator::Subdirectories);
      QByteArray escrito;
      while (it.hasNext()) {
        const QString f = it.next();
        if (!f.contains(u"/FIRMA/"_s))
          escrito += Lee(f);
      }
      for (const QByteArray &linea : clave.split('\n'))
        if (linea.size() > 20 && !linea.startsWith("-----")) {
          QVERIFY2(!escrito.contains(linea), "la clave apareció en un archivo del programa");
          QVERIFY2(!impreso_.toUtf8().contains(linea), "la clave apareció en lo impreso");
        }
    }
    programa_.reset();
  }
  void cleanupTestCase() {
    https_.reset();
    servidor_.reset();
  }

  // "firma crear" makes a 0600 key and a certificate naming the station; "mostrar" gives its
  // subject, dates and the fingerprint openssl computes; a second "crear" replaces nothing.
  void crearYMostrar() {
    Salida s = Mostrar();
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"no tiene identidad de firma"_s), qPrintable(s.err));
    CreaIdentidad();
    QCOMPARE(QFile::permissions(ClaveEstacion()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser);
    QVERIFY(Lee(ClaveEstacion()).startsWith("-----BEGIN PRIVATE KEY-----"));
    const Salida texto = Openssl({u"x509"_s, u"-noout"_s, u"-text"_s, u"-nameopt"_s, u"utf8"_s,
                                  u"-in"_s, CertificadoEstacion()});
    QVERIFY2(texto.out.contains(u"Subject: CN=Radio 98.5, OU=Estación "_s +
                                QString::number(estacion_) + u'\n'),
             qPrintable(texto.out));
    QVERIFY2(texto.out.contains(u"ASN1 OID: prime256v1"_s), qPrintable(texto.out));
    const QString huella = HuellaOpenssl(CertificadoEstacion());
    QVERIFY(huella.size() == 95);
    s = Mostrar();
    QCOMPARE(s.codigo, 0);
    QVERIFY2(s.out.contains(u"Huella SHA-256: "_s + huella + u'\n'), qPrintable(s.out));
    QVERIFY2(s.out.contains(u"Radio 98.5"_s), qPrintable(s.out));
    QVERIFY(QRegularExpression(u"Válido desde: \\d{4}-\\d\\d-\\d\\dT"_s).match(s.out).hasMatch());
    QVERIFY(QRegularExpression(u"Válido hasta: \\d{4}-"_s).match(s.out).hasMatch());

    const QByteArray clave = Lee(ClaveEstacion());
    s = Cli(u"firma"_s, {u"crear"_s, u"--estacion"_s, QString::number(estacion_)});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"no se reemplaza"_s), qPrintable(s.err));
    QCOMPARE(Lee(ClaveEstacion()), clave);
    s = Cli(u"firma"_s, {u"crear"_s, u"--estacion"_s, u"9999"_s});
    QCOMPARE(s.codigo, 1);
  }

  // Without an identity the batch is as before, and its closing message says it is unsigned.
  void sinIdentidad() {
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY2(s.out.contains(u"El paquete no está firmado"_s), qPrintable(s.out));
    const QString json = Manifiestos(salida).value(0);
    QVERIFY(!json.isEmpty());
    QVERIFY(!QFile::exists(salida + u'/' + json + u".p7s"_s));
    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(v.out.startsWith(u"sin firma "_s + json + u"\nsin sello "_s + json + u'\n'),
             qPrintable(v.out));
  }

  // A batch's signature is accepted by `openssl cms -verify` and by verificar, which names the
  // signer's fingerprint; the folder holds the station's certificate; every affidavit page
  // prints the fingerprint. One byte changed in the manifest fails both.
  void loteFirmado() {
    CreaIdentidad();
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString huella = HuellaOpenssl(CertificadoEstacion());
    QVERIFY2(s.out.contains(u"Manifiesto firmado por la estación (certificado SHA-256 "_s + huella),
             qPrintable(s.out));
    QVERIFY2(s.out.contains(u"Sin sello de tiempo"_s), qPrintable(s.out));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    QCOMPARE(Lee(salida + u"/estacion.crt"_s), Lee(CertificadoEstacion()));
    const Salida cms = VerificaCms(json, salida + u"/estacion.crt"_s);
    QVERIFY2(cms.codigo == 0, qPrintable(cms.err));
    QVERIFY2(cms.err.contains(u"Verification successful"_s), qPrintable(cms.err));
    // The signature is over the manifest's bytes: DER, detached, the certificate inside.
    const Salida estructura = Openssl(
        {u"cms"_s, u"-cmsout"_s, u"-print"_s, u"-inform"_s, u"DER"_s, u"-in"_s, json + u".p7s"_s});
    QVERIFY2(estructura.out.contains(u"eContent: <ABSENT>"_s), qPrintable(estructura.out));
    QVERIFY2(estructura.out.contains(u"Radio 98.5"_s), qPrintable(estructura.out));

    // In the station's own program folder its identity is the anchor: the signer is checked,
    // and a package without its time stamp is incomplete.
    Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    const QString nombre = QFileInfo(json).fileName();
    QVERIFY2(v.out.startsWith(u"firma válida "_s + nombre + u"\nfirmante "_s + nombre + u": "_s),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u" SHA-256 "_s + huella + u"\nfirmante comprobado "_s + nombre +
                            u": es la identidad de la estación "_s),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u"\nsin sello "_s + nombre + u"\nok "_s), qPrintable(v.out));
    QVERIFY2(v.err.contains(u"falta el sello de tiempo"_s), qPrintable(v.err));
    // One signature counted in the singular.
    QVERIFY2(v.out.contains(u"\nFirmas: 1 válida, 0 inválidas, 0 sin firma; sellos: 0 válidos, 0 "
                            "inválidos, 1 sin sello.\n"_s),
             qPrintable(v.out));
    // Elsewhere, without an anchor, the signature is said to prove nothing about its signer.
    const ProgramaTemporal anunciante;
    v = CliEn(anunciante, u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(v.out.contains(u"\nfirmante no comprobado "_s + nombre + u": "_s), qPrintable(v.out));
    QVERIFY2(v.out.contains(u"contratos y facturas"_s), qPrintable(v.out));

    // Every page of every affidavit names the signing certificate.
    const QStringList pdfs = QDir(salida).entryList({u"constancia_*.pdf"_s}, QDir::Files);
    QCOMPARE(pdfs.size(), 2);
    for (const QString &pdf : pdfs) {
      const Salida t = Ejecuta(u"pdftotext"_s,
                               {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, salida + u'/' + pdf, u"-"_s});
      const QStringList paginas = t.out.split(u'\f', Qt::SkipEmptyParts);
      QVERIFY(!paginas.isEmpty());
      for (const QString &pagina : paginas)
        if (!pagina.trimmed().isEmpty())
          QVERIFY2(QString(pagina).remove(u' ').contains(huella), qPrintable(pagina));
    }

    // One byte of the manifest changed (its JSON still reads the same clips).
    QByteArray bytes = Lee(json);
    const qsizetype espacio = bytes.indexOf("\n  ") + 1;
    QVERIFY(espacio > 0);
    bytes[espacio] = '\t';
    QVERIFY(Escribe(json, bytes));
    const Salida alterado = VerificaCms(json, salida + u"/estacion.crt"_s);
    QVERIFY(alterado.codigo != 0);
    QVERIFY2(alterado.err.contains(u"Verification failure"_s), qPrintable(alterado.err));
    v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.startsWith(u"firma inválida "_s + nombre + u'\n'), qPrintable(v.out));
    // The clips themselves still match: only the signature tells.
    QVERIFY2(v.out.contains(u"2 ok, 0 alterados"_s), qPrintable(v.out));
  }

  // A signature by a key that is not the station's fails, and so does the station's signature
  // checked against a certificate that is not the station's.
  void certificadoAjeno_data() {
    QTest::addColumn<bool>("firmaAjena");
    QTest::newRow("manifiesto firmado por otra clave") << true;
    QTest::newRow("firma revisada con otro certificado") << false;
  }
  void certificadoAjeno() {
    QFETCH(bool, firmaAjena);
    CreaIdentidad();
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    const QString nombre = QFileInfo(json).fileName();
    const QString otra = dir_.path() + u"/otra"_s + QString::number(lotes_);
    QVERIFY(QDir().mkpath(otra));
    QVERIFY(ClaveAjena(otra, u"otra"_s));
    QString confianza = salida + u"/estacion.crt"_s;
    QStringList opciones;
    if (firmaAjena) {
      // Someone else's valid signature of the very same bytes, put in the station's place.
      QVERIFY(QFile::remove(json + u".p7s"_s));
      QCOMPARE(Openssl({u"cms"_s, u"-sign"_s, u"-binary"_s, u"-in"_s, json, u"-signer"_s,
                        otra + u"/otra.crt"_s, u"-inkey"_s, otra + u"/otra.key"_s, u"-outform"_s,
                        u"DER"_s, u"-out"_s, json + u".p7s"_s})
                   .codigo,
               0);
      QCOMPARE(VerificaCms(json, otra + u"/otra.crt"_s).codigo, 0);
    } else {
      confianza = otra + u"/otra.crt"_s;
      opciones << u"--certificado"_s << confianza;
    }
    QVERIFY(VerificaCms(json, confianza).codigo != 0);
    const Salida v = Cli(u"verificar"_s, QStringList{salida} + opciones);
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.startsWith(u"firmante ajeno "_s + nombre + u": "_s), qPrintable(v.out));
    // The signer shown is whoever signed, for the reader to compare.
    const QString firmante =
        HuellaOpenssl(firmaAjena ? otra + u"/otra.crt"_s : CertificadoEstacion());
    QVERIFY2(v.out.contains(u" SHA-256 "_s + firmante + u'\n'), qPrintable(v.out));
  }

  // A station whose certificate comes from its own authority names the PEM files in the ini; the
  // folder's estacion.crt then holds the chain, and openssl checks the signature with it.
  void certificadoDeAutoridadPropia() {
    const QString ca = dir_.path() + u"/autoridad"_s;
    QVERIFY(QDir().mkpath(ca));
    QVERIFY(ClaveAjena(ca, u"raiz"_s));
    QVERIFY(Escribe(ca + u"/ext"_s, "basicConstraints=CA:FALSE\n"
                                    "keyUsage=critical,digitalSignature\n"));
    QCOMPARE(
        Openssl({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                 u"-nodes"_s, u"-keyout"_s, ca + u"/estacion.key"_s, u"-out"_s,
                 ca + u"/estacion.csr"_s, u"-subj"_s, u"/CN=Radio 98.5/O=Grupo Radial"_s})
            .codigo,
        0);
    QCOMPARE(Openssl({u"x509"_s, u"-req"_s, u"-in"_s, ca + u"/estacion.csr"_s, u"-CA"_s,
                      ca + u"/raiz.crt"_s, u"-CAkey"_s, ca + u"/raiz.key"_s, u"-CAcreateserial"_s,
                      u"-days"_s, u"2"_s, u"-extfile"_s, ca + u"/ext"_s, u"-out"_s,
                      ca + u"/estacion.crt"_s})
                 .codigo,
             0);
    QVERIFY(
        Escribe(ca + u"/cadena.pem"_s, Lee(ca + u"/estacion.crt"_s) + Lee(ca + u"/raiz.crt"_s)));
    QVERIFY(QFile::setPermissions(ca + u"/estacion.key"_s,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    programa_->EscribeIni(u"FIRMA"_s, u"Certificado"_s, QString(ca + u"/cadena.pem"_s));
    programa_->EscribeIni(u"FIRMA"_s, u"Clave"_s, QString(ca + u"/estacion.key"_s));
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    // The advertiser may trust the station's authority alone, or the folder's certificate file.
    QCOMPARE(VerificaCms(json, ca + u"/raiz.crt"_s).codigo, 0);
    QCOMPARE(VerificaCms(json, salida + u"/estacion.crt"_s).codigo, 0);
    // The station's anchor is the ini's certificate; the package is unstamped.
    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.contains(u" SHA-256 "_s + HuellaOpenssl(ca + u"/estacion.crt"_s) +
                            u"\nfirmante comprobado "_s),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u"\nsin sello "_s), qPrintable(v.out));
  }

  // A key file that group or others may read is refused, with a message naming it: nothing is
  // signed with it.
  void claveLegiblePorOtros_data() {
    QTest::addColumn<int>("permisos");
    QTest::newRow("grupo") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup);
    QTest::newRow("otros") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadOther);
  }
  void claveLegiblePorOtros() {
    QFETCH(int, permisos);
    CreaIdentidad();
    QVERIFY(QFile::setPermissions(ClaveEstacion(), QFileDevice::Permissions(permisos)));
    Salida s = Mostrar();
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(ClaveEstacion() + u" guarda la clave de firma"_s), qPrintable(s.err));
    QVERIFY2(s.err.contains(u"chmod 600"_s), qPrintable(s.err));
    const QString salida = Genera(s);
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"El manifiesto no se firmó"_s), qPrintable(s.err));
    QVERIFY2(s.err.contains(ClaveEstacion()), qPrintable(s.err));
    const QString json = Manifiestos(salida).value(0);
    QVERIFY(!json.isEmpty());
    QVERIFY(!QFile::exists(salida + u'/' + json + u".p7s"_s));
  }

  // Another user of the same program folder cannot reach FIRMA/ (0700): the station has an
  // identity this user cannot use, which is an error naming the certificate, never "none".
  void identidadDeOtroUsuario() {
    if (geteuid() != 0)
      QSKIP("Correr como otro usuario requiere root.");
    CreaIdentidad();
    QVERIFY(QFile::setPermissions(programa_->carpeta(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup));
    const QString casa = dir_.path() + u"/casa"_s;
    QVERIFY(QDir().mkpath(casa));
    QVERIFY(QFile::setPermissions(casa, QFileDevice::Permissions(0x7777)));
    const Salida s =
        Ejecuta(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                               u"env"_s, u"HOME="_s + casa, u"TMPDIR="_s + casa,
                               QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), u"firma"_s,
                               u"mostrar"_s, u"--estacion"_s, QString::number(estacion_),
                               u"--carpeta"_s, programa_->carpeta()});
    impreso_ += s.out + s.err;
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"No se pudo leer el certificado de firma "_s + CertificadoEstacion()),
             qPrintable(s.err));
    QVERIFY2(!s.err.contains(u"no tiene identidad"_s), qPrintable(s.err));
  }

  // With a TSA the manifest is stamped; `openssl ts -verify` accepts the token against the TSA's
  // authority, verificar shows its time, and a changed manifest fails both.
  void selloDeTiempo() {
    CreaIdentidad();
    ConTsa(https_->url(u"tsa"_s));
    const qsizetype antes = https_->peticiones().count(u"/tsa"_s);
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(https_->peticiones().count(u"/tsa"_s), antes + 1);
    QVERIFY2(s.out.contains(u"Sello de tiempo de 127.0.0.1: "_s), qPrintable(s.out));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    const QString nombre = QFileInfo(json).fileName();
    const Salida ts = VerificaTs(json, https_->archivoCA());
    QVERIFY2(ts.codigo == 0, qPrintable(ts.out + ts.err));
    QVERIFY2(ts.out.contains(u"Verification: OK"_s), qPrintable(ts.out));
    // The token's imprint is the manifest's SHA-256, as sha256 of the file gives it.
    const QString suma = QString::fromLatin1(
        QCryptographicHash::hash(Lee(json), QCryptographicHash::Sha256).toHex());
    const Salida imprint = Openssl({u"ts"_s, u"-verify"_s, u"-digest"_s, suma, u"-in"_s,
                                    json + u".tsr"_s, u"-CAfile"_s, https_->archivoCA()});
    QVERIFY2(imprint.codigo == 0, qPrintable(imprint.out + imprint.err));
    Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(QRegularExpression(u"\\nsello válido "_s + QRegularExpression::escape(nombre) +
                                u": \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\nok "_s)
                 .match(v.out)
                 .hasMatch(),
             qPrintable(v.out));

    // A stamp by an authority the reader does not trust is no stamp.
    const QString otra = dir_.path() + u"/otra-autoridad"_s;
    QVERIFY(QDir().mkpath(otra));
    QVERIFY(ClaveAjena(otra, u"ca"_s));
    QVERIFY(VerificaTs(json, otra + u"/ca.crt"_s).codigo != 0);
    v = Cli(u"verificar"_s, {salida, u"--tsa-ca"_s, otra + u"/ca.crt"_s});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.contains(u"\nsello inválido "_s + nombre + u'\n'), qPrintable(v.out));

    QByteArray bytes = Lee(json);
    bytes[bytes.indexOf("\n  ") + 1] = '\t';
    QVERIFY(Escribe(json, bytes));
    QVERIFY(VerificaTs(json, https_->archivoCA()).codigo != 0);
    v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.contains(u"\nsello inválido "_s + nombre + u'\n'), qPrintable(v.out));
  }

  // A TSA that is down or answers garbage leaves the batch complete and unstamped, with the
  // message; `sellar` stamps it afterwards, and a second run finds nothing to do.
  void tsaQueFalla_data() {
    QTest::addColumn<QString>("ruta");
    QTest::newRow("caída") << QString();
    QTest::newRow("basura") << u"basura"_s;
  }
  void tsaQueFalla() {
    QFETCH(QString, ruta);
    CreaIdentidad();
    QString url = https_->url(ruta);
    if (ruta.isEmpty()) {
      // A port that nothing listens on.
      QTcpServer libre;
      QVERIFY(libre.listen(QHostAddress::LocalHost));
      url = u"https://127.0.0.1:%1/tsa"_s.arg(libre.serverPort());
    }
    ConTsa(url);
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    QVERIFY2(s.out.contains(u"2 de 2 fedatos generados"_s), qPrintable(s.out));
    QVERIFY2(s.out.contains(u"El paquete quedó sin sello de tiempo"_s), qPrintable(s.out));
    QVERIFY2(s.out.contains(u"fedatos-cli sellar "_s), qPrintable(s.out));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    const QString nombre = QFileInfo(json).fileName();
    QVERIFY(QFile::exists(json + u".p7s"_s));
    QVERIFY(!QFile::exists(json + u".tsr"_s));
    Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.contains(u"\nsin sello "_s + nombre + u'\n'), qPrintable(v.out));

    // While the TSA still fails, sellar says so and leaves nothing behind.
    s = Cli(u"sellar"_s, {salida});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.out.startsWith(u"sin sello "_s + nombre + u": "_s), qPrintable(s.out));
    QVERIFY(!QFile::exists(json + u".tsr"_s));

    ConTsa(https_->url(u"tsa"_s));
    s = Cli(u"sellar"_s, {salida});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    QVERIFY2(s.out.startsWith(u"sellado "_s + nombre + u": "_s), qPrintable(s.out));
    const Salida ts = VerificaTs(json, https_->archivoCA());
    QVERIFY2(ts.codigo == 0, qPrintable(ts.out + ts.err));
    const QByteArray token = Lee(json + u".tsr"_s);
    s = Cli(u"sellar"_s, {salida});
    QCOMPARE(s.codigo, 0);
    QCOMPARE(s.out, u"ya sellado "_s + nombre + u'\n');
    QCOMPARE(Lee(json + u".tsr"_s), token);
    v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(v.out.contains(u"\nsello válido "_s + nombre + u": "_s), qPrintable(v.out));
  }

  // The forger's package: a manifest changed, signed with the forger's own key under a
  // certificate that names the station as ours do, that certificate copied over estacion.crt,
  // and stamped by `sellar` from the forger's own program folder. Against the station's
  // identity, its certificate or its fingerprint it is "firmante ajeno"; without any of them
  // it is "firmante no comprobado", showing the forger's fingerprint and how late it was stamped.
  void paqueteFalsificado() {
    CreaIdentidad();
    ConTsa(https_->url(u"tsa"_s));
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    const QString nombre = QFileInfo(json).fileName();
    QVERIFY(QFile::exists(json + u".tsr"_s));

    QJsonObject m = LeeJson(json);
    const QDateTime generado = QDateTime::fromString(m[u"generado"_s].toString(), Qt::ISODate);
    QVERIFY(generado.isValid());
    m[u"generado"_s] = generado.addDays(-3).toString(Qt::ISODate);
    m[u"usuario"_s] = u"falsificador"_s;
    QVERIFY(Escribe(json, QJsonDocument(m).toJson(QJsonDocument::Indented)));
    const QString forja = dir_.path() + u"/forja"_s + QString::number(lotes_);
    QVERIFY(QDir().mkpath(forja));
    QVERIFY(ClaveAjena(forja, u"forja"_s,
                       u"/CN=Radio 98.5/OU=Estación "_s + QString::number(estacion_)));
    QVERIFY(FirmaConOpenssl(json, forja + u"/forja.crt"_s, forja + u"/forja.key"_s));
    QVERIFY(QFile::remove(salida + u"/estacion.crt"_s));
    QVERIFY(QFile::copy(forja + u"/forja.crt"_s, salida + u"/estacion.crt"_s));
    QVERIFY(QFile::remove(json + u".tsr"_s));
    ProgramaTemporal falsificador;
    falsificador.EscribeIni(u"FIRMA"_s, u"TSA"_s, https_->url(u"tsa"_s));
    falsificador.EscribeIni(u"FIRMA"_s, u"TSA_CA"_s, https_->archivoCA());
    s = CliEn(falsificador, u"sellar"_s, {salida});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    // The stock command agrees: the station's certificate does not check this signature.
    QVERIFY(VerificaCms(json, CertificadoEstacion()).codigo != 0);

    const QString forjador = HuellaOpenssl(forja + u"/forja.crt"_s);
    const ProgramaTemporal anunciante;
    const QList<std::pair<const ProgramaTemporal *, QStringList>> anclas{
        {programa_.get(), {}},
        {&anunciante, {u"--certificado"_s, CertificadoEstacion()}},
        {&anunciante, {u"--huella"_s, HuellaOpenssl(CertificadoEstacion()).toLower()}},
    };
    for (const auto &[programa, opciones] : anclas) {
      const Salida v = CliEn(*programa, u"verificar"_s, QStringList{salida} + opciones);
      QVERIFY2(v.codigo == 1, qPrintable(opciones.join(u' ') + u'\n' + v.out));
      QVERIFY2(v.out.startsWith(u"firmante ajeno "_s + nombre + u": "_s), qPrintable(v.out));
      QVERIFY2(v.out.contains(u" SHA-256 "_s + forjador + u'\n'), qPrintable(v.out));
      QVERIFY2(!v.out.contains(u"firma válida"_s), qPrintable(v.out));
      QVERIFY2(v.out.contains(u"Firmas: 0 válidas, 1 de un firmante ajeno"_s), qPrintable(v.out));
    }
    const Salida v =
        CliEn(anunciante, u"verificar"_s, {salida, u"--tsa-ca"_s, https_->archivoCA()});
    QVERIFY2(v.codigo == 0, qPrintable(v.out + v.err));
    QVERIFY2(v.out.startsWith(u"firma válida "_s + nombre + u"\nfirmante "_s + nombre),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u" SHA-256 "_s + forjador + u"\nfirmante no comprobado "_s + nombre +
                            u": la firma sólo se revisó con el certificado que trae el paquete"_s),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u"\nsellado 3 días después de generado "_s + nombre + u'\n'),
             qPrintable(v.out));

    // The station's clerk, in the station's own program folder, is not handed the forgery as
    // the station's package to send.
    const Salida z = CliEn(*programa_, u"paquete"_s, {salida, u"--zip"_s});
    QVERIFY2(z.codigo == 1, qPrintable(z.out + z.err));
    QVERIFY2(z.err.contains(u"no pasa la verificación"_s), qPrintable(z.err));
    QCOMPARE(QDir(salida).entryList({u"*.zip"_s}, QDir::Files), QStringList());
  }

  // The forger's other package: signature and stamp deleted. With the station's certificate
  // that is a failure, not a mere "sin firma".
  void paqueteSinFirmaNiSello() {
    CreaIdentidad();
    ConTsa(https_->url(u"tsa"_s));
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    const QString nombre = QFileInfo(json).fileName();
    QVERIFY(QFile::remove(json + u".p7s"_s));
    QVERIFY(QFile::remove(json + u".tsr"_s));
    const ProgramaTemporal anunciante;
    Salida v =
        CliEn(anunciante, u"verificar"_s, {salida, u"--certificado"_s, CertificadoEstacion()});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.startsWith(u"sin firma "_s + nombre + u"\nsin sello "_s + nombre + u'\n'),
             qPrintable(v.out));
    QVERIFY2(v.err.contains(nombre + u": firma: falta la firma"_s), qPrintable(v.err));
    QVERIFY2(v.err.contains(nombre + u": sello: falta el sello de tiempo"_s), qPrintable(v.err));
    v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
  }

  // Two stations, each with its own identity in FIRMA/<ID>/: each batch is signed by its own
  // station, and the stock openssl accepts each package only with its own station's
  // certificate. While only the first has one, the second's batch is left unsigned.
  void dosEstaciones() {
    const int segunda =
        programa_->AgregaEstacion(u"Estéreo Uno"_s, servidor_->host(), grabaciones_);
    CreaIdentidad();
    Salida s;
    const QString sinFirmar = Genera(s, segunda);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY2(s.out.contains(u"El paquete no está firmado"_s), qPrintable(s.out));
    QVERIFY(QDir(sinFirmar).entryList({u"*.p7s"_s}, QDir::Files).isEmpty());
    CreaIdentidad(segunda);
    QVERIFY(QFile::exists(ClaveEstacion(segunda)));
    QVERIFY(Lee(CertificadoEstacion()) != Lee(CertificadoEstacion(segunda)));

    const QString primero = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString segundo = Genera(s, segunda);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString json1 = primero + u'/' + Manifiestos(primero).value(0);
    const QString json2 = segundo + u'/' + Manifiestos(segundo).value(0);
    QCOMPARE(VerificaCms(json1, CertificadoEstacion()).codigo, 0);
    QVERIFY(VerificaCms(json1, CertificadoEstacion(segunda)).codigo != 0);
    QCOMPARE(VerificaCms(json2, CertificadoEstacion(segunda)).codigo, 0);
    QVERIFY(VerificaCms(json2, CertificadoEstacion()).codigo != 0);
    for (const auto &[carpeta, estacion, nombre] :
         {std::tuple{primero, estacion_, u"Radio 98.5"_s},
          std::tuple{segundo, segunda, u"Estéreo Uno"_s}}) {
      const Salida v = Cli(u"verificar"_s, {carpeta});
      QVERIFY2(v.out.contains(u": OU=Estación "_s + QString::number(estacion) + u",CN="_s + nombre +
                              u" SHA-256 "_s + HuellaOpenssl(CertificadoEstacion(estacion))),
               qPrintable(v.out));
      QVERIFY2(v.out.contains(u"\nfirmante comprobado "_s), qPrintable(v.out));
    }
  }

  // Two certificates in one folder, "estacion.crt" and "estacion (2).crt": two stations'
  // packages, or one station's before and after "firma reemplazar". Each page names for the
  // auditor's openssl the certificate that checks its own manifest; the pages still check as
  // the program's own, and the .zip is named after every station in it.
  void dosCertificadosEnUnaCarpeta_data() {
    QTest::addColumn<bool>("reemplazar");
    QTest::addColumn<QString>("zip");
    QTest::newRow("dos estaciones") << false << u"Estéreo Uno y Radio 98.5_20240315.zip"_s;
    QTest::newRow("firma reemplazar") << true << u"Radio 98.5_20240315.zip"_s;
  }
  void dosCertificadosEnUnaCarpeta() {
    QFETCH(bool, reemplazar);
    QFETCH(QString, zip);
    const int otra =
        reemplazar ? estacion_
                   : programa_->AgregaEstacion(u"Estéreo Uno"_s, servidor_->host(), grabaciones_);
    CreaIdentidad();
    if (!reemplazar)
      CreaIdentidad(otra);
    ConTsa(https_->url(u"tsa"_s));
    Salida s;
    const QString carpeta = Genera(s, otra);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    if (reemplazar) {
      s = Cli(u"firma"_s, {u"reemplazar"_s, u"--estacion"_s, QString::number(estacion_)});
      QVERIFY2(s.codigo == 0, qPrintable(s.err));
    }
    Genera(s, 0, carpeta);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(QDir(carpeta).entryList({u"estacion*.crt"_s}, QDir::Files, QDir::Name),
             QStringList({u"estacion (2).crt"_s, u"estacion.crt"_s}));
    const QStringList paginas =
        QDir(carpeta).entryList({u"index*.html"_s}, QDir::Files, QDir::Name);
    QCOMPARE(paginas, QStringList({u"index (2).html"_s, u"index.html"_s}));
    QStringList certificados;
    // The commands as the auditor reads them in the page shown by Chromium, run as they stand.
    const QRegularExpression orden(
        u"-content ('[^']*'|\\S+) -CAfile ('[^']*'|\\S+) -purpose any"_s);
    const auto sinComillas = [](QString n) {
      return n.startsWith(u'\'') ? n.mid(1, n.size() - 2) : n;
    };
    for (const QString &p : paginas) {
      const Salida n =
          Ejecuta(u"/usr/bin/python3"_s,
                  {u"" FEDATOS_FUENTES_DIR "/tests/pagina/navegador.py"_s, carpeta + u'/' + p});
      QVERIFY2(n.codigo == 0, qPrintable(n.err));
      const QString ordenes = QJsonDocument::fromJson(n.out.toUtf8())
                                  .object()
                                  .value(u"datos"_s)
                                  .toObject()
                                  .value(u"ordenes"_s)
                                  .toString();
      const QRegularExpressionMatch m = orden.match(ordenes);
      QVERIFY2(m.hasMatch(), qPrintable(p + u": "_s + ordenes));
      const QString crt = sinComillas(m.captured(2));
      certificados << crt;
      const Salida v =
          VerificaCms(carpeta + u'/' + sinComillas(m.captured(1)), carpeta + u'/' + crt);
      QVERIFY2(v.codigo == 0, qPrintable(p + u": "_s + crt + u": "_s + v.err));
    }
    QCOMPARE(certificados.size(), 2);
    QVERIFY(certificados.value(0) != certificados.value(1));
    const Salida v = Cli(u"verificar"_s, {carpeta});
    QVERIFY2(v.codigo == 0 && !v.out.contains(u"pagina alterada"_s), qPrintable(v.out + v.err));

    const Salida z = Cli(u"paquete"_s, {carpeta, u"--zip"_s});
    QVERIFY2(z.codigo == 0, qPrintable(z.out + z.err));
    QCOMPARE(QDir(carpeta).entryList({u"*.zip"_s}, QDir::Files), QStringList({zip}));
  }

  // A certificate named in the ini that names another station signs nothing of this one: the
  // batch says why and fails, and no signature is left.
  void certificadoDeOtraEstacionEnIni() {
    const QString otra = dir_.path() + u"/ini-otra"_s;
    QVERIFY(QDir().mkpath(otra));
    QVERIFY(ClaveAjena(otra, u"otra"_s, u"/CN=Estéreo Uno"_s));
    QVERIFY(QFile::setPermissions(otra + u"/otra.key"_s,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    programa_->EscribeIni(u"FIRMA"_s, u"Certificado"_s, QString(otra + u"/otra.crt"_s));
    programa_->EscribeIni(u"FIRMA"_s, u"Clave"_s, QString(otra + u"/otra.key"_s));
    Salida s;
    const QString salida = Genera(s);
    QCOMPARE(s.codigo, 1);
    // The batch's error list writes each message as a sentence, in lower case after its first
    // letter.
    QVERIFY2(s.err.contains(u"El manifiesto no se firmó: el certificado "_s + otra +
                                u"/otra.crt (CN=Estéreo Uno) no nombra a la estación "_s +
                                QString::number(estacion_) + u" (Radio 98.5)"_s,
                            Qt::CaseInsensitive),
             qPrintable(s.err));
    QVERIFY(QDir(salida).entryList({u"*.p7s"_s, u"*.crt"_s}, QDir::Files).isEmpty());
  }

  // A program folder of an earlier version has one identity in FIRMA/ itself, naming the
  // station it was made for. That station's packages still sign and verify as its own, naming
  // the certificate; another station's batch is not signed with it, and a package of that other
  // station signed with it is "firmante ajeno".
  void identidadCompartidaAnterior() {
    const int segunda =
        programa_->AgregaEstacion(u"Estéreo Uno"_s, servidor_->host(), grabaciones_);
    CreaIdentidad();
    const QString firma = programa_->carpeta() + u"FIRMA/"_s;
    for (const QString &n : {u"estacion.crt"_s, u"estacion.key"_s})
      QVERIFY(QFile::rename(CarpetaFirma() + n, firma + n));
    QVERIFY(QDir(CarpetaFirma()).removeRecursively());
    const QString huella = HuellaOpenssl(firma + u"estacion.crt"_s);

    Salida s;
    const QString propio = Genera(s);
    QVERIFY2(s.out.contains(u"Manifiesto firmado por la estación (certificado SHA-256 "_s + huella),
             qPrintable(s.out));
    Salida v = Cli(u"verificar"_s, {propio});
    QVERIFY2(v.out.contains(u": OU=Estación "_s + QString::number(estacion_) +
                            u",CN=Radio 98.5 SHA-256 "_s + huella + u"\nfirmante comprobado "_s),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u"FIRMA/ del programa"_s), qPrintable(v.out));
    s = Mostrar(segunda);
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"es de otra estación"_s), qPrintable(s.err));

    const QString ajeno = Genera(s, segunda);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY2(s.out.contains(u"es de otra estación"_s), qPrintable(s.out));
    const QString json = ajeno + u'/' + Manifiestos(ajeno).value(0);
    QVERIFY(!QFile::exists(json + u".p7s"_s));
    // What the earlier version did: the second station's package signed as the first.
    QVERIFY(FirmaConOpenssl(json, firma + u"estacion.crt"_s, firma + u"estacion.key"_s));
    QVERIFY(QFile::copy(firma + u"estacion.crt"_s, ajeno + u"/estacion.crt"_s));
    const ProgramaTemporal anunciante;
    for (const ProgramaTemporal *programa :
         std::initializer_list<const ProgramaTemporal *>{programa_.get(), &anunciante}) {
      v = CliEn(*programa, u"verificar"_s, {ajeno});
      QCOMPARE(v.codigo, 1);
      QVERIFY2(v.out.startsWith(u"firmante ajeno "_s + QFileInfo(json).fileName() +
                                u": el certificado que firmó (OU=Estación "_s),
               qPrintable(v.out));
      QVERIFY2(v.out.contains(u"no nombra a la estación "_s + QString::number(segunda) +
                              u" (Estéreo Uno)"_s),
               qPrintable(v.out));
    }

    // Replaced, the shared one is kept among the station's old certificates, and the station's
    // earlier package still checks as its own.
    s = Cli(u"firma"_s, {u"reemplazar"_s, u"--estacion"_s, QString::number(estacion_)});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QStringList guardados =
        QDir(CarpetaFirma() + u"anteriores"_s).entryList({u"*.crt"_s}, QDir::Files);
    QCOMPARE(guardados.size(), 1);
    QCOMPARE(Lee(CarpetaFirma() + u"anteriores/"_s + guardados[0]), Lee(firma + u"estacion.crt"_s));
    v = Cli(u"verificar"_s, {propio});
    QVERIFY2(v.out.contains(u" SHA-256 "_s + huella + u"\nfirmante comprobado "_s),
             qPrintable(v.out));
  }

  // "firma reemplazar" makes a new pair and keeps the certificate it replaced, so that the
  // packages signed before still verify as the station's own.
  void reemplazarIdentidad() {
    Salida s = Cli(u"firma"_s, {u"reemplazar"_s, u"--estacion"_s, QString::number(estacion_)});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"firma crear --estacion"_s), qPrintable(s.err));
    CreaIdentidad();
    const QByteArray anterior = Lee(CertificadoEstacion());
    const QString huellaAnterior = HuellaOpenssl(CertificadoEstacion());
    const QString antes = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    s = Cli(u"firma"_s, {u"reemplazar"_s, u"--estacion"_s, QString::number(estacion_)});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString huella = HuellaOpenssl(CertificadoEstacion());
    QVERIFY(huella != huellaAnterior);
    QVERIFY2(s.out.contains(u"Identidad de firma reemplazada: "_s + CertificadoEstacion()),
             qPrintable(s.out));
    QVERIFY2(s.out.contains(u"Huella SHA-256: "_s + huella), qPrintable(s.out));
    QVERIFY2(s.out.contains(u"Certificados anteriores: 1"_s), qPrintable(s.out));
    const QDir anteriores(CarpetaFirma() + u"anteriores"_s);
    const QStringList guardados = anteriores.entryList({u"*.crt"_s}, QDir::Files);
    QCOMPARE(guardados.size(), 1);
    QCOMPARE(Lee(anteriores.filePath(guardados[0])), anterior);
    QCOMPARE(QFile::permissions(ClaveEstacion()) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QVERIFY(QDir(CarpetaFirma()).entryList({u"*.nueva"_s}, QDir::Files).isEmpty());
    const QString despues = Genera(s);
    QVERIFY2(s.out.contains(u"certificado SHA-256 "_s + huella), qPrintable(s.out));
    for (const auto &[carpeta, firmante] :
         {std::pair{antes, huellaAnterior}, std::pair{despues, huella}}) {
      const Salida v = Cli(u"verificar"_s, {carpeta});
      QVERIFY2(v.out.contains(u" SHA-256 "_s + firmante + u"\nfirmante comprobado "_s),
               qPrintable(v.out));
    }
  }

  // A stamp beside a manifest that does not check is replaced by `sellar`, the old one kept as
  // .tsr.invalido, and the line says so.
  void sellarReemplazaSelloInvalido_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("basura") << u"basura"_s;
    QTest::newRow("vacío") << u"vacio"_s;
    QTest::newRow("enlace colgante") << u"enlace"_s;
    QTest::newRow("de otro manifiesto") << u"otro"_s;
  }
  void sellarReemplazaSelloInvalido() {
    QFETCH(QString, caso);
    CreaIdentidad();
    ConTsa(https_->url(u"tsa"_s));
    Salida s;
    const QString salida = Genera(s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString json = salida + u'/' + Manifiestos(salida).value(0);
    const QString nombre = QFileInfo(json).fileName();
    const QString tsr = json + u".tsr"_s;
    QByteArray viejo;
    if (caso == u"otro"_s) {
      const QString otro = Genera(s);
      viejo = Lee(otro + u'/' + Manifiestos(otro).value(0) + u".tsr"_s);
      QVERIFY(!viejo.isEmpty());
    } else if (caso == u"basura"_s) {
      viejo = "esto no es un sello";
    }
    QVERIFY(QFile::remove(tsr));
    if (caso == u"enlace"_s)
      QVERIFY(QFile::link(salida + u"/no-existe.tsr"_s, tsr));
    else
      QVERIFY(Escribe(tsr, viejo));
    QCOMPARE(Cli(u"verificar"_s, {salida}).codigo, 1);

    s = Cli(u"sellar"_s, {salida});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    QVERIFY2(s.out.startsWith(u"sellado de nuevo "_s + nombre + u": "_s), qPrintable(s.out));
    QVERIFY2(s.out.contains(u"se guardó como "_s + nombre + u".tsr.invalido)"_s),
             qPrintable(s.out));
    const QString apartado = tsr + u".invalido"_s;
    if (caso == u"enlace"_s)
      QVERIFY(QFileInfo(apartado).isSymLink());
    else
      QCOMPARE(Lee(apartado), viejo);
    const Salida ts = VerificaTs(json, https_->archivoCA());
    QVERIFY2(ts.codigo == 0, qPrintable(ts.out + ts.err));
    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(!v.out.contains(u"archivo ajeno"_s), qPrintable(v.out));
  }
};

QTEST_GUILESS_MAIN(TestFirma)
#include "tst_firma.moc"
