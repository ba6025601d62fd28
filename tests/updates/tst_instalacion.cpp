// Download and installation against a real HTTPS server: backups, permissions, the running
// program's file, 7z archives, and everything the installation must refuse.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "PruebaActualizaciones.h"
#include "archivos/Carpetas.h"
#include "hilos/KvnProgreso.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ProgresoGrabado.h"
#include "texto/KvnStrings.h"
#include "updates/Archivos7Zip.h"
#include "updates/KvnInternetUtils.h"
#include "updates/PaqueteSistema.h"
#include "updates/kvnActualizaciones.h"

using namespace Qt::StringLiterals;

namespace {

// The inode identifies the file itself whatever its name: a rename within one file system keeps
// it, while a copy gets another. A failed stat is not reported; the zeroed struct then gives 0.
ino_t Inodo(const QString &ruta) {
  struct stat s {};
  ::stat(QFile::encodeName(ruta).constData(), &s);
  return s.st_ino;
}

// Counts the non-empty pieces between CR LF pairs, so a closing line break adds nothing: "- a\r\n-
// b\r\n" gives 2 and an empty text gives 0. An error text that spans two lines would count twice,
// which is how the tests notice it.
int ItemsDeError(const QString &errores) {
  return int(errores.split(u"\r\n"_s, Qt::SkipEmptyParts).size());
}

} // namespace

class TestInstalacion : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<QTemporaryDir> temporal_;
  QTemporaryDir hogar_;
  // Ends in a separator, so tests append file names to it directly; it lies inside the folder of
  // programa_ and goes away with it.
  QString destino_;

  // A record for a served file, installed into destino_.
  TArchivoActualizacion Pendiente(const QString &archivo, const QString &ruta) const {
    // The version 2.0 is only a default. Content with a version mark must match VersionArchivo or
    // it is refused, so tests that serve such content set their own; plain text without a mark
    // installs under any offered version.
    TArchivoActualizacion a;
    a.Archivo = archivo;
    a.VersionArchivo = u"2.0"_s;
    a.Ubicacion = servidor_->url(ruta);
    a.Destino = destino_.chopped(1); // without its final separator
    return a;
  }

private Q_SLOTS:
  void initTestCase() {
    // The desktop of these tests is their own.
    qputenv("HOME", QFile::encodeName(hogar_.path()));
    // Started once for the run. If it cannot listen, the check below stops the whole class here
    // instead of letting each test fail on its own download.
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }

  // Qt Test calls init and cleanup around each data row too, so rows never see each other's
  // installed files or backups. The program folder has to exist first, since destino_ is built
  // from it.
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    temporal_ = std::make_unique<QTemporaryDir>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
    destino_ = programa_->carpeta() + u"instalado/"_s;
    QDir().mkpath(destino_);
  }
  void cleanup() {
    temporal_.reset();
    programa_.reset();
  }

  // The backup's name from the installed file's name and version; a name already taken gets
  // " (2)", " (3)"...
  void nombreRespaldo_data() {
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QStringList>("previos");
    QTest::addColumn<QString>("respaldo");
    const QByteArray v = ContenidoConVersion(u"1.5.11.42"_s);
    QTest::newRow("con versión") << u"Fedatos.exe"_s << v << QStringList()
                                 << u"Fedatos_1_5_11_42.exe.old"_s;
    QTest::newRow("sin versión") << u"Notas.txt"_s << QByteArray("notas") << QStringList()
                                 << u"Notas.txt.old"_s;
    QTest::newRow("sin extensión") << u"fedatos"_s << ContenidoConVersion(u"1.0.0.1"_s)
                                   << QStringList() << u"fedatos_1_0_0_1.old"_s;
    // The ".2" that ends this name is part of a version and not an extension: the mark is appended
    // after the whole name, not inserted before ".2".
    QTest::newRow("versión en el nombre")
        << u"fedatos-1.0.0.2"_s << ContenidoConVersion(u"1.0.0.2"_s) << QStringList()
        << u"fedatos-1.0.0.2_1_0_0_2.old"_s;
    // The counter goes between the version and the extension, so the backup still ends in
    // ".exe.old".
    QTest::newRow("ya hay uno") << u"Fedatos.exe"_s << v
                                << QStringList{u"Fedatos_1_5_11_42.exe.old"_s}
                                << u"Fedatos_1_5_11_42 (2).exe.old"_s;
    // Both the plain name and " (2)" are taken, so the search has to go on to the first free
    // number, 3.
    QTest::newRow("ya hay dos") << u"fedatos"_s << ContenidoConVersion(u"1.0.0.1"_s)
                                << QStringList{u"fedatos_1_0_0_1.old"_s,
                                               u"fedatos_1_0_0_1 (2).old"_s}
                                << u"fedatos_1_0_0_1 (3).old"_s;
  }
  void nombreRespaldo() {
    QFETCH(QString, archivo);
    QFETCH(QByteArray, contenido);
    QFETCH(QStringList, previos);
    QFETCH(QString, respaldo);
    EscribeArchivo(destino_ + archivo, contenido);
    for (const QString &p : previos)
      EscribeArchivo(destino_ + u"Versiones_Anteriores/"_s + p, "anterior");
    // The call only works out a name from the files present; the file itself stays where it is.
    QCOMPARE(NombreRespaldo(destino_ + archivo), destino_ + u"Versiones_Anteriores/"_s + respaldo);
  }

  // The old file goes to its backup name; a second replacement of the same version keeps that
  // backup and takes the next name; the executable bits stay.
  void reemplazaYRespalda() {
    const QString instalado = destino_ + u"Fedatos.exe"_s;
    const QString respaldo = destino_ + u"Versiones_Anteriores/Fedatos_1_5_11_42.exe.old"_s;
    const QString segundo = destino_ + u"Versiones_Anteriores/Fedatos_1_5_11_42 (2).exe.old"_s;
    // The first two contents carry the same version and differ only in their filler, so their
    // backups compete for one name and can still be told apart when read back.
    EscribeArchivo(instalado, ContenidoConVersion(u"1.5.11.42"_s, "primero"));
    QFile::setPermissions(instalado, QFile::permissions(instalado) | QFile::ExeOwner |
                                         QFile::ExeGroup | QFile::ExeOther);
    const QString nuevo = temporal_->filePath(u"nuevo"_s);
    EscribeArchivo(nuevo, ContenidoConVersion(u"1.5.11.42"_s, "segundo"));
    // The new file has no executable bit at all. Those found after the replacement can therefore
    // only come from the file it replaced.
    QFile::setPermissions(nuevo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    QString apartado;
    QVERIFY(ReemplazaArchivo(nuevo, instalado, &apartado));
    QCOMPARE(apartado, respaldo);
    QCOMPARE(LeeArchivo(instalado), LeeArchivo(nuevo));
    QCOMPARE(LeeArchivo(respaldo), ContenidoConVersion(u"1.5.11.42"_s, "primero"));
    QVERIFY(QFileInfo(instalado).isExecutable());
    QVERIFY(QFile::permissions(instalado) & QFile::ExeOther);

    EscribeArchivo(nuevo, ContenidoConVersion(u"1.6.0.0"_s, "tercero"));
    QVERIFY(ReemplazaArchivo(nuevo, instalado, &apartado));
    QCOMPARE(apartado, segundo);
    QCOMPARE(LeeArchivo(respaldo), ContenidoConVersion(u"1.5.11.42"_s, "primero"));
    QCOMPARE(LeeArchivo(segundo), ContenidoConVersion(u"1.5.11.42"_s, "segundo"));
    QCOMPARE(LeeArchivo(instalado), LeeArchivo(nuevo));
    QVERIFY(QFileInfo(instalado).isExecutable());
    // The listing is compared in order; a space sorts before a dot, so the " (2)" backup comes
    // first.
    QCOMPARE(Contenido(destino_ + u"Versiones_Anteriores"_s),
             (QStringList{u"Fedatos_1_5_11_42 (2).exe.old"_s, u"Fedatos_1_5_11_42.exe.old"_s}));
  }

  // A new file named as one of our executables runs; any other keeps the download's bits.
  void bitsDeEjecucion_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("ejecutable");
    QTest::newRow("fedatos") << u"fedatos"_s << true;
    QTest::newRow("fedatos-cli") << u"fedatos-cli"_s << true;
    QTest::newRow("fedatos-cli-completo") << u"fedatos-cli-completo"_s << true;
    // Not every executable of ours starts with "fedatos", and the last row shows that starting
    // with it is not enough: the whole name decides.
    QTest::newRow("mp4box") << u"mp4box"_s << true;
    QTest::newRow("datos") << u"fedatos.txt"_s << false;
  }
  void bitsDeEjecucion() {
    QFETCH(QString, nombre);
    QFETCH(bool, ejecutable);
    const QString nuevo = temporal_->filePath(u"descargado"_s);
    EscribeArchivo(nuevo, "contenido");
    // The download can be read by others but run by nobody, so an executable result must have been
    // added by ReemplazaArchivo.
    QFile::setPermissions(nuevo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QString apartado;
    QVERIFY(ReemplazaArchivo(nuevo, destino_ + nombre, &apartado));
    // There was no previous file, so there is no backup to report.
    QVERIFY(apartado.isEmpty());
    QCOMPARE(QFileInfo(destino_ + nombre).isExecutable(), ejecutable);
    // isExecutable answers for the user running the test; the bit for others is checked apart,
    // because an installed program may be run from another account.
    QCOMPARE(bool(QFile::permissions(destino_ + nombre) & QFile::ExeOther), ejecutable);
  }

  // A running program's file is moved aside, never written into: the process keeps its file
  // (now the backup) and the new one takes the name.
  void reemplazaElProgramaEnEjecucion() {
    // A copy of the system's sleep gives a real running binary that can be replaced without
    // touching the original.
    const QString programa = destino_ + u"dormir"_s;
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), programa));
    // Taken before the replacement, to be compared with the inode of the backup at the end.
    const ino_t inodo = Inodo(programa);
    QProcess corriendo;
    // Thirty seconds is far longer than the replacement takes, so the process can only end early
    // if the replacement disturbed it.
    corriendo.start(programa, {u"30"_s});
    QVERIFY(corriendo.waitForStarted());
    const QString nuevo = temporal_->filePath(u"dormir"_s);
    EscribeArchivo(nuevo, "#!/bin/sh\necho nuevo\n");
    QVERIFY(ReemplazaArchivo(nuevo, programa));
    QCOMPARE(corriendo.state(), QProcess::Running);
    QCOMPARE(LeeArchivo(programa), QByteArray("#!/bin/sh\necho nuevo\n"));
    QVERIFY(QFileInfo(programa).isExecutable());
    // The same inode under the backup name proves that the file was renamed. A copy would have a
    // new inode, and the running process would hold a file with no name left. The backup is plain
    // "dormir.old" because no version was found in this binary.
    QCOMPARE(Inodo(destino_ + u"Versiones_Anteriores/dormir.old"_s), inodo);
    corriendo.kill();
    corriendo.waitForFinished();
  }

  // When the old file cannot be moved aside, nothing is copied and the installation says so.
  void respaldoImposible() {
    // A plain file occupies the name of the backup folder, so the folder cannot be created and the
    // old file has nowhere to go.
    EscribeArchivo(destino_ + u"Versiones_Anteriores"_s, "un archivo, no una carpeta");
    EscribeArchivo(destino_ + u"datos.txt"_s, "viejo");
    servidor_->EscribeArchivo(u"datos.txt"_s, "nuevo");
    TArchivoActualizacion a = Pendiente(u"datos.txt"_s, u"datos.txt"_s);
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(LeeArchivo(destino_ + u"datos.txt"_s), QByteArray("viejo"));
    QCOMPARE(a.Errores,
             FormateaOracion(u"No se pudo copiar el archivo a \""_s + destino_ + u"datos.txt\""_s));
    // The download succeeded here and the installation failed afterwards; the downloaded file must
    // be removed in that case too.
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // A plain file: into Destino (given without its separator), the download removed after.
  void instalaArchivo() {
    servidor_->EscribeArchivo(u"descargas/notas.txt"_s, "notas nuevas");
    TArchivoActualizacion a = Pendiente(u"notas.txt"_s, u"descargas/notas.txt"_s);
    QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"notas.txt"_s), QByteArray("notas nuevas"));
    // InstalarArchivo changes Ubicacion from the URL to the local path of the download, named by
    // the last part of the URL. The path stays in the record although the file is gone, as the
    // last check of this test shows.
    QCOMPARE(a.Ubicacion, temporal_->filePath(u"notas.txt"_s));
    QVERIFY(a.Errores.isEmpty());
    QCOMPARE(a.Instalados, QStringList{destino_ + u"notas.txt"_s});
    QVERIFY(a.Respaldos.isEmpty());
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // A download named after its version replaces the record's file, which is backed up under
  // its own name and version; the new file runs, and twice installed keeps both backups.
  void instalaComoArchivo() {
    const QString programa = destino_ + u"fedatos"_s;
    EscribeArchivo(programa, ContenidoConVersion(u"1.0.0.1"_s, "viejo"));
    QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
    const QStringList respaldos{destino_ + u"Versiones_Anteriores/fedatos_1_0_0_1.old"_s,
                                destino_ + u"Versiones_Anteriores/fedatos_1_0_0_2.old"_s};
    for (int vez = 0; vez < 2; ++vez) {
      const QString version = vez == 0 ? u"1.0.0.2"_s : u"1.0.0.3"_s;
      const QByteArray nuevo = ContenidoConVersion(version, "nuevo");
      servidor_->EscribeArchivo(u"fedatos-"_s + version, nuevo);
      TArchivoActualizacion a = Pendiente(u"fedatos"_s, u"fedatos-"_s + version);
      // Must equal the mark inside the served content, otherwise the check before installing
      // refuses the file.
      a.VersionArchivo = version;
      QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
      QCOMPARE(a.Instalados, QStringList{programa});
      QCOMPARE(a.Respaldos, QStringList{respaldos[vez]});
      QCOMPARE(LeeArchivo(programa), nuevo);
      QVERIFY(QFileInfo(programa).isExecutable());
      // The name in the URL serves only for the download; the installed name comes from Archivo.
      QVERIFY(!QFileInfo::exists(destino_ + u"fedatos-"_s + version));
      // Installed, so no longer offered.
      a.Destino = destino_;
      // Reads the version from the file just installed and leaves it in VersionLocal, so this also
      // confirms that the mark survived the installation.
      QVERIFY(!RequiereActualizacion(a));
      QCOMPARE(a.VersionLocal, version);
    }
    QCOMPARE(LeeArchivo(respaldos[0]), ContenidoConVersion(u"1.0.0.1"_s, "viejo"));
    QCOMPARE(LeeArchivo(respaldos[1]), ContenidoConVersion(u"1.0.0.2"_s, "nuevo"));
    QCOMPARE(Contenido(destino_),
             (QStringList{u"Versiones_Anteriores"_s, u"Versiones_Anteriores/fedatos_1_0_0_1.old"_s,
                          u"Versiones_Anteriores/fedatos_1_0_0_2.old"_s, u"fedatos"_s}));
  }

  // The record's file is checked before it replaces anything: a version other than the one
  // offered, or one of our executables without its version mark (a download cut short), is
  // not installed; the old file stays without a backup. A file of no version is its bytes.
  void verificaAntesDeInstalar_data() {
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QByteArray>("servido");
    QTest::addColumn<QString>("error"); // empty: installed
    // The 300 bytes of filler make the content long enough to cut: its first 150 bytes do not hold
    // a readable version mark, as in a download that stopped halfway.
    const QByteArray completo = ContenidoConVersion(u"1.0.0.2"_s, QByteArray(300, 'b'));
    QTest::newRow("versión anterior")
        << u"fedatos"_s << ContenidoConVersion(u"1.0.0.1"_s)
        << u"tiene la versión 1.0.0.1 y no la ofrecida (1.0.0.2); no se instaló"_s;
    QTest::newRow("versión posterior")
        << u"fedatos"_s << ContenidoConVersion(u"1.0.0.3"_s)
        << u"tiene la versión 1.0.0.3 y no la ofrecida (1.0.0.2); no se instaló"_s;
    QTest::newRow("ejecutable cortado")
        << u"fedatos-cli"_s << completo.left(150)
        << u"no lleva versión y no la ofrecida (1.0.0.2); no se instaló"_s;
    QTest::newRow("la versión ofrecida") << u"fedatos"_s << completo << QString();
    QTest::newRow("datos sin versión") << u"notas.txt"_s << QByteArray("notas") << QString();
  }
  void verificaAntesDeInstalar() {
    QFETCH(QString, archivo);
    QFETCH(QByteArray, servido);
    QFETCH(QString, error);
    // An older version is in place in all the rows, so a refusal can be told from a success by
    // what is left there.
    const QByteArray viejo = ContenidoConVersion(u"1.0.0.1"_s, "viejo");
    EscribeArchivo(destino_ + archivo, viejo);
    servidor_->EscribeArchivo(u"descarga"_s, servido);
    TArchivoActualizacion a = Pendiente(archivo, u"descarga"_s);
    a.VersionArchivo = u"1.0.0.2"_s;
    QCOMPARE(InstalarArchivo(a, temporal_->path()), error.isEmpty());
    if (error.isEmpty()) {
      QVERIFY(a.Errores.isEmpty());
      QCOMPARE(LeeArchivo(destino_ + archivo), servido);
      QCOMPARE(Contenido(destino_ + u"Versiones_Anteriores"_s).size(), 1);
    } else {
      QCOMPARE(a.Errores, FormateaOracion(u"El archivo descargado \""_s +
                                          servidor_->url(u"descarga"_s) + u"\" "_s + error));
      QCOMPARE(LeeArchivo(destino_ + archivo), viejo);
      // The listing holds the old file alone: the refusal comes before even the backup folder is
      // made.
      QCOMPARE(Contenido(destino_), QStringList{archivo});
      QVERIFY(a.Instalados.isEmpty());
    }
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // A folder holding the package's marker but unknown to dpkg (a copy made by hand) is not the
  // package's: the update is installed there.
  void copiaDelPaqueteSeActualiza() {
    // The marker alone only claims a package. With no dpkg list to confirm it, PaqueteDeCarpeta
    // returns an empty name and the folder is treated as an ordinary one.
    EscribeArchivo(destino_ + QLatin1String(kMarcaPaquete),
                   "paquete=fedatos\ncarpeta=/opt/fedatos\n");
    QCOMPARE(PaqueteDeCarpeta(destino_), QString());
    servidor_->EscribeArchivo(u"notas.txt"_s, "notas");
    TArchivoActualizacion a = Pendiente(u"notas.txt"_s, u"notas.txt"_s);
    QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"notas.txt"_s), QByteArray("notas"));
  }

  // A folder that dpkg lists as its package's (its database under the same root, as dpkg
  // --root leaves it) is the package manager's: nothing is downloaded or written there.
  void carpetaDelPaqueteNoSeToca() {
    // A small file tree plays the part of the system root, so the test needs neither a real
    // package nor the machine's own dpkg database.
    const QString raiz = programa_->carpeta() + u"raiz"_s;
    const QString carpeta = raiz + u"/opt/fedatos/"_s;
    EscribeArchivo(carpeta + QLatin1String(kMarcaPaquete),
                   "paquete=fedatos\ncarpeta=/opt/fedatos\n");
    EscribeArchivo(carpeta + u"fedatos"_s, ContenidoConVersion(u"1.0.0.1"_s));
    // The paths in the list are written without the prefix of raiz, just as dpkg records them when
    // it installs under another root. The marker's "carpeta" line has the same form, and the match
    // has to allow for the prefix.
    EscribeArchivo(raiz + u"/var/lib/dpkg/info/fedatos.list"_s,
                   "/.\n/opt/fedatos\n/opt/fedatos/fedatos\n/opt/fedatos/" +
                       QByteArray(kMarcaPaquete) + "\n");
    QCOMPARE(PaqueteDeCarpeta(carpeta), u"fedatos"_s);
    // This sub-folder neither exists nor appears in the list, but it lies inside the package's
    // folder and so belongs to it.
    QCOMPARE(PaqueteDeCarpeta(carpeta + u"plugins"_s), u"fedatos"_s);
    QCOMPARE(PaqueteDeCarpeta(raiz), QString());

    servidor_->EscribeArchivo(u"fedatos-1.0.0.2"_s, ContenidoConVersion(u"1.0.0.2"_s));
    TArchivoActualizacion a = Pendiente(u"fedatos"_s, u"fedatos-1.0.0.2"_s);
    a.Destino = carpeta;
    // The newer version is still reported, now with the package's name in Paquete; only the
    // installation is refused.
    QVERIFY(RequiereActualizacion(a));
    QCOMPARE(a.Paquete, u"fedatos"_s);
    // The tree and the request count are taken after all the preparation, so any difference later
    // comes from InstalarArchivo.
    const QStringList antes = Contenido(raiz);
    const qsizetype peticiones = servidor_->peticiones().size();
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"gestor de paquetes del sistema"_s), qPrintable(a.Errores));
    QCOMPARE(servidor_->peticiones().size(), peticiones);
    QCOMPARE(Contenido(raiz), antes);
    QCOMPARE(LeeArchivo(carpeta + u"fedatos"_s), ContenidoConVersion(u"1.0.0.1"_s));
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // Every failed download: no file left behind and one "- " item in Errores.
  void descargaFallida_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("error");
    QTest::newRow("404") << u"estado/404"_s << u"el servidor respondió HTTP 404"_s;
    QTest::newRow("500") << u"estado/500"_s << u"el servidor respondió HTTP 500"_s;
    QTest::newRow("redirección") << u"redirige/descargas/notas.txt"_s
                                 << u"el servidor respondió HTTP 302"_s;
    QTest::newRow("cuerpo corto") << u"corto/descargas/notas.txt"_s << QString();
    QTest::newRow("conexión cortada") << u"cortado/descargas/notas.txt"_s << QString();
    QTest::newRow("cuerpo enorme") << u"enorme"_s << u"la respuesta pasa del límite de "_s;
    QTest::newRow("http") << u"http"_s << u"no es https"_s;
  }
  void descargaFallida() {
    QFETCH(QString, ruta);
    QFETCH(QString, error);
    servidor_->EscribeArchivo(u"descargas/notas.txt"_s, QByteArray(5000, 'n'));
    TArchivoActualizacion a = Pendiente(u"notas.txt"_s, ruta);
    if (ruta == u"http"_s)
      a.Ubicacion = servidor_->url(u"descargas/notas.txt"_s).replace(u"https:"_s, u"http:"_s);
    const QString url = a.Ubicacion;
    const qsizetype antes = servidor_->peticiones().size();
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(Contenido(temporal_->path()), QStringList());
    QVERIFY(!QFileInfo::exists(destino_ + NombreDeURL(url)));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    const QString inicio =
        FormateaOracion(u"No se pudo descargar el archivo \""_s + url + u"\" en \""_s +
                        temporal_->filePath(NombreDeURL(url)) + u"\" ("_s);
    QVERIFY2(a.Errores.startsWith(inicio.chopped(1)), qPrintable(a.Errores));
    QVERIFY2(a.Errores.contains(error.toLower()), qPrintable(a.Errores));
    // The cause without our class name ("EHTTPError: ", "EURLInsegura: "...).
    static const QRegularExpression clase(u"\\be[a-z]+(error|excedida|incompleta|insegura|invalida|"
                                          "agotado|cancelado): "_s);
    QVERIFY2(!a.Errores.contains(clase), qPrintable(a.Errores));
    QCOMPARE(servidor_->peticiones().size(), antes + (ruta == u"http"_s ? 0 : 1));
  }

  // An answer that announces no length ends where the connection ends, so without a sha256
  // from the server nothing shows it whole: refused, cut off or not, the old file kept. With
  // the server's sha256 the whole body installs and a cut one is refused by its sum.
  void descargaSinLargo_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<bool>("conSha256");
    QTest::addColumn<QString>("error"); // empty: installed
    const QString sinLargo = u"el servidor no anunció el tamaño de la descarga"_s;
    QTest::newRow("cortada, sin sha256") << u"sinlargo/datos.bin"_s << false << sinLargo;
    QTest::newRow("entera, sin sha256") << u"sinlargo-entero/datos.bin"_s << false << sinLargo;
    QTest::newRow("cortada, con sha256")
        << u"sinlargo/datos.bin"_s << true << u"no coincide con su suma sha256"_s;
    QTest::newRow("entera, con sha256") << u"sinlargo-entero/datos.bin"_s << true << QString();
  }
  void descargaSinLargo() {
    QFETCH(QString, ruta);
    QFETCH(bool, conSha256);
    QFETCH(QString, error);
    QByteArray datos(200000, '\0');
    for (qsizetype i = 0; i < datos.size(); ++i)
      datos[i] = char(i * 31 + (i >> 8));
    servidor_->EscribeArchivo(u"datos.bin"_s, datos);
    EscribeArchivo(destino_ + u"datos.bin"_s, "anterior");
    TArchivoActualizacion a = Pendiente(u"datos.bin"_s, ruta);
    a.VersionArchivo.clear();
    if (conSha256)
      a.Sha256 =
          QString::fromLatin1(QCryptographicHash::hash(datos, QCryptographicHash::Sha256).toHex());
    QVERIFY2(InstalarArchivo(a, temporal_->path()) == error.isEmpty(), qPrintable(a.Errores));
    if (error.isEmpty()) {
      QCOMPARE(LeeArchivo(destino_ + u"datos.bin"_s), datos);
    } else {
      QCOMPARE(ItemsDeError(a.Errores), 1);
      QVERIFY2(a.Errores.contains(error, Qt::CaseInsensitive), qPrintable(a.Errores));
      QCOMPARE(LeeArchivo(destino_ + u"datos.bin"_s), QByteArray("anterior"));
      QCOMPARE(Contenido(destino_), QStringList{u"datos.bin"_s});
      QVERIFY(a.Instalados.isEmpty());
    }
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // The progress bar of a download opens with the announced size and is removed at the end.
  void progresoDeDescarga() {
    servidor_->EscribeArchivo(u"grande.bin"_s, QByteArray(300000, 'x'));
    // Has to exist before the download starts, so that it records the bar from its opening to its
    // removal.
    ProgresoGrabado progreso;
    QString error;
    QVERIFY(DescargarArchivo(servidor_->url(u"grande.bin"_s), temporal_->filePath(u"g"_s), error,
                             true));
    QCOMPARE(progreso.abiertas, 1);
    QCOMPARE(progreso.MasBarras(), 1);
    // The maximum is the size announced by the server, and the last position equals it: the bar
    // ends full at 300000 bytes, not at some earlier step.
    QCOMPARE(progreso.Maximos(0).last(), 300000);
    QCOMPARE(progreso.Posiciones(0).last(), 300000);
    QCOMPARE(progreso.cerradas, 1);
    QCOMPARE(QFileInfo(temporal_->filePath(u"g"_s)).size(), 300000);
  }

  // A download that crawls (a byte every 0.2 s) is given up once a whole span of
  // VentanaVelocidad brought less than VelocidadMinima on average; nothing is left or installed.
  void descargaLenta() {
    AsignaClaveActualizaciones(u"VelocidadMinima"_s, u"1"_s);
    AsignaClaveActualizaciones(u"VentanaVelocidad"_s, u"0.5"_s);
    servidor_->EscribeArchivo(u"lento.txt"_s, QByteArray(100, 'l'));
    EscribeArchivo(destino_ + u"lento.txt"_s, "anterior");
    TArchivoActualizacion a = Pendiente(u"lento.txt"_s, u"goteo/lento.txt"_s);
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"(la descarga llegó a menos de 1 kB/s durante 0.5 s)"_s,
                                Qt::CaseInsensitive),
             qPrintable(a.Errores));
    QVERIFY2(!a.Errores.contains(u"ETiempoAgotado"_s), qPrintable(a.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"lento.txt"_s), QByteArray("anterior"));
    QCOMPARE(Contenido(destino_), QStringList{u"lento.txt"_s});
    QVERIFY(Contenido(temporal_->path()).isEmpty());

    // The same limits let a download that keeps its pace through.
    servidor_->EscribeArchivo(u"rapido.txt"_s, QByteArray(200000, 'r'));
    TArchivoActualizacion b = Pendiente(u"rapido.txt"_s, u"rapido.txt"_s);
    QVERIFY2(InstalarArchivo(b, temporal_->path()), qPrintable(b.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"rapido.txt"_s), QByteArray(200000, 'r'));
  }

  // The download's bar carries Cancelar, and pressing it stops the transfer: nothing kept.
  void cancelarDescarga() {
    servidor_->EscribeArchivo(u"lento.txt"_s, QByteArray(100, 'l'));
    ProgresoGrabado progreso;
    bool visible = false;
    // Queued before the download because DescargarArchivo does not return until it ends; the timer
    // fires while that call waits. At one byte every 0.2 s the 100 bytes need about 20 s, so 300
    // ms falls well inside the transfer.
    QTimer::singleShot(300, [&visible] {
      // Read before pressing, since the bar and its button are gone once the download is
      // cancelled.
      visible = ProgresoEstado().cancelarVisible;
      ProgresoPulsaCancelar();
    });
    QString error;
    QVERIFY(!DescargarArchivo(servidor_->url(u"goteo/lento.txt"_s), temporal_->filePath(u"l"_s),
                              error, true));
    QVERIFY(visible);
    QCOMPARE(error, u"ECancelado: se canceló la transferencia"_s);
    QCOMPARE(progreso.abiertas, 1);
    QCOMPARE(progreso.cerradas, 1);
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  void sha256_data() {
    QTest::addColumn<bool>("coincide");
    QTest::newRow("coincide") << true;
    QTest::newRow("no coincide") << false;
  }
  void sha256() {
    QFETCH(bool, coincide);
    const QByteArray datos = "contenido firmado";
    servidor_->EscribeArchivo(u"firmado.txt"_s, datos);
    TArchivoActualizacion a = Pendiente(u"firmado.txt"_s, u"firmado.txt"_s);
    // The expected sum is given in upper-case hexadecimal, so the matching row also proves that
    // the comparison ignores case. The other row uses the sum of different bytes, as if the
    // content had been changed on the way.
    a.Sha256 = QString::fromLatin1(
        QCryptographicHash::hash(coincide ? datos : QByteArray("otro"), QCryptographicHash::Sha256)
            .toHex()
            .toUpper());
    QCOMPARE(InstalarArchivo(a, temporal_->path()), coincide);
    QCOMPARE(QFileInfo::exists(destino_ + u"firmado.txt"_s), coincide);
    // A wrong sum leaves one error and no installed file; in both rows the download itself is
    // removed.
    QCOMPARE(ItemsDeError(a.Errores), coincide ? 0 : 1);
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // An archive made by 7-Zip with a sub-folder: each file by its path in the archive.
  void instala7zConSubcarpeta() {
    QTemporaryDir fuente;
    EscribeArchivo(fuente.filePath(u"bin/a.dll"_s), "biblioteca");
    EscribeArchivo(fuente.filePath(u"b.txt"_s), "texto");
    // The executable bit travels inside the archive: it is set here on the source file and must
    // appear on the installed one.
    QFile::setPermissions(fuente.filePath(u"bin/a.dll"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Written straight into the folder the server publishes, so it can be requested by its file
    // name.
    const QString paquete = servidor_->carpeta() + u"paquete.7z"_s;
    QVERIFY(Escribe7zPrograma(paquete, fuente.path(), {u"bin"_s, u"b.txt"_s}));
    // Only b.txt has an earlier copy, so it alone gets a backup; bin/a.dll and its folder are new.
    EscribeArchivo(destino_ + u"b.txt"_s, "viejo");
    TArchivoActualizacion a = Pendiente(u"b.txt"_s, u"paquete.7z"_s);
    QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"bin/a.dll"_s), QByteArray("biblioteca"));
    QCOMPARE(LeeArchivo(destino_ + u"b.txt"_s), QByteArray("texto"));
    QCOMPARE(LeeArchivo(destino_ + u"Versiones_Anteriores/b.txt.old"_s), QByteArray("viejo"));
    QVERIFY(QFileInfo(destino_ + u"bin/a.dll"_s).isExecutable());
    // The download and the extracted files are gone; only the emptied folders stay.
    for (const QString &f : Contenido(temporal_->path()))
      QVERIFY2(QFileInfo(temporal_->filePath(f)).isDir(), qPrintable(f));
  }

  // An archive with one bad entry is refused as a whole: nothing written anywhere.
  void rechaza7z_data() {
    using T = EntradaArchivo::Tipo;
    QTest::addColumn<QList<EntradaArchivo>>("entradas");
    // Placed first in each archive on purpose: if entries were checked one at a time during
    // extraction, this file would already be written when the bad one was reached.
    const EntradaArchivo buena{u"bueno.txt"_s, "bueno"};
    QTest::newRow("../x") << QList<EntradaArchivo>{buena, {u"../fedatos-fuera.txt"_s, "fuera"}};
    QTest::newRow("sub/../../x") << QList<EntradaArchivo>{
        buena, {u"sub/../../fedatos-fuera.txt"_s, "fuera"}};
    QTest::newRow("/abs") << QList<EntradaArchivo>{buena, {u"/tmp/fedatos-abs"_s, "fuera"}};
    // A symbolic link could send a later write outside the folder, so the entry is refused even
    // though its own name is harmless.
    QTest::newRow("enlace") << QList<EntradaArchivo>{
        buena, {u"enlace"_s, {}, T::Enlace, u"/etc/passwd"_s}};
    // Drive letters and backslashes are not path syntax on Linux, but an archive that uses them is
    // refused here as well.
    QTest::newRow("unidad") << QList<EntradaArchivo>{buena, {u"C:/x.txt"_s, "fuera"}};
    QTest::newRow("diagonal inversa") << QList<EntradaArchivo>{buena, {u"..\\x.txt"_s, "fuera"}};
    QTest::newRow("carpeta ..") << QList<EntradaArchivo>{buena, {u"../sub/"_s, {}, T::Carpeta}};
    // With two entries of the same name the result would depend on which one was written last.
    QTest::newRow("entrada repetida")
        << QList<EntradaArchivo>{buena, {u"otro.txt"_s, "otro"}, {u"bueno.txt"_s, "repetido"}};
  }
  void rechaza7z() {
    QFETCH(QList<EntradaArchivo>, entradas);
    const QString paquete = servidor_->carpeta() + u"malo.7z"_s;
    // The server's folder is shared by the rows, so the archive of the previous row is removed
    // before the new one is written.
    QFile::remove(paquete);
    // Built from a list of entries rather than from files on disk, since names such as "../x"
    // could not be gathered from a normal folder.
    Escribe7zLibarchive(paquete, entradas);
    QString motivo;
    // Listing already refuses the archive and gives the reason, before anything is extracted.
    QVERIFY(ListaArchivos7Zip(paquete, temporal_->path(), &motivo).isEmpty());
    QVERIFY(!motivo.isEmpty());

    EscribeArchivo(destino_ + u"bueno.txt"_s, "anterior");
    const QStringList antes = Contenido(programa_->carpeta());
    TArchivoActualizacion a = Pendiente(u"bueno.txt"_s, u"malo.7z"_s);
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(LeeArchivo(destino_ + u"bueno.txt"_s), QByteArray("anterior"));
    QCOMPARE(Contenido(destino_), QStringList{u"bueno.txt"_s});
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"No fue posible extraer los archivos"_s), qPrintable(a.Errores));
    QCOMPARE(Contenido(programa_->carpeta()).filter(u"instalado"_s), antes.filter(u"instalado"_s));
    for (const QString &f : Contenido(temporal_->path()))
      QVERIFY2(QFileInfo(temporal_->filePath(f)).isDir(), qPrintable(f));
    QVERIFY(!QFileInfo::exists(u"/tmp/fedatos-abs"_s));
    // An entry with ".." lands in a different place according to the folder it is extracted into,
    // so both the download folder and its parent are searched.
    QVERIFY(!QFileInfo::exists(temporal_->filePath(u"fedatos-fuera.txt"_s)));
    QVERIFY(
        !QFileInfo::exists(QFileInfo(temporal_->path()).absolutePath() + u"/fedatos-fuera.txt"_s));
  }

  // Names from the answer that would leave the destination are refused before any download.
  void rechazaNombres_data() {
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QString>("ubicacion");
    QTest::addColumn<QString>("destino");
    QTest::newRow("archivo ..") << u"../x"_s << u"x.txt"_s << QString();
    QTest::newRow("archivo absoluto") << u"/etc/x"_s << u"x.txt"_s << QString();
    // The last part of this URL is "..", which would become the name of the downloaded file.
    QTest::newRow("ubicación ..") << u"x.txt"_s << u"sub/.."_s << QString();
    QTest::newRow("destino relativo") << u"x.txt"_s << u"x.txt"_s << u"relativo"_s;
    // An absolute path is not enough: with ".." inside, the folder written to would be /etc and
    // not the one the text seems to name.
    QTest::newRow("destino con ..") << u"x.txt"_s << u"x.txt"_s << u"/tmp/../etc"_s;
    QTest::newRow("destino con \\") << u"x.txt"_s << u"x.txt"_s << u"/opt\\plugins"_s;
  }
  void rechazaNombres() {
    QFETCH(QString, archivo);
    QFETCH(QString, ubicacion);
    QFETCH(QString, destino);
    // The file is really served, so a refusal cannot be mistaken for a failed download; the
    // unchanged request count then shows that the names were checked first.
    servidor_->EscribeArchivo(u"x.txt"_s, "x");
    TArchivoActualizacion a = Pendiente(archivo, ubicacion);
    if (!destino.isEmpty())
      a.Destino = destino;
    const qsizetype antes = servidor_->peticiones().size();
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QCOMPARE(servidor_->peticiones().size(), antes);
    QVERIFY(Contenido(destino_).isEmpty());
  }

  // "%CREAR_SHORTCUT%": one launcher; when it is already there, nothing new and no error.
  void accesoDirecto() {
    servidor_->EscribeArchivo(u"herramienta"_s, "#!/bin/sh\n");
    const QString lanzador = CarpetaEscritorio() + u"herramienta.desktop"_s;
    QFile::remove(lanzador);
    // The second pass finds the launcher of the first one. Each pass uses a new record, as a later
    // update would.
    for (int vez = 0; vez < 2; ++vez) {
      TArchivoActualizacion a = Pendiente(u"herramienta"_s, u"herramienta"_s);
      // The spaces around it and the lower case are deliberate: the directive must be recognised
      // in spite of both.
      a.Extra = u" %crear_shortcut% "_s;
      QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
      QVERIFY(a.Errores.isEmpty());
      QVERIFY(QFileInfo::exists(lanzador));
      // Compared as encoded bytes, because the launcher is a file and the path in it must be the
      // one the system uses.
      QVERIFY(LeeArchivo(lanzador).contains(QFile::encodeName(destino_ + u"herramienta"_s)));
    }
    // One entry on the desktop after two installations: the second pass made no numbered copy.
    QCOMPARE(Contenido(CarpetaEscritorio()).filter(u"herramienta"_s).size(), 1);
  }

  void extraer7zDanado() {
    DialogosGuionados dialogos;
    const QString danado = temporal_->filePath(u"danado.7z"_s);
    // The first six bytes are the 7z signature, so the file passes for an archive by its start and
    // fails only when the rest is read.
    EscribeArchivo(danado, QByteArray("7z\xBC\xAF\x27\x1C") + QByteArray(200, 'x'));
    // Starts with an old element to show that a failed extraction empties the list instead of
    // leaving names that the caller might take for extracted files.
    QStringList lista{u"previo"_s};
    QString error;
    QVERIFY(!Extraer7Zip(danado, temporal_->filePath(u"salida"_s), lista, &error));
    QVERIFY(lista.isEmpty());
    // The text is the caller's to show: nothing is shown from here.
    QCOMPARE(error, u" No fue posible extraer los archivos."_s);
    QVERIFY(dialogos.llamadas().isEmpty());
  }

  // Two pending files, one failing: the other is installed and one error item is collected.
  void instalaDosUnoFalla() {
    servidor_->EscribeArchivo(u"uno.txt"_s, "uno");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"uno.txt"_s, QString(), servidor_->url(u"uno.txt"_s), destino_),
                   Registro(u"dos.txt"_s, QString(), servidor_->url(u"estado/404"_s), destino_)}));
    TArchivosActualizacion procesados;
    QString error;
    InstalarActualizaciones(QString(), -1, procesados, &error);
    // The general error stays empty although one file failed: that failure belongs to the Errores
    // of its own record.
    QCOMPARE(error, QString());
    // Failed files are returned too, in the order of the answer, so the caller can report on both.
    QCOMPARE(procesados.size(), 2);
    QVERIFY(procesados[0].Errores.isEmpty());
    QCOMPARE(ItemsDeError(procesados[1].Errores), 1);
    QCOMPARE(LeeArchivo(destino_ + u"uno.txt"_s), QByteArray("uno"));
    QVERIFY(!QFileInfo::exists(destino_ + u"dos.txt"_s));
  }

  // An archive whose second file cannot take its place (an immutable file): the first one,
  // already swapped in, goes back; both old files are where they were, no backup is left and
  // the earlier backup keeps its content. A retry, once the file can be replaced, backs up the
  // old files beside the earlier backup instead of over it.
  void sieteZetaSeDeshace() {
    QTemporaryDir fuente;
    EscribeArchivo(fuente.filePath(u"a.txt"_s), "a nuevo");
    EscribeArchivo(fuente.filePath(u"sub/b.txt"_s), "b nuevo");
    // The order matters: a.txt is swapped in before sub/b.txt fails, so there is something to
    // undo.
    QVERIFY(Escribe7zPrograma(servidor_->carpeta() + u"ab.7z"_s, fuente.path(),
                              {u"a.txt"_s, u"sub"_s}));
    EscribeArchivo(destino_ + u"a.txt"_s, "a viejo");
    EscribeArchivo(destino_ + u"sub/b.txt"_s, "b viejo");
    // An earlier backup already holds the plain name, so the one made for "a viejo" must go beside
    // it, and undoing the swap must not disturb it.
    EscribeArchivo(destino_ + u"Versiones_Anteriores/a.txt.old"_s, "a más viejo");
    const QString b = destino_ + u"sub/b.txt"_s;
    // An immutable file cannot be renamed or deleted, even by root, so its backup is bound to
    // fail. Setting the flag needs privileges and a file system that supports it; elsewhere the
    // test is skipped.
    if (QProcess::execute(u"chattr"_s, {u"+i"_s, b}) != 0)
      QSKIP("chattr +i is not available here");
    // Clears the flag on any way out, including a failed check, which returns from the function at
    // once. Otherwise cleanup could not delete the program folder.
    struct Quita {
      QString ruta;
      ~Quita() { QProcess::execute(u"chattr"_s, {u"-i"_s, ruta}); }
    } quita{b};
    const QStringList antes = Contenido(destino_);

    TArchivoActualizacion a = Pendiente(u"a.txt"_s, u"ab.7z"_s);
    a.VersionArchivo.clear();
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"los archivos anteriores quedaron en su lugar"_s),
             qPrintable(a.Errores));
    QVERIFY(a.Instalados.isEmpty());
    QVERIFY(a.Respaldos.isEmpty());
    QCOMPARE(LeeArchivo(destino_ + u"a.txt"_s), QByteArray("a viejo"));
    QCOMPARE(LeeArchivo(b), QByteArray("b viejo"));
    QCOMPARE(LeeArchivo(destino_ + u"Versiones_Anteriores/a.txt.old"_s), QByteArray("a más viejo"));
    // The only trace allowed is the backup folder made for b.txt, still empty. It is added to the
    // earlier listing, which is sorted again because the comparison depends on order.
    QStringList despues = antes + QStringList{u"sub/Versiones_Anteriores"_s};
    despues.sort();
    QCOMPARE(Contenido(destino_), despues);

    // Lifted by hand for the retry; the destructor will do it again at the end, which changes
    // nothing.
    QProcess::execute(u"chattr"_s, {u"-i"_s, b});
    // A fresh record, with the server's URL in Ubicacion and no errors from the first attempt.
    TArchivoActualizacion otra = Pendiente(u"a.txt"_s, u"ab.7z"_s);
    otra.VersionArchivo.clear();
    QVERIFY2(InstalarArchivo(otra, temporal_->path()), qPrintable(otra.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"a.txt"_s), QByteArray("a nuevo"));
    QCOMPARE(LeeArchivo(b), QByteArray("b nuevo"));
    QCOMPARE(LeeArchivo(destino_ + u"Versiones_Anteriores/a.txt.old"_s), QByteArray("a más viejo"));
    QCOMPARE(LeeArchivo(destino_ + u"Versiones_Anteriores/a (2).txt.old"_s), QByteArray("a viejo"));
    QCOMPARE(LeeArchivo(destino_ + u"sub/Versiones_Anteriores/b.txt.old"_s), QByteArray("b viejo"));
    // The backups are listed in the order of the archive's files: the one for a.txt with its
    // counter, then the one in the sub-folder's own Versiones_Anteriores.
    QCOMPARE(otra.Respaldos, (QStringList{destino_ + u"Versiones_Anteriores/a (2).txt.old"_s,
                                          destino_ + u"sub/Versiones_Anteriores/b.txt.old"_s}));
  }

  // A disk too small for the archive's files: refused by their sizes before anything is
  // written, so every old file stays, with no backup and no half-written file beside it.
  void sieteZetaSinEspacio() {
    const QString montaje = programa_->carpeta() + u"chico/"_s;
    QDir().mkpath(montaje);
    if (QProcess::execute(u"mount"_s,
                          {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=256k"_s, u"tmpfs"_s, montaje}) != 0)
      QSKIP("a small tmpfs cannot be mounted here");
    struct Desmonta {
      QString ruta;
      ~Desmonta() { QProcess::execute(u"umount"_s, {ruta}); }
    } desmonta{montaje};
    QTemporaryDir fuente;
    EscribeArchivo(fuente.filePath(u"a.txt"_s), "a nuevo");
    QByteArray grande(600 * 1024, '\0');
    for (qsizetype i = 0; i < grande.size(); ++i)
      grande[i] = char((i * 7919) >> 3); // barely compressible, so the archive stays large
    EscribeArchivo(fuente.filePath(u"z.bin"_s), grande);
    QVERIFY(Escribe7zPrograma(servidor_->carpeta() + u"lleno.7z"_s, fuente.path(),
                              {u"a.txt"_s, u"z.bin"_s}));
    EscribeArchivo(montaje + u"a.txt"_s, "a viejo");
    EscribeArchivo(montaje + u"z.bin"_s, "z viejo");

    TArchivoActualizacion a = Pendiente(u"a.txt"_s, u"lleno.7z"_s);
    a.VersionArchivo.clear();
    a.Destino = montaje;
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"No hay espacio para instalar \""_s +
                                    servidor_->url(u"lleno.7z"_s) +
                                    u"\": se necesitan 0.6 MiB en \""_s + montaje.chopped(1) + u'"',
                                Qt::CaseInsensitive),
             qPrintable(a.Errores));
    QVERIFY2(a.Errores.contains(u"no se instaló ninguno"_s), qPrintable(a.Errores));
    QCOMPARE(LeeArchivo(montaje + u"a.txt"_s), QByteArray("a viejo"));
    QCOMPARE(LeeArchivo(montaje + u"z.bin"_s), QByteArray("z viejo"));
    QCOMPARE(Contenido(montaje), (QStringList{u"a.txt"_s, u"z.bin"_s}));
  }

  // A small archive that unpacks to 1 GiB of zeros (made by 7-Zip from a sparse file): refused
  // by its headers against the 512 MiB default, before a byte is unpacked; the old file stays
  // and nothing is left in the temporary folder.
  void bombaDeArchivo() {
    QTemporaryDir fuente;
    QVERIFY(fuente.isValid());
    EscribeArchivo(fuente.filePath(u"notas.txt"_s), "notas nuevas");
    {
      QFile ceros(fuente.filePath(u"ceros.bin"_s));
      QVERIFY(ceros.open(QIODevice::WriteOnly));
      QVERIFY(ceros.resize(qint64(1) << 30)); // a hole: no disk used
    }
    const QString paquete = servidor_->carpeta() + u"bomba.7z"_s;
    QProcess p;
    p.setWorkingDirectory(fuente.path());
    p.start(u"7z"_s, {u"a"_s, u"-bd"_s, u"-mx1"_s, paquete, u"notas.txt"_s, u"ceros.bin"_s});
    QVERIFY(p.waitForFinished(300000) && p.exitCode() == 0);
    QVERIFY(QFileInfo(paquete).size() < 8 * 1024 * 1024);
    EscribeArchivo(destino_ + u"notas.txt"_s, "anterior");

    TArchivoActualizacion a = Pendiente(u"notas.txt"_s, u"bomba.7z"_s);
    a.VersionArchivo.clear();
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"se descomprime en 1024.0 MiB, más que el límite de 512.0 MiB "
                                "([ACTUALIZACIONES] LimiteDescomprimido); no se instaló ninguno"_s,
                                Qt::CaseInsensitive),
             qPrintable(a.Errores));
    QCOMPARE(Contenido(destino_), QStringList{u"notas.txt"_s});
    QCOMPARE(LeeArchivo(destino_ + u"notas.txt"_s), QByteArray("anterior"));
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // The limit is a setting, read with its range: a value out of it is the default (and a line in
  // the activity log); a lower one refuses a 3 MiB archive that the default lets through.
  void limiteDescomprimido_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("instala");
    QTest::addColumn<bool>("anotado"); // the activity log names the bad value
    QTest::newRow("por omisión") << QString() << true << false;
    QTest::newRow("2 MiB") << u"2"_s << false << false;
    QTest::newRow("cero") << u"0"_s << true << true;
    QTest::newRow("negativo") << u"-5"_s << true << true;
    QTest::newRow("enorme") << u"1e30"_s << true << true;
    QTest::newRow("pasa del máximo") << u"65537"_s << true << true;
    QTest::newRow("texto") << u"mucho"_s << true << true;
  }
  void limiteDescomprimido() {
    QFETCH(QString, valor);
    QFETCH(bool, instala);
    QFETCH(bool, anotado);
    if (!valor.isEmpty())
      AsignaClaveActualizaciones(u"LimiteDescomprimido"_s, valor);
    QList<EntradaArchivo> entradas{{u"a.txt"_s, "a nuevo"}};
    for (int i = 0; i < 3; ++i)
      entradas.append({u"datos%1.bin"_s.arg(i), QByteArray(1024 * 1024, char('0' + i))});
    Escribe7zLibarchive(servidor_->carpeta() + u"tres.7z"_s, entradas);
    TArchivoActualizacion a = Pendiente(u"a.txt"_s, u"tres.7z"_s);
    a.VersionArchivo.clear();
    QCOMPARE(InstalarArchivo(a, temporal_->path()), instala);
    QCOMPARE(QFileInfo::exists(destino_ + u"datos2.bin"_s), instala);
    if (!instala)
      QVERIFY2(a.Errores.contains(u"más que el límite de 2.0 MiB"_s, Qt::CaseInsensitive),
               qPrintable(a.Errores));
    QString log;
    QDirIterator it(programa_->carpeta() + u"LOGS"_s, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      log += QString::fromUtf8(LeeArchivo(it.next()));
    QCOMPARE(log.contains(u"LimiteDescomprimido="_s + valor + u" no es un número entero"_s),
             anotado);
  }

  // The bytes are counted as they come out, whatever the headers say: past the limit the
  // extraction stops and leaves nothing.
  void extraccionCuentaBytes() {
    QList<EntradaArchivo> entradas;
    for (int i = 0; i < 3; ++i)
      entradas.append({u"datos%1.bin"_s.arg(i), QByteArray(1024 * 1024, char('0' + i))});
    const QString paquete = temporal_->filePath(u"tres.7z"_s);
    Escribe7zLibarchive(paquete, entradas);
    QStringList lista;
    QString error;
    const QString salida = temporal_->filePath(u"salida"_s);
    QVERIFY(!Extraer7Zip(paquete, salida, lista, &error, 1536 * 1024));
    QCOMPARE(error,
             u" No fue posible extraer los archivos: lo descomprimido pasa del límite de 1572864 "
             "bytes."_s);
    QVERIFY(lista.isEmpty());
    QCOMPARE(Contenido(salida), QStringList());
    QVERIFY(Extraer7Zip(paquete, salida, lista, &error, 3 * 1024 * 1024));
    QCOMPARE(lista.size(), 3);
  }

  // No private temporary folder can be made: nothing is downloaded or installed, and each
  // file's error names the folder tried and why, never an empty path.
  void sinCarpetaTemporal() {
    servidor_->EscribeArchivo(u"uno.txt"_s, "uno");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"uno.txt"_s, QString(), servidor_->url(u"uno.txt"_s), destino_)}));
    // The path is only named and never created, so a temporary folder cannot be made inside it.
    const QString inexistente = temporal_->path() + u"/no-existe"_s;
    const QByteArray previo = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(inexistente));
    TArchivosActualizacion procesados;
    QString error;
    InstalarActualizaciones(QString(), -1, procesados, &error);
    // Restored before the checks, because a failed one returns from the function and would leave
    // the wrong TMPDIR for the tests that follow.
    qputenv("TMPDIR", previo);
    QCOMPARE(procesados.size(), 1);
    QCOMPARE(ItemsDeError(procesados[0].Errores), 1);
    // The message must carry the full path tried, the value of TMPDIR followed by the start of the
    // private folder's name, so that the user can see which setting to correct.
    QVERIFY2(procesados[0].Errores.contains(inexistente + u"/FEDATOS"_s),
             qPrintable(procesados[0].Errores));
    QVERIFY2(procesados[0].Errores.contains(u"no existe"_s), qPrintable(procesados[0].Errores));
    QVERIFY(!QFileInfo::exists(destino_ + u"uno.txt"_s));
  }
};

// Runs with a core application and no graphical one, so it needs no display; the event loop that
// the timers and downloads use is still there.
QTEST_GUILESS_MAIN(TestInstalacion)
#include "tst_instalacion.moc"
