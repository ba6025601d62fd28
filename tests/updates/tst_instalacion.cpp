// Download and installation against a real HTTPS server: backups, permissions, the running
// program's file, 7z archives, and everything the installation must refuse.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "PruebaActualizaciones.h"
#include "common/Archivos7Zip.h"
#include "common/Carpetas.h"
#include "common/KvnProgreso.h"
#include "common/KvnStrings.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ProgresoGrabado.h"
#include "updates/KvnInternetUtils.h"
#include "updates/kvnActualizaciones.h"

using namespace Qt::StringLiterals;

namespace {

ino_t Inodo(const QString &ruta) {
  struct stat s {};
  ::stat(QFile::encodeName(ruta).constData(), &s);
  return s.st_ino;
}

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
  QString destino_;

  // A record for a served file, installed into destino_.
  TArchivoActualizacion Pendiente(const QString &archivo, const QString &ruta) const {
    TArchivoActualizacion a;
    a.Archivo = archivo;
    a.VersionArchivo = u"2.0"_s;
    a.Ubicacion = servidor_->url(ruta);
    a.Destino = destino_.chopped(1); // without its final separator
    return a;
  }

private slots:
  void initTestCase() {
    // The desktop of these tests is their own.
    qputenv("HOME", QFile::encodeName(hogar_.path()));
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }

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

  void nombreRespaldo() {
    EscribeArchivo(destino_ + u"Fedatos.exe"_s, ContenidoConVersion(u"1.5.11.42"_s));
    EscribeArchivo(destino_ + u"Notas.txt"_s, "notas");
    QCOMPARE(NombreRespaldo(destino_ + u"Fedatos.exe"_s),
             destino_ + u"Versiones_Anteriores/Fedatos_1_5_11_42.exe.old"_s);
    QCOMPARE(NombreRespaldo(destino_ + u"Notas.txt"_s),
             destino_ + u"Versiones_Anteriores/Notas.txt.old"_s);
  }

  // The old file goes to its backup name; a second replacement of the same version first
  // deletes that backup; the executable bits stay.
  void reemplazaYRespalda() {
    const QString instalado = destino_ + u"Fedatos.exe"_s;
    const QString respaldo = destino_ + u"Versiones_Anteriores/Fedatos_1_5_11_42.exe.old"_s;
    EscribeArchivo(instalado, ContenidoConVersion(u"1.5.11.42"_s, "primero"));
    QFile::setPermissions(instalado, QFile::permissions(instalado) | QFile::ExeOwner |
                                         QFile::ExeGroup | QFile::ExeOther);
    const QString nuevo = temporal_->filePath(u"nuevo"_s);
    EscribeArchivo(nuevo, ContenidoConVersion(u"1.5.11.42"_s, "segundo"));
    QFile::setPermissions(nuevo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    QVERIFY(ReemplazaArchivo(nuevo, instalado));
    QCOMPARE(LeeArchivo(instalado), LeeArchivo(nuevo));
    QCOMPARE(LeeArchivo(respaldo), ContenidoConVersion(u"1.5.11.42"_s, "primero"));
    QVERIFY(QFileInfo(instalado).isExecutable());
    QVERIFY(QFile::permissions(instalado) & QFile::ExeOther);

    EscribeArchivo(nuevo, ContenidoConVersion(u"1.6.0.0"_s, "tercero"));
    QVERIFY(ReemplazaArchivo(nuevo, instalado));
    QCOMPARE(LeeArchivo(respaldo), ContenidoConVersion(u"1.5.11.42"_s, "segundo"));
    QCOMPARE(LeeArchivo(instalado), LeeArchivo(nuevo));
    QVERIFY(QFileInfo(instalado).isExecutable());
    QCOMPARE(Contenido(destino_ + u"Versiones_Anteriores"_s),
             QStringList{u"Fedatos_1_5_11_42.exe.old"_s});
  }

  // A running program's file is moved aside, never written into: the process keeps its file
  // (now the backup) and the new one takes the name.
  void reemplazaElProgramaEnEjecucion() {
    const QString programa = destino_ + u"dormir"_s;
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), programa));
    const ino_t inodo = Inodo(programa);
    QProcess corriendo;
    corriendo.start(programa, {u"30"_s});
    QVERIFY(corriendo.waitForStarted());
    const QString nuevo = temporal_->filePath(u"dormir"_s);
    EscribeArchivo(nuevo, "#!/bin/sh\necho nuevo\n");
    QVERIFY(ReemplazaArchivo(nuevo, programa));
    QCOMPARE(corriendo.state(), QProcess::Running);
    QCOMPARE(LeeArchivo(programa), QByteArray("#!/bin/sh\necho nuevo\n"));
    QVERIFY(QFileInfo(programa).isExecutable());
    QCOMPARE(Inodo(destino_ + u"Versiones_Anteriores/dormir.old"_s), inodo);
    corriendo.kill();
    corriendo.waitForFinished();
  }

  // When the old file cannot be moved aside, nothing is copied and the installation says so.
  void respaldoImposible() {
    EscribeArchivo(destino_ + u"Versiones_Anteriores"_s, "un archivo, no una carpeta");
    EscribeArchivo(destino_ + u"datos.txt"_s, "viejo");
    servidor_->EscribeArchivo(u"datos.txt"_s, "nuevo");
    TArchivoActualizacion a = Pendiente(u"datos.txt"_s, u"datos.txt"_s);
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(LeeArchivo(destino_ + u"datos.txt"_s), QByteArray("viejo"));
    QCOMPARE(a.Errores,
             FormateaOracion(u"No se pudo copiar el archivo a \""_s + destino_ + u"datos.txt\""_s));
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // A plain file: into Destino (given without its separator), the download removed after.
  void instalaArchivo() {
    servidor_->EscribeArchivo(u"descargas/notas.txt"_s, "notas nuevas");
    TArchivoActualizacion a = Pendiente(u"notas.txt"_s, u"descargas/notas.txt"_s);
    QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
    QCOMPARE(LeeArchivo(destino_ + u"notas.txt"_s), QByteArray("notas nuevas"));
    QCOMPARE(a.Ubicacion, temporal_->filePath(u"notas.txt"_s));
    QVERIFY(a.Errores.isEmpty());
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // Every failed download: no file left behind and one "- " item in Errores.
  void descargaFallida_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("error");
    QTest::newRow("404") << u"estado/404"_s << u"EHTTPError: el servidor respondió HTTP 404"_s;
    QTest::newRow("500") << u"estado/500"_s << u"EHTTPError: el servidor respondió HTTP 500"_s;
    QTest::newRow("redirección") << u"redirige/descargas/notas.txt"_s
                                 << u"EHTTPError: el servidor respondió HTTP 302"_s;
    QTest::newRow("cuerpo corto") << u"corto/descargas/notas.txt"_s << QString();
    QTest::newRow("cuerpo enorme") << u"enorme"_s << u"EDescargaExcedida: "_s;
    QTest::newRow("http") << u"http"_s << u"EURLInsegura: "_s;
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
    QCOMPARE(servidor_->peticiones().size(), antes + (ruta == u"http"_s ? 0 : 1));
  }

  // The progress bar of a download opens with the announced size and is removed at the end.
  void progresoDeDescarga() {
    servidor_->EscribeArchivo(u"grande.bin"_s, QByteArray(300000, 'x'));
    ProgresoGrabado progreso;
    QString error;
    QVERIFY(DescargarArchivo(servidor_->url(u"grande.bin"_s), temporal_->filePath(u"g"_s), error,
                             true));
    QCOMPARE(progreso.abiertas, 1);
    QCOMPARE(progreso.MasBarras(), 1);
    QCOMPARE(progreso.Maximos(0).last(), 300000);
    QCOMPARE(progreso.Posiciones(0).last(), 300000);
    QCOMPARE(progreso.cerradas, 1);
    QCOMPARE(QFileInfo(temporal_->filePath(u"g"_s)).size(), 300000);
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
    a.Sha256 = QString::fromLatin1(
        QCryptographicHash::hash(coincide ? datos : QByteArray("otro"), QCryptographicHash::Sha256)
            .toHex()
            .toUpper());
    QCOMPARE(InstalarArchivo(a, temporal_->path()), coincide);
    QCOMPARE(QFileInfo::exists(destino_ + u"firmado.txt"_s), coincide);
    QCOMPARE(ItemsDeError(a.Errores), coincide ? 0 : 1);
    QVERIFY(Contenido(temporal_->path()).isEmpty());
  }

  // An archive made by 7-Zip with a sub-folder: each file by its path in the archive.
  void instala7zConSubcarpeta() {
    QTemporaryDir fuente;
    EscribeArchivo(fuente.filePath(u"bin/a.dll"_s), "biblioteca");
    EscribeArchivo(fuente.filePath(u"b.txt"_s), "texto");
    QFile::setPermissions(fuente.filePath(u"bin/a.dll"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString paquete = servidor_->carpeta() + u"paquete.7z"_s;
    QVERIFY(Escribe7zPrograma(paquete, fuente.path(), {u"bin"_s, u"b.txt"_s}));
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
    const EntradaArchivo buena{u"bueno.txt"_s, "bueno"};
    QTest::newRow("../x") << QList<EntradaArchivo>{buena, {u"../fedatos-fuera.txt"_s, "fuera"}};
    QTest::newRow("sub/../../x") << QList<EntradaArchivo>{
        buena, {u"sub/../../fedatos-fuera.txt"_s, "fuera"}};
    QTest::newRow("/abs") << QList<EntradaArchivo>{buena, {u"/tmp/fedatos-abs"_s, "fuera"}};
    QTest::newRow("enlace") << QList<EntradaArchivo>{
        buena, {u"enlace"_s, {}, T::Enlace, u"/etc/passwd"_s}};
    QTest::newRow("unidad") << QList<EntradaArchivo>{buena, {u"C:/x.txt"_s, "fuera"}};
    QTest::newRow("diagonal inversa") << QList<EntradaArchivo>{buena, {u"..\\x.txt"_s, "fuera"}};
    QTest::newRow("carpeta ..") << QList<EntradaArchivo>{buena, {u"../sub/"_s, {}, T::Carpeta}};
  }
  void rechaza7z() {
    QFETCH(QList<EntradaArchivo>, entradas);
    const QString paquete = servidor_->carpeta() + u"malo.7z"_s;
    QFile::remove(paquete);
    Escribe7zLibarchive(paquete, entradas);
    QString motivo;
    QVERIFY(ListaArchivos7Zip(paquete, temporal_->path(), &motivo).isEmpty());
    QVERIFY(!motivo.isEmpty());

    const QStringList antes = Contenido(programa_->carpeta());
    TArchivoActualizacion a = Pendiente(u"bueno.txt"_s, u"malo.7z"_s);
    QVERIFY(!InstalarArchivo(a, temporal_->path()));
    QCOMPARE(ItemsDeError(a.Errores), 1);
    QVERIFY2(a.Errores.contains(u"No fue posible extraer los archivos"_s), qPrintable(a.Errores));
    QCOMPARE(Contenido(programa_->carpeta()).filter(u"instalado"_s), antes.filter(u"instalado"_s));
    for (const QString &f : Contenido(temporal_->path()))
      QVERIFY2(QFileInfo(temporal_->filePath(f)).isDir(), qPrintable(f));
    QVERIFY(!QFileInfo::exists(u"/tmp/fedatos-abs"_s));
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
    QTest::newRow("ubicación ..") << u"x.txt"_s << u"sub/.."_s << QString();
    QTest::newRow("destino relativo") << u"x.txt"_s << u"x.txt"_s << u"relativo"_s;
    QTest::newRow("destino con ..") << u"x.txt"_s << u"x.txt"_s << u"/tmp/../etc"_s;
    QTest::newRow("destino con \\") << u"x.txt"_s << u"x.txt"_s << u"/opt\\plugins"_s;
  }
  void rechazaNombres() {
    QFETCH(QString, archivo);
    QFETCH(QString, ubicacion);
    QFETCH(QString, destino);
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
    for (int vez = 0; vez < 2; ++vez) {
      TArchivoActualizacion a = Pendiente(u"herramienta"_s, u"herramienta"_s);
      a.Extra = u" %crear_shortcut% "_s;
      QVERIFY2(InstalarArchivo(a, temporal_->path()), qPrintable(a.Errores));
      QVERIFY(a.Errores.isEmpty());
      QVERIFY(QFileInfo::exists(lanzador));
      QVERIFY(LeeArchivo(lanzador).contains(QFile::encodeName(destino_ + u"herramienta"_s)));
    }
    QCOMPARE(Contenido(CarpetaEscritorio()).filter(u"herramienta"_s).size(), 1);
  }

  void extraer7zDanado() {
    DialogosGuionados dialogos;
    const QString danado = temporal_->filePath(u"danado.7z"_s);
    EscribeArchivo(danado, QByteArray("7z\xBC\xAF\x27\x1C") + QByteArray(200, 'x'));
    QStringList lista{u"previo"_s};
    QVERIFY(!Extraer7Zip(danado, temporal_->filePath(u"salida"_s), true, lista));
    QVERIFY(lista.isEmpty());
    QCOMPARE(dialogos.mensajes(IconoDialogo::Error),
             QStringList{u" No fue posible extraer los archivos."_s});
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
    QCOMPARE(error, QString());
    QCOMPARE(procesados.size(), 2);
    QVERIFY(procesados[0].Errores.isEmpty());
    QCOMPARE(ItemsDeError(procesados[1].Errores), 1);
    QCOMPARE(LeeArchivo(destino_ + u"uno.txt"_s), QByteArray("uno"));
    QVERIFY(!QFileInfo::exists(destino_ + u"dos.txt"_s));
  }
};

QTEST_GUILESS_MAIN(TestInstalacion)
#include "tst_instalacion.moc"
