// Update sources: the web service request over a real HTTPS server, the answer's reading and
// the comparison with the installed files.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <utime.h>

#include "PruebaActualizaciones.h"
#include "common/CarpetaPrograma.h"
#include "common/Versiones.h"
#include "registro/kvnDebugUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "updates/kvnActualizaciones.h"
#include "updates/kvnRESTws.h"

using namespace Qt::StringLiterals;

namespace {

// Gives the file the same access and modification time, in whole seconds since the epoch, so a
// test can decide how old an installed file looks.
void AsignaFechaModificacion(const QString &ruta, const QDateTime &momento) {
  utimbuf t;
  t.actime = t.modtime = momento.toSecsSinceEpoch();
  ::utime(QFile::encodeName(ruta).constData(), &t);
}

} // namespace

// The server lives for the whole class, while the program folder with its ini file is new for each
// test function and data row. Tests that count requests therefore compare with a count taken just
// before the call, not with zero.
class TestFuentes : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;

private Q_SLOTS:
  // A failure here makes Qt Test skip the test functions, so a server that did not start is
  // reported once, with its own error text.
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }

  // Runs before each test function and each data row. The folder has to come first, because
  // ApuntaAServidor writes to the ini file of the current program folder.
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
  }
  // The old folder is removed before the next init() makes another. Assigning over a live pointer
  // would build the new object first and destroy the old one afterwards.
  void cleanup() { programa_.reset(); }

  void uneURL_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("url");
    QTest::newRow("base con /") << u"https://s/"_s << u"api/x"_s << u"https://s/api/x"_s;
    QTest::newRow("ruta con /") << u"https://s"_s << u"/api/x"_s << u"https://s/api/x"_s;
    QTest::newRow("ninguna") << u"https://s"_s << u"api/x"_s << u"https://s/api/x"_s;
    // The join adds a slash when neither side has one and removes none, so two slashes stay as a
    // double slash.
    QTest::newRow("ambas, tal cual") << u"https://s/"_s << u"/api"_s << u"https://s//api"_s;
  }
  void uneURL() {
    QFETCH(QString, base);
    QFETCH(QString, ruta);
    QFETCH(QString, url);
    QCOMPARE(UneURL(base, ruta), url);
  }

  // The body as received, without its byte-order mark; the query reaches the server.
  void wsGetRespuesta() {
    servidor_->EscribeArchivo(u"api/eco.php"_s, "\xEF\xBB\xBF{\"records\":[]}");
    QString error;
    QByteArray respuesta;
    kvnWSGet(servidor_->url(), u"api/eco.php?programa=Fedatos Prueba&version=1"_s, error,
             respuesta);
    QCOMPARE(error, QString());
    QCOMPARE(respuesta, QByteArray("{\"records\":[]}"));
    // The space in the program name reaches the server as %20, while the ?, = and & that shape the
    // query are left as they are.
    QCOMPARE(servidor_->peticiones().last(), u"/api/eco.php?programa=Fedatos%20Prueba&version=1"_s);
  }

  // An answer without a body is an error with its own message, so a caller can tell it from a
  // valid answer that lists no records.
  void wsGetCuerpoVacio() {
    servidor_->EscribeArchivo(u"vacio.php"_s, {});
    QString error;
    QByteArray respuesta;
    kvnWSGet(servidor_->url(), u"vacio.php"_s, error, respuesta);
    QCOMPARE(error, u"El servidor de actualizaciones respondió sin contenido."_s);
    QVERIFY(respuesta.isEmpty());
  }

  // The web service follows a redirect to https, never to http.
  void wsGetRedirecciones() {
    servidor_->EscribeArchivo(u"destino.php"_s, "llegó");
    QString error;
    QByteArray respuesta;
    kvnWSGet(servidor_->url(), u"redirige/destino.php"_s, error, respuesta);
    QCOMPARE(error, QString());
    QCOMPARE(respuesta, QByteArray("llegó"));

    const int antes = int(servidor_->peticiones().size());
    kvnWSGet(servidor_->url(), u"redirige-http/destino.php"_s, error, respuesta);
    QVERIFY2(error.startsWith(u"EURLInsegura: "_s), qPrintable(error));
    // The call above left "llegó" in this variable, so finding it empty also shows that a failed
    // call clears the output.
    QVERIFY(respuesta.isEmpty());
    // The one added request is the one answered with the redirect; its http target was not asked
    // of this server.
    QCOMPARE(servidor_->peticiones().size(), antes + 1);
  }

  // What the connection refuses: plain http (nothing is sent), another host's certificate,
  // an authority nobody trusts, a CA file that cannot be read; an error status.
  void wsGetRechazos_data() {
    // The text in caso picks the branch that prepares each row in wsGetRechazos. "500" has no
    // branch of its own and falls into the last else.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("inicioError");
    QTest::newRow("http") << u"http"_s << u"EURLInsegura: "_s;
    QTest::newRow("otro host") << u"otro host"_s << u"ESSLError: "_s;
    QTest::newRow("CA no confiable") << u"sin CA"_s << u"ESSLError: "_s;
    QTest::newRow("CA ilegible") << u"CA ilegible"_s << u"ECertificado: "_s;
    QTest::newRow("HTTP 500") << u"500"_s << u"EHTTPError: el servidor respondió HTTP 500"_s;
  }
  void wsGetRechazos() {
    QFETCH(QString, caso);
    QFETCH(QString, inicioError);
    servidor_->EscribeArchivo(u"hola.php"_s, "hola");
    // Declared outside the branches so that the second server is still running when the request is
    // made further down.
    std::unique_ptr<ServidorHttps> otro;
    QString base = servidor_->url();
    QString ruta = u"hola.php"_s;
    if (caso == u"http"_s) {
      // Host and port stay the same and only the scheme changes, so the refusal can only be due to
      // the scheme.
      base.replace(u"https://"_s, u"http://"_s);
    } else if (caso == u"otro host"_s) {
      // This certificate is issued for otro.ejemplo, but the server is reached through the address
      // in its url(). Its own authority goes into the ini file, so trust is not the problem and
      // the name is what fails.
      otro = std::make_unique<ServidorHttps>(QStringList{u"DNS:otro.ejemplo"_s});
      QVERIFY2(otro->activo(), qPrintable(otro->error()));
      otro->EscribeArchivo(u"hola.php"_s, "hola");
      base = otro->url();
      ApuntaAServidor(base, otro->archivoCA());
    } else if (caso == u"sin CA"_s) {
      // With no CA file named, the test server's authority is unknown to the client and the
      // certificate is refused.
      ApuntaAServidor(base, QString());
    } else if (caso == u"CA ilegible"_s) {
      // The path lies in the new temporary folder, where this test creates no such file.
      ApuntaAServidor(base, programa_->carpeta() + u"no-existe.pem"_s);
    } else {
      ruta = u"estado/500"_s;
    }
    const qsizetype antes = servidor_->peticiones().size();
    QString error;
    QByteArray respuesta;
    kvnWSGet(base, ruta, error, respuesta);
    QVERIFY2(error.startsWith(inicioError), qPrintable(error));
    QVERIFY(respuesta.isEmpty());
    // These two cases fail before anything is sent, so the count must not move. The others are
    // left out because a request may arrive, as with the 500 status, which the server itself has
    // to answer.
    if (caso == u"http"_s || caso == u"CA ilegible"_s)
      QCOMPARE(servidor_->peticiones().size(), antes);
    // The connection is dropped while the certificate is checked, before any HTTP request, so the
    // second server has none on record.
    if (otro)
      QVERIFY(otro->peticiones().isEmpty());
  }

  // A server that answers a byte at a time is given up when the answer's deadline passes
  // (PlazoRespuesta, here half a second), with the deadline named.
  void wsGetPlazo() {
    // The value is in seconds and may have decimals; the expected message below repeats it as "0.5
    // s".
    AsignaClaveActualizaciones(u"PlazoRespuesta"_s, u"0.5"_s);
    servidor_->EscribeArchivo(u"lento.php"_s, QByteArray(100, 'x'));
    QString error;
    QByteArray respuesta;
    kvnWSGet(servidor_->url(u"goteo/"_s), u"lento.php"_s, error, respuesta);
    QCOMPARE(error, u"ETiempoAgotado: el servidor no respondió en 0.5 s"_s);
    QVERIFY(respuesta.isEmpty());

    // The same deadline seen through ConsultaActualizaciones. It takes the base address from the
    // ini file, not from an argument, so the ini file must point at the slow path first. The error
    // text comes through unchanged.
    TArchivosActualizacion lista;
    ApuntaAServidor(servidor_->url(u"goteo/"_s), servidor_->archivoCA());
    ConsultaActualizaciones(QString(), -1, QString(), lista, &error);
    QCOMPARE(error, u"ETiempoAgotado: el servidor no respondió en 0.5 s"_s);
    QVERIFY(lista.isEmpty());
  }

  // In debug mode the answer and the errors are shown in the text viewer.
  void wsGetModoDebug() {
    // Must exist before the requests, as it records the viewer calls that are examined afterwards.
    DialogosGuionados dialogos;
    AsignaModoDebug(true);
    servidor_->EscribeArchivo(u"hola.php"_s, "hola");
    QString error;
    QByteArray respuesta;
    kvnWSGet(servidor_->url(), u"hola.php"_s, error, respuesta);
    kvnWSGet(servidor_->url(), u"estado/404"_s, error, respuesta);
    // Switched off before the checks: a failed QCOMPARE returns at once and would leave debug mode
    // on for the tests that follow.
    AsignaModoDebug(false);
    const auto vistas = dialogos.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
    QCOMPARE(vistas.size(), 2);
    QCOMPARE(vistas[0].titulo, u"kvnWSGet"_s);
    QCOMPARE(vistas[0].texto, u"Respuesta"_s);
    // The viewer gets the full address, an empty line and then the body.
    QCOMPARE(vistas[0].contenido, servidor_->url(u"hola.php"_s) + u"\r\n\r\nhola"_s);
    QCOMPARE(vistas[1].texto, u"ERROR"_s);
    QVERIFY(vistas[1].contenido.contains(u"EHTTPError: el servidor respondió HTTP 404"_s));
  }

  void fechaDeJSON_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QDate>("fecha");
    QTest::newRow("fecha") << u"2024-05-31"_s << QDate(2024, 5, 31);
    QTest::newRow("con hora") << u"2024-05-31 10:20:00"_s << QDate(2024, 5, 31);
    // The shape is right but the calendar has no such day, so it must end as unknown and not roll
    // over to March 1.
    QTest::newRow("30 de febrero") << u"2024-02-30"_s << QDate();
    QTest::newRow("vacía") << QString() << QDate();
    // Nine characters: the day needs both digits, so "3" is not read as the third.
    QTest::newRow("corta") << u"2024-05-3"_s << QDate();
    QTest::newRow("letras") << u"abcd-05-31"_s << QDate();
    // A plain number conversion would accept "+5" as 5; this row requires digits alone.
    QTest::newRow("signo") << u"2024-+5-31"_s << QDate();
  }
  void fechaDeJSON() {
    QFETCH(QString, texto);
    QFETCH(QDate, fecha);
    // An invalid QDate in the table stands for kFechaDesconocida, so the rows need no special
    // value of their own.
    QCOMPARE(FechaDeJSON(texto), fecha.isValid() ? FechaHora::de(fecha) : kFechaDesconocida);
  }

  // Every member read; missing ones empty or 0; other members ignored; "records" that is not an
  // array gives nothing and no error; text that is no object is an error.
  void extraerDeJSON() {
    TArchivosActualizacion lista;
    const QByteArray json =
        "{\"otro\":1,\"records\":["
        "{\"programa\":\"FEDATOS\",\"version\":1,\"archivo\":\"fedatos\",\"versionarchivo\":\"1.5."
        "11.42\","
        "\"notas\":\"Arreglos\",\"ubicacion\":\"https://s/"
        "fedatos\",\"destino\":\"%EXE_DIR%\",\"extra\":\"x\","
        "\"fechaactualizacion\":\"2024-05-31\",\"sha256\":\"AB\",\"nuevo\":true},"
        "{\"archivo\":\"b.txt\"}, 7]}";
    QVERIFY(ExtraerArchivosDeJSON(json, lista));
    // The array has three elements, but the bare 7 is not an object and gives no record.
    QCOMPARE(lista.size(), 2);
    const TArchivoActualizacion &a = lista[0];
    QCOMPARE(a.Programa, u"FEDATOS"_s);
    QCOMPARE(a.Version, 1);
    QCOMPARE(a.Archivo, u"fedatos"_s);
    QCOMPARE(a.VersionArchivo, u"1.5.11.42"_s);
    QCOMPARE(a.Notas, u"Arreglos"_s);
    QCOMPARE(a.Ubicacion, u"https://s/fedatos"_s);
    QCOMPARE(a.Destino, u"%EXE_DIR%"_s);
    QCOMPARE(a.Extra, u"x"_s);
    QCOMPARE(a.FechaActualizacion, FechaHora::de(2024, 5, 31));
    QCOMPARE(a.Sha256, u"AB"_s);
    QCOMPARE(lista[1].Archivo, u"b.txt"_s);
    QCOMPARE(lista[1].Version, 0);
    QVERIFY(lista[1].VersionArchivo.isEmpty());
    QCOMPARE(lista[1].FechaActualizacion, kFechaDesconocida);

    // lista still holds the two records read above, so finding it empty shows that the call
    // replaces the content instead of adding to it.
    QVERIFY(ExtraerArchivosDeJSON("{\"records\":{\"archivo\":\"a\"}}", lista));
    QVERIFY(lista.isEmpty());
    QVERIFY(!ExtraerArchivosDeJSON("[1,2]", lista));
    QVERIFY(!ExtraerArchivosDeJSON("<html>", lista));
    QVERIFY(lista.isEmpty());
  }

  // The request's path and keys, the answer unfiltered; an unreadable answer is no records.
  void consulta() {
    // Neither record has an address or a destination, and the second lacks a version too; both
    // must still come back, since choosing what to install is not done at this step.
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"a"_s, u"1.0"_s, {}, {}), Registro(u"b"_s, QString(), {}, {})}));
    TArchivosActualizacion lista;
    QString error;
    ConsultaActualizaciones(QString(), -1, QString(), lista, &error);
    QCOMPARE(error, QString());
    QCOMPARE(lista.size(), 2);
    // An empty program and version -1 are replaced by this program's own name and major version,
    // while an empty file name is sent as an empty key. In the next call version 0 goes out as 0,
    // so only -1 asks for the default.
    QCOMPARE(servidor_->peticiones().last(),
             u"/api/actualizaciones/actualizaciones.php?programa="_s + NombreProducto() +
                 u"&version="_s + VersionMayor() + u"&archivo="_s);
    ConsultaActualizaciones(u"korvan"_s, 0, u"x.dll"_s, lista);
    QCOMPARE(servidor_->peticiones().last(),
             u"/api/actualizaciones/actualizaciones.php?programa=korvan&version=0&archivo=x.dll"_s);

    servidor_->RespondeActualizaciones("no es json");
    ConsultaActualizaciones(QString(), -1, QString(), lista, &error);
    // The earlier calls had filled lista, so an unreadable answer must also drop the old records.
    QVERIFY(lista.isEmpty());
    QVERIFY(error.startsWith(u"EJSONError: "_s));
  }

  // Without a base address nothing is asked of the network.
  void sinURLBase() {
    // The server has something to offer, so an empty list below can only come from the missing
    // address. That is not an error either: the text stays empty.
    servidor_->RespondeActualizaciones(Respuesta({Registro(u"a"_s, u"1.0"_s, {}, {})}));
    ApuntaAServidor(QString(), servidor_->archivoCA());
    const qsizetype antes = servidor_->peticiones().size();
    TArchivosActualizacion lista;
    QString error;
    ObtenerActualizaciones(QString(), -1, lista, &error);
    QVERIFY(lista.isEmpty());
    QCOMPARE(error, QString());
    QCOMPARE(servidor_->peticiones().size(), antes);
  }

  // The first five rows offer a version and are decided by it or by the lack of an installed one.
  // The last three offer only a date, compared with the file's modification time. A file that is
  // not there needs the update either way.
  void requiere_data() {
    QTest::addColumn<QString>("ofrecida");
    QTest::addColumn<QString>("fechaOfrecida");
    QTest::addColumn<QString>("instalada"); // "-": no file; "": a file without version
    QTest::addColumn<QDateTime>("escrito");
    QTest::addColumn<bool>("requiere");
    const QDateTime dia(QDate(2024, 5, 31), QTime(9, 0));
    QTest::newRow("misma versión")
        << u"1.5.11.42"_s << u"2024-05-31"_s << u"1.5.11.42"_s << dia << false;
    QTest::newRow("partes numéricas")
        << u"1.5.11.42"_s << u"2024-05-31"_s << u"1.5.9.100"_s << dia << true;
    QTest::newRow("instalada más nueva")
        << u"1.5.11.42"_s << QString() << u"1.6.0.0"_s << dia << false;
    QTest::newRow("sin versión instalada")
        << u"1.5.11.42"_s << QString() << QString() << dia << true;
    QTest::newRow("no instalado") << u"1.0"_s << QString() << u"-"_s << dia << true;
    // The file was written at 09:00 on the day offered, so it is not older. In the next row it is
    // from 09:00 the day before and must be replaced.
    QTest::newRow("fecha: mismo día") << QString() << u"2024-05-31"_s << QString() << dia << false;
    QTest::newRow("fecha: día anterior")
        << QString() << u"2024-05-31"_s << QString() << dia.addDays(-1) << true;
    QTest::newRow("fecha: no instalado") << QString() << u"2024-05-31"_s << u"-"_s << dia << true;
  }
  void requiere() {
    QFETCH(QString, ofrecida);
    QFETCH(QString, fechaOfrecida);
    QFETCH(QString, instalada);
    QFETCH(QDateTime, escrito);
    QFETCH(bool, requiere);
    const QString ruta = programa_->carpeta() + u"plugins/mod.so"_s;
    if (instalada != u"-"_s) {
      EscribeArchivo(ruta, instalada.isEmpty() ? QByteArray("sin versión")
                                               : ContenidoConVersion(instalada));
      // Has to follow the writing, which sets the modification time to now.
      AsignaFechaModificacion(ruta, escrito);
    }
    TArchivoActualizacion a;
    a.Archivo = u"mod.so"_s;
    a.VersionArchivo = ofrecida;
    a.FechaActualizacion = FechaDeJSON(fechaOfrecida);
    a.Destino = programa_->carpeta() + u"plugins"_s;
    QCOMPARE(RequiereActualizacion(a), requiere);
    // A destination without a placeholder stays exactly as given.
    QCOMPARE(a.Destino, programa_->carpeta() + u"plugins"_s);
    QVERIFY(a.Paquete.isEmpty());
    if (instalada == u"-"_s) {
      QVERIFY(a.VersionLocal.isEmpty());
      QCOMPARE(a.FechaLocal, kFechaDesconocida);
    } else {
      // Covers both kinds of file: one without a version has an empty text in the row and must
      // give an empty VersionLocal.
      QCOMPARE(a.VersionLocal, instalada);
      // The local date is filled in even when the version alone settles the answer.
      QCOMPARE(a.FechaLocal, FechaHora::deQDateTime(escrito));
    }
  }

  // "%EXE_DIR%" and an empty destination are the running executable's folder, not the program
  // folder of the settings: the installed version is read from the executable beside it.
  void exeDirEsLaCarpetaDelEjecutable_data() {
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("resuelto");
    const QString exe = CarpetaEjecutable();
    // CarpetaEjecutable() ends in a slash and the placeholder expands without it. With a folder
    // "/x/bin/", "%EXE_DIR%" gives "/x/bin", "%EXE_DIR%/plugins" gives "/x/bin/plugins", and an
    // empty destination gives "/x/bin/" whole.
    QTest::newRow("%EXE_DIR%") << u"%EXE_DIR%"_s << exe.chopped(1);
    QTest::newRow("vacío") << QString() << exe;
    QTest::newRow("%EXE_DIR%/plugins") << u"%EXE_DIR%/plugins"_s << exe + u"plugins"_s;
  }
  void exeDirEsLaCarpetaDelEjecutable() {
    QFETCH(QString, destino);
    QFETCH(QString, resuelto);
    // If both folders were the same, the rows could not tell which of them was used.
    QVERIFY(CarpetaEjecutable() != CarpetaPrograma());
    TArchivoActualizacion a;
    a.Archivo = u"fedatos-cli"_s; // built beside this test
    // High enough that the update is required whether or not the executable is found, so all rows
    // reach the checks on the resolved folder.
    a.VersionArchivo = u"999.0"_s;
    a.Destino = destino;
    QVERIFY(RequiereActualizacion(a));
    QCOMPARE(a.Destino, resuelto);
    // There is no fedatos-cli in that subfolder, so no local version can be read; in the other
    // rows the file is found and carries the same version as this test.
    if (resuelto.endsWith(u"plugins"_s)) {
      QVERIFY(a.VersionLocal.isEmpty());
    } else {
      QCOMPARE(a.VersionLocal, VersionPrograma());
      QVERIFY(a.FechaLocal != kFechaDesconocida);
    }
    // A build folder belongs to no package.
    QVERIFY(a.Paquete.isEmpty());
  }

  // Only what is newer, in the server's order.
  void obtener() {
    EscribeArchivo(programa_->carpeta() + u"al-dia"_s, ContenidoConVersion(u"2.0.0.0"_s));
    // The names are deliberately not in alphabetical order: a list sorted on the way would put
    // a-nuevo before z-nuevo and fail below.
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"z-nuevo"_s, u"1.0"_s, {}, u"%EXE_DIR%"_s),
                   Registro(u"al-dia"_s, u"2.0"_s, {}, programa_->carpeta()),
                   Registro(u"a-nuevo"_s, u"1.0"_s, {}, QString())}));
    TArchivosActualizacion lista;
    ObtenerActualizaciones(QString(), -1, lista);
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista[0].Archivo, u"z-nuevo"_s);
    QCOMPARE(lista[1].Archivo, u"a-nuevo"_s);
    // The entries come back with the placeholder already resolved, ready for whoever installs
    // them.
    QCOMPARE(lista[0].Destino, CarpetaEjecutable().chopped(1));
  }
};

// Runs with a QCoreApplication, which is enough for the network; the text viewer calls are
// recorded, not drawn.
QTEST_GUILESS_MAIN(TestFuentes)
#include "tst_fuentes.moc"
