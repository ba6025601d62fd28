// The affidavits per advertiser: manifests written here with QJsonDocument, the PDFs read back
// as text with poppler's pdftotext (what a reader copies from the paper), the page count with
// pdfinfo and the manifest's hash with sha256sum.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "constancias/Constancias.h"
#include "support/DiscoPequeno.h"
#include "texto/Formatos.h"

#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One row of the batch as the manifest records it.
struct Aire {
  QString anunciante;
  QString clave;
  FechaHora inicio;
  int tipoAudio = 2;
  QString titulo = u"Spot"_s;
  // The check of its audio as the batch records it: none (a manifest from before the check),
  // or the state and, when verified, the offset.
  QString audio;
  std::optional<qint64> desfaseMs;
  QString mensaje; // audio_mensaje (incompleto: the part heard)
  QString aire;    // audio_aire (otra_version: the master that aired)
};

// Names the clip after the airing's start to the second: 3 December at 07:45:12 gives "Radio
// Uno_20241203_074512.m4a". Two airings in the same second would share a name, so the batches here
// keep their times apart.
QString Archivo(const Aire &a) {
  return u"Radio Uno_"_s + Formatos::FormateaFechaHora(u"yyyymmdd_HHnnss"_s, a.inicio) + u".m4a"_s;
}

// Each clip's hash stands for its bytes; here any distinct one will do.
QString Sha(const Aire &a) {
  return QString::fromLatin1(
      QCryptographicHash::hash(a.clave.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The T is quoted inside the pattern so that it is copied as a letter and not taken as part of the
// format.
QString Iso(FechaHora f) {
  return Formatos::FormateaFechaHora(u"yyyy-mm-dd\"T\"hh:nn:ss"_s, f);
}

// Builds the log entry of an airing. The spot lasts 30 seconds, in both the end time and the
// duration, and listaSusTransmisiones later looks for that as 00:00:30. Types other than 2 and 7
// get the class Música, the news item included.
QJsonObject Evento(const Aire &a, qint64 idLog) {
  return {{u"id_log"_s, idLog},
          {u"inicio"_s, Iso(a.inicio)},
          {u"fin"_s, Iso(a.inicio.masSegundos(30))},
          {u"duracion"_s, 30},
          {u"clave"_s, a.clave},
          {u"descripcion"_s, a.anunciante},
          {u"titulo"_s, a.titulo},
          {u"tipo_audio"_s, a.tipoAudio},
          {u"clase"_s, a.tipoAudio == 2 || a.tipoAudio == 7 ? u"Comerciales"_s : u"Música"_s},
          {u"fuente"_s, u"Automatización"_s}};
}

QJsonObject Manifiesto(const QList<Aire> &aires, const QList<Aire> &fallidos = {}) {
  QJsonArray filas;
  for (qsizetype i = 0; i < aires.size(); ++i) {
    const Aire &a = aires[i];
    QJsonObject fila{{u"estacion"_s, QJsonObject{{u"id"_s, 1}, {u"nombre"_s, u"Radio Uno"_s}}},
                     {u"evento"_s, Evento(a, 100 + i)},
                     {u"archivo"_s, Archivo(a)},
                     {u"inicio"_s, Iso(a.inicio.masSegundos(-40))},
                     {u"fin"_s, Iso(a.inicio.masSegundos(70))},
                     {u"margen"_s, 40},
                     {u"duracion_medida"_s, 110.0},
                     {u"tamano"_s, 123456},
                     {u"sha256"_s, Sha(a)},
                     {u"etiquetado"_s, true},
                     {u"grabaciones"_s, QJsonArray{QJsonObject{{u"archivo"_s, u"10.m4a"_s},
                                                               {u"tamano"_s, 1},
                                                               {u"sha256"_s, QString(64, u'0')},
                                                               {u"desde"_s, 0.0},
                                                               {u"hasta"_s, 110.0}}}}};
    if (!a.audio.isEmpty())
      fila.insert(u"audio_estado"_s, a.audio);
    if (a.desfaseMs)
      fila.insert(u"audio_desfase_ms"_s, *a.desfaseMs);
    if (!a.mensaje.isEmpty())
      fila.insert(u"audio_mensaje"_s, a.mensaje);
    if (!a.aire.isEmpty())
      fila.insert(u"audio_aire"_s, a.aire);
    filas.append(fila);
  }
  QJsonArray fallas;
  for (qsizetype i = 0; i < fallidos.size(); ++i)
    fallas.append(QJsonObject{{u"evento"_s, Evento(fallidos[i], 900 + i)},
                              {u"mensaje"_s, u"No se encontró la grabación"_s}});
  return {{u"formato"_s, u"fedatos-manifiesto/1"_s},
          {u"programa"_s, QJsonObject{{u"nombre"_s, u"Fedatos"_s}, {u"version"_s, u"1.0.0.1"_s}}},
          {u"herramienta"_s, QJsonObject{{u"nombre"_s, u"mp4box"_s},
                                         {u"version"_s, u"1.0.0.1"_s},
                                         {u"integrada"_s, true}}},
          {u"equipo"_s, u"cabina"_s},
          {u"usuario"_s, u"operador"_s},
          {u"generado"_s, u"2024-12-15T10:30:00-03:00"_s},
          {u"estacion"_s, QJsonObject{{u"id"_s, 1}, {u"nombre"_s, u"Radio Uno"_s}}},
          {u"periodo"_s, QJsonObject{{u"desde"_s, u"2024-12-01"_s}, {u"hasta"_s, u"2024-12-15"_s}}},
          {u"margen"_s, 40},
          {u"fedatos"_s, filas},
          {u"fallidos"_s, fallas}};
}

// A failed check here marks the running test as failed but returns just from this helper, so the
// caller goes on to its next statement. The file is flushed and closed when f goes out of scope.
void Escribe(const QString &ruta, const QByteArray &bytes) {
  QFile f(ruta);
  QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
  QCOMPARE(f.write(bytes), bytes.size());
}

// Returns the program's standard output. A failure comes back as text beginning with "<falló", so
// the caller's search fails and prints the reason. A test that looks for the absence of a word
// must first check for something present, or this text would satisfy it.
QString Ejecuta(const QString &programa, const QStringList &argumentos) {
  QProcess p;
  p.start(programa, argumentos);
  // The wait also returns false when the program could not be started. The exit code has a meaning
  // just after a normal exit, so that is tested before it.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return u"<falló "_s + programa + u": "_s + QString::fromUtf8(p.readAllStandardError()) + u'>';
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The layout option keeps the columns of a table row on one text line, which the patterns of date,
// time and key depend on. The final dash sends the text to standard output, and a form feed ends
// each page.
QString TextoPdf(const QString &pdf) {
  return Ejecuta(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
}

// Multiline mode lets the anchors match the Pages line in the middle of pdfinfo's output. If
// pdfinfo fails nothing matches, and the empty capture converts to 0, a count no valid PDF here
// has.
int PaginasPdf(const QString &pdf) {
  static const QRegularExpression paginas(u"^Pages:\\s+(\\d+)$"_s,
                                          QRegularExpression::MultilineOption);
  return paginas.match(Ejecuta(u"pdfinfo"_s, {pdf})).captured(1).toInt();
}

// Hidden files are included so that a leftover temporary file with a leading dot would show up.
// Folders are not listed. Sorting by name lets the tests compare whole lists.
QStringList Contenido(const QString &carpeta) {
  return QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A moment in December 2024. The tests use days 1 to 15, which keeps the airings inside the period
// that Manifiesto declares.
FechaHora Dia(int d, int h, int n, int s = 0) {
  return FechaHora::de(2024, 12, d, h, n, s);
}

} // namespace

class TestConstancias : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString lote_; // one mixed batch, its affidavits made once
  QString manifiestoLote_;
  QStringList constanciasLote_;
  QList<Aire> airesLote_;
  QList<Aire> fallidosLote_;

  // An existing folder is no error: the same name gives the same folder with its files still in
  // it. Tests that count files therefore need a name of their own, often taken from the data row's
  // tag.
  QString NuevaCarpeta(const QString &nombre) {
    const QString c = dir_.filePath(nombre);
    QDir().mkpath(c);
    return c;
  }

  // The stamp in the name is fixed because the affidavits carry it over:
  // manifiesto_20241215_103000.json leads to constancia_20241215_103000_ plus the advertiser. A
  // second call on the same folder replaces the first manifest.
  QString EscribeManifiesto(const QString &carpeta, const QJsonObject &m) {
    const QString ruta = carpeta + u"/manifiesto_20241215_103000.json"_s;
    Escribe(ruta, QJsonDocument(m).toJson());
    return ruta;
  }

private Q_SLOTS:
  // Runs once before the tests, and if it fails Qt Test runs none of them, so they can count on
  // the shared batch being there.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Two advertisers, one written three ways; a news item and a song are not commercials;
    // type 7 is a commercial too; a failed row of ACME is no airing.
    airesLote_ = {
        {u"ACME S.A."_s, u"A101"_s, Dia(2, 8, 15)},
        {u"Café Olé Ñandú"_s, u"B201"_s, Dia(2, 9, 0), 2, u"Canción de invierno"_s},
        {u"Noticias"_s, u"N001"_s, Dia(2, 9, 30), 1},
        {u"  acme s.a. "_s, u"A102"_s, Dia(3, 7, 45, 12), 7},
        {u"Cantante"_s, u"M001"_s, Dia(3, 8, 0), 3},
        {u"Acme S.A."_s, u"A103"_s, Dia(14, 23, 59, 30)},
        {u"Café Olé Ñandú"_s, u"B202"_s, Dia(15, 0, 0, 5)},
    };
    // The failed row has ACME's own name and a date within the period, so being failed is the one
    // reason for its key to be absent from the paper.
    fallidosLote_ = {{u"ACME S.A."_s, u"F999"_s, Dia(5, 12, 0)}};
    lote_ = NuevaCarpeta(u"lote"_s);
    manifiestoLote_ = EscribeManifiesto(lote_, Manifiesto(airesLote_, fallidosLote_));
    QString error;
    constanciasLote_ = GeneraConstancias(manifiestoLote_, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }

  // One PDF per advertiser beside the manifest, named after the manifest's stamp.
  void unaPorAnunciante() {
    // The paths are compared as absolute and in order. The three spellings of ACME give one path,
    // with the spelling of its first airing.
    const QString carpeta = QDir(lote_).absolutePath() + u'/';
    QCOMPARE(constanciasLote_,
             QStringList({carpeta + u"constancia_20241215_103000_ACME S.A.pdf"_s,
                          carpeta + u"constancia_20241215_103000_Café Olé Ñandú.pdf"_s}));
    // The folder is read as well as the returned list, which would reveal a PDF for the news item
    // or the song, or a leftover temporary file.
    QCOMPARE(Contenido(lote_), QStringList({u"constancia_20241215_103000_ACME S.A.pdf"_s,
                                            u"constancia_20241215_103000_Café Olé Ñandú.pdf"_s,
                                            u"manifiesto_20241215_103000.json"_s}));
  }

  // The index points into constanciasLote_. The two rows share out the five commercial keys, and
  // since neither claims N001 or M001, those must be missing from both papers.
  void listaSusTransmisiones_data() {
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("anunciante");
    QTest::addColumn<QStringList>("claves");
    QTest::newRow("tres grafías del mismo")
        << 0 << u"ACME S.A."_s << QStringList{u"A101"_s, u"A102"_s, u"A103"_s};
    QTest::newRow("con acentos") << 1 << u"Café Olé Ñandú"_s << QStringList{u"B201"_s, u"B202"_s};
  }

  // Every airing of its advertiser with date, time, key, file and hash, in the order aired;
  // nothing of another advertiser, of a non-commercial or of a failed row.
  void listaSusTransmisiones() {
    QFETCH(int, indice);
    QFETCH(QString, anunciante);
    QFETCH(QStringList, claves);
    const QString texto = TextoPdf(constanciasLote_.value(indice));
    QVERIFY2(texto.contains(u"Constancia de transmisión"_s), qPrintable(texto));
    QVERIFY(texto.contains(u"Anunciante"_s));
    QVERIFY(texto.contains(anunciante));
    QVERIFY(texto.contains(u"Radio Uno"_s));
    QVERIFY(texto.contains(u"del 01/12/2024 al 15/12/2024"_s));
    QVERIFY(texto.contains(u"Página 1 de 1"_s));
    qsizetype anterior = -1;
    for (const Aire &a : airesLote_) {
      const bool suyo = claves.contains(a.clave);
      for (const QString &dato : {a.clave, Archivo(a), Sha(a)})
        QVERIFY2(texto.contains(dato) == suyo, qPrintable(a.clave + u": "_s + dato));
      if (!suyo)
        continue;
      // The key's line also holds its date and time.
      const QRegularExpression linea(
          QRegularExpression::escape(Formatos::FormateaFechaHora(u"dd/mm/yyyy"_s, a.inicio)) +
          u"\\s+"_s +
          QRegularExpression::escape(Formatos::FormateaFechaHora(u"hh:nn:ss"_s, a.inicio)) +
          u"\\s+00:00:30\\s+"_s + a.clave);
      const qsizetype donde = texto.indexOf(linea);
      QVERIFY2(donde > anterior, qPrintable(a.clave + u"\n"_s + texto));
      anterior = donde;
    }
    for (const Aire &f : fallidosLote_)
      QVERIFY(!texto.contains(f.clave));
    // A manifest from before the audio check: no sections, no audio column.
    QVERIFY2(!texto.contains(u"Transmisiones verificadas"_s) &&
                 !texto.contains(u"No verificadas:"_s) && !texto.contains(u"Desfase"_s),
             qPrintable(texto));
  }

  void seccionesPorAudio_data() {
    QTest::addColumn<QList<Aire>>("aires");
    // Each airing as printed, in order: "heading|audio column|key".
    QTest::addColumn<QStringList>("impresas");
    QTest::addColumn<QString>("cuenta");
    const auto a = [](const QString &clave, int dia, const QString &estado,
                      std::optional<qint64> desfase = std::nullopt) {
      Aire x{u"ACME S.A."_s, clave, Dia(dia, 10, 0)};
      x.audio = estado;
      x.desfaseMs = desfase;
      return x;
    };
    Aire incompleto = a(u"A106"_s, 7, u"incompleto"_s);
    incompleto.mensaje = u"se oyeron 18 de 30 s"_s;
    Aire otra = a(u"A107"_s, 8, u"otra_version"_s);
    otra.aire = u"ACME navidad v2.mp3"_s;
    const QString verificadas = u"Transmisiones verificadas por audio"_s;
    const QString noCoincide = u"No verificadas: el audio no coincide"_s;
    const QString sinAudio = u"No verificadas: sin audio del comercial para comparar"_s;
    const QString conError = u"No verificadas: la comparación no pudo hacerse"_s;
    QTest::newRow("mixto")
        << QList<Aire>{a(u"A101"_s, 2, u"verificado"_s, 150),
                       a(u"A102"_s, 3, u"no_coincide"_s),
                       a(u"A103"_s, 4, u"verificado"_s, -80),
                       a(u"A104"_s, 5, u"sin_audio"_s),
                       a(u"A105"_s, 6, u"error"_s),
                       incompleto,
                       otra}
        << QStringList{verificadas + u"|+0.150 s|A101"_s,
                       verificadas + u"|−0.080 s|A103"_s,
                       u"No verificadas: se halló sólo una parte del "
                       u"comercial|Incompleto|A106"_s,
                       u"No verificadas: en la grabación se halló otra versión del "
                       u"comercial|Otra versión|A107"_s,
                       noCoincide + u"|No coincide|A102"_s,
                       sinAudio + u"|Sin audio|A104"_s,
                       conError + u"|Con error|A105"_s}
        << u"2 de 7 transmisiones verificadas"_s;
    QTest::newRow("ninguna verificada")
        << QList<Aire>{a(u"A201"_s, 2, u"sin_audio"_s), a(u"A202"_s, 3, u"no_coincide"_s)}
        << QStringList{noCoincide + u"|No coincide|A202"_s, sinAudio + u"|Sin audio|A201"_s}
        << u"0 de 2 transmisiones verificadas"_s;
    // What the affidavit cannot read as a verified airing is never printed as one.
    QTest::newRow("estado dudoso")
        << QList<Aire>{a(u"A301"_s, 2, u"verificado"_s), a(u"A302"_s, 3, u"Verificado"_s, 20),
                       a(u"A303"_s, 4, u"verificado"_s, 2400)}
        << QStringList{verificadas + u"|+2.400 s|A303"_s, conError + u"|Con error|A301"_s,
                       conError + u"|Con error|A302"_s}
        << u"1 de 3 transmisiones verificadas"_s;
  }

  // With the batch's audio check, each airing goes under the heading of its state, the
  // verified ones first with their offset, every other one with its state in words.
  void seccionesPorAudio() {
    QFETCH(QList<Aire>, aires);
    QFETCH(QStringList, impresas);
    QFETCH(QString, cuenta);
    const QString carpeta = NuevaCarpeta(u"audio "_s + QString::fromUtf8(QTest::currentDataTag()));
    QString error;
    const QStringList pdfs =
        GeneraConstancias(EscribeManifiesto(carpeta, Manifiesto(aires)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pdfs.size(), 1);
    const QString texto = TextoPdf(pdfs[0]);
    QVERIFY2(texto.contains(cuenta + u" con el audio del comercial"_s), qPrintable(texto));
    // The table starts after the opening statement, which may name a heading too.
    qsizetype donde = texto.indexOf(u"sha256sum"_s);
    QVERIFY(donde > 0);
    QString seccion;
    QStringList secciones;
    for (const QString &impresa : impresas) {
      const QStringList partes = impresa.split(u'|');
      if (partes[0] != seccion) {
        seccion = partes[0];
        secciones << seccion;
        const qsizetype encabezado = texto.indexOf(seccion, donde);
        QVERIFY2(encabezado > donde, qPrintable(impresa + u"\n"_s + texto));
        donde = encabezado;
      }
      // The airing's line: in the audio column its offset or state, then its key.
      const qsizetype linea = texto.indexOf(
          QRegularExpression(QRegularExpression::escape(partes[1]) + u"\\s+"_s + partes[2]), donde);
      QVERIFY2(linea > donde, qPrintable(impresa + u"\n"_s + texto));
      donde = linea;
    }
    // Each heading once in the table; an unverified airing is never under the verified one.
    const qsizetype tabla = texto.indexOf(u"sha256sum"_s);
    for (const QString &s : secciones)
      QCOMPARE(texto.mid(tabla).count(s), 1);
    QCOMPARE(texto.count(u"Desfase"_s),
             secciones.contains(u"Transmisiones verificadas por audio"_s) ? 1 : 0);
  }

  // What the part heard and the version that aired are, under the airing's title.
  void detalleDelAudio() {
    Aire incompleto{u"ACME"_s, u"A1"_s, Dia(2, 8, 0)};
    incompleto.audio = u"incompleto"_s;
    incompleto.mensaje = u"se oyeron 18 de 30 s"_s;
    Aire otra{u"ACME"_s, u"A2"_s, Dia(2, 9, 0)};
    otra.audio = u"otra_version"_s;
    otra.aire = u"ACME navidad v2.mp3"_s;
    const QString carpeta = NuevaCarpeta(u"detalle"_s);
    QString error;
    const QStringList pdfs =
        GeneraConstancias(EscribeManifiesto(carpeta, Manifiesto({incompleto, otra})), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString texto = TextoPdf(pdfs.value(0)).simplified();
    QVERIFY2(texto.contains(u"Parte hallada: se oyeron 18 de 30 s"_s), qPrintable(texto));
    QVERIFY2(texto.contains(u"Versión al aire: ACME navidad v2.mp3"_s), qPrintable(texto));
  }

  void afirmacion_data() {
    QTest::addColumn<QStringList>("estados"); // one airing each; "" = no check recorded
    QTest::addColumn<QStringList>("dice");
    QTest::addColumn<bool>("diceQueSeTransmitio");
    QTest::newRow("una que no coincide")
        << QStringList{u"no_coincide"_s}
        << QStringList{u"La transmisión de ACME S.A. que se relaciona a continuación no se "
                       u"verificó por audio."_s,
                       u"no declara que haya salido al aire"_s}
        << false;
    QTest::newRow("ninguna verificada")
        << QStringList{u"sin_audio"_s, u"error"_s, u"incompleto"_s, u"otra_version"_s}
        << QStringList{u"Ninguna de las 4 transmisiones de ACME S.A."_s,
                       u"no declara que hayan salido al aire"_s}
        << false;
    QTest::newRow("una de dos verificada")
        << QStringList{u"verificado"_s, u"no_coincide"_s}
        << QStringList{u"Radio Uno hace constar que el comercial de ACME S.A. que se relaciona "
                       u"bajo «Transmisiones verificadas por audio» se transmitió en la fecha y "
                       u"hora indicadas"_s,
                       u"La otra transmisión consta en el registro de la cabina, pero no se "
                       u"verificó por audio"_s}
        << true;
    QTest::newRow("todas verificadas")
        << QStringList{u"verificado"_s, u"verificado"_s}
        << QStringList{u"Radio Uno hace constar que los 2 comerciales de ACME S.A."_s,
                       u"su audio completo se halló en la grabación"_s}
        << true;
    // Without the check, what the log says, and that it is only that.
    QTest::newRow("sin verificación")
        << QStringList{QString(), QString()}
        << QStringList{u"según el registro de transmisión de su cabina, los comerciales de ACME "
                       u"S.A."_s,
                       u"Su audio no se comparó con la grabación"_s,
                       u"no se hizo: el lote no comparó el audio"_s}
        << true;
  }

  // The opening statement says only what is so: a page of unverified airings never says they
  // aired, and one of verified ones says it of those alone.
  void afirmacion() {
    QFETCH(QStringList, estados);
    QFETCH(QStringList, dice);
    QFETCH(bool, diceQueSeTransmitio);
    QList<Aire> aires;
    for (qsizetype i = 0; i < estados.size(); ++i) {
      Aire x{u"ACME S.A."_s, u"A"_s + QString::number(401 + i), Dia(int(2 + i), 10, 0)};
      x.audio = estados[i];
      if (x.audio == u"verificado"_s)
        x.desfaseMs = 120;
      aires.append(x);
    }
    const QString carpeta =
        NuevaCarpeta(u"afirmación "_s + QString::fromUtf8(QTest::currentDataTag()));
    QString error;
    const QStringList pdfs =
        GeneraConstancias(EscribeManifiesto(carpeta, Manifiesto(aires)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pdfs.size(), 1);
    // As a reader copies it: the lines of a paragraph joined.
    const QString texto = TextoPdf(pdfs[0]).simplified();
    for (const QString &d : dice)
      QVERIFY2(texto.contains(d), qPrintable(d + u"\n"_s + texto));
    QCOMPARE(texto.contains(u"se transmiti"_s), diceQueSeTransmitio);
    QVERIFY(!texto.contains(u"al aire en total"_s));
  }

  // A batch cancelled after its first clip: the advertiser's second airing of the period was
  // never cut, so the paper says the batch is incomplete and never gives its count as the
  // log's.
  void loteCancelado() {
    Aire a{u"ACME S.A."_s, u"A501"_s, Dia(2, 10, 0)};
    a.audio = u"verificado"_s;
    a.desfaseMs = 0;
    QJsonObject m = Manifiesto({a});
    m.insert(u"cancelado"_s, true);
    const QString carpeta = NuevaCarpeta(u"cancelado"_s);
    QString error;
    const QStringList pdfs = GeneraConstancias(EscribeManifiesto(carpeta, m), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pdfs.size(), 1);
    const QString texto = TextoPdf(pdfs[0]).simplified();
    QVERIFY2(
        texto.contains(u"Transmisiones 1 comercial con fedato en este lote, 00:00:30 en total"_s),
        qPrintable(texto));
    QVERIFY2(texto.contains(u"Lote incompleto el lote se canceló antes de terminar"_s),
             qPrintable(texto));
    QVERIFY2(!texto.contains(u"comercial en el registro de la cabina"_s), qPrintable(texto));
  }

  // Letter, as Mexico and the catalogue's print use.
  void papelCarta() {
    const QString info = Ejecuta(u"pdfinfo"_s, {constanciasLote_.value(0)});
    QVERIFY2(info.contains(QRegularExpression(u"Page size:\\s+612 x 792 pts \\(letter\\)"_s)),
             qPrintable(info));
  }

  // Takes the second affidavit, whose accents come from two places: the fixed labels of the page
  // and the advertiser and title read from the manifest. They must be extracted as the same
  // letters, not merely look right when drawn.
  void acentos() {
    const QString texto = TextoPdf(constanciasLote_.value(1));
    for (const QString &t : {u"Constancia de transmisión"_s, u"Café Olé Ñandú"_s,
                             u"Canción de invierno"_s, u"Estación"_s, u"Duración"_s})
      QVERIFY2(texto.contains(t), qPrintable(t + u"\n"_s + texto));
  }

  // The footer names the manifest by name and by the SHA-256 of its bytes, as sha256sum sees
  // them.
  void pieNombraElManifiesto() {
    // sha256sum prints the hash, blanks and the file name, so the first 64 characters are the hash
    // in hexadecimal.
    const QString suma = Ejecuta(u"sha256sum"_s, {manifiestoLote_}).left(64);
    QCOMPARE(suma.size(), 64);
    for (const QString &pdf : constanciasLote_) {
      const QString texto = TextoPdf(pdf);
      QVERIFY2(texto.contains(u"Manifiesto del lote: manifiesto_20241215_103000.json"_s),
               qPrintable(texto));
      // The blanks in the pattern may include a line break, so the hash may sit on the line below
      // its label. With no match the capture is empty and the comparison fails.
      const QRegularExpression pie(u"SHA-256 del manifiesto:\\s+([0-9a-f]{64})"_s);
      QCOMPARE(pie.match(texto).captured(1), suma);
    }
  }

  // The expectation is just one page or several, not an exact number, so a change of margins or
  // type size does not break the test. The 45 long titles check that row height, and not just the
  // number of rows, is what fills a page.
  void paginas_data() {
    QTest::addColumn<int>("transmisiones");
    QTest::addColumn<bool>("largos"); // titles that wrap over several lines
    QTest::addColumn<bool>("variasPaginas");
    QTest::newRow("una") << 1 << false << false;
    QTest::newRow("ciento veinte") << 120 << false << true;
    QTest::newRow("títulos largos") << 45 << true << true;
  }

  // Every page says "Página N de M" with the PDF's own count; every airing appears once, its
  // key, file and hash on the same page, in the order aired.
  void paginas() {
    QFETCH(int, transmisiones);
    QFETCH(bool, largos);
    QFETCH(bool, variasPaginas);
    QList<Aire> aires;
    for (int i = 0; i < transmisiones; ++i) {
      // Keys run from K1000 with four digits, so none is the beginning of another, as K1 would be
      // of K10. The times rise with i: 25 gives day 2 at 01:55 and 119 gives day 5 at 23:53. The
      // remainder by 15 keeps the day inside the period.
      Aire a{u"Anunciante"_s, u"K"_s + QString::number(1000 + i),
             Dia(1 + i / 24 % 15, i % 24, (i * 7) % 60)};
      if (largos)
        a.titulo = u"Campaña de temporada con un título tan largo que ocupa varias líneas de "
                   u"su columna en la tabla, número "_s +
                   QString::number(i);
      aires.append(a);
    }
    const QString carpeta = NuevaCarpeta(QString::fromUtf8(QTest::currentDataTag()));
    QString error;
    const QStringList pdfs =
        GeneraConstancias(EscribeManifiesto(carpeta, Manifiesto(aires)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pdfs.size(), 1);

    const int total = PaginasPdf(pdfs[0]);
    QCOMPARE(total > 1, variasPaginas);
    // The form feed after the last page would leave an empty piece at the end, which is skipped so
    // that the number of pieces equals the number of pages.
    const QStringList paginas = TextoPdf(pdfs[0]).split(u'\f', Qt::SkipEmptyParts);
    // Must come before the loop, which indexes the pages by pdfinfo's count.
    QCOMPARE(paginas.size(), total);
    for (int n = 0; n < total; ++n) {
      const QString &pagina = paginas[n];
      QVERIFY2(pagina.contains(u"Página "_s + QString::number(n + 1) + u" de "_s +
                               QString::number(total)),
               qPrintable(pagina));
      QCOMPARE(pagina.count(u"Página "_s), 1);
      QVERIFY(pagina.contains(u"SHA-256 del manifiesto:"_s));
      QVERIFY(pagina.contains(u"Clave"_s)); // the table's heading is repeated
    }
    // The pages are joined again so that positions can be compared across page breaks.
    const QString todo = paginas.join(u'\f');
    qsizetype anterior = -1;
    for (const Aire &a : aires) {
      // Holds the page where the key was found, or -1. Finding it on a second page fails because
      // this is no longer -1, and finding it on none fails after the loop.
      int dondeClave = -1;
      for (int n = 0; n < total; ++n) {
        const qsizetype veces = paginas[n].count(a.clave);
        QVERIFY2(veces <= 1, qPrintable(a.clave));
        if (veces == 1) {
          QCOMPARE(dondeClave, -1);
          dondeClave = n;
        }
      }
      QVERIFY2(dondeClave >= 0, qPrintable(a.clave));
      // The file and hash are looked for on the key's page alone, so a row split by a page break
      // would fail here.
      QVERIFY2(paginas[dondeClave].contains(Archivo(a)), qPrintable(a.clave));
      QVERIFY2(paginas[dondeClave].contains(Sha(a)), qPrintable(a.clave));
      QVERIFY2(todo.indexOf(a.clave) > anterior, qPrintable(a.clave));
      anterior = todo.indexOf(a.clave);
    }
    // The last page closes with the place to sign.
    QVERIFY(paginas.last().contains(u"Firma y sello de Radio Uno"_s));
  }

  // The batch runs on a worker thread, and makes its affidavits there.
  void enUnHiloDeTrabajo() {
    // Uses a batch of its own and repeats the basic checks on PDFs made away from the main thread,
    // where the other tests call the generator.
    const QString carpeta = NuevaCarpeta(u"hilo"_s);
    const QList<Aire> aires = {{u"ACME"_s, u"A1"_s, Dia(1, 8, 0)},
                               {u"Café Olé"_s, u"B1"_s, Dia(1, 9, 0)}};
    const QString m = EscribeManifiesto(carpeta, Manifiesto(aires));
    QStringList pdfs;
    QString error;
    // QThread::create hands the thread to the caller, so the pointer owns it. The lambda writes to
    // pdfs and error by reference, and they may be read just after the wait has confirmed that the
    // thread ended.
    std::unique_ptr<QThread> hilo(QThread::create([&] { pdfs = GeneraConstancias(m, &error); }));
    hilo->start();
    QVERIFY(hilo->wait(60000));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pdfs.size(), 2);
    for (qsizetype i = 0; i < pdfs.size(); ++i) {
      const QString texto = TextoPdf(pdfs[i]);
      QVERIFY2(texto.contains(aires[i].clave) && texto.contains(Sha(aires[i])), qPrintable(texto));
    }
  }

  void sinComercialesNoHayConstancia() {
    const QString carpeta = NuevaCarpeta(u"sin comerciales"_s);
    // Two airings that are not commercials and a commercial that failed: between them they hold
    // nothing to certify.
    const QString m =
        EscribeManifiesto(carpeta, Manifiesto({{u"Noticias"_s, u"N1"_s, Dia(1, 8, 0), 1},
                                               {u"Cantante"_s, u"M1"_s, Dia(1, 9, 0), 3}},
                                              {{u"ACME"_s, u"F1"_s, Dia(1, 10, 0)}}));
    // The error starts with text in it to prove that a run with nothing to do clears it, and that
    // an empty list with an empty error is not a failure.
    QString error = u"previo"_s;
    QCOMPARE(GeneraConstancias(m, &error), QStringList());
    QCOMPARE(error, QString());
    QCOMPARE(Contenido(carpeta), QStringList{u"manifiesto_20241215_103000.json"_s});
  }

  // The disk fills up after two of eight advertisers' affidavits: the others are still tried,
  // the two that fit are written and returned, and the error counts and names each of the six
  // that could not be, with the system's reason; no half-written file is left.
  void discoLleno() {
    QList<Aire> aires;
    for (int i = 0; i < 8; ++i)
      aires.append({u"Anunciante %1"_s.arg(i + 1), u"A%1"_s.arg(i + 1), Dia(2, 8 + i, 0)});
    // Their sizes, from the same manifest written where there is room.
    const QString holgada = NuevaCarpeta(u"holgada"_s);
    QString error;
    const QStringList completas =
        GeneraConstancias(EscribeManifiesto(holgada, Manifiesto(aires, {})), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(completas.size(), 8);
    const auto paginas = [](qint64 bytes) { return (bytes + 4095) / 4096 * 4096; };

    const QString carpeta = dir_.filePath(u"disco lleno"_s);
    DiscoPequeno disco(carpeta, 16 * 1024 * 1024);
    if (!disco.activo())
      QSKIP(qPrintable(disco.error()));
    const QString m = EscribeManifiesto(carpeta, Manifiesto(aires, {}));
    QVERIFY(disco.Llena(paginas(QFileInfo(completas[0]).size()) +
                        paginas(QFileInfo(completas[1]).size()) + 4096));
    const QStringList escritas = GeneraConstancias(m, &error);
    const QString base = QDir(carpeta).absolutePath() + u"/constancia_20241215_103000_"_s;
    QCOMPARE(escritas, QStringList({base + u"Anunciante 1.pdf"_s, base + u"Anunciante 2.pdf"_s}));
    QCOMPARE(Contenido(carpeta),
             QStringList({u".relleno"_s, u"constancia_20241215_103000_Anunciante 1.pdf"_s,
                          u"constancia_20241215_103000_Anunciante 2.pdf"_s,
                          u"manifiesto_20241215_103000.json"_s}));
    QStringList esperado{u"Constancias de transmisión sin escribir: 6 de 8:"_s};
    for (int i = 3; i <= 8; ++i)
      esperado << u"  No fue posible escribir la constancia de \"Anunciante %1\" en la carpeta \""_s
                          .arg(i) +
                      QDir(carpeta).absolutePath() + u"\": "_s +
                      u"el disco está lleno; libere espacio e inténtelo de nuevo"_s;
    QCOMPARE(error.split(u'\n'), esperado);
  }

  // A PDF of that name already there stays as it was; the new one takes the next free name,
  // and so does a second run over the same manifest.
  void noSobrescribe() {
    const QString carpeta = NuevaCarpeta(u"existente"_s);
    const QString m = EscribeManifiesto(carpeta, Manifiesto({{u"ACME"_s, u"A1"_s, Dia(1, 8, 0)}}));
    const QString previo = carpeta + u"/constancia_20241215_103000_ACME.pdf"_s;
    // The content is not a PDF, so any write over it would show in the comparison at the end.
    Escribe(previo, "no tocar");
    QString error;
    // Numbering begins at (2), the file without a number counting as the first. The next call
    // finds both names taken and moves on to (3).
    QCOMPARE(GeneraConstancias(m, &error),
             QStringList{carpeta + u"/constancia_20241215_103000_ACME (2).pdf"_s});
    QCOMPARE(GeneraConstancias(m, &error),
             QStringList{carpeta + u"/constancia_20241215_103000_ACME (3).pdf"_s});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile f(previo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("no tocar"));
    QVERIFY(TextoPdf(carpeta + u"/constancia_20241215_103000_ACME (3).pdf"_s).contains(u"A1"_s));
  }

  // The two lists are paired by position: the first advertiser must give the first file name.
  void nombresDeArchivo_data() {
    QTest::addColumn<QStringList>("anunciantes");
    QTest::addColumn<QStringList>("archivos");
    // Of the three underscores before Radio, one separates the stamp and two are what remains of
    // "../". No slash survives, so the name cannot lead to another folder.
    QTest::newRow("separadores") << QStringList{u"../Radio/Otra"_s}
                                 << QStringList{u"constancia_20241215_103000___Radio_Otra.pdf"_s};
    // The slash and the colon both become an underscore, so the two advertisers collide on A_B and
    // the second takes the number (2).
    QTest::newRow("iguales al sanearse")
        << QStringList{u"A/B"_s, u"A:B"_s}
        << QStringList{u"constancia_20241215_103000_A_B.pdf"_s,
                       u"constancia_20241215_103000_A_B (2).pdf"_s};
    QTest::newRow("sin descripción")
        << QStringList{u""_s} << QStringList{u"constancia_20241215_103000_sin descripción.pdf"_s};
    // A right-to-left override would show "Acme<RLO>gnp.exe.pdf" as "Acmefdp.exe.png".
    QTest::newRow("controles bidireccionales")
        << QStringList{u"Acme\u202Egnp.exe"_s, u"\u2067Beta\u2069 \u200FMX"_s}
        << QStringList{u"constancia_20241215_103000_Acmegnp.exe.pdf"_s,
                       u"constancia_20241215_103000_Beta MX.pdf"_s};
  }

  // The advertiser's name becomes a file name that stays in the folder; two advertisers that
  // come out alike both keep their paper.
  void nombresDeArchivo() {
    QFETCH(QStringList, anunciantes);
    QFETCH(QStringList, archivos);
    const QString carpeta =
        NuevaCarpeta(u"nombres "_s + QString::fromUtf8(QTest::currentDataTag()));
    QList<Aire> aires;
    // The keys C0 and C1 follow the order of the advertisers, so the loop at the end can tell
    // which PDF belongs to whom even when the file names are nearly the same.
    for (qsizetype i = 0; i < anunciantes.size(); ++i)
      aires.append({anunciantes[i], u"C"_s + QString::number(i), Dia(1, 8, int(i))});
    QString error;
    const QStringList pdfs =
        GeneraConstancias(EscribeManifiesto(carpeta, Manifiesto(aires)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList esperados;
    for (const QString &a : archivos)
      esperados.append(carpeta + u'/' + a);
    QCOMPARE(pdfs, esperados);
    for (qsizetype i = 0; i < pdfs.size(); ++i)
      QVERIFY(TextoPdf(pdfs[i]).contains(u"C"_s + QString::number(i)));
  }

  // The two altered manifests start from a valid one and change a single thing, so the message can
  // be due just to that.
  void manifiestoInvalido_data() {
    QTest::addColumn<QByteArray>("contenido"); // empty: a folder stands where the file should
    QTest::addColumn<QString>("mensaje");
    const auto sinSha = [] {
      QJsonObject m = Manifiesto({{u"ACME"_s, u"A1"_s, Dia(1, 8, 0)}});
      // The JSON classes hand out copies. The row must be put back in the array and the array in
      // the manifest, or the removal would be lost.
      QJsonArray filas = m[u"fedatos"_s].toArray();
      QJsonObject fila = filas[0].toObject();
      fila.remove(u"sha256"_s);
      filas[0] = fila;
      m[u"fedatos"_s] = filas;
      return QJsonDocument(m).toJson();
    };
    const auto otroFormato = [] {
      QJsonObject m = Manifiesto({{u"ACME"_s, u"A1"_s, Dia(1, 8, 0)}});
      m[u"formato"_s] = u"otro/2"_s;
      return QJsonDocument(m).toJson();
    };
    QTest::newRow("ilegible") << QByteArray() << u"No fue posible leer el manifiesto"_s;
    QTest::newRow("no es JSON") << QByteArray("{\"formato\": \"fedatos-manifiesto/1\", ")
                                << u"no es un manifiesto válido: no es JSON válido"_s;
    QTest::newRow("otro formato") << otroFormato() << u"no es un manifiesto de lote de Fedatos"_s;
    // Rows are counted from 1 in the message, while the ID is the 100 that Manifiesto gives to the
    // first row.
    QTest::newRow("comercial sin suma")
        << sinSha() << u"el fedato 1 (ID 100): falta la suma SHA-256 del fedato"_s;
  }

  // A Spanish message naming the file and no file written.
  void manifiestoInvalido() {
    QFETCH(QByteArray, contenido);
    QFETCH(QString, mensaje);
    const QString carpeta =
        NuevaCarpeta(u"inválido "_s + QString::fromUtf8(QTest::currentDataTag()));
    const QString ruta = carpeta + u"/manifiesto_20241215_103000.json"_s;
    // A folder with the manifest's name exists but cannot be opened as a file, which makes reading
    // fail even for a user whom file permissions do not stop.
    if (contenido.isEmpty())
      QVERIFY(QDir().mkpath(ruta));
    else
      Escribe(ruta, contenido);
    const QStringList antes = Contenido(carpeta);
    QString error;
    QCOMPARE(GeneraConstancias(ruta, &error), QStringList());
    QVERIFY2(error.contains(mensaje), qPrintable(error));
    QVERIFY2(error.contains(ruta), qPrintable(error));
    QCOMPARE(Contenido(carpeta), antes);
  }

  // The expected output is a file name without its folder, which the test puts in front. A batch
  // with no commercials ends with code 0 but still explains itself on standard error.
  void ordenConstancias_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("salida");
    QTest::addColumn<QString>("error");
    QTest::newRow("hace las constancias")
        << u"bueno"_s << 0 << u"constancia_20241215_103000_ACME.pdf\n"_s << QString();
    QTest::newRow("sin comerciales")
        << u"sin comerciales"_s << 0 << QString() << u"El lote no tiene comerciales"_s;
    QTest::newRow("manifiesto inválido")
        << u"inválido"_s << 1 << QString() << u"no es un manifiesto válido"_s;
    QTest::newRow("sin manifiesto") << QString() << 2 << QString() << u"falta el MANIFIESTO"_s;
  }

  // `fedatos-cli constancias MANIFIESTO` prints each affidavit's path; its failures go to
  // standard error with exit code 1, a missing argument is a usage error.
  void ordenConstancias() {
    QFETCH(QString, caso);
    QFETCH(int, codigo);
    QFETCH(QString, salida);
    QFETCH(QString, error);
    const QString carpeta = NuevaCarpeta(u"orden "_s + caso);
    // The program gets a folder of its own, apart from the manifest's, so that whatever it keeps
    // there does not alter the file count at the end.
    QStringList argumentos{u"constancias"_s, u"--carpeta"_s, NuevaCarpeta(u"programa"_s)};
    if (!caso.isEmpty()) {
      // Type 2 is for the good case alone. The invalid case also builds this manifest, but its
      // content is replaced below.
      QList<Aire> aires{{u"ACME"_s, u"A1"_s, Dia(1, 8, 0), caso == u"bueno"_s ? 2 : 1}};
      argumentos << EscribeManifiesto(carpeta, Manifiesto(aires));
    }
    // An empty array is well-formed JSON but not the object a manifest has to be, so it gets past
    // the parser and must be refused afterwards.
    if (caso == u"inválido"_s)
      Escribe(argumentos.last(), "[]");
    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), codigo);
    QCOMPARE(out, salida.isEmpty() ? QString() : carpeta + u'/' + salida);
    // When no error is expected, standard error must be completely empty, not just free of a
    // certain text.
    QVERIFY2(error.isEmpty() ? err.isEmpty() : err.contains(error), qPrintable(err));
    // Counts the manifest, if there is one, plus the PDF of a successful run: 2 for the good case,
    // 1 for the batch without commercials and the invalid one, and 0 without a manifest.
    QCOMPARE(Contenido(carpeta).size(),
             (caso.isEmpty() ? 0 : 1) + (codigo == 0 && !salida.isEmpty()));
  }

  // Here the parent folder is missing too. The path is expected right after the opening quote of
  // the message.
  void manifiestoQueNoExiste() {
    QString error;
    const QString ruta = dir_.filePath(u"no está/manifiesto_1.json"_s);
    QCOMPARE(GeneraConstancias(ruta, &error), QStringList());
    QVERIFY2(error.startsWith(u"No fue posible leer el manifiesto \""_s + ruta), qPrintable(error));
  }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included below, after the
// class is complete.
QTEST_MAIN(TestConstancias)
#include "tst_constancias.moc"
