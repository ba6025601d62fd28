// Tags written with the cut (-itags, MP4Box's syntax): what libavformat reads back for each
// form of the argument, the arguments refused, any text passed through the escape, and the
// tags as ffprobe and GStreamer's gst-discoverer-1.0 show them.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "clips/EtiquetasFedato.h"
#include "support/EtiquetasLeidas.h"
#include "support/GeneradorGrabaciones.h"

using namespace Qt::StringLiterals;
using Etiquetas = QMap<QString, QString>;

// Runs the mp4box executable over one short generated recording and checks the tags in the file it
// writes, or the message it refuses with. The data functions feed argument strings and expected
// results to the tests of the same name, and a successful clip is read back through libavformat as
// a map, compared whole so that an unexpected extra tag fails too. The recording is written once
// by initTestCase and shared by the tests. Output names are reused from row to row, so each test
// deletes its output before running the tool.
class TstEtiquetas : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void forma_data();
  void forma();
  void rechazos_data();
  void rechazos();
  void cualquierTexto_data();
  void cualquierTexto();
  void otrosLectores();

private:
  // The tags FFmpeg reads from the clip, without the ones every MP4 carries.
  static Etiquetas Leidas(const QString &archivo);
  QString Ruta(const QString &nombre) const { return dir_.filePath(nombre); }
  QTemporaryDir dir_;
};

// Qt Test calls this before any other slot, and a failed check here skips the rest. The 20 s
// recording leaves room for the 1:6 cut the tests ask for.
void TstEtiquetas::initTestCase() {
  QVERIFY(dir_.isValid());
  OpcionesGrabacion op;
  op.contenido = ContenidoGrabacion::Tono;
  op.segundos = 20;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("origen.m4a")), op);
}

// A file that can't be opened comes back as a map with an "error" entry rather than an empty one,
// so it can't pass for a clip without tags and the failed comparison shows the cause.
Etiquetas TstEtiquetas::Leidas(const QString &archivo) {
  const std::optional<Etiquetas> e = LeeEtiquetasConFfmpeg(archivo);
  if (!e)
    return {{QStringLiteral("error"), QStringLiteral("no se pudo abrir")}};
  Etiquetas r = *e;
  // What every MP4 file says of itself; creation_time is the movie header's time, not a tag
  // (the cut's time, checked in tst_corte).
  for (const char *comun :
       {"major_brand", "minor_version", "compatible_brands", "encoder", "creation_time"})
    r.remove(QString::fromLatin1(comun));
  return r;
}

void TstEtiquetas::forma_data() {
  QTest::addColumn<QString>("itags");
  QTest::addColumn<Etiquetas>("esperadas");
  using E = Etiquetas;
  // The argument's names differ from the ones read back: name returns as title and created as
  // date.
  QTest::newRow("nombres de MP4Box")
      << u"name=Spot:artist=Radio Uno:created=2024-03-15:comment=Hola"_s
      << E{{u"title"_s, u"Spot"_s},
           {u"artist"_s, u"Radio Uno"_s},
           {u"date"_s, u"2024-03-15"_s},
           {u"comment"_s, u"Hola"_s}};
  QTest::newRow("mayúsculas") << u"Title=A:ARTIST=B"_s
                              << E{{u"title"_s, u"A"_s}, {u"artist"_s, u"B"_s}};
  // Of the four ':' after "comment=", only the last is followed by a known name and '=', so only
  // that one starts a new tag; "30", "00" and "31" stay in the text.
  QTest::newRow("':' sin nombre detrás es del valor")
      << u"comment=De 10:30:00 a 10:31:00:title=x"_s
      << E{{u"comment"_s, u"De 10:30:00 a 10:31:00"_s}, {u"title"_s, u"x"_s}};
  // An unknown name is tolerated only after a value has begun; as the first name of the argument
  // it is refused, as the rows of rechazos show.
  QTest::newRow("':' ante un nombre desconocido es del valor")
      << u"title=a:foo=b"_s << E{{u"title"_s, u"a:foo=b"_s}};
  QTest::newRow("'=' dentro del valor") << u"comment=a=b=c"_s << E{{u"comment"_s, u"a=b=c"_s}};
  QTest::newRow("':' escapado antes de un nombre")
      << u"comment=Nota\\:title=no es etiqueta"_s
      << E{{u"comment"_s, u"Nota:title=no es etiqueta"_s}};
  // Without the C++ escaping the argument is C\\:\d and the result C\:\d: the doubled backslash
  // becomes one, the ':' is then a plain character with no name behind it, and the backslash
  // before d, which escapes nothing, stays.
  QTest::newRow("barra invertida") << u"comment=C\\\\:\\d"_s << E{{u"comment"_s, u"C\\:\\d"_s}};
  // The title must be missing from the map, not present with an empty value.
  QTest::newRow("valor vacío no se escribe") << u"title=:artist=B"_s << E{{u"artist"_s, u"B"_s}};
  QTest::newRow("description y desc")
      << u"desc={\"a\":1}:album=L:genre=G"_s
      << E{{u"description"_s, u"{\"a\":1}"_s}, {u"album"_s, u"L"_s}, {u"genre"_s, u"G"_s}};
  QTest::newRow("acentos") << u"artist=Estéreo Año"_s << E{{u"artist"_s, u"Estéreo Año"_s}};
}

void TstEtiquetas::forma() {
  QFETCH(QString, itags);
  QFETCH(Etiquetas, esperadas);
  const QString out = Ruta(QStringLiteral("forma.m4a"));
  // The rows share this name; without the removal, a clip left by the previous row could be read
  // as this row's result.
  QFile::remove(out);
  const ResultadoMp4Box r = EjecutaMp4Box(
      {QStringLiteral("-splitx"), QStringLiteral("1:6"), Ruta(QStringLiteral("origen.m4a")),
       QStringLiteral("-out"), out, QStringLiteral("-itags"), itags});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  QCOMPARE(Leidas(out), esperadas);
}

void TstEtiquetas::rechazos_data() {
  QTest::addColumn<QStringList>("argumentos");
  QTest::addColumn<QString>("mensaje");
  // ORIGEN and OUT are placeholders that rechazos swaps for paths in the temporary folder.
  const QString o = QStringLiteral("ORIGEN");
  QTest::newRow("nombre desconocido")
      << QStringList{u"-splitx"_s, u"1:6"_s,          o, u"-out"_s, u"OUT"_s,
                     u"-itags"_s,  u"foo=b:title=a"_s}
      << u"mp4box: Etiqueta desconocida en -itags: \"foo\""_s;
  QTest::newRow("sin '='") << QStringList{u"-splitx"_s, u"1:6"_s,    o,         u"-out"_s,
                                          u"OUT"_s,     u"-itags"_s, u"title"_s}
                           << u"mp4box: Etiqueta sin valor en -itags: \"title\""_s;
  // Duplicates are found by the tag, not by the word typed: name and title are the same tag, and
  // the message calls it title.
  QTest::newRow("dos veces") << QStringList{u"-splitx"_s,       u"1:6"_s, o,
                                            u"-out"_s,          u"OUT"_s, u"-itags"_s,
                                            u"title=a:name=b"_s}
                             << u"mp4box: La etiqueta title aparece más de una vez en -itags."_s;
  QTest::newRow("al unir") << QStringList{u"-cat"_s, o,           o,           u"-out"_s,
                                          u"OUT"_s,  u"-itags"_s, u"title=a"_s}
                           << u"mp4box: Las etiquetas (-itags) sólo se escriben al cortar"_s;
}

void TstEtiquetas::rechazos() {
  QFETCH(QStringList, argumentos);
  QFETCH(QString, mensaje);
  const QString out = Ruta(QStringLiteral("rechazo.m4a"));
  QFile::remove(out);
  argumentos.replaceInStrings(QStringLiteral("ORIGEN"), Ruta(QStringLiteral("origen.m4a")));
  argumentos.replaceInStrings(QStringLiteral("OUT"), out);
  const ResultadoMp4Box r = EjecutaMp4Box(argumentos);
  // The exact code matters: a crash or another failure code doesn't count as a refusal.
  QCOMPARE(r.codigo, 1);
  // Only the start is compared, so the tool may print more after the message.
  QVERIFY2(r.errores.startsWith(mensaje), qPrintable(r.errores));
  QVERIFY(!QFile::exists(out));
}

// Whatever a log row holds comes back as it was, through the program's escape.
void TstEtiquetas::cualquierTexto_data() {
  QTest::addColumn<QString>("valor");
  QTest::newRow("separadores") << u":title=x:artist=y:"_s;
  QTest::newRow("barras") << u"\\\\:\\:\\"_s;
  // Left unescaped, this last backslash would merge with the ':' that separates the next tag and
  // swallow it.
  QTest::newRow("barra final") << u"termina en \\"_s;
  QTest::newRow("json") << uR"({"clave":"CC:1","ruta":"C:\\x","fin":"10:00:00"})"_s;
  QTest::newRow("saltos de línea") << u"uno\ndos\r\ntres"_s;
}

void TstEtiquetas::cualquierTexto() {
  QFETCH(QString, valor);
  const QString out = Ruta(QStringLiteral("texto.m4a"));
  QFile::remove(out);
  // The value goes in two of the three tags, so in whatever order they are written at least one
  // copy is followed by another tag, where a badly escaped ending would show.
  const Etiquetas etiquetas{{QStringLiteral("comment"), valor},
                            {QStringLiteral("title"), valor},
                            {QStringLiteral("artist"), QStringLiteral("fin")}};
  const ResultadoMp4Box r = EjecutaMp4Box(
      {QStringLiteral("-splitx"), QStringLiteral("1:6"), Ruta(QStringLiteral("origen.m4a")),
       QStringLiteral("-out"), out, QStringLiteral("-itags"), ArgumentoItags(etiquetas)});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  QCOMPARE(Leidas(out), etiquetas);
}

// The tags are the standard iTunes atoms, so other readers show them too.
void TstEtiquetas::otrosLectores() {
  const QString out = Ruta(QStringLiteral("lectores.m4a"));
  QFile::remove(out);
  const QString json = QStringLiteral(R"({"id_log":25,"clave":"CC1001"})");
  const ResultadoMp4Box r = EjecutaMp4Box(
      {QStringLiteral("-splitx"), QStringLiteral("1:6"), Ruta(QStringLiteral("origen.m4a")),
       QStringLiteral("-out"), out, QStringLiteral("-itags"),
       ArgumentoItags({{QStringLiteral("title"), QStringLiteral("CC1001 - Spot Uno")},
                       {QStringLiteral("artist"), QStringLiteral("Estéreo Uno")},
                       {QStringLiteral("description"), json}})});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));

  QProcess ffprobe;
  ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-show_format"), out});
  // Also false when ffprobe can't be started, so a machine without it fails here instead of
  // skipping the check.
  QVERIFY(ffprobe.waitForFinished(30000));
  const QString formato = QString::fromUtf8(ffprobe.readAllStandardOutput());
  // The line break closes the match: a title with anything after the expected text would fail.
  QVERIFY2(formato.contains(QStringLiteral("TAG:title=CC1001 - Spot Uno\n")), qPrintable(formato));
  QVERIFY(formato.contains(QStringLiteral("TAG:artist=Estéreo Uno\n")));
  QVERIFY(formato.contains(QStringLiteral("TAG:description=") + json + u'\n'));

  QProcess gst;
  gst.start(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), out});
  QVERIFY2(gst.waitForFinished(60000), "gst-discoverer-1.0 (scripts/install-deps lo instala)");
  const QString descubierto = QString::fromUtf8(gst.readAllStandardOutput());
  QVERIFY2(descubierto.contains(QStringLiteral("title: CC1001 - Spot Uno")),
           qPrintable(descubierto));
  QVERIFY(descubierto.contains(QStringLiteral("artist: Estéreo Uno")));
  QVERIFY(descubierto.contains(QStringLiteral("description: ") + json));
}

QTEST_GUILESS_MAIN(TstEtiquetas)
#include "tst_etiquetas.moc"
