// Recordings whose folder or file name is not UTF-8 (Windows-1252 bytes, as a logger writing to
// a shared Windows drive leaves them) are found like any other and can be cut.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "archivos/VoxetaUtils.h"
#include "clips/FedatosUtils.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"

// Puts recordings on disk under names holding raw Windows-1252 bytes, then checks that the search
// returns paths Qt can open and that a clip can be cut and joined from them. Each test gets fresh
// folders from init; Grabacion places files there by byte name, and Contenido reads them back
// without Qt's file classes, as an independent reference. Cleanup has to empty the recordings
// folder before the temporary directory is released.
class TestNombresNoUtf8 : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<QTemporaryDir> dir_;
  QString grabaciones_; // recorder path, with final separator

  // Writes a recording under `relativo`, given as the file system's bytes.
  bool Grabacion(const QByteArray &relativo, const OpcionesGrabacion &op) {
    // The generator takes a QString path, which cannot carry the raw bytes, so the file is written
    // under a plain name and then renamed with the C call.
    const QString provisional = dir_->filePath(QStringLiteral("provisional.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(provisional, op);
    const QByteArray destino = QFile::encodeName(grabaciones_) + relativo;
    // Only the last folder is made, so its parent must exist already (init creates "2024 03"). The
    // mkdir result is ignored because the folder may be there from an earlier call; a real failure
    // shows up in the rename.
    const qsizetype barra = destino.lastIndexOf('/');
    ::mkdir(destino.left(barra).constData(), 0755);
    return std::rename(QFile::encodeName(provisional).constData(), destino.constData()) == 0;
  }

  QByteArray Contenido(const QByteArray &relativo) {
    QByteArray datos;
    const QByteArray ruta = QFile::encodeName(grabaciones_) + relativo;
    if (FILE *f = std::fopen(ruta.constData(), "rb")) {
      char buf[65536];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        datos.append(buf, qsizetype(n));
      std::fclose(f);
    }
    return datos;
  }

private Q_SLOTS:
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    dir_ = std::make_unique<QTemporaryDir>();
    grabaciones_ = dir_->path() + QStringLiteral("/grabaciones/");
    QVERIFY(QDir().mkpath(grabaciones_ + QStringLiteral("2024 03")));
    // Values read earlier are kept for the process, so they are forgotten for the new switch to
    // take effect.
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
  }
  void cleanup() {
    AsignaParametros({});
    OlvidaParametrosMP4Box();
    programa_.reset();
    // Qt does not see the names it cannot read, so it cannot empty the folder by itself.
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(grabaciones_).toStdString(), ec);
    dir_.reset();
  }

  void seEncuentranYSeAbren() {
    OpcionesGrabacion op;
    op.segundos = 5;
    const QByteArray enCarpeta = "2024 03/Grabaci\xf3n/20240315_100000.m4a";
    const QByteArray conPrefijo = "2024 03/Emisi\xf3n 20240315_110000.m4a";
    QVERIFY(Grabacion(enCarpeta, op));
    // A different length gives the two files different contents, so comparing bytes shows which
    // one was found.
    op.segundos = 7;
    QVERIFY(Grabacion(conPrefijo, op));

    int cuenta = 0;
    FechaHora inicio;
    // 10:30 lies far beyond the 5 s of audio: the match rests on the start time in the name, not
    // on the recording's length.
    const QString diez =
        BuscaArchivoGrabalia(grabaciones_, FechaHora::de(2024, 3, 15, 10, 30), inicio, cuenta);
    QCOMPARE(cuenta, 2);
    QCOMPARE(inicio, FechaHora::de(2024, 3, 15, 10));
    QVERIFY(diez.endsWith(QStringLiteral("/20240315_100000.m4a")));
    QFile a(diez);
    QVERIFY2(a.open(QIODevice::ReadOnly), qPrintable(diez));
    QCOMPARE(a.readAll(), Contenido(enCarpeta));

    const QString once =
        BuscaArchivoGrabalia(grabaciones_, FechaHora::de(2024, 3, 15, 11, 1), inicio, cuenta);
    QVERIFY2(once.endsWith(QStringLiteral("/Emisión 20240315_110000.m4a")), qPrintable(once));
    QFile b(once);
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), Contenido(conPrefijo));
  }

  // A clip across the hour from two recordings in a Windows-1252 folder.
  void seCortanYSeUnen() {
    OpcionesGrabacion op;
    op.segundos = 3600;
    op.marcas = {3590};
    QVERIFY(Grabacion("2024 03/M\xfasica/20240315_100000.m4a", op));
    op.marcas = {20};
    QVERIFY(Grabacion("2024 03/M\xfasica/20240315_110000.m4a", op));
    QString archivo = dir_->filePath(QStringLiteral("cruce.m4a"));
    QStringList errores;
    QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 30, errores, 10000,
                                   FechaHora::de(2024, 3, 15, 10, 59, 55)),
             qPrintable(errores.join(QLatin1Char('\n'))));
    // The clip starts 30 s before 10:59:55, at 10:59:25. The marks at 10:59:50 and 11:00:20
    // therefore fall at 25 s and 55 s, within 0.128 s.
    const QList<double> marcas = BuscaMarcas(archivo);
    QCOMPARE(marcas.size(), 2);
    QVERIFY(std::abs(marcas[0] - 25) <= 1024.0 / 8000);
    QVERIFY(std::abs(marcas[1] - 55) <= 1024.0 / 8000);
  }
};

QTEST_GUILESS_MAIN(TestNombresNoUtf8)
#include "tst_nombres_no_utf8.moc"
