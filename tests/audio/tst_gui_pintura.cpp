// The level meter and the progress display as they are painted: pixels at the zone edges, the
// progress edge, the level bars and the wave outline, read from the painted image; and a click
// on the display that moves a bound player, paused, which the painted progress follows at once.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "audio/GeometriaAudio.h"
#include "audio/KvnDXPlayer.h"
#include "audio/ui/KvnAudioProgress.h"
#include "audio/ui/KvnLevel.h"
#include "support/GeneradorGrabaciones.h"

namespace G = GeometriaAudio;

namespace {

const QColor kBaja(0, 255, 0), kMedia(255, 255, 0), kAlta(255, 0, 0);
const QColor kBajaTenue(0, 127, 0), kMediaTenue(127, 127, 0), kAltaTenue(127, 0, 0);
const QColor kPlata(0xC0, 0xC0, 0xC0), kFondoNiveles(0xD2, 0xD2, 0xD2);

QImage Pinta(QWidget &w) {
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString Texto(const QColor &c) {
  return c.name();
}

// The display of the spot player's kind: 100 by 44 with levels, so that the progress area is
// 72 wide and the bars stand at 76 and 88.
void PreparaPantalla(TKvnAudioProgress &w) {
  w.resize(100, 44);
  w.setVisibleElements(veLevels); // no captions over the pixels read
  w.setLevelBackgroundColor(kFondoNiveles);
  w.setPaintFadeTime(false);
}

} // namespace

class TestGuiPintura : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QObject dueno_;
  QString minuto_;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    OpcionesGrabacion o;
    o.segundos = 60.0;
    o.contenido = ContenidoGrabacion::Tono;
    o.amplitudTono = 0.05;
    minuto_ = dir_.filePath(QStringLiteral("minuto.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(minuto_, o);
  }

  // A vertical meter 15 by 100 with the default range 0..90, 25 % high and 20 % middle: the
  // high zone ends at y 25 and the middle one at y 45 without a border; lit from the level line.
  void medidorVertical_data() {
    QTest::addColumn<TBorderStyle>("borde");
    QTest::addColumn<int>("nivel");
    QTest::addColumn<QPoint>("punto");
    QTest::addColumn<QColor>("color");
    const auto ninguno = TBorderStyle::bsNone, plano = TBorderStyle::bsFlat,
               hundido = TBorderStyle::bsLowered;
    QTest::newRow("0: abajo del todo") << ninguno << 0 << QPoint(0, 99) << kBajaTenue;
    QTest::newRow("0: arriba de la baja") << ninguno << 0 << QPoint(14, 45) << kBajaTenue;
    QTest::newRow("0: abajo de la media") << ninguno << 0 << QPoint(7, 44) << kMediaTenue;
    QTest::newRow("0: arriba de la media") << ninguno << 0 << QPoint(7, 25) << kMediaTenue;
    QTest::newRow("0: abajo de la alta") << ninguno << 0 << QPoint(7, 24) << kAltaTenue;
    QTest::newRow("0: arriba del todo") << ninguno << 0 << QPoint(14, 0) << kAltaTenue;
    // 49 is under the 49.5 threshold: its line is y 100 - round(54.4) = 46.
    QTest::newRow("49: en la línea") << ninguno << 49 << QPoint(7, 46) << kBaja;
    QTest::newRow("49: sobre la línea") << ninguno << 49 << QPoint(7, 45) << kBajaTenue;
    // 50 lights the whole low zone and the middle one from y 44.
    QTest::newRow("50: baja entera") << ninguno << 50 << QPoint(7, 45) << kBaja;
    QTest::newRow("50: en la línea") << ninguno << 50 << QPoint(7, 44) << kMedia;
    QTest::newRow("50: sobre la línea") << ninguno << 50 << QPoint(7, 43) << kMediaTenue;
    QTest::newRow("67: arriba de la media") << ninguno << 67 << QPoint(7, 25) << kMediaTenue;
    QTest::newRow("67: en la línea") << ninguno << 67 << QPoint(7, 26) << kMedia;
    // 68 is over the 67.5 threshold: the whole middle zone, the high one from y 24.
    QTest::newRow("68: media entera") << ninguno << 68 << QPoint(7, 25) << kMedia;
    QTest::newRow("68: en la línea") << ninguno << 68 << QPoint(7, 24) << kAlta;
    QTest::newRow("68: sobre la línea") << ninguno << 68 << QPoint(7, 23) << kAltaTenue;
    QTest::newRow("90: alta entera") << ninguno << 90 << QPoint(0, 0) << kAlta;
    // A flat border: a black frame and zones inside it (high ends at 26, middle at 45).
    QTest::newRow("plano: marco arriba") << plano << 0 << QPoint(7, 0) << QColor(Qt::black);
    QTest::newRow("plano: marco abajo") << plano << 0 << QPoint(7, 99) << QColor(Qt::black);
    QTest::newRow("plano: marco a la derecha") << plano << 0 << QPoint(14, 50) << QColor(Qt::black);
    QTest::newRow("plano: dentro abajo") << plano << 0 << QPoint(1, 98) << kBajaTenue;
    QTest::newRow("plano: abajo de la media") << plano << 0 << QPoint(7, 44) << kMediaTenue;
    QTest::newRow("plano: arriba de la media") << plano << 0 << QPoint(7, 26) << kMediaTenue;
    QTest::newRow("plano: abajo de la alta") << plano << 0 << QPoint(7, 25) << kAltaTenue;
    QTest::newRow("plano: dentro arriba") << plano << 90 << QPoint(13, 1) << kAlta;
    // The lowered bevel: grey and dark grey at the top left, white and light grey at the
    // bottom right.
    QTest::newRow("hundido: exterior arriba") << hundido << 0 << QPoint(0, 0) << QColor(0x808080);
    QTest::newRow("hundido: exterior izquierda")
        << hundido << 0 << QPoint(0, 98) << QColor(0x808080);
    QTest::newRow("hundido: exterior abajo") << hundido << 0 << QPoint(0, 99) << QColor(0xFFFFFF);
    QTest::newRow("hundido: exterior derecha")
        << hundido << 0 << QPoint(14, 50) << QColor(0xFFFFFF);
    QTest::newRow("hundido: interior arriba") << hundido << 0 << QPoint(1, 1) << QColor(0x404040);
    QTest::newRow("hundido: interior abajo") << hundido << 0 << QPoint(13, 98) << QColor(0xD4D0C8);
    QTest::newRow("hundido: dentro") << hundido << 0 << QPoint(2, 97) << kBajaTenue;
  }
  void medidorVertical() {
    QFETCH(TBorderStyle, borde);
    QFETCH(int, nivel);
    QFETCH(QPoint, punto);
    QFETCH(QColor, color);
    TKvnLevel m;
    QCOMPARE(m.size(), QSize(15, 100));
    m.setBorderStyle(borde);
    m.setLevel(nivel);
    QCOMPARE(Texto(Pinta(m).pixelColor(punto)), Texto(color));
  }

  // The horizontal meter 100 by 15: low at the left up to x 55, middle up to 75, high after.
  void medidorHorizontal_data() {
    QTest::addColumn<int>("nivel");
    QTest::addColumn<int>("x");
    QTest::addColumn<QColor>("color");
    QTest::newRow("0: izquierda") << 0 << 0 << kBajaTenue;
    QTest::newRow("50: baja entera") << 50 << 54 << kBaja;
    QTest::newRow("50: en la línea") << 50 << 55 << kMedia;
    QTest::newRow("50: después de la línea") << 50 << 56 << kMediaTenue;
    QTest::newRow("50: fin de la media") << 50 << 74 << kMediaTenue;
    QTest::newRow("50: alta") << 50 << 75 << kAltaTenue;
    QTest::newRow("90: derecha") << 90 << 99 << kAlta;
  }
  void medidorHorizontal() {
    QFETCH(int, nivel);
    QFETCH(int, x);
    QFETCH(QColor, color);
    TKvnLevel m;
    m.resize(100, 15);
    m.setStyle(TLevelStyle::lsHorizontal);
    m.setBorderStyle(TBorderStyle::bsNone);
    m.setLevel(nivel);
    const QImage img = Pinta(m);
    QCOMPARE(Texto(img.pixelColor(x, 0)), Texto(color));
    QCOMPARE(Texto(img.pixelColor(x, 14)), Texto(color));
  }

  // Tick lines one step of TickHeight + 1 apart, from the bottom (vertical) or from x 0.
  void marcas() {
    TKvnLevel v;
    v.setBorderStyle(TBorderStyle::bsNone);
    v.setTickHeight(4);
    const QImage iv = Pinta(v);
    QCOMPARE(Texto(iv.pixelColor(7, 99)), Texto(Qt::black));
    QCOMPARE(Texto(iv.pixelColor(7, 98)), Texto(kBajaTenue));
    QCOMPARE(Texto(iv.pixelColor(7, 94)), Texto(Qt::black));
    QCOMPARE(Texto(iv.pixelColor(7, 4)), Texto(Qt::black));
    QCOMPARE(Texto(iv.pixelColor(7, 3)), Texto(kAltaTenue));

    TKvnLevel h;
    h.resize(100, 15);
    h.setStyle(TLevelStyle::lsHorizontal);
    h.setBorderStyle(TBorderStyle::bsNone);
    h.setTickHeight(4);
    const QImage ih = Pinta(h);
    QCOMPARE(Texto(ih.pixelColor(0, 7)), Texto(Qt::black));
    QCOMPARE(Texto(ih.pixelColor(1, 7)), Texto(kBajaTenue));
    QCOMPARE(Texto(ih.pixelColor(95, 7)), Texto(Qt::black));
    QCOMPARE(Texto(ih.pixelColor(96, 7)), Texto(kAltaTenue));
  }

  // The progress fill ends at PositionX: rounded up, so any progress shows.
  void bordeDelProgreso_data() {
    QTest::addColumn<double>("posicion");
    QTest::addColumn<double>("duracion");
    QTest::addColumn<int>("borde");
    QTest::newRow("mitad") << 5.0 << 10.0 << 36;
    QTest::newRow("un tercio") << 1.0 << 3.0 << 25; // 68 / 3 = 22.7, up to 23
    QTest::newRow("casi nada") << 0.01 << 10.0 << 3;
    QTest::newRow("el final") << 10.0 << 10.0 << 70;
  }
  void bordeDelProgreso() {
    QFETCH(double, posicion);
    QFETCH(double, duracion);
    QFETCH(int, borde);
    TKvnAudioProgress w;
    PreparaPantalla(w);
    QCOMPARE(w.ProgressWidth(), 72);
    w.AsignaDuracion(duracion);
    w.AsignaPosicion(posicion);
    QCOMPARE(w.PositionX(), borde);
    QCOMPARE(G::PositionX(72, posicion, duracion), borde);
    const QImage img = Pinta(w);
    for (int y : {2, 20, 41}) {
      QCOMPARE(Texto(img.pixelColor(2, y)), Texto(Qt::green));
      QCOMPARE(Texto(img.pixelColor(borde - 1, y)), Texto(Qt::green));
    }
    if (borde < 70)
      QCOMPARE(Texto(img.pixelColor(borde, 20)), Texto(kPlata));
  }

  void sinDuracionNoHayProgreso() {
    TKvnAudioProgress w;
    PreparaPantalla(w);
    w.AsignaPosicion(5.0);
    const QImage img = Pinta(w);
    QCOMPARE(Texto(img.pixelColor(2, 20)), Texto(kPlata));
    QCOMPARE(Texto(img.pixelColor(40, 20)), Texto(kPlata));
  }

  // The level bars at 76 and 88 (10 wide, black frame), the light grey background around them;
  // inside each bar the high zone ends at y 12 and the middle one at y 16.
  void barrasDeNivel_data() {
    QTest::addColumn<QPoint>("punto");
    QTest::addColumn<QColor>("color");
    QTest::newRow("fondo tras el progreso") << QPoint(74, 20) << kFondoNiveles;
    QTest::newRow("marco izquierdo de la izquierda") << QPoint(76, 20) << QColor(Qt::black);
    QTest::newRow("marco derecho de la izquierda") << QPoint(85, 20) << QColor(Qt::black);
    QTest::newRow("fondo entre barras") << QPoint(86, 20) << kFondoNiveles;
    QTest::newRow("fondo entre barras 2") << QPoint(87, 20) << kFondoNiveles;
    QTest::newRow("marco izquierdo de la derecha") << QPoint(88, 20) << QColor(Qt::black);
    QTest::newRow("marco derecho de la derecha") << QPoint(97, 20) << QColor(Qt::black);
    QTest::newRow("fondo a la derecha") << QPoint(98, 20) << kFondoNiveles;
    QTest::newRow("izquierda llena: alta") << QPoint(77, 11) << kAlta;
    QTest::newRow("izquierda llena: media") << QPoint(80, 12) << kMedia;
    QTest::newRow("izquierda llena: fin de la media") << QPoint(80, 15) << kMedia;
    QTest::newRow("izquierda llena: baja") << QPoint(84, 16) << kBaja;
    QTest::newRow("izquierda llena: abajo") << QPoint(80, 42) << kBaja;
    QTest::newRow("derecha vacía: alta") << QPoint(92, 1) << kAltaTenue;
    QTest::newRow("derecha vacía: media") << QPoint(92, 12) << kMediaTenue;
    QTest::newRow("derecha vacía: baja") << QPoint(92, 16) << kBajaTenue;
  }
  void barrasDeNivel() {
    QFETCH(QPoint, punto);
    QFETCH(QColor, color);
    TKvnAudioProgress w;
    PreparaPantalla(w);
    const G::BarrasNivel barras = G::LevelBarBounds(100, 10);
    QCOMPARE(barras.izquierda, 76);
    QCOMPARE(barras.derecha, 88);
    w.AsignaNivelIzquierdo(200); // kept at 90
    w.AsignaNivelDerecho(-5);    // kept at 0
    QCOMPARE(w.LeftLevelValue(), 90);
    QCOMPARE(w.RightLevelValue(), 0);
    QCOMPARE(Texto(Pinta(w).pixelColor(punto)), Texto(color));
  }

  // The wave outline: 144 peaks over 72 columns, two a column (the column j takes the peaks
  // 2j - 1 and 2j); each column a line up from the bottom, half the height for the largest.
  void onda() {
    TKvnAudioProgress w;
    PreparaPantalla(w);
    w.AsignaDuracion(10.0);
    QList<int> picos(144, 0);
    picos[20] = 1000; // column 9
    picos[41] = 500;  // column 20
    const QList<int> columnas = G::ReduceColumnas(picos, 72);
    QCOMPARE(columnas.indexOf(1000), 9);
    QCOMPARE(columnas.indexOf(500), 20);
    TIntegerList lista;
    lista.Asigna(picos);
    w.setWaveSamples(lista);

    QImage img = Pinta(w);
    QCOMPARE(Texto(img.pixelColor(9, 30)), Texto(kPlata)); // off: nothing drawn
    w.setShowWave(true);
    img = Pinta(w);
    QCOMPARE(w.DisplaySamples().Count(), 72);
    const QColor azul(Qt::blue);
    // The largest peak rises to 44 - 22 = 22, the half one to 44 - 11 = 33.
    QCOMPARE(Texto(img.pixelColor(9, 22)), Texto(azul));
    QCOMPARE(Texto(img.pixelColor(9, 39)), Texto(azul));
    QCOMPARE(Texto(img.pixelColor(9, 21)), Texto(kPlata));
    QCOMPARE(Texto(img.pixelColor(8, 30)), Texto(kPlata));
    QCOMPARE(Texto(img.pixelColor(10, 30)), Texto(kPlata));
    QCOMPARE(Texto(img.pixelColor(20, 33)), Texto(azul));
    QCOMPARE(Texto(img.pixelColor(20, 32)), Texto(kPlata));
    QCOMPARE(Texto(img.pixelColor(30, 39)), Texto(kPlata)); // a silent column

    // A silent file draws nothing.
    lista.Asigna(QList<int>(144, 0));
    w.setWaveSamples(lista);
    img = Pinta(w);
    QCOMPARE(Texto(img.pixelColor(9, 39)), Texto(kPlata));
  }

  // A click on the display of a bound player: the left button moves it to x / (PW - 4) of the
  // file, the right one half a second before the end (no cue found); the keys of
  // ChangePositionShiftButtons must be held; OnClickToPosition may take the click over. The
  // painted progress then ends where the new position says.
  void clicMueveLaPosicion_data() {
    QTest::addColumn<Qt::MouseButton>("boton");
    QTest::addColumn<Qt::KeyboardModifiers>("teclas");
    QTest::addColumn<Qt::KeyboardModifiers>("exigidas");
    QTest::addColumn<bool>("tomado");
    QTest::addColumn<int>("x");
    QTest::addColumn<double>("esperada"); // -1: half a second before the end
    const Qt::KeyboardModifiers nada = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("izquierdo a la mitad") << Qt::LeftButton << nada << nada << false << 34 << 30.0;
    QTest::newRow("izquierdo a un cuarto") << Qt::LeftButton << nada << nada << false << 17 << 15.0;
    QTest::newRow("derecho: antes del final")
        << Qt::RightButton << nada << nada << false << 34 << -1.0;
    QTest::newRow("falta Ctrl") << Qt::LeftButton << nada << ctrl << false << 34 << 6.0;
    QTest::newRow("con Ctrl") << Qt::LeftButton << ctrl << ctrl << false << 51 << 45.0;
    QTest::newRow("tomado por el evento") << Qt::LeftButton << nada << nada << true << 34 << 6.0;
  }
  void clicMueveLaPosicion() {
    QFETCH(Qt::MouseButton, boton);
    QFETCH(Qt::KeyboardModifiers, teclas);
    QFETCH(Qt::KeyboardModifiers, exigidas);
    QFETCH(bool, tomado);
    QFETCH(int, x);
    QFETCH(double, esperada);
    TKvnDXPlayer p(&dueno_);
    p.setAudioDeviceIndex(0);
    p.setAutoCue(false);
    TKvnAudioProgress w;
    PreparaPantalla(w);
    w.setChangePositionShiftButtons(exigidas);
    int avisos = 0;
    w.OnClickToPosition = [&](TKvnAudioProgress *, double actual, double nueva, double duracion,
                              Qt::MouseButton b, bool &handled) {
      ++avisos;
      QCOMPARE(actual, 6.0);
      QVERIFY(std::abs(nueva - x * duracion / 68.0) < 1e-9);
      QCOMPARE(b, boton);
      handled = tomado;
    };
    w.setPlayer(&p);
    QCOMPARE(p.AudioProgress(), &w);
    p.setFileName(minuto_);
    QVERIFY2(p.Error().isEmpty(), qPrintable(p.Error()));
    const double d = p.Duration();
    QVERIFY(std::abs(d - 60.0) < 0.05);
    // Paused: no tick moves the display, the seek itself must.
    p.Play();
    p.Pause();
    QVERIFY(p.IsPaused());
    QCOMPARE(w.Duration(), d);
    p.setPosition(6.0);
    QCOMPARE(w.Position(), 6.0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QTest::mouseClick(&w, boton, teclas, QPoint(x, 20));
    const bool actua = (teclas & exigidas) == exigidas;
    QCOMPARE(avisos, actua ? 1 : 0);
    if (esperada < 0)
      esperada = d - 0.5;
    QVERIFY2(std::abs(p.Position() - esperada) < 0.01,
             qPrintable(QStringLiteral("%1 frente a %2").arg(p.Position()).arg(esperada)));
    QVERIFY(std::abs(w.Position() - esperada) < 0.01);
    const int borde = G::PositionX(72, w.Position(), d);
    QCOMPARE(w.PositionX(), borde);
    const QImage img = Pinta(w);
    QCOMPARE(Texto(img.pixelColor(borde - 1, 30)), Texto(Qt::green));
    if (borde < 70)
      QCOMPARE(Texto(img.pixelColor(borde, 30)), Texto(kPlata));
  }
};

QTEST_MAIN(TestGuiPintura)
#include "tst_gui_pintura.moc"
