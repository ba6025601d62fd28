// The audio engine on real .m4a files: exact length, sample 0 is the first audible sample,
// a seek then a read gives what a straight read gives, and bad files give clear errors.
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <vector>

#include "audio/BassErrores.h"
#include "audio/MotorAudio.h"
#include "support/GeneradorGrabaciones.h"

using namespace MotorAudio;

namespace {

// Reads the whole stream from its current position.
std::vector<int16_t> LeeTodo(Manejador flujo) {
  std::vector<int16_t> muestras;
  std::vector<int16_t> bloque(16384);
  for (;;) {
    const int n = LeeDatos(flujo, bloque.data(), int(bloque.size() * 2));
    if (n <= 0)
      break;
    muestras.insert(muestras.end(), bloque.begin(), bloque.begin() + n / 2);
  }
  return muestras;
}

// Index of the first sample at or above `umbral` in absolute value from `desde` on.
qint64 PrimeraMuestraFuerte(const std::vector<int16_t> &m, qint64 desde, int umbral) {
  for (size_t i = size_t(desde); i < m.size(); ++i)
    if (std::abs(int(m[i])) >= umbral)
      return qint64(i);
  return -1;
}

} // namespace

class TestMotorAudio : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString conMarcas_; // 44100 Hz stereo, 12.345 s, marks at 1.0 and 7.5 s

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    Inicializa(0);
    OpcionesGrabacion o;
    o.segundos = 12.345;
    o.frecuenciaMuestreo = 44100;
    o.canales = 2;
    o.contenido = ContenidoGrabacion::Tono;
    o.marcas = {1.0, 7.5};
    conMarcas_ = dir_.filePath(QStringLiteral("marcas.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(conMarcas_, o);
  }

  void longitudExacta_data() {
    QTest::addColumn<double>("segundos");
    QTest::addColumn<int>("frecuencia");
    QTest::addColumn<int>("canales");
    QTest::newRow("44100 estéreo") << 10.3 << 44100 << 2;
    QTest::newRow("8000 mono") << 3.0 << 8000 << 1;
    QTest::newRow("menos de un cuadro") << 0.01 << 44100 << 1;
  }
  void longitudExacta() {
    QFETCH(double, segundos);
    QFETCH(int, frecuencia);
    QFETCH(int, canales);
    OpcionesGrabacion o;
    o.segundos = segundos;
    o.frecuenciaMuestreo = frecuencia;
    o.canales = canales;
    o.contenido = ContenidoGrabacion::Tono;
    const QString archivo = dir_.filePath(
        QStringLiteral("largo_%1.m4a").arg(QString::fromUtf8(QTest::currentDataTag())));
    GeneradorGrabaciones::EscribeGrabacion(archivo, o);
    const qint64 esperadas = qint64(segundos * frecuencia + 0.5);

    const Manejador h = CreaFlujoArchivo(archivo, FlujoDecodificado);
    QVERIFY(h != 0);
    QCOMPARE(Canales(h), canales);
    QCOMPARE(Frecuencia(h), frecuencia);
    QCOMPARE(Longitud(h), esperadas * canales * 2);
    QCOMPARE(BytesASegundos(h, Longitud(h)), double(esperadas) / frecuencia);
    // Reading delivers exactly that many samples, then reports the end.
    QCOMPARE(qint64(LeeTodo(h).size()), esperadas * canales);
    QCOMPARE(CodigoError(), int(CodigoErrorAudio::Terminado));
    QCOMPARE(Posicion(h), Longitud(h));
    QVERIFY(LiberaFlujo(h));

    // Mono mixes the channels down: half the bytes.
    const Manejador m = CreaFlujoArchivo(archivo, FlujoDecodificado | FlujoMono);
    QCOMPARE(Longitud(m), esperadas * 2);
    LiberaFlujo(m);
  }

  void muestraCeroEsLaPrimeraAudible() {
    const Manejador h = CreaFlujoArchivo(conMarcas_, FlujoDecodificado | FlujoMono);
    QVERIFY(h != 0);
    const std::vector<int16_t> m = LeeTodo(h);
    LiberaFlujo(h);
    // The marks start where they were written: within a few samples (the encoder smears a
    // sudden onset over a couple of milliseconds, never by a whole priming frame).
    const qint64 primera = PrimeraMuestraFuerte(m, 0, 16000);
    const qint64 segunda = PrimeraMuestraFuerte(m, 44100 * 7, 16000);
    QVERIFY2(std::abs(primera - 44100) <= 64, qPrintable(QString::number(primera)));
    QVERIFY2(std::abs(segunda - qint64(7.5 * 44100)) <= 64, qPrintable(QString::number(segunda)));
    // And they agree with the test support's own reading of the file.
    const QList<double> marcas = BuscaMarcas(conMarcas_);
    QCOMPARE(marcas.size(), 2);
    QVERIFY(std::abs(marcas[0] - double(primera) / 44100) < 0.002);
  }

  void buscarYLeerIgualQueLeerSeguido_data() {
    QTest::addColumn<qint64>("muestra");
    QTest::newRow("inicio") << qint64(0);
    QTest::newRow("dentro del primer cuadro") << qint64(700);
    QTest::newRow("antes de la marca") << qint64(44100 - 300);
    QTest::newRow("medio") << qint64(123457);
    QTest::newRow("cerca del final") << qint64(12.345 * 44100) - 1500;
  }
  void buscarYLeerIgualQueLeerSeguido() {
    QFETCH(qint64, muestra);
    const Manejador h = CreaFlujoArchivo(conMarcas_, FlujoDecodificado);
    QVERIFY(h != 0);
    const std::vector<int16_t> seguido = LeeTodo(h);
    QVERIFY(AsignaPosicion(h, muestra * 4));
    QCOMPARE(Posicion(h), muestra * 4);
    std::vector<int16_t> tramo(4096 * 2);
    const int n = LeeDatos(h, tramo.data(), int(tramo.size() * 2));
    const qint64 esperadas = std::min<qint64>(4096, qint64(seguido.size() / 2) - muestra);
    QCOMPARE(qint64(n), esperadas * 4);
    int diferenciaMaxima = 0;
    for (qint64 i = 0; i < esperadas * 2; ++i)
      diferenciaMaxima =
          std::max(diferenciaMaxima,
                   std::abs(int(tramo[size_t(i)]) - int(seguido[size_t(muestra * 2 + i)])));
    // The AAC decoder's noise substitution draws from a generator that runs on from the start
    // of the file, so a restarted decoder may differ in the last bit or two of noise bands.
    QVERIFY2(diferenciaMaxima <= 2, qPrintable(QString::number(diferenciaMaxima)));
    LiberaFlujo(h);
  }

  void posicionFueraDelArchivo() {
    const Manejador h = CreaFlujoArchivo(conMarcas_, FlujoDecodificado);
    QVERIFY(!AsignaPosicion(h, Longitud(h) + 4));
    QCOMPARE(CodigoError(), int(CodigoErrorAudio::Posicion));
    QVERIFY(!AsignaPosicion(h, -4));
    QVERIFY(AsignaPosicion(h, Longitud(h)));
    int16_t muestras[4];
    QCOMPARE(LeeDatos(h, muestras, sizeof muestras), -1);
    QCOMPARE(CodigoError(), int(CodigoErrorAudio::Terminado));
    LiberaFlujo(h);
    QVERIFY(!LiberaFlujo(h));
    QCOMPARE(CodigoError(), int(CodigoErrorAudio::Manejador));
  }

  void segundosYBytes() {
    const Manejador h = CreaFlujoArchivo(conMarcas_, FlujoDecodificado);
    QCOMPARE(SegundosABytes(h, 1.0), qint64(44100 * 4));
    QCOMPARE(SegundosABytes(h, 0.5 / 44100), qint64(0)); // whole samples, rounded down
    QCOMPARE(BytesASegundos(h, 44100 * 4 * 3), 3.0);
    LiberaFlujo(h);
  }

  void archivosMalos_data() {
    QTest::addColumn<int>("defecto");
    QTest::addColumn<int>("codigo");
    QTest::newRow("sin índice") << int(DefectoGrabacion::SinMoov)
                                << int(CodigoErrorAudio::FormatoArchivo);
    QTest::newRow("vacío") << int(DefectoGrabacion::Vacio) << int(CodigoErrorAudio::FormatoArchivo);
  }
  void archivosMalos() {
    QFETCH(int, defecto);
    QFETCH(int, codigo);
    OpcionesGrabacion o;
    o.defecto = DefectoGrabacion(defecto);
    const QString archivo = dir_.filePath(QStringLiteral("malo_%1.m4a").arg(defecto));
    GeneradorGrabaciones::EscribeGrabacion(archivo, o);
    QCOMPARE(CreaFlujoArchivo(archivo, FlujoDecodificado), Manejador(0));
    QCOMPARE(CodigoError(), codigo);
  }

  void archivoFaltante() {
    QCOMPARE(CreaFlujoArchivo(dir_.filePath(QStringLiteral("no.m4a")), 0), Manejador(0));
    QCOMPARE(BassErrorName(CodigoError()), QStringLiteral("BASS_ERROR_FILEOPEN"));
  }

  void nombresDeError() {
    QCOMPARE(BassErrorName(0), QStringLiteral("BASS_OK"));
    QCOMPARE(BassErrorName(-1), QStringLiteral("BASS_ERROR_UNKNOWN"));
    QCOMPARE(BassErrorName(41), QStringLiteral("BASS_ERROR_FILEFORM"));
    QCOMPARE(BassErrorName(46), QStringLiteral("BASS_ERROR_BUSY"));
    QCOMPARE(BassErrorName(11), QString());
    QCOMPARE(BassErrorName(47), QString());
  }

  void dispositivos() {
    // The silent device is there without hardware; a second init is refused harmlessly.
    QVERIFY(!Inicializa(0));
    QCOMPARE(CodigoError(), int(CodigoErrorAudio::Ya));
    QCOMPARE(Dispositivo(), 0);
    QVERIFY(!SeleccionaDispositivo(5));
    QCOMPARE(CodigoError(), int(CodigoErrorAudio::Dispositivo));
  }
};

QTEST_GUILESS_MAIN(TestMotorAudio)
#include "tst_motor.moc"
