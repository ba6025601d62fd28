// The recordings the spot player plays in order, from real recordings: one when the event fits
// in it, every one the event runs over, only the first when a recording is missing; and where
// a place on the whole chain's timeline falls.
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include "audio/CadenaEscucha.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int d, int h, int n, int s) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

OpcionesGrabacion Tono(double segundos) {
  OpcionesGrabacion o;
  o.segundos = segundos;
  o.contenido = ContenidoGrabacion::Tono;
  return o;
}

} // namespace

class TestCadenaEscucha : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<ArbolGrabador> arbol_;
  QHash<QString, QString> archivos_; // by a short name: "d1_10" is day 1 at 10:00:00

  void Agrega(const QString &nombre, FechaHora inicio, double segundos) {
    archivos_.insert(nombre, arbol_->AgregaGrabacion(inicio, Tono(segundos)));
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = std::make_unique<ProgramaTemporal>();
    OlvidaParametrosMP4Box();
    AsignaParametros({u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    arbol_ = std::make_unique<ArbolGrabador>(dir_.filePath(u"grabalia"_s));
    // Day 1: two one-minute recordings one after the other.
    Agrega(u"d1_10"_s, F(1, 10, 0, 0), 60);
    Agrega(u"d1_1001"_s, F(1, 10, 1, 0), 60);
    // Day 2: a minute missing between the two.
    Agrega(u"d2_10"_s, F(2, 10, 0, 0), 60);
    Agrega(u"d2_1002"_s, F(2, 10, 2, 0), 60);
    // Day 3: three half-minute recordings.
    Agrega(u"d3_a"_s, F(3, 12, 0, 0), 30);
    Agrega(u"d3_b"_s, F(3, 12, 0, 30), 30);
    Agrega(u"d3_c"_s, F(3, 12, 1, 0), 30);
  }
  void cleanupTestCase() {
    AsignaParametros({});
    OlvidaParametrosMP4Box();
  }

  void cadena_data() {
    QTest::addColumn<QString>("primera");
    QTest::addColumn<FechaHora>("inicio");
    QTest::addColumn<FechaHora>("momento");
    QTest::addColumn<qint64>("duracionMs");
    QTest::addColumn<QStringList>("esperadas");
    QTest::newRow("cabe en la grabación") << u"d1_10"_s << F(1, 10, 0, 0) << F(1, 10, 0, 20)
                                          << qint64(20000) << QStringList{u"d1_10"_s};
    QTest::newRow("sin duración") << u"d1_10"_s << F(1, 10, 0, 0) << F(1, 10, 0, 55) << qint64(0)
                                  << QStringList{u"d1_10"_s};
    QTest::newRow("cruza el minuto") << u"d1_10"_s << F(1, 10, 0, 0) << F(1, 10, 0, 55)
                                     << qint64(10000) << QStringList{u"d1_10"_s, u"d1_1001"_s};
    QTest::newRow("falta la siguiente") << u"d2_10"_s << F(2, 10, 0, 0) << F(2, 10, 0, 55)
                                        << qint64(70000) << QStringList{u"d2_10"_s};
    QTest::newRow("tres grabaciones")
        << u"d3_a"_s << F(3, 12, 0, 0) << F(3, 12, 0, 20) << qint64(50000)
        << QStringList{u"d3_a"_s, u"d3_b"_s, u"d3_c"_s};
  }
  void cadena() {
    QFETCH(QString, primera);
    QFETCH(FechaHora, inicio);
    QFETCH(FechaHora, momento);
    QFETCH(qint64, duracionMs);
    QFETCH(QStringList, esperadas);
    const QList<GrabacionEscucha> c = CadenaEscucha(arbol_->raiz(), archivos_.value(primera),
                                                    inicio, momento, duracionMs, dir_.path());
    QStringList vistas;
    for (const GrabacionEscucha &g : c) {
      vistas << archivos_.key(g.archivo);
      // Each with its start from its name and its length measured.
      QCOMPARE(g.inicio, FechaHora::deQDateTime(QDateTime::fromString(
                             QFileInfo(g.archivo).baseName(), u"yyyyMMdd_HHmmss"_s)));
      QVERIFY2(g.segundos > 29.8, qPrintable(QString::number(g.segundos)));
    }
    QCOMPARE(vistas, esperadas);
  }

  // Places on the timeline of three half-minute recordings.
  void lugares_data() {
    QTest::addColumn<double>("segundosCadena");
    QTest::addColumn<int>("indice");
    QTest::addColumn<double>("dentro");
    QTest::newRow("inicio") << 0.0 << 0 << 0.0;
    QTest::newRow("en la primera") << 12.5 << 0 << 12.5;
    QTest::newRow("en la segunda") << 41.0 << 1 << 11.0;
    QTest::newRow("en la tercera") << 75.0 << 2 << 15.0;
    QTest::newRow("antes") << -1.0 << -1 << 0.0;
    QTest::newRow("después") << 95.0 << -1 << 0.0;
  }
  void lugares() {
    QFETCH(double, segundosCadena);
    QFETCH(int, indice);
    QFETCH(double, dentro);
    const QList<GrabacionEscucha> c =
        CadenaEscucha(arbol_->raiz(), archivos_.value(u"d3_a"_s), F(3, 12, 0, 0), F(3, 12, 0, 20),
                      50000, dir_.path());
    QCOMPARE(c.size(), 3);
    const LugarEscucha l = UbicaEnCadena(c, segundosCadena);
    QCOMPARE(l.indice, indice);
    if (indice >= 0) {
      QVERIFY(std::abs(l.segundos - dentro) < 1e-9);
      // And back: the same place on the chain.
      QVERIFY(std::abs(SegundosEnCadena(c, l.indice, l.segundos) - segundosCadena) < 1e-9);
    }
  }
};

QTEST_MAIN(TestCadenaEscucha)
#include "tst_cadenaescucha.moc"
