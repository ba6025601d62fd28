// A clip cut straight from several recordings: the same samples as joining them and cutting the
// join, every part on the true timeline however many there are, the last frames decoded by
// GStreamer too, and the cut's time as the clip's creation time.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "mp4box/OrdenMp4Box.h"
#include "support/GeneradorGrabaciones.h"

using Segundos = QList<double>;

namespace {

std::string Bytes(const QString &ruta) {
  return QFile::encodeName(ruta).toStdString();
}

// The in-process cut over `partes`, as the extractor makes it.
QString Corta(const QStringList &partes, double inicio, double fin, const QString &salida) {
  CorteMp4Box corte;
  for (const QString &p : partes)
    corte.fuentes.push_back(Bytes(p));
  corte.inicio = inicio;
  corte.fin = fin;
  corte.salida = Bytes(salida);
  const ResultadoOrdenMp4Box r = CortaMp4Box(corte);
  return r.codigo == 0 ? QString() : QString::fromStdString(r.error);
}

} // namespace

class TstTramos : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { QVERIFY(dir_.isValid()); }
  void mismasMuestrasQueUnirYCortar_data();
  void mismasMuestrasQueUnirYCortar();
  void marcasEnLaLineaVerdadera_data();
  void marcasEnLaLineaVerdadera();
  void gstreamerLeeHastaElFinal_data();
  void gstreamerLeeHastaElFinal();
  void creadoAlCortar();

private:
  QString Ruta(const QString &nombre) const { return dir_.filePath(nombre); }
  // Recordings of the given lengths (seconds), a quiet tone with marks at `marcas` seconds of
  // each; returns their paths.
  QStringList Partes(const QString &prefijo, int frecuencia, int canales, const Segundos &largos,
                     const Segundos &marcas = {});
  QTemporaryDir dir_;
};

QStringList TstTramos::Partes(const QString &prefijo, int frecuencia, int canales,
                              const Segundos &largos, const Segundos &marcas) {
  QStringList rutas;
  for (qsizetype i = 0; i < largos.size(); ++i) {
    OpcionesGrabacion op;
    op.frecuenciaMuestreo = frecuencia;
    op.canales = canales;
    op.contenido = ContenidoGrabacion::Tono;
    op.amplitudTono = 0.05;
    op.segundos = largos[i];
    op.marcas = marcas;
    rutas << Ruta(prefijo + QString::number(i) + QStringLiteral(".m4a"));
    GeneradorGrabaciones::EscribeGrabacion(rutas.last(), op);
  }
  return rutas;
}

// The templates' way (join the first two, then that join and the next, then cut) and the
// in-process cut give the same samples when no boundary falls within a frame (whole hours at
// 8 kHz) and for any two parts.
void TstTramos::mismasMuestrasQueUnirYCortar_data() {
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<Segundos>("largos");
  QTest::addColumn<double>("inicio");
  QTest::addColumn<double>("fin");
  QTest::newRow("dos horas 8 kHz") << 8000 << 1 << Segundos{3600, 3600} << 3550.0 << 3660.0;
  QTest::newRow("tres horas 8 kHz") << 8000 << 1 << Segundos{3600, 3600, 3600} << 3590.0 << 7220.0;
  QTest::newRow("dos horas 44.1 kHz estéreo")
      << 44100 << 2 << Segundos{3600, 3600} << 3570.0 << 3630.0;
  QTest::newRow("dos partes sueltas 16 kHz") << 16000 << 1 << Segundos{100.01, 50} << 99.0 << 149.5;
}

void TstTramos::mismasMuestrasQueUnirYCortar() {
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(Segundos, largos);
  QFETCH(double, inicio);
  QFETCH(double, fin);
  const QString tag = QString::fromUtf8(QTest::currentDataTag());
  const QStringList partes = Partes(tag, frecuencia, canales, largos, {1, 30});

  QString unido = partes.first();
  for (qsizetype i = 1; i < partes.size(); ++i) {
    const QString destino = Ruta(tag + QStringLiteral(" unido%1.m4a").arg(i));
    const ResultadoMp4Box r =
        EjecutaMp4Box({QStringLiteral("-cat"), partes[i], unido, QStringLiteral("-out"), destino});
    QVERIFY2(r.codigo == 0, qPrintable(r.errores));
    unido = destino;
  }
  const QString deUnion = Ruta(tag + QStringLiteral(" de la unión.m4a"));
  const QString tiempos = QString::number(inicio) + u':' + QString::number(fin);
  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-splitx"), tiempos, unido, QStringLiteral("-out"), deUnion});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));

  // Into a folder of its own, to see what the cut leaves there.
  const QString carpeta = Ruta(tag);
  QVERIFY(QDir().mkpath(carpeta));
  const QString directo = carpeta + QStringLiteral("/directo.m4a");
  const QString error = Corta(partes, inicio, fin, directo);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  QCOMPARE(ArchivosEn(carpeta), QStringList{QStringLiteral("directo.m4a")});

  const PcmDecodificado a = DecodificaPcm(deUnion);
  const PcmDecodificado b = DecodificaPcm(directo);
  QCOMPARE(b.frecuencia, frecuencia);
  QCOMPARE(b.canales, canales);
  QCOMPARE(b.Cuenta(), qint64(std::llround((fin - inicio) * frecuencia)));
  QCOMPARE(b.Cuenta(), a.Cuenta());
  QVERIFY(a.muestras == b.muestras);
}

// Short parts (60, 45, 50 and 45 s): each part's marks land at the part's true place, the sum
// of the lengths before it, within half a frame, in the in-process cut and in a join of the
// four with -cat alike; the last part's lateness does not grow with the parts before it.
void TstTramos::marcasEnLaLineaVerdadera_data() {
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<double>("inicio");
  QTest::addColumn<double>("fin");
  QTest::newRow("8 kHz entero") << 8000 << 1 << 0.0 << 200.0;
  QTest::newRow("8 kHz tramo") << 8000 << 1 << 30.5 << 190.0;
  QTest::newRow("44.1 kHz estéreo entero") << 44100 << 2 << 0.0 << 200.0;
  QTest::newRow("44.1 kHz estéreo tramo") << 44100 << 2 << 30.5 << 190.0;
}

void TstTramos::marcasEnLaLineaVerdadera() {
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(double, inicio);
  QFETCH(double, fin);
  const QString tag = QString::fromUtf8(QTest::currentDataTag());
  const Segundos largos{60, 45, 50, 45};
  const Segundos enCadaParte{2.5, 40.25};
  const QStringList partes = Partes(tag, frecuencia, canales, largos, enCadaParte);

  // Where each mark truly is: its place in its own part (as decoded) plus the audible length
  // of the parts before it.
  Segundos esperadas;
  double antes = 0;
  for (const QString &p : partes) {
    for (double m : BuscaMarcas(p))
      if (antes + m >= inicio && antes + m < fin)
        esperadas << antes + m - inicio;
    antes += DecodificaGrabacion(p).segundos();
  }
  QCOMPARE(esperadas.size(), inicio > 0 ? 6 : 8);
  const double medioCuadro = DuracionCuadro(frecuencia) / 2 + 0.001; // marks are rounded to ms

  const QString directo = Ruta(tag + QStringLiteral(" directo.m4a"));
  const QString error = Corta(partes, inicio, fin, directo);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  QString diferencia = DiferenciaMarcas(BuscaMarcas(directo), esperadas, medioCuadro);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  // A cut inside the line is exact to the sample; one to its end ends where the joined parts
  // end, within half a frame of the sum of their lengths.
  const qint64 cuenta = DecodificaPcm(directo).Cuenta();
  if (fin < antes)
    QCOMPARE(cuenta, qint64(std::llround((fin - inicio) * frecuencia)));
  else
    QVERIFY2(std::abs(cuenta - std::llround((antes - inicio) * frecuencia)) <= 512,
             qPrintable(QString::number(cuenta)));

  if (inicio > 0)
    return;
  // mp4box -cat s2 -cat s3 -cat s4 s1: the whole join on the same timeline.
  const QString unido = Ruta(tag + QStringLiteral(" unido.m4a"));
  const ResultadoMp4Box r =
      EjecutaMp4Box({QStringLiteral("-cat"), partes[1], QStringLiteral("-cat"), partes[2],
                     QStringLiteral("-cat"), partes[3], partes[0], QStringLiteral("-out"), unido});
  QVERIFY2(r.codigo == 0, qPrintable(r.errores));
  diferencia = DiferenciaMarcas(BuscaMarcas(unido), esperadas, medioCuadro);
  QVERIFY2(diferencia.isEmpty(), qPrintable(diferencia));
  QVERIFY(std::abs(DecodificaGrabacion(unido).segundos() - antes) <= medioCuadro);
}

// GStreamer's MP4 reader and AAC decoder give as many samples as the clip lasts: none of its
// last frames is left out.
void TstTramos::gstreamerLeeHastaElFinal_data() {
  QTest::addColumn<int>("frecuencia");
  QTest::addColumn<int>("canales");
  QTest::addColumn<Segundos>("largos");
  QTest::addColumn<double>("inicio");
  QTest::addColumn<double>("fin");
  QTest::newRow("70 s a 8 kHz") << 8000 << 1 << Segundos{200} << 20.0 << 90.0;
  QTest::newRow("a media trama") << 8000 << 1 << Segundos{200} << 20.01 << 50.3;
  QTest::newRow("44.1 kHz estéreo") << 44100 << 2 << Segundos{60.37} << 12.0 << 29.5;
  QTest::newRow("sobre dos partes") << 8000 << 1 << Segundos{60, 45} << 50.0 << 80.0;
  QTest::newRow("hasta el final") << 16000 << 1 << Segundos{30.3} << 10.0 << 40.0;
}

void TstTramos::gstreamerLeeHastaElFinal() {
  QFETCH(int, frecuencia);
  QFETCH(int, canales);
  QFETCH(Segundos, largos);
  QFETCH(double, inicio);
  QFETCH(double, fin);
  const QString tag = QString::fromUtf8(QTest::currentDataTag());
  const QStringList partes = Partes(tag, frecuencia, canales, largos);
  const QString clip = Ruta(tag + QStringLiteral(" clip.m4a"));
  const QString error = Corta(partes, inicio, fin, clip);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  double total = 0;
  for (const QString &p : partes)
    total += DecodificaGrabacion(p).segundos();
  const qint64 esperadas = std::llround((std::min(fin, total) - inicio) * frecuencia);
  QCOMPARE(DecodificaPcm(clip).Cuenta(), esperadas);
  // GStreamer keeps time in nanoseconds: the edit's ends round to the nearest sample.
  const qint64 gst = MuestrasGStreamer(clip, canales);
  QVERIFY2(gst >= esperadas - 1 && gst <= esperadas + 1,
           qPrintable(QStringLiteral("%1 en lugar de %2").arg(gst).arg(esperadas)));
}

// The clip's MP4 creation time is when it was cut.
void TstTramos::creadoAlCortar() {
  const QStringList partes = Partes(QStringLiteral("creado"), 8000, 1, {30});
  const QString clip = Ruta(QStringLiteral("creado clip.m4a"));
  const QDateTime antes = QDateTime::currentDateTimeUtc();
  const QString error = Corta(partes, 1, 5, clip);
  const QDateTime despues = QDateTime::currentDateTimeUtc();
  QVERIFY2(error.isEmpty(), qPrintable(error));
  const QDateTime creado = CreacionMp4(clip);
  QVERIFY(creado.isValid());
  // The header holds whole seconds.
  QVERIFY2(creado.toSecsSinceEpoch() >= antes.toSecsSinceEpoch() &&
               creado.toSecsSinceEpoch() <= despues.toSecsSinceEpoch(),
           qPrintable(creado.toString(Qt::ISODate)));
}

QTEST_GUILESS_MAIN(TstTramos)
#include "tst_tramos.moc"
