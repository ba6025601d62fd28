// The proof package of a batch, end to end: `fedatos-cli generar` over a private MariaDB booth,
// generated recordings and the real clip tool writes the manifest beside the clips, and
// `fedatos-cli verificar` checks it. Hashes are checked with sha256sum and tags with
// libavformat, each read apart from the program.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "clips/Manifiesto.h"
#include "support/EtiquetasLeidas.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

#include <csignal>

#include <pwd.h>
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

// One log row as inserted, and as the manifest must give it back.
struct Fila {
  qint64 id = 0;
  FechaHora inicio;
  int segundos = 0;
  int tipoAudio = 0;
  QString clave, interprete, fuente;
};

QString Iso(FechaHora f) {
  return QDateTime(f.fecha(), f.hora()).toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

QString Sha256sum(const QString &archivo) {
  QProcess p;
  p.start(u"sha256sum"_s, {archivo});
  p.waitForFinished(60000);
  return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0);
}

QJsonObject LeeJson(const QString &archivo) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

QStringList Manifiestos(const QString &carpeta) {
  return QDir(carpeta).entryList({u"manifiesto_*.json"_s}, QDir::Files, QDir::Name);
}

// The account this test runs under, as the system names it.
QString UsuarioDelSistema() {
  const passwd *p = getpwuid(geteuid());
  return p ? QString::fromLocal8Bit(p->pw_name) : QString();
}

QStringList Clips(const QString &carpeta) {
  return QDir(carpeta).entryList({u"*.m4a"_s}, QDir::Files, QDir::Name);
}

} // namespace

class TestPaquete : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  QString grabaciones_;
  QList<Fila> filas_;
  int estacion_ = 0;

  void Arranca(QProcess &p, const QString &orden, QStringList argumentos,
               const QString &mp4box = {}) {
    argumentos.prepend(orden);
    argumentos << u"--carpeta"_s << programa_->carpeta();
    if (orden == u"generar"_s)
      argumentos << u"MP4BOXEXEPATH="_s +
                        (mp4box.isEmpty() ? QStringLiteral(FEDATOS_BIN_DIR "/mp4box") : mp4box);
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
  }
  static Salida Espera(QProcess &p) {
    if (!p.waitForFinished(300000))
      return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  Salida Cli(const QString &orden, const QStringList &argumentos, const QString &mp4box = {},
             const QProcessEnvironment &entorno = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(entorno);
    Arranca(p, orden, argumentos, mp4box);
    return Espera(p);
  }

  // The commercials of 15/03/2024 of `estacion` (the fixture's by default) into `salida`.
  QStringList ArgumentosGenera(const QString &salida, int margen = 1, int estacion = 0) const {
    return {u"--estacion"_s,
            QString::number(estacion ? estacion : estacion_),
            u"--desde"_s,
            u"2024-03-15"_s,
            u"--hasta"_s,
            u"2024-03-15"_s,
            u"--comerciales"_s,
            u"--salida"_s,
            salida,
            u"--margen"_s,
            QString::number(margen)};
  }
  // The same with a margin of 1 s.
  Salida Genera(const QString &salida, const QString &mp4box = {},
                const QProcessEnvironment &entorno = QProcessEnvironment::systemEnvironment()) {
    return Cli(u"generar"_s, ArgumentosGenera(salida), mp4box, entorno);
  }

  QString RutaGuardar(int estacion) const {
    QString ruta;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"ver"_s);
      db.setDatabaseName(programa_->archivoConfigDb());
      if (db.open()) {
        QSqlQuery q(db);
        if (q.exec(u"SELECT RutaGuardar FROM Estaciones WHERE ID = "_s +
                   QString::number(estacion)) &&
            q.next())
          ruta = q.value(0).toString();
      }
    }
    QSqlDatabase::removeDatabase(u"ver"_s);
    return ruta;
  }

  static void EscribeJson(const QString &archivo, const QJsonObject &o) {
    QFile f(archivo);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
  }

  void Evento(FechaHora inicio, int segundos, int tipoAudio, const QString &clave,
              const QString &interprete, const QString &fuente = u"PAUTA"_s) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = tipoAudio;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = interprete;
    e.Fuente = fuente;
    filas_.append(
        {servidor_->InsertaEvento(e), inicio, segundos, tipoAudio, clave, interprete, fuente});
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(0, 0, 0));
    // Two advertisers, one spot across the hour (two recordings), a song left out by the filter.
    Evento(F(10, 10, 0), 10, 2, u"C1"_s, u"Farmacias Sol: sucursal \"Centro\""_s);
    // A source that a spreadsheet would take for a formula.
    Evento(F(10, 10, 30), 15, 7, u"C2"_s, u"Refrescos Luna"_s, u"=HIPERVINCULO(\"http://x\")"_s);
    Evento(F(10, 20, 0), 30, 1, u"M1"_s, u"Intérprete"_s);
    Evento(F(10, 59, 50), 20, 2, u"C3"_s, u"Farmacias Sol: sucursal \"Centro\""_s);
    filas_.removeAt(2);
    grabaciones_ = dir_.path() + u"/grabalia/"_s;
    QDir().mkpath(grabaciones_ + u"2024 03"_s);
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    for (int h : {10, 11})
      GeneradorGrabaciones::EscribeGrabacion(grabaciones_ + u"2024 03"_s, F(h, 0, 0), o);
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ = programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_);
  }
  void cleanupTestCase() { servidor_.reset(); }

  // The manifest holds exactly the log rows generated, with the files' own hashes and sizes, and
  // each clip's tags give its event back.
  void manifiestoDelLote() {
    const QString salida = dir_.path() + u"/lote"_s;
    const Salida s = Genera(salida);
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    const QStringList manifiestos = Manifiestos(salida);
    QCOMPARE(manifiestos.size(), 1);
    QVERIFY(s.out.contains(u"Manifiesto: "_s + manifiestos[0]));
    const QJsonObject m = LeeJson(salida + u'/' + manifiestos[0]);
    QCOMPARE(m.value(u"formato"_s).toString(), u"fedatos-manifiesto/1"_s);
    QCOMPARE(m.value(u"estacion"_s).toObject(),
             (QJsonObject{{u"id"_s, estacion_}, {u"nombre"_s, u"Radio 98.5"_s}}));
    QCOMPARE(m.value(u"periodo"_s).toObject(),
             (QJsonObject{{u"desde"_s, u"2024-03-15"_s}, {u"hasta"_s, u"2024-03-15"_s}}));
    QCOMPARE(m.value(u"margen"_s).toInt(), 1);
    QCOMPARE(m.value(u"herramienta"_s).toObject().value(u"integrada"_s).toBool(), true);
    QCOMPARE(m.value(u"fallidos"_s).toArray().size(), 0);
    QVERIFY(QDateTime::fromString(m.value(u"generado"_s).toString(), Qt::ISODate).isValid());
    QCOMPARE(m.value(u"usuario"_s).toString(), UsuarioDelSistema());

    const QJsonArray fedatos = m.value(u"fedatos"_s).toArray();
    QCOMPARE(fedatos.size(), filas_.size());
    QHash<QString, QString> sumasGrabaciones;
    for (qsizetype i = 0; i < filas_.size(); ++i) {
      const Fila &f = filas_[i];
      const QJsonObject o = fedatos[i].toObject();
      const QJsonObject evento{
          {u"id_log"_s, f.id},
          {u"inicio"_s, Iso(f.inicio)},
          {u"fin"_s, Iso(f.inicio.masSegundos(f.segundos))},
          {u"duracion"_s, f.segundos},
          {u"clave"_s, f.clave},
          {u"descripcion"_s, f.interprete},
          {u"titulo"_s, QString(u"Spot "_s + f.clave)},
          {u"tipo_audio"_s, f.tipoAudio},
          {u"clase"_s, u"Comerciales"_s},
          {u"fuente"_s, f.fuente},
      };
      QCOMPARE(o.value(u"evento"_s).toObject(), evento);
      const QString archivo = salida + u'/' + o.value(u"archivo"_s).toString();
      QCOMPARE(o.value(u"archivo"_s).toString(),
               u"Radio 98.5_"_s + f.inicio.fecha().toString(u"yyyyMMdd"_s) + u'_' +
                   f.inicio.hora().toString(u"HHmmss"_s) + u".m4a"_s);
      QCOMPARE(o.value(u"inicio"_s).toString(), Iso(f.inicio.masSegundos(-1)));
      QCOMPARE(o.value(u"fin"_s).toString(), Iso(f.inicio.masSegundos(f.segundos + 1)));
      QCOMPARE(o.value(u"sha256"_s).toString(), Sha256sum(archivo));
      QCOMPARE(o.value(u"tamano"_s).toInteger(), QFileInfo(archivo).size());
      QVERIFY(qAbs(o.value(u"duracion_medida"_s).toDouble() - (f.segundos + 2)) < 0.1);
      QCOMPARE(o.value(u"etiquetado"_s).toBool(), true);
      // The station has no audio library: nothing was compared, and nothing says verified.
      QCOMPARE(o.value(u"audio_estado"_s).toString(), u"sin_audio"_s);
      QVERIFY(!o.contains(u"audio_desfase_ms"_s) && !o.contains(u"inicio_registro"_s));

      // The recordings: the spot across the hour takes both.
      const QJsonArray grabaciones = o.value(u"grabaciones"_s).toArray();
      QCOMPARE(grabaciones.size(), f.clave == u"C3"_s ? 2 : 1);
      for (const QJsonValue &g : grabaciones) {
        const QJsonObject r = g.toObject();
        const QString ruta = grabaciones_ + u"2024 03/"_s + r.value(u"archivo"_s).toString();
        if (!sumasGrabaciones.contains(ruta))
          sumasGrabaciones.insert(ruta, Sha256sum(ruta));
        QCOMPARE(r.value(u"sha256"_s).toString(), sumasGrabaciones.value(ruta));
        QCOMPARE(r.value(u"tamano"_s).toInteger(), QFileInfo(ruta).size());
      }
      const QJsonObject primera = grabaciones.first().toObject();
      QCOMPARE(primera.value(u"archivo"_s).toString(), u"20240315_100000.m4a"_s);
      QCOMPARE(primera.value(u"desde"_s).toInteger(),
               FechaHora(F(10, 0, 0)).msHasta(f.inicio) / 1000 - 1);

      // Tags, read with FFmpeg: the people's ones and the event as JSON.
      const std::optional<QMap<QString, QString>> tags = LeeEtiquetasConFfmpeg(archivo);
      QVERIFY(tags);
      QCOMPARE(tags->value(u"title"_s), f.clave + u" - Spot "_s + f.clave);
      QCOMPARE(tags->value(u"artist"_s), u"Radio 98.5"_s);
      QCOMPARE(tags->value(u"date"_s), u"2024-03-15"_s);
      QVERIFY2(tags->value(u"comment"_s).contains(f.interprete),
               qPrintable(tags->value(u"comment"_s)));
      QVERIFY(tags->value(u"comment"_s).contains(f.inicio.hora().toString(u"HH:mm:ss"_s)));
      const QJsonObject maquina =
          QJsonDocument::fromJson(tags->value(u"description"_s).toUtf8()).object();
      QCOMPARE(maquina.value(u"evento"_s).toObject(), evento);
      QCOMPARE(maquina.value(u"grabaciones"_s).toArray().size(), grabaciones.size());
    }

    // The CSV: a BOM, a heading and one line per clip, each with its hash.
    QFile csv(salida + u'/' + QString(manifiestos[0]).replace(u".json"_s, u".csv"_s));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lineas = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 1 + filas_.size());
    for (qsizetype i = 0; i < filas_.size(); ++i) {
      QVERIFY(lineas[i + 1].startsWith(u"generado,"_s));
      QVERIFY(lineas[i + 1].contains(fedatos[i].toObject().value(u"sha256"_s).toString()));
    }
    // A description with the separator and quotes stays one field.
    QVERIFY(lineas[1].contains(u",\"Farmacias Sol: sucursal \"\"Centro\"\"\","_s));
    // A text from the booth that a spreadsheet would run as a formula is written as text
    // (the manifest's event, compared above, keeps it as it is).
    const QStringList c2 = lineas.filter(u",C2,"_s);
    QCOMPARE(c2.size(), 1);
    QVERIFY2(c2.first().contains(u",\"'=HIPERVINCULO(\"\"http://x\"\")\","_s),
             qPrintable(c2.first()));
  }

  // One affidavit per advertiser beside the manifest: each lists its own airings with their
  // clips and hashes as the manifest has them, nothing of the other, and names the manifest by
  // the SHA-256 of its bytes.
  void constanciasDelLote() {
    const QString salida = dir_.path() + u"/constancias"_s;
    const Salida s = Genera(salida);
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    QVERIFY2(s.out.contains(u"Constancias de transmisión: 2"_s), qPrintable(s.out));
    const QString manifiesto = salida + u'/' + Manifiestos(salida).first();
    const QString sello = QFileInfo(manifiesto).completeBaseName().mid(11);
    const QStringList pdfs =
        QDir(salida).entryList({u"constancia_*.pdf"_s}, QDir::Files, QDir::Name);
    QCOMPARE(pdfs,
             QStringList({u"constancia_"_s + sello + u"_Farmacias Sol_ sucursal _Centro_.pdf"_s,
                          u"constancia_"_s + sello + u"_Refrescos Luna.pdf"_s}));
    const QJsonArray fedatos = LeeJson(manifiesto).value(u"fedatos"_s).toArray();
    QCOMPARE(fedatos.size(), filas_.size());
    for (const QString &pdf : pdfs) {
      QProcess p;
      p.start(u"pdftotext"_s, {u"-layout"_s, salida + u'/' + pdf, u"-"_s});
      QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
      const QString texto = QString::fromUtf8(p.readAllStandardOutput());
      QVERIFY2(texto.contains(u"Constancia de transmisión"_s) && texto.contains(u"Radio 98.5"_s),
               qPrintable(texto));
      QVERIFY(texto.contains(u"SHA-256 del manifiesto: "_s + Sha256sum(manifiesto)));
      const bool farmacias = pdf.contains(u"Farmacias"_s);
      for (qsizetype i = 0; i < filas_.size(); ++i) {
        const bool suya = filas_[i].interprete.startsWith(u"Farmacias"_s) == farmacias;
        const QJsonObject o = fedatos[i].toObject();
        const QString hora = filas_[i].inicio.hora().toString(u"HH:mm:ss"_s);
        for (const QString &dato :
             {QString(filas_[i].clave + u" "_s), hora, o.value(u"archivo"_s).toString(),
              o.value(u"sha256"_s).toString()})
          QVERIFY2(texto.contains(dato) == suya,
                   qPrintable(pdf + u": "_s + dato + u"\n"_s + texto));
      }
    }
  }

  // Untouched: every clip "ok", exit 0. A byte flipped and a clip deleted: "alterado" and
  // "falta", exit 1. A manifest whose event was edited no longer matches the clip's tags.
  void verificar() {
    const QString salida = dir_.path() + u"/verificar"_s;
    QCOMPARE(Genera(salida).codigo, 0);
    const QStringList clips = Clips(salida);
    QCOMPARE(clips.size(), filas_.size());

    Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    // The manifest's signature and time stamp come first: this program folder has no identity.
    const QString nombre = Manifiestos(salida).first();
    const QString firma = u"sin firma "_s + nombre + u"\nsin sello "_s + nombre + u'\n';
    const QString firmas =
        u"\nFirmas: 0 válidas, 0 inválidas, 1 sin firma; sellos: 0 válidos, 0 inválidos, 1 sin "
        "sello."_s;
    QStringList esperado;
    for (const QString &c : clips)
      esperado << u"ok "_s + c;
    QCOMPARE(v.out, firma + esperado.join(u'\n') + firmas +
                        u"\nResumen: 3 fedatos en 1 manifiesto: 3 ok, 0 alterados, 0 faltan; 0 "
                        "eventos sin fedato.\n"_s);

    QFile alterado(salida + u'/' + clips[0]);
    QVERIFY(alterado.open(QIODevice::ReadWrite));
    alterado.seek(alterado.size() / 2);
    char byte = 0;
    QVERIFY(alterado.getChar(&byte));
    alterado.seek(alterado.size() / 2);
    QVERIFY(alterado.putChar(char(byte ^ 0x01)));
    alterado.close();
    QVERIFY(QFile::remove(salida + u'/' + clips[1]));

    v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    QCOMPARE(v.out, firma + u"alterado "_s + clips[0] + u"\nfalta "_s + clips[1] + u"\nok "_s +
                        clips[2] + firmas +
                        u"\nResumen: 3 fedatos en 1 manifiesto: 1 ok, 1 alterado, 1 falta; 0 "
                        "eventos sin fedato.\n"_s);
    QVERIFY2(v.err.contains(u"SHA-256"_s), qPrintable(v.err));

    // The third clip is intact, but its manifest row now says another advertiser.
    const QString manifiesto = salida + u'/' + Manifiestos(salida).first();
    QJsonObject m = LeeJson(manifiesto);
    QJsonArray fedatos = m.value(u"fedatos"_s).toArray();
    QJsonObject tercero = fedatos[2].toObject();
    QJsonObject evento = tercero.value(u"evento"_s).toObject();
    evento.insert(u"descripcion"_s, u"Otro anunciante"_s);
    tercero.insert(u"evento"_s, evento);
    fedatos[2] = tercero;
    m.insert(u"fedatos"_s, fedatos);
    QFile f(manifiesto);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(m).toJson());
    f.close();
    v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(v.out.contains(u"\nalterado "_s + clips[2] + u'\n'), qPrintable(v.out));
    QVERIFY2(v.err.contains(u"etiquetas distintas: comment, description"_s), qPrintable(v.err));
  }

  // A package written before the audio check (no audio fields in its manifest) still checks,
  // clip by clip, as it did.
  void verificarManifiestoAnterior() {
    const QString salida = dir_.path() + u"/anterior"_s;
    QCOMPARE(Genera(salida).codigo, 0);
    const QString manifiesto = salida + u'/' + Manifiestos(salida).first();
    QJsonObject m = LeeJson(manifiesto);
    QJsonArray fedatos = m.value(u"fedatos"_s).toArray();
    for (qsizetype i = 0; i < fedatos.size(); ++i) {
      QJsonObject o = fedatos[i].toObject();
      QVERIFY(o.contains(u"audio_estado"_s));
      for (const QString &clave : o.keys())
        if (clave.startsWith(u"audio_"_s))
          o.remove(clave);
      fedatos[i] = o;
    }
    m.insert(u"fedatos"_s, fedatos);
    QFile f(manifiesto);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(m).toJson());
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("audio_"));
    f.close();
    // Nor had a package of then its page (index.html).
    QVERIFY(QFile::remove(salida + u"/index.html"_s));
    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(v.out.endsWith(u"\nResumen: 3 fedatos en 1 manifiesto: 3 ok, 0 alterados, 0 faltan; "
                            "0 eventos sin fedato.\n"_s),
             qPrintable(v.out));
    // Read back, its rows carry no state: nothing in it is taken for verified.
    const Manifiesto leido = Manifiesto::DeJson(LeeJson(manifiesto));
    QCOMPARE(leido.fedatos.size(), 3);
    for (const Manifiesto::Fedato &x : leido.fedatos)
      QVERIFY(!x.audio && !x.inicioRegistro);
  }

  void verificarUso_data() {
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("error");
    QTest::newRow("sin carpeta") << QStringList{} << 2 << u"falta la CARPETA"_s;
    QTest::newRow("no existe") << QStringList{u"/no/existe"_s} << 2 << u"no es una carpeta"_s;
    QTest::newRow("dos carpetas") << QStringList{u"/tmp"_s, u"/tmp"_s} << 2
                                  << u"argumento inesperado"_s;
    QTest::newRow("sin manifiestos") << QStringList{u"VACIA"_s} << 1 << u"No hay manifiestos"_s;
  }
  void verificarUso() {
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, error);
    const QString vacia = dir_.path() + u"/vacia"_s;
    QDir().mkpath(vacia);
    argumentos.replaceInStrings(u"VACIA"_s, vacia);
    const Salida v = Cli(u"verificar"_s, argumentos);
    QCOMPARE(v.codigo, codigo);
    QVERIFY2(v.err.contains(error), qPrintable(v.err));
  }

  // A manifest larger than any batch writes (a sparse file that reads as gigabytes of zeros) is
  // not read: one row "alterado" that says why; one just under the limit is read and judged.
  void manifiestoDemasiadoGrande_data() {
    QTest::addColumn<qint64>("tamano");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<bool>("leido"); // read, so its signature and stamp were looked at
    QTest::newRow("64 MiB y un byte")
        << qint64(64 * 1024 * 1024 + 1)
        << u"mide más de 64 MiB: un manifiesto nunca es tan grande"_s << false;
    QTest::newRow("10 GiB") << qint64(10) * 1024 * 1024 * 1024
                            << u"mide más de 64 MiB: un manifiesto nunca es tan grande"_s << false;
    QTest::newRow("64 MiB justos")
        << qint64(64 * 1024 * 1024) << u"no es un manifiesto legible ("_s << true;
  }
  void manifiestoDemasiadoGrande() {
    QFETCH(qint64, tamano);
    QFETCH(QString, motivo);
    QFETCH(bool, leido);
    const QString carpeta = dir_.path() + u"/grande "_s + QString::number(tamano);
    QDir().mkpath(carpeta);
    QFile m(carpeta + u"/manifiesto_20240315_120000.json"_s);
    QVERIFY(m.open(QIODevice::WriteOnly));
    m.write("{}");
    QVERIFY(m.resize(tamano));
    m.close();
    const Salida v = Cli(u"verificar"_s, {carpeta});
    QCOMPARE(v.codigo, 1);
    const QString firma = leido ? u"sin firma manifiesto_20240315_120000.json\nsin sello "
                                  "manifiesto_20240315_120000.json\n"_s
                                : QString();
    const QString firmas = leido ? u"Firmas: 0 válidas, 0 inválidas, 1 sin firma; sellos: 0 "
                                   "válidos, 0 inválidos, 1 sin sello.\n"_s
                                 : QString();
    QCOMPARE(v.out, firma + u"alterado manifiesto_20240315_120000.json\n"_s + firmas +
                        u"Resumen: 1 fedato en 1 manifiesto: 0 ok, 1 alterado, 0 faltan; 0 "
                        "eventos sin fedato.\n"_s);
    const QString prefijo = u"manifiesto_20240315_120000.json: manifiesto_20240315_120000.json: "_s;
    QVERIFY2(v.err.startsWith(prefijo + motivo) && v.err.count(u'\n') == 1, qPrintable(v.err));
  }

  // SIGTERM while a clip of a manifest is being hashed (a sparse file of 1 TiB, which would take
  // hours): the check stops there, lists nothing about that clip and says it was interrupted.
  void verificarSeDetieneConSenal() {
    const QString carpeta = dir_.path() + u"/senal"_s;
    QDir().mkpath(carpeta);
    const QString clip = carpeta + u"/enorme.m4a"_s;
    QFile c(clip);
    QVERIFY(c.open(QIODevice::WriteOnly));
    QVERIFY(c.resize(qint64(1) << 40));
    c.close();
    QJsonObject fedato{{u"archivo"_s, u"enorme.m4a"_s},
                       {u"tamano"_s, double(qint64(1) << 40)},
                       {u"sha256"_s, QString(64, u'0')}};
    QJsonObject manifiesto{{u"formato"_s, u"fedatos-manifiesto/1"_s},
                           {u"fedatos"_s, QJsonArray{fedato}}};
    QFile m(carpeta + u"/manifiesto_20240315_120000.json"_s);
    QVERIFY(m.open(QIODevice::WriteOnly));
    m.write(QJsonDocument(manifiesto).toJson());
    m.close();

    QProcess p;
    Arranca(p, u"verificar"_s, {carpeta});
    QVERIFY(p.waitForStarted());
    // Under way once the process holds the clip open.
    const auto abierto = [&p, &clip] {
      const QString fds = u"/proc/"_s + QString::number(p.processId()) + u"/fd"_s;
      for (const QFileInfo &f : QDir(fds).entryInfoList(QDir::System | QDir::Files))
        if (f.symLinkTarget() == clip)
          return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(abierto(), 120000);
    QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
    const Salida v = Espera(p);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(v.codigo, 128 + SIGTERM);
    // The manifest's signature and stamp were looked at before its clip; nothing of the clip.
    QCOMPARE(v.out, u"sin firma manifiesto_20240315_120000.json\nsin sello "
                    "manifiesto_20240315_120000.json\nFirmas: 0 válidas, 0 inválidas, 1 sin "
                    "firma; sellos: 0 válidos, 0 inválidos, 1 sin sello.\nResumen: 0 fedatos en 1 "
                    "manifiesto: 0 ok, 0 alterados, 0 faltan; 0 eventos sin fedato.\n"_s);
    QCOMPARE(v.err, u"Verificación interrumpida: sólo se revisó lo listado arriba.\n"_s);
  }

  // A second batch into the same folder writes a manifest of its own; the first stays as it was.
  void segundoLote() {
    const QString salida = dir_.path() + u"/dos"_s;
    QCOMPARE(Genera(salida).codigo, 0);
    const QString primero = salida + u'/' + Manifiestos(salida).first();
    QFile f(primero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    QCOMPARE(Genera(salida).codigo, 0);
    QCOMPARE(Manifiestos(salida).size(), 2);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), antes);
    // Each manifest names its own clips; both check out.
    const QJsonObject segundo = LeeJson(salida + u'/' + Manifiestos(salida).last());
    QVERIFY(segundo.value(u"fedatos"_s)
                .toArray()
                .first()
                .toObject()
                .value(u"archivo"_s)
                .toString()
                .endsWith(u" (2).m4a"_s));
    QCOMPARE(Cli(u"verificar"_s, {salida}).codigo, 0);
  }

  // A row whose recording is missing is in the manifest with its message.
  void filaFallida() {
    const QString salida = dir_.path() + u"/fallida"_s;
    RegistroCabina e;
    e.Fecha = F(12, 30, 0);
    e.FechaFin = F(12, 30, 10);
    e.Duracion = 10;
    e.TipoAudio = 2;
    e.Clave = u"C9"_s;
    e.Interprete = u"Sin grabación"_s;
    const qint64 id = servidor_->InsertaEvento(e);
    const Salida s = Genera(salida);
    servidor_->Ejecuta(u"DELETE FROM REPORTES_VOXETA_2024.R03 WHERE ID = "_s + QString::number(id));
    QCOMPARE(s.codigo, 1);
    const QJsonObject m = LeeJson(salida + u'/' + Manifiestos(salida).first());
    QCOMPARE(m.value(u"fedatos"_s).toArray().size(), filas_.size());
    const QJsonArray fallidos = m.value(u"fallidos"_s).toArray();
    QCOMPARE(fallidos.size(), 1);
    const QJsonObject fallo = fallidos[0].toObject();
    QCOMPARE(fallo.value(u"evento"_s).toObject().value(u"id_log"_s).toInteger(), id);
    QCOMPARE(fallo.value(u"evento"_s).toObject().value(u"descripcion"_s).toString(),
             u"Sin grabación"_s);
    QVERIFY2(fallo.value(u"mensaje"_s).toString().contains(u"No se encuentra el archivo .m4a"_s),
             qPrintable(fallo.value(u"mensaje"_s).toString()));
    QVERIFY(s.err.contains(fallo.value(u"mensaje"_s).toString().section(u'\n', 0, 0)));
    // In the CSV the message ("- No se encuentra...") is text, not a formula.
    QFile csv(salida + u'/' + Manifiestos(salida).first().replace(u".json"_s, u".csv"_s));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList fallidas = QString::fromUtf8(csv.readAll())
                                     .split(u"\r\n"_s)
                                     .filter(QRegularExpression(u"^fallido,"_s));
    QCOMPARE(fallidas.size(), 1);
    QVERIFY2(fallidas[0].contains(u",\"'- No se encuentra el archivo .m4a"_s),
             qPrintable(fallidas[0]));
    // The clips check out, and the row without a clip is shown on one line.
    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QVERIFY2(v.out.contains(u"\nfallido "_s + Manifiestos(salida).first() +
                            u": 2024-03-15T12:30:00 C9 Sin grabación: - No se encuentra el "
                            "archivo .m4a de grabalia en que comienza el evento del: 15/03/2024 "
                            "12:30:00 (15/03/2024 12:29:59)"_s),
             qPrintable(v.out));
    QVERIFY(v.out.endsWith(u"Resumen: 3 fedatos en 1 manifiesto: 3 ok, 0 alterados, 0 faltan; 1 "
                           "evento sin fedato.\n"_s));
    // Read back as one value, the manifest gives its own JSON and, byte for byte, its CSV: what
    // the check and the affidavits read is what the batch wrote.
    const Manifiesto leido = Manifiesto::DeJson(m);
    QCOMPARE(leido.Json(), m);
    QVERIFY(csv.seek(0));
    QCOMPARE(leido.Csv(), csv.readAll());
    QCOMPARE(leido.fedatos.size(), filas_.size());
    QCOMPARE(leido.fallidos.size(), 1);
    QCOMPARE(leido.fallidos[0].evento.idLog, id);
  }

  // A clip put by hand beside a package (a manual clip saved into its folder) is named as a
  // file no manifest names, and fails nothing; the package's own files are not listed.
  void archivoAjeno() {
    const QString salida = dir_.path() + u"/ajeno"_s;
    const Salida s = Genera(salida);
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    const QStringList clips = Clips(salida);
    QVERIFY(!clips.isEmpty());
    QVERIFY(!QDir(salida).entryList({u"constancia_*.pdf"_s}, QDir::Files).isEmpty());
    QVERIFY(QFile::copy(salida + u'/' + clips[0], salida + u"/Radio 98.5_manual.m4a"_s));
    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 0);
    QCOMPARE(v.out.count(u"archivo ajeno a los manifiestos "_s), 1);
    QVERIFY2(v.out.contains(u"\narchivo ajeno a los manifiestos Radio 98.5_manual.m4a\n"_s),
             qPrintable(v.out));
    QVERIFY2(v.out.contains(u"Resumen: 3 fedatos en 1 manifiesto: 3 ok"_s), qPrintable(v.out));
  }

  // Every row failed ("0 de 3"): the manifest holds no clip and proves nothing, and verificar
  // says so with exit 1, listing the rows; so does a hand-made manifest with no clip at all.
  void todoFallido() {
    const QString vacias = dir_.path() + u"/sin-grabaciones/"_s;
    QVERIFY(QDir().mkpath(vacias + u"2024 03"_s));
    const int estacion = programa_->AgregaEstacion(u"Radio Vacía"_s, servidor_->host(), vacias);
    const QString salida = dir_.path() + u"/todo-fallido"_s;
    const Salida s = Cli(u"generar"_s, ArgumentosGenera(salida, 1, estacion));
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.startsWith(u"0 de 3 fedatos generados"_s), qPrintable(s.err));
    const QString manifiesto = Manifiestos(salida).value(0);
    QVERIFY(!manifiesto.isEmpty());
    Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    const QStringList lineas = v.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 7);
    QCOMPARE(lineas[0], u"sin firma "_s + manifiesto);
    QCOMPARE(lineas[1], u"sin sello "_s + manifiesto);
    for (qsizetype i = 2; i < 5; ++i)
      QVERIFY2(lineas[i].startsWith(u"fallido "_s + manifiesto + u": 2024-03-15T"_s),
               qPrintable(lineas[i]));
    QVERIFY2(lineas[5].startsWith(u"Firmas: "_s), qPrintable(lineas[5]));
    QCOMPARE(lineas[6], u"Resumen: 0 fedatos en 1 manifiesto: 0 ok, 0 alterados, 0 faltan; 3 "
                        "eventos sin fedato."_s);
    QVERIFY2(v.err.contains(manifiesto + u": el manifiesto no tiene ningún fedato"_s),
             qPrintable(v.err));

    const QString aMano = dir_.path() + u"/a-mano"_s;
    QVERIFY(QDir().mkpath(aMano));
    EscribeJson(aMano + u"/manifiesto_20240315_120000.json"_s,
                {{u"formato"_s, u"fedatos-manifiesto/1"_s}, {u"fedatos"_s, QJsonArray()}});
    v = Cli(u"verificar"_s, {aMano});
    QCOMPARE(v.codigo, 1);
    QCOMPARE(v.out, u"sin firma manifiesto_20240315_120000.json\nsin sello "
                    "manifiesto_20240315_120000.json\nFirmas: 0 válidas, 0 inválidas, 1 sin "
                    "firma; sellos: 0 válidos, 0 inválidos, 1 sin sello.\nResumen: 0 fedatos en 1 "
                    "manifiesto: 0 ok, 0 alterados, 0 faltan; 0 eventos sin fedato.\n"_s);
  }

  // A clip replaced by a link (to a copy of itself outside the folder) is not followed: it is
  // "alterado", and nothing of what it points to is printed. A clip name holding a line break
  // or a bidirectional override is printed escaped, on its own line: it cannot forge an "ok".
  void verificarEnlacesYNombres() {
    const QString salida = dir_.path() + u"/enlaces"_s;
    QCOMPARE(Genera(salida).codigo, 0);
    const QStringList clips = Clips(salida);
    QCOMPARE(clips.size(), 3);
    const QString fuera = dir_.path() + u"/copia-fuera.m4a"_s;
    QFile::remove(fuera);
    QVERIFY(QFile::copy(salida + u'/' + clips[0], fuera));
    QVERIFY(QFile::remove(salida + u'/' + clips[0]));
    QVERIFY(QFile::link(fuera, salida + u'/' + clips[0]));

    const QString raro = u"x\nok falso.m4a\u202E"_s;
    QVERIFY(QFile::rename(salida + u'/' + clips[1], salida + u'/' + raro));
    const QString manifiesto = salida + u'/' + Manifiestos(salida).first();
    QJsonObject m = LeeJson(manifiesto);
    QJsonArray fedatos = m.value(u"fedatos"_s).toArray();
    for (qsizetype i = 0; i < fedatos.size(); ++i) {
      QJsonObject o = fedatos[i].toObject();
      if (o.value(u"archivo"_s).toString() == clips[1]) {
        o.insert(u"archivo"_s, raro);
        fedatos[i] = o;
      }
    }
    m.insert(u"fedatos"_s, fedatos);
    EscribeJson(manifiesto, m);

    const Salida v = Cli(u"verificar"_s, {salida});
    QCOMPARE(v.codigo, 1);
    const QStringList lineas = v.out.split(u'\n', Qt::SkipEmptyParts);
    // The manifest's signature and stamp, the three clips, the page (made from the manifest
    // before it was edited), the two summaries.
    QCOMPARE(lineas.size(), 8);
    QVERIFY(lineas.contains(u"pagina alterada index.html"_s));
    QVERIFY(lineas.contains(u"alterado "_s + clips[0]));
    QVERIFY(lineas.contains(u"ok x\\nok falso.m4a\\u202e"_s));
    QVERIFY(!lineas.contains(u"ok falso.m4a"_s));
    QVERIFY2(v.err.contains(clips[0] + u": es un enlace, no un archivo de la carpeta"_s),
             qPrintable(v.err));
    QVERIFY(!QString(v.out + v.err).contains(Sha256sum(fuera)));
    QVERIFY(!v.err.contains(u'\u202E'));
  }

  // Two runs of generar into one folder at once, with margins 5 and 9: both complete, every
  // clip of both is there under a name of its own, each manifest gives its own clips with their
  // own bytes' hashes, and the folder checks out.
  void dosLotesALaVez() {
    const QString salida = dir_.path() + u"/a-la-vez"_s;
    QProcess cinco, nueve;
    Arranca(cinco, u"generar"_s, ArgumentosGenera(salida, 5));
    Arranca(nueve, u"generar"_s, ArgumentosGenera(salida, 9));
    const Salida s5 = Espera(cinco), s9 = Espera(nueve);
    QVERIFY2(s5.codigo == 0, qPrintable(s5.err + s5.out));
    QVERIFY2(s9.codigo == 0, qPrintable(s9.err + s9.out));
    QVERIFY(s5.out.startsWith(u"3 de 3 fedatos generados"_s));
    QVERIFY(s9.out.startsWith(u"3 de 3 fedatos generados"_s));
    QCOMPARE(Clips(salida).size(), 2 * filas_.size());
    const QStringList manifiestos = Manifiestos(salida);
    QCOMPARE(manifiestos.size(), 2);
    QSet<QString> nombres;
    for (const QString &nombre : manifiestos) {
      const QJsonObject m = LeeJson(salida + u'/' + nombre);
      const int margen = m.value(u"margen"_s).toInt();
      QVERIFY(margen == 5 || margen == 9);
      const QJsonArray fedatos = m.value(u"fedatos"_s).toArray();
      QCOMPARE(fedatos.size(), filas_.size());
      for (qsizetype i = 0; i < fedatos.size(); ++i) {
        const QJsonObject o = fedatos[i].toObject();
        const QString archivo = salida + u'/' + o.value(u"archivo"_s).toString();
        nombres.insert(archivo);
        QCOMPARE(o.value(u"sha256"_s).toString(), Sha256sum(archivo));
        QVERIFY(qAbs(o.value(u"duracion_medida"_s).toDouble() - (filas_[i].segundos + 2 * margen)) <
                0.1);
      }
    }
    QCOMPARE(nombres.size(), 2 * filas_.size());
    const Salida v = Cli(u"verificar"_s, {salida});
    QVERIFY2(v.codigo == 0, qPrintable(v.out + v.err));
  }

  // generar into a folder among the recordings: refused before anything is made; the folder is
  // not created there, nothing is written and it is not stored for the station.
  void salidaEnLasGrabaciones() {
    const QString salida = grabaciones_ + u"2024 03/fedatos"_s;
    const Salida s = Genera(salida);
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(u"Los fedatos no pueden guardarse en la carpeta de las grabaciones"_s),
             qPrintable(s.err));
    QVERIFY(!QFileInfo::exists(salida));
    QCOMPARE(QDir(grabaciones_ + u"2024 03"_s)
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({u"20240315_100000.m4a"_s, u"20240315_110000.m4a"_s}));
    QCOMPARE(RutaGuardar(estacion_), QString());
  }

  // The manifest's user is the system's name for the account, not what the environment says.
  void usuarioDelSistema() {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(u"USER"_s, u"intruso"_s);
    entorno.insert(u"LOGNAME"_s, u"intruso"_s);
    const QString salida = dir_.path() + u"/usuario"_s;
    QCOMPARE(Genera(salida, {}, entorno).codigo, 0);
    const QJsonObject m = LeeJson(salida + u'/' + Manifiestos(salida).first());
    QVERIFY(!UsuarioDelSistema().isEmpty());
    QCOMPARE(m.value(u"usuario"_s).toString(), UsuarioDelSistema());
  }

  // A tool that is not ours cuts without tags; the manifest says so and the hashes still hold.
  void herramientaExterna() {
    const QString externa = dir_.path() + u"/mp4box-externo"_s;
    QFile::remove(externa);
    QVERIFY(QFile::copy(QStringLiteral(FEDATOS_BIN_DIR "/mp4box"), externa));
    const QString salida = dir_.path() + u"/externa"_s;
    const Salida s = Genera(salida, externa);
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QJsonObject m = LeeJson(salida + u'/' + Manifiestos(salida).first());
    QCOMPARE(m.value(u"herramienta"_s).toObject().value(u"integrada"_s).toBool(), false);
    QCOMPARE(m.value(u"herramienta"_s).toObject().value(u"nombre"_s).toString(),
             u"mp4box-externo"_s);
    for (const QJsonValue &v : m.value(u"fedatos"_s).toArray()) {
      QCOMPARE(v.toObject().value(u"etiquetado"_s).toBool(), false);
      const auto tags =
          LeeEtiquetasConFfmpeg(salida + u'/' + v.toObject().value(u"archivo"_s).toString());
      QVERIFY(tags && !tags->contains(u"description"_s));
    }
    QCOMPARE(Cli(u"verificar"_s, {salida}).codigo, 0);
  }
};

QTEST_GUILESS_MAIN(TestPaquete)
#include "tst_paquete.moc"
