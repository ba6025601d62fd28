// The signature of a batch and the folder's certificate are published together or not at all:
// a disk that fills up between them leaves neither, and says the manifest was not signed.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "firma/FirmaPaquete.h"
#include "firma/IdentidadFirma.h"
#include "support/DiscoPequeno.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

class TestPublicacion : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void discoLlenoEntreFirmaYCertificado() {
    ProgramaTemporal programa;
    const int estacion = programa.AgregaEstacion(u"Radio 98.5"_s);
    QString error;
    QVERIFY2(!CreaIdentidadEstacion(estacion, u"Radio 98.5"_s, error).isEmpty(), qPrintable(error));
    QTemporaryDir dir;
    const QString carpeta = dir.path() + u"/disco"_s;
    DiscoPequeno disco(carpeta, 1024 * 1024);
    if (!disco.activo())
      QSKIP(qPrintable(disco.error()));
    const QString manifiesto = carpeta + u"/manifiesto_20240315_120000.json"_s;
    QFile f(manifiesto);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{u"formato"_s, u"fedatos-manifiesto/1"_s},
                                      {u"estacion"_s, QJsonObject{{u"id"_s, estacion},
                                                                  {u"nombre"_s, u"Radio 98.5"_s}}},
                                      {u"fedatos"_s, QJsonArray()}})
                .toJson());
    f.close();
    // Room for one small file: the signature fits, the certificate after it does not.
    QVERIFY(disco.Llena(4096));
    FirmaLote r = FirmaManifiestoLote(manifiesto);
    QVERIFY(!r.firmado);
    QVERIFY2(r.error.startsWith(u"El manifiesto no se firmó: "_s), qPrintable(r.error));
    QCOMPARE(QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({u".relleno"_s, u"manifiesto_20240315_120000.json"_s}));

    QVERIFY(QFile::remove(carpeta + u"/.relleno"_s));
    r = FirmaManifiestoLote(manifiesto);
    QVERIFY2(r.firmado, qPrintable(r.error));
    QCOMPARE(QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({u"estacion.crt"_s, u"manifiesto_20240315_120000.json"_s,
                          u"manifiesto_20240315_120000.json.p7s"_s}));
  }
};

QTEST_GUILESS_MAIN(TestPublicacion)
#include "tst_publicacion.moc"
