// The package's page in a real browser: `fedatos-cli generar` over a private MariaDB booth, spots
// put on the air through the sox chain, their masters in a library and the real clip tool make
// the package; Debian's headless Chromium, driven by chromium-driver (navegador.py), opens its
// index.html as an advertiser would. What the browser shows, loads, checks, requests and prints
// is compared here with the manifest. Then `verificar` on pages edited after the batch, and the
// package sent as one .zip.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "clips/EnvioPaquete.h"
#include "hilos/Dialogos.h"
#include "sql/KvnDBUtils.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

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
  if (!p.waitForFinished(-1))
    return {};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

QByteArray Lee(const QString &ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Escribe(const QString &ruta, const QByteArray &bytes) {
  QFile f(ruta);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// A copy of the package folder's files.
void Copia(const QString &de, const QString &a) {
  QVERIFY(QDir().mkpath(a));
  for (const QString &n : QDir(de).entryList(QDir::Files))
    QVERIFY(QFile::copy(de + u'/' + n, a + u'/' + n));
}

// Milliseconds on a plain line from the manifest's wall-clock text.
qint64 Ms(const QString &iso) {
  const QDateTime t = QDateTime::fromString(iso.left(19), u"yyyy-MM-ddTHH:mm:ss"_s);
  const qint64 ms = iso.size() > 20 ? iso.mid(20).leftJustified(3, u'0').left(3).toLongLong() : 0;
  return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch() + ms;
}

QString Hora(qint64 ms) {
  const QTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).time();
  return t.toString(t.msec() ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
}

constexpr int kMargen = 2;
// Text from the booth's log that would end the page's data block, or run as script, if it
// were written into the page as markup.
const QString kAnuncianteHostil =
    u"Mueblería \"Díaz\" </script><script>document.title='x'</script> & <!--"_s;

} // namespace

class TestNavegador : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  QString grabaciones_, biblioteca_, paquete_;
  int estacion_ = 0;
  QJsonObject manifiesto_;
  QString nombreManifiesto_;

  void Evento(FechaHora inicio, int segundos, const QString &clave, const QString &archivo,
              const QString &anunciante) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = 2;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = anunciante;
    e.Fuente = u"PAUTA"_s;
    const qint64 id = servidor_->InsertaEvento(e);
    servidor_->Ejecuta(u"UPDATE REPORTES_VOXETA_2024.R03 SET Archivo = %1 WHERE ID = %2"_s.arg(
        LiteralMariaDB(archivo), QString::number(id)));
  }

  Salida Cli(QStringList argumentos) {
    argumentos << u"--carpeta"_s << programa_->carpeta();
    return Ejecuta(u"" FEDATOS_BIN_DIR "/fedatos-cli"_s, argumentos);
  }

  // The browser on `pagina`, picking each folder's files in turn; what it reports.
  static QJsonObject Navegador(const QString &pagina, const QStringList &extra) {
    const Salida s = Ejecuta(
        u"/usr/bin/python3"_s,
        QStringList{u"" FEDATOS_FUENTES_DIR "/tests/pagina/navegador.py"_s, pagina} + extra);
    if (s.codigo != 0)
      qWarning("%s", qPrintable(s.err));
    return QJsonDocument::fromJson(s.out.toUtf8()).object();
  }

  QJsonArray Fedatos() const { return manifiesto_.value(u"fedatos"_s).toArray(); }

  // The clip's index in the manifest whose key is `clave`.
  int Indice(const QString &clave) const {
    const QJsonArray f = Fedatos();
    for (int i = 0; i < f.size(); ++i)
      if (f[i][u"evento"_s][u"clave"_s].toString() == clave)
        return i;
    return -1;
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(0, 0, 0));
    const QString fuentes = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"audios cabina"_s);
    QVERIFY(QDir().mkpath(fuentes));
    QVERIFY(QDir().mkpath(biblioteca_ + u"/Comerciales"_s));
    const QStringList spots = AudioAire::CreaSpotsDePrueba(fuentes);
    AudioAire::ExportaMaster(spots[2], biblioteca_ + u"/Comerciales/AN1187.mp3"_s);
    AudioAire::ExportaMaster(spots[3], biblioteca_ + u"/Comerciales/ESPIGA.mp3"_s);
    const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 30.0, 3);
    // The furniture spot logged at 10:57:30 aired 2.4 s late; the bakery's at 10:58:20 never
    // aired; the clinic's at 10:59:00 aired but its master is not in the library, nor is the
    // one of the spot at 10:59:45 that runs across the hour.
    grabaciones_ = dir_.filePath(u"grabalia/"_s);
    const ArbolGrabador arbol(grabaciones_);
    AudioAire::OpcionesAire o;
    o.relleno = cancion;
    AudioAire::EscribeAire(arbol, F(10, 57, 0), {180.0, 120.0},
                           {{spots[2], 32.4}, {spots[1], 120.0}}, o);
    const auto dur = [&](int i) { return int(std::ceil(AudioAire::Segundos(spots[i]))); };
    Evento(F(10, 57, 30), dur(2), u"AN1187"_s, uR"(C:\Voxeta\Comerciales\AN1187.mp3)"_s,
           kAnuncianteHostil);
    Evento(F(10, 58, 20), dur(3), u"ESPIGA"_s, uR"(C:\Voxeta\Comerciales\ESPIGA.mp3)"_s,
           u"Panadería La Espiga"_s);
    Evento(F(10, 59, 0), dur(1), u"SF0415"_s, uR"(C:\Voxeta\Comerciales\SF0415.mp3)"_s,
           kAnuncianteHostil);
    Evento(F(10, 59, 45), 20, u"CR0001"_s, uR"(C:\Voxeta\Comerciales\CR0001.mp3)"_s,
           u"Panadería La Espiga"_s);

    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ = programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_);
    paquete_ = dir_.filePath(u"paquete"_s);
    const Salida s =
        Cli({u"generar"_s, u"--estacion"_s, QString::number(estacion_), u"--desde"_s,
             u"2024-03-15"_s, u"--hasta"_s, u"2024-03-15"_s, u"--comerciales"_s, u"--margen"_s,
             QString::number(kMargen), u"--salida"_s, paquete_, u"--audios"_s, biblioteca_,
             u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    // Every clip made; exit 3 because the package holds a commercial that did not verify.
    QVERIFY2(s.codigo == 3, qPrintable(s.err + s.out));
    const QStringList m = QDir(paquete_).entryList({u"manifiesto_*.json"_s}, QDir::Files);
    QCOMPARE(m.size(), 1);
    nombreManifiesto_ = m.first();
    manifiesto_ = QJsonDocument::fromJson(Lee(paquete_ + u'/' + nombreManifiesto_)).object();
    QCOMPARE(Fedatos().size(), 4);
  }
  void cleanupTestCase() {
    programa_.reset();
    servidor_.reset();
  }

  // The page of a real batch in Chromium: every row says what the manifest says, each player
  // loads its clip and stands where the spot starts, the check marks every file intact and
  // then exactly the changed clip and the removed one, nothing is asked of the network, a phone
  // does not scroll sideways, and the printed page keeps every row.
  void paginaEnElNavegador() {
    QVERIFY(QFileInfo::exists(paquete_ + u"/index.html"_s));
    const QString alterada = dir_.filePath(u"alterada"_s);
    Copia(paquete_, alterada);
    const QJsonArray fedatos = Fedatos();
    const int cambiado = Indice(u"ESPIGA"_s), quitado = Indice(u"CR0001"_s);
    const QString clipCambiado = alterada + u'/' + fedatos[cambiado][u"archivo"_s].toString();
    QByteArray bytes = Lee(clipCambiado);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    Escribe(clipCambiado, bytes);
    QVERIFY(QFile::remove(alterada + u'/' + fedatos[quitado][u"archivo"_s].toString()));

    // FEDATOS_CAPTURAS=DIR keeps the pictures, the print and the package (the README's pictures
    // come from there).
    const QString capturas = qEnvironmentVariable("FEDATOS_CAPTURAS", dir_.path());
    const QString pdf = capturas + u"/pagina.pdf"_s;
    if (qEnvironmentVariableIsSet("FEDATOS_CAPTURAS"))
      Copia(paquete_, capturas + u"/paquete"_s);
    const QJsonObject r =
        Navegador(paquete_ + u"/index.html"_s,
                  {u"--elegir"_s, paquete_, u"--elegir-carpeta"_s, alterada, u"--pdf"_s, pdf,
                   u"--captura-escritorio"_s, capturas + u"/pagina-escritorio.png"_s,
                   u"--captura-telefono"_s, capturas + u"/pagina-telefono.png"_s});
    QVERIFY2(!r.isEmpty(), "el navegador no respondió");

    // The heading, and the text from the log shown as text: no script of it ran or was added.
    const QJsonObject datos = r[u"datos"_s].toObject();
    QCOMPARE(datos[u"titulo"_s].toString(),
             u"Constancia de transmisión — Radio 98.5 — 15/03/2024"_s);
    QCOMPARE(datos[u"h1"_s].toString(), datos[u"titulo"_s].toString());
    QCOMPARE(datos[u"scripts"_s].toInt(), 2);
    QCOMPARE(datos[u"secciones"_s].toVariant().toStringList(),
             QStringList({kAnuncianteHostil, u"Panadería La Espiga"_s}));
    QCOMPARE(datos[u"dias"_s].toString(), u"15/03/2024"_s);
    QCOMPARE(datos[u"firma"_s].toString(), u"sin firma"_s);
    QCOMPARE(datos[u"sello"_s].toString(), u"sin sello"_s);
    const QString shaManifiesto =
        QString::fromLatin1(QCryptographicHash::hash(Lee(paquete_ + u'/' + nombreManifiesto_),
                                                     QCryptographicHash::Sha256)
                                .toHex());
    QCOMPARE(datos[u"sha_manifiesto"_s].toString(), u"SHA-256 "_s + shaManifiesto);
    QVERIFY2(
        datos[u"cuentas"_s].toString().startsWith(
            u"4 transmisiones: 1 verificada por audio; 3 no verificadas (1 no coincide, 2 sin audio)"_s),
        qPrintable(datos[u"cuentas"_s].toString()));
    QVERIFY(datos[u"ordenes"_s].toString().contains(u"-content "_s + nombreManifiesto_));
    QCOMPARE(datos[u"puntos"_s].toInt(), 4);

    // Every airing's row holds its manifest row, under its advertiser.
    const QJsonArray filas = r[u"filas"_s].toArray();
    QCOMPARE(filas.size(), fedatos.size());
    QSet<int> vistas;
    QHash<int, double> inicioEsperado;
    for (const QJsonValue &v : filas) {
      const QJsonObject fila = v.toObject();
      const int i = fila[u"indice"_s].toInt();
      vistas.insert(i);
      const QJsonObject f = fedatos[i].toObject();
      const QJsonObject ev = f[u"evento"_s].toObject();
      QCOMPARE(fila[u"archivo"_s].toString(), f[u"archivo"_s].toString());
      QCOMPARE(fila[u"sha256"_s].toString(), f[u"sha256"_s].toString());
      QCOMPARE(fila[u"clave"_s].toString(), ev[u"clave"_s].toString());
      QCOMPARE(fila[u"titulo"_s].toString(), ev[u"titulo"_s].toString());
      QCOMPARE(fila[u"seccion"_s].toString(), ev[u"descripcion"_s].toString());
      QCOMPARE(fila[u"fecha"_s].toString(), u"15/03/2024"_s);
      QCOMPARE(fila[u"hora"_s].toString(), Hora(Ms(ev[u"inicio"_s].toString())));
      QCOMPARE(fila[u"duracion"_s].toString(),
               QString::number(ev[u"duracion"_s].toDouble()) + u" s"_s);
      QCOMPARE(fila[u"estado"_s].toString(), f[u"audio_estado"_s].toString());
      qint64 oido = Ms(ev[u"inicio"_s].toString());
      if (f[u"audio_estado"_s].toString() == u"verificado"_s) {
        const qint64 d = f[u"audio_desfase_ms"_s].toInteger();
        oido += d;
        QCOMPARE(fila[u"escuchada"_s].toString(), Hora(oido));
        QCOMPARE(fila[u"desfase"_s].toString(),
                 u"(+%1.%2 s)"_s.arg(d / 1000).arg(d % 1000, 3, 10, QLatin1Char('0')));
        QVERIFY(fila[u"estado_texto"_s].toString().contains(u"Verificado"_s));
      } else {
        QCOMPARE(fila[u"escuchada"_s].toString(), u"—"_s);
        QVERIFY(!fila[u"estado_texto"_s].toString().contains(u"Verificado"_s));
      }
      inicioEsperado.insert(i, double(oido - Ms(f[u"inicio"_s].toString())) / 1000.0);
      QVERIFY2(
          fila[u"src"_s].toString().startsWith(
              QString::fromUtf8(QUrl::toPercentEncoding(f[u"archivo"_s].toString())) + u"#t="_s),
          qPrintable(fila[u"src"_s].toString()));
    }
    QCOMPARE(vistas.size(), fedatos.size());
    QCOMPARE(filas[0][u"estado_texto"_s].toString().isEmpty(), false);

    // Each player loaded its clip, of the measured length, standing where the spot starts: the
    // margin in, and for the verified spot, where it was heard.
    for (const QJsonValue &v : r[u"reproductores"_s].toArray()) {
      const QJsonObject a = v.toObject();
      const int i = a[u"indice"_s].toInt();
      QVERIFY2(a[u"error"_s].isNull() && a[u"listo"_s].toInt() >= 1,
               qPrintable(QString::fromUtf8(QJsonDocument(a).toJson())));
      QVERIFY2(qAbs(a[u"duracion"_s].toDouble() - fedatos[i][u"duracion_medida"_s].toDouble()) <=
                   0.05,
               qPrintable(QString::fromUtf8(QJsonDocument(a).toJson())));
      QVERIFY2(qAbs(a[u"posicion"_s].toDouble() - inicioEsperado.value(i)) <= 0.05,
               qPrintable(QString::fromUtf8(QJsonDocument(a).toJson()) + u' ' +
                          QString::number(inicioEsperado.value(i))));
    }
    QVERIFY(inicioEsperado.value(Indice(u"AN1187"_s)) > kMargen + 2.0);
    QCOMPARE(inicioEsperado.value(Indice(u"SF0415"_s)), double(kMargen));

    // The check, on the files picked: all intact; then, on the folder picked, exactly the
    // changed clip and the removed one.
    const QJsonArray c = r[u"comprobaciones"_s].toArray();
    QCOMPARE(c.size(), 2);
    QCOMPARE(c[0][u"manifiesto"_s].toString(), u"intacto"_s);
    QCOMPARE(c[1][u"manifiesto"_s].toString(), u"intacto"_s);
    for (int i = 0; i < fedatos.size(); ++i) {
      const QString k = QString::number(i);
      QCOMPARE(c[0][u"filas"_s][k].toString(), u"intacto"_s);
      QCOMPARE(c[1][u"filas"_s][k].toString(), i == cambiado  ? u"alterado"_s
                                               : i == quitado ? u"falta"_s
                                                              : u"intacto"_s);
    }
    QVERIFY2(c[0][u"resultado"_s].toString().startsWith(u"Todos los archivos"_s),
             qPrintable(c[0][u"resultado"_s].toString()));
    QVERIFY2(c[1][u"resultado"_s].toString().contains(u"2 fedatos intactos, 1 alterado, 1 falta"_s),
             qPrintable(c[1][u"resultado"_s].toString()));

    // Nothing but the folder's own files: the browser's log of every request it made (its own
    // chrome:// pages aside), and every resource the page loaded.
    const QString propios = QUrl::fromLocalFile(paquete_).toString() + u'/';
    const QStringList peticiones = r[u"peticiones"_s].toVariant().toStringList();
    QVERIFY(peticiones.contains(propios + u"index.html"_s));
    for (const QString &u : peticiones.filter(QRegularExpression(u"^(?!chrome://|data:)"_s)))
      QVERIFY2(u.startsWith(propios), qPrintable(u));
    const QStringList recursos = r[u"recursos"_s].toVariant().toStringList();
    QCOMPARE(recursos.filter(propios).size(), recursos.size());

    // 390 px wide: nothing wider than the screen.
    const QJsonObject telefono = r[u"telefono"_s].toObject();
    QCOMPARE(telefono[u"ancho"_s].toInt(), 390);
    QVERIFY2(!telefono[u"desplazable"_s].toBool(),
             qPrintable(QString::fromUtf8(QJsonDocument(telefono).toJson())));

    // Printed by Chromium on Letter: every row, with its key, time and clip.
    const Salida texto = Ejecuta(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
    QCOMPARE(texto.codigo, 0);
    for (const QJsonValue &v : fedatos) {
      QVERIFY2(texto.out.count(v[u"evento"_s][u"clave"_s].toString()) >= 1, qPrintable(texto.out));
      QVERIFY2(texto.out.contains(v[u"archivo"_s].toString()), qPrintable(texto.out));
      QVERIFY(texto.out.contains(Hora(Ms(v[u"evento"_s][u"inicio"_s].toString()))));
    }
  }

  // The audio check's newer states by name, and a state this page does not know by its own
  // word: none of them is shown or counted as verified; a verified spot played fast says how
  // fast.
  void estadosPorNombre() {
    const QString carpeta = dir_.filePath(u"estados"_s);
    Copia(paquete_, carpeta);
    const QString ruta = carpeta + u'/' + nombreManifiesto_;
    QJsonObject m = QJsonDocument::fromJson(Lee(ruta)).object();
    QJsonArray fedatos = m[u"fedatos"_s].toArray();
    const QHash<QString, QJsonObject> estados{
        {u"AN1187"_s,
         {{u"audio_estado"_s, u"incompleto"_s}, {u"audio_mensaje"_s, u"se oyó el 60 %"_s}}},
        {u"ESPIGA"_s,
         {{u"audio_estado"_s, u"otra_version"_s}, {u"audio_aire"_s, u"ESPIGA-B.mp3"_s}}},
        {u"SF0415"_s, {{u"audio_estado"_s, u"estado_futuro"_s}}},
        {u"CR0001"_s,
         {{u"audio_estado"_s, u"verificado"_s},
          {u"audio_desfase_ms"_s, 0},
          {u"audio_escala"_s, 1.02}}}};
    for (qsizetype i = 0; i < fedatos.size(); ++i) {
      QJsonObject f = fedatos[i].toObject();
      const QJsonObject e = estados.value(f[u"evento"_s][u"clave"_s].toString());
      if (e.isEmpty())
        continue;
      for (const QString &k : f.keys())
        if (k.startsWith(u"audio_"_s))
          f.remove(k);
      for (auto it = e.begin(); it != e.end(); ++it)
        f.insert(it.key(), it.value());
      fedatos[i] = f;
    }
    m.insert(u"fedatos"_s, fedatos);
    Escribe(ruta, QJsonDocument(m).toJson());
    const Salida s = Cli({u"pagina"_s, carpeta});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));

    const QJsonObject r = Navegador(carpeta + u"/index.html"_s, {});
    QVERIFY(!r.isEmpty());
    QHash<QString, QString> texto;
    for (const QJsonValue &v : r[u"filas"_s].toArray())
      texto.insert(v[u"clave"_s].toString(), v[u"estado_texto"_s].toString());
    QCOMPARE(texto.value(u"AN1187"_s), u"◐ Incompletose oyó el 60 %"_s);
    QCOMPARE(texto.value(u"ESPIGA"_s), u"≠ Otra versiónsalió al aire: ESPIGA-B.mp3"_s);
    QCOMPARE(texto.value(u"SF0415"_s), u"? Estado «estado_futuro»"_s);
    // A spot played 2 % fast is verified, and says so.
    QCOMPARE(texto.take(u"CR0001"_s), u"✔ Verificadoal 102.0 % de la velocidad del original"_s);
    for (const QString &t : texto)
      QVERIFY2(!t.contains(u"Verificado"_s), qPrintable(t));
    QVERIFY2(r[u"datos"_s][u"cuentas"_s].toString().startsWith(
                 u"4 transmisiones: 1 verificada por audio; 3 no verificadas"_s),
             qPrintable(r[u"datos"_s][u"cuentas"_s].toString()));
  }

  // `verificar` on the batch's page, and on pages changed after it.
  void verificarPagina_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("intacta") << u"intacta"_s << 0 << QString();
    QTest::newRow("sin página") << u"sin"_s << 0 << QString();
    QTest::newRow("un estado cambiado en sus datos")
        << u"datos"_s << 1 << u"sus datos no son los del manifiesto"_s;
    QTest::newRow("su guion cambiado") << u"guion"_s << 1 << u"se cambió fuera de sus datos"_s;
    QTest::newRow("otro manifiesto") << u"nombre"_s << 1 << u"no nombra un manifiesto"_s;
  }
  void verificarPagina() {
    QFETCH(QString, caso);
    QFETCH(int, codigo);
    QFETCH(QString, motivo);
    const QString carpeta = dir_.filePath(u"verificar-"_s + caso);
    Copia(paquete_, carpeta);
    const QString pagina = carpeta + u"/index.html"_s;
    QByteArray bytes = Lee(pagina);
    if (caso == u"sin"_s) {
      QVERIFY(QFile::remove(pagina));
    } else if (caso == u"datos"_s) {
      // The spot that did not air, shown as verified.
      QVERIFY(bytes.contains("\"audio_estado\":\"no_coincide\""));
      bytes.replace("\"audio_estado\":\"no_coincide\"", "\"audio_estado\":\"verificado\"");
      Escribe(pagina, bytes);
    } else if (caso == u"guion"_s) {
      QVERIFY(bytes.contains("no_coincide: { palabras: \"No coincide\""));
      bytes.replace("no_coincide: { palabras: \"No coincide\"",
                    "no_coincide: { palabras: \"Verificado\"");
      Escribe(pagina, bytes);
    } else if (caso == u"nombre"_s) {
      bytes.replace(nombreManifiesto_.toUtf8(), "otro.json");
      Escribe(pagina, bytes);
    }
    const Salida v = Cli({u"verificar"_s, carpeta});
    QVERIFY2(v.codigo == codigo, qPrintable(v.out + v.err));
    QCOMPARE(v.out.contains(u"\npagina alterada index.html\n"_s), codigo != 0);
    QVERIFY2(v.out.contains(u"Resumen: 4 fedatos en 1 manifiesto: 4 ok"_s), qPrintable(v.out));
    if (!motivo.isEmpty())
      QVERIFY2(v.err.contains(u"index.html: "_s) && v.err.contains(motivo), qPrintable(v.err));
  }

  // `fedatos-cli pagina` gives an older package its page (the batch's own, byte for byte),
  // makes its own page anew in place, and never replaces a file of someone else's.
  void paginaDeUnaCarpeta() {
    const QString carpeta = dir_.filePath(u"anterior"_s);
    Copia(paquete_, carpeta);
    const QByteArray original = Lee(carpeta + u"/index.html"_s);
    QVERIFY(QFile::remove(carpeta + u"/index.html"_s));
    Salida s = Cli({u"pagina"_s, carpeta});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    QCOMPARE(s.out, u"pagina index.html: "_s + nombreManifiesto_ + u'\n');
    QCOMPARE(Lee(carpeta + u"/index.html"_s), original);
    s = Cli({u"pagina"_s, carpeta});
    QCOMPARE(s.out, u"pagina index.html: "_s + nombreManifiesto_ + u'\n');
    QCOMPARE(QDir(carpeta).entryList({u"index*"_s}), QStringList{u"index.html"_s});

    Escribe(carpeta + u"/index.html"_s, "<p>la página de la agencia</p>");
    s = Cli({u"pagina"_s, carpeta});
    QCOMPARE(s.out, u"pagina index (2).html: "_s + nombreManifiesto_ + u'\n');
    QCOMPARE(Lee(carpeta + u"/index.html"_s), QByteArray("<p>la página de la agencia</p>"));
    QCOMPARE(Lee(carpeta + u"/index (2).html"_s), original);
  }

  // "Enviar paquete…" after a batch: "No" writes nothing; "Sí" asks where, offering the
  // station's and day's name in the package's folder, and says where the .zip is.
  void enviarPaquete() {
    const QString carpeta = dir_.filePath(u"ventana"_s);
    Copia(paquete_, carpeta);
    const QStringList antes = QDir(carpeta).entryList(QDir::Files);
    DialogosGuionados d;
    InstalaDialogos(&d);
    OfreceEnvioPaquete(carpeta);
    QCOMPARE(d.llamadas().size(), 1);
    QCOMPARE(QDir(carpeta).entryList(QDir::Files), antes);

    const QString zip = dir_.filePath(u"para la agencia.zip"_s);
    d.ResponderPregunta(true);
    d.ResponderTexto(zip);
    OfreceEnvioPaquete(carpeta);
    InstalaDialogos(nullptr);
    const auto guardar = d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar);
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar[0].texto, carpeta + u"/Radio 98.5_20240315.zip"_s);
    QCOMPARE(d.mensajes(IconoDialogo::Error), QStringList());
    QCOMPARE(d.mensajes(IconoDialogo::Informacion).size(), 1);
    QVERIFY(d.mensajes(IconoDialogo::Informacion)[0].contains(zip));
    const Salida l = Ejecuta(u"7z"_s, {u"l"_s, u"-ba"_s, u"-slt"_s, zip});
    QCOMPARE(l.codigo, 0);
    QVERIFY2(l.out.contains(u"Path = para la agencia/index.html"_s), qPrintable(l.out));
    QCOMPARE(l.out.count(u"Path = para la agencia/"_s), antes.size());
  }

  // The package in one .zip named after the station and the day: unpacked, its page plays and
  // checks every file intact; a package that does not check is not sent.
  void paqueteZip() {
    const QString carpeta = dir_.filePath(u"enviar"_s);
    Copia(paquete_, carpeta);
    Salida s = Cli({u"paquete"_s, carpeta, u"--zip"_s});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    const QString zip = carpeta + u"/Radio 98.5_20240315.zip"_s;
    QCOMPARE(s.out, zip + u'\n');
    const QString fuera = dir_.filePath(u"desempacado"_s);
    QVERIFY(QDir().mkpath(fuera));
    const Salida x = Ejecuta(u"7z"_s, {u"x"_s, u"-o"_s + fuera, zip});
    QVERIFY2(x.codigo == 0, qPrintable(x.out + x.err));
    const QString dentro = fuera + u"/Radio 98.5_20240315"_s;
    QStringList esperados = QDir(carpeta).entryList(QDir::Files);
    esperados.removeAll(u"Radio 98.5_20240315.zip"_s);
    QCOMPARE(QDir(dentro).entryList(QDir::Files), esperados);
    QVERIFY(esperados.contains(u"index.html"_s));
    for (const QString &n : esperados)
      QCOMPARE(Lee(dentro + u'/' + n), Lee(carpeta + u'/' + n));

    const QJsonObject r = Navegador(dentro + u"/index.html"_s, {u"--elegir"_s, dentro});
    QVERIFY(!r.isEmpty());
    for (const QJsonValue &v : r[u"comprobaciones"_s][0][u"filas"_s].toObject())
      QCOMPARE(v.toString(), u"intacto"_s);
    QCOMPARE(r[u"comprobaciones"_s][0][u"manifiesto"_s].toString(), u"intacto"_s);
    for (const QJsonValue &v : r[u"reproductores"_s].toArray())
      QVERIFY(v[u"listo"_s].toInt() >= 1 && v[u"error"_s].isNull());

    // One clip changed: nothing is written.
    QByteArray bytes = Lee(carpeta + u'/' + Fedatos()[0][u"archivo"_s].toString());
    bytes[100] = char(bytes[100] ^ 0x01);
    Escribe(carpeta + u'/' + Fedatos()[0][u"archivo"_s].toString(), bytes);
    s = Cli({u"paquete"_s, carpeta, u"--zip"_s});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"no pasa la verificación"_s), qPrintable(s.err));
    QVERIFY(!QFileInfo::exists(carpeta + u"/Radio 98.5_20240315 (2).zip"_s));
  }
};

QTEST_GUILESS_MAIN(TestNavegador)
#include "tst_navegador.moc"
