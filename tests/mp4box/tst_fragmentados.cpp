// Fragmented recordings as crash-safe loggers write them (an empty index up front, then
// fragments): their first packet carries no duration, and the newest one may be cut off in the
// middle of a fragment while it is being recorded. Joins keep every frame and place the second
// recording right where the first ends; cuts from a recording in progress use its complete
// fragments and refuse a stretch that reaches into the unfinished one.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "support/GeneradorGrabaciones.h"

extern "C" {
#include <libavformat/avformat.h>
}

using Segundos = QList<double>;

namespace {

// Packets of the audio track, read through libavformat.
int CuentaPaquetes(const QString &archivo) {
  AVFormatContext *fc = nullptr;
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return -1;
  int n = 0;
  if (avformat_find_stream_info(fc, nullptr) >= 0) {
    AVPacket *p = av_packet_alloc();
    while (av_read_frame(fc, p) >= 0) {
      n += p->stream_index == 0 ? 1 : 0;
      av_packet_unref(p);
    }
    av_packet_free(&p);
  }
  avformat_close_input(&fc);
  return n;
}

} // namespace

class TstFragmentados : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void unionSinPerderCuadros_data();
  void unionSinPerderCuadros();
  void corteDeGrabacionEnCurso();
  void unionConGrabacionEnCurso();

private:
  QString Escribe(const QString &nombre, const OpcionesGrabacion &op) {
    const QString ruta = dir_.filePath(nombre);
    GeneradorGrabaciones::EscribeGrabacion(ruta, op);
    return ruta;
  }
  QTemporaryDir dir_;
};

void TstFragmentados::unionSinPerderCuadros_data() {
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<Segundos>("marcasA");
  QTest::addColumn<Segundos>("marcasB");

  // The first recording lasts a whole number of frames, so that every packet of both parts
  // belongs in the join; marks sit just before and just after the boundary.
  QTest::newRow("44.1 kHz estéreo") << 44100 << 2 << Segundos{30, 59.9} << Segundos{0.2, 15};
  QTest::newRow("8 kHz mono") << 8000 << 1 << Segundos{30, 59.5} << Segundos{0.3, 15};
}

void TstFragmentados::unionSinPerderCuadros() {
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(Segundos, marcasA);
  QFETCH(Segundos, marcasB);

  const int cuadros = int(60.0 * frecuencia / 1024);
  OpcionesGrabacion op;
  op.frecuenciaMuestreo = frecuencia;
  op.canales = canales;
  op.contenido = ContenidoGrabacion::Tono;
  op.segundosFragmento = 2;
  op.segundos = double(cuadros) * 1024 / frecuencia;
  op.marcas = marcasA;
  const QString a = Escribe(QStringLiteral("a%1.m4a").arg(frecuencia), op);
  op.segundos = 20;
  op.marcas = marcasB;
  const QString b = Escribe(QStringLiteral("b%1.m4a").arg(frecuencia), op);
  const QString unido = dir_.filePath(QStringLiteral("unido%1.m4a").arg(frecuencia));

  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-cat"), b, a, QStringLiteral("-out"), unido});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));

  QCOMPARE(CuentaPaquetes(unido), CuentaPaquetes(a) + CuentaPaquetes(b));
  // Each recording's own timeline, as a listener of the file hears it, continues the other.
  const double largoA = DecodificaGrabacion(a).segundos();
  Segundos esperadas = BuscaMarcas(a);
  for (double t : BuscaMarcas(b))
    esperadas.append(largoA + t);
  // The join's own promise: the boundary lands within half a frame.
  double error = 0;
  const QString diferencia =
      DiferenciaMarcas(BuscaMarcas(unido), esperadas, DuracionCuadro(frecuencia) / 2, &error);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  qInfo("unión de grabaciones fragmentadas a %d Hz: error de marcas %.1f ms", frecuencia,
        error * 1000);
}

// A 60 s recording in 2 s fragments whose writing stopped in the fragment after 36 s.
void TstFragmentados::corteDeGrabacionEnCurso() {
  OpcionesGrabacion op;
  op.frecuenciaMuestreo = 8000;
  op.contenido = ContenidoGrabacion::Tono;
  op.segundos = 60;
  op.segundosFragmento = 2;
  op.marcas = {5, 12.5, 20, 29.9, 45};
  // Its twin, finished, says where the marks lie on the recording's own timeline.
  const QList<double> enOrigen = BuscaMarcas(Escribe(QStringLiteral("terminada.m4a"), op));
  QCOMPARE(enOrigen.size(), op.marcas.size());
  op.defecto = DefectoGrabacion::FragmentoIncompleto;
  const QString enCurso = Escribe(QStringLiteral("en_curso.m4a"), op);
  const QString clip = dir_.filePath(QStringLiteral("clip_en_curso.m4a"));

  const ResultadoMp4Box r = EjecutaMp4Box(
      {QStringLiteral("-splitx"), QStringLiteral("10:30"), enCurso, QStringLiteral("-out"), clip});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  Segundos esperadas;
  for (double t : enOrigen)
    if (t >= 10 && t < 30)
      esperadas.append(t - 10);
  const double cuadro = DuracionCuadro(op.frecuenciaMuestreo);
  const QString diferencia = DiferenciaMarcas(BuscaMarcas(clip), esperadas, cuadro);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  QVERIFY(std::abs(DecodificaGrabacion(clip).segundos() - 20.0) <= cuadro);

  // The stretch up to 45 s needs the fragment still being written.
  const QString tarde = dir_.filePath(QStringLiteral("clip_tarde.m4a"));
  const QStringList antes = ArchivosEn(dir_.path());
  const ResultadoMp4Box t = EjecutaMp4Box(
      {QStringLiteral("-splitx"), QStringLiteral("30:46"), enCurso, QStringLiteral("-out"), tarde});
  QVERIFY(t.codigo != 0);
  QVERIFY2(t.errores.contains(QStringLiteral("todavía se está grabando")), qPrintable(t.errores));
  QCOMPARE(ArchivosEn(dir_.path()), antes);
}

// The hour being recorded can end a join: what it holds so far follows the hour before; as the
// first part it is refused, since the rest of it would be missing from the middle of the join.
void TstFragmentados::unionConGrabacionEnCurso() {
  OpcionesGrabacion op;
  op.frecuenciaMuestreo = 8000;
  op.segundosFragmento = 2;
  op.segundos = 30;
  op.marcas = {29};
  const QString anterior = Escribe(QStringLiteral("anterior.m4a"), op);
  op.marcas = {3, 10};
  op.defecto = DefectoGrabacion::FragmentoIncompleto;
  const QString enCurso = Escribe(QStringLiteral("actual.m4a"), op);
  const QString unido = dir_.filePath(QStringLiteral("unido_en_curso.m4a"));

  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-cat"), enCurso, anterior, QStringLiteral("-out"), unido});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  const double largo = DecodificaGrabacion(anterior).segundos();
  const AudioDecodificado info = DecodificaGrabacion(unido);
  QVERIFY2(info.segundos() > largo + 10 && info.segundos() < largo + 30 * 0.8,
           qPrintable(QString::number(info.segundos())));
  QCOMPARE(BuscaMarcas(unido).size(), 3);

  const ResultadoMp4Box f =
      EjecutaMp4Box({QStringLiteral("-cat"), anterior, enCurso, QStringLiteral("-out"),
                     dir_.filePath(QStringLiteral("al_reves.m4a"))});
  QVERIFY(f.codigo != 0);
  QVERIFY2(f.errores.contains(QStringLiteral("todavía se está grabando")), qPrintable(f.errores));
}

QTEST_GUILESS_MAIN(TstFragmentados)
#include "tst_fragmentados.moc"
