// A recording cut short, as `fedatos-cli grabaciones` reports it and as `fedatos-cli generar`
// cuts it: the commercials the report leaves covered are the ones the clip tool can cut.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n = 0) {
  return FechaHora::de(2024, 3, 15, h, n);
}

struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

} // namespace

class TestTruncada : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  QTemporaryDir dir_;

  Salida Ejecuta(const QStringList &argumentos) {
    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
    if (!p.waitForFinished(300000))
      return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  void Comercial(FechaHora inicio, const QString &clave) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(20);
    e.Duracion = 20;
    e.TipoAudio = 2;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = u"Anunciante"_s;
    e.Fuente = u"PAUTA"_s;
    servidor_->InsertaEvento(e);
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }
  void cleanupTestCase() { servidor_.reset(); }

  // The 10:00 hour, cut after about 60 % of its bytes (10:36 or so); its commercials, by start:
  // three in the part that plays, one after the cut.
  void coincidenConElCorte_data() {
    QTest::addColumn<bool>("fragmentada");
    QTest::addColumn<QStringList>("sinPrueba"); // keys the report names, in time order
    // Index at the front: the clip tool refuses the whole file, so every commercial of it.
    QTest::newRow("índice al frente")
        << false << QStringList{u"A05"_s, u"A15"_s, u"A25"_s, u"A50"_s};
    // Fragmented: the fragments before the cut are cut from as from a whole file.
    QTest::newRow("fragmentada") << true << QStringList{u"A50"_s};
  }
  void coincidenConElCorte() {
    QFETCH(bool, fragmentada);
    QFETCH(QStringList, sinPrueba);
    servidor_->BorraTablaReporte(F(0));
    servidor_->CreaTablaReporte(F(0));
    const QStringList claves{u"A05"_s, u"A15"_s, u"A25"_s, u"A50"_s};
    for (const QString &c : claves)
      Comercial(F(10, c.mid(1).toInt()), c);
    QTemporaryDir carpeta(dir_.filePath(u"archivo-XXXXXX"_s));
    ArbolGrabador a(carpeta.filePath(u"grabalia"_s));
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    for (int h = 9; h <= 11; ++h) {
      OpcionesGrabacion esta = o;
      if (h == 10) {
        esta.segundosFragmento = fragmentada ? 10 : 0;
        esta.defecto =
            fragmentada ? DefectoGrabacion::FragmentoIncompleto : DefectoGrabacion::Truncado;
      }
      a.AgregaGrabacion(F(h), esta);
    }
    ProgramaTemporal programa;
    servidor_->EscribeCabinaCnf(programa.carpeta());
    const int estacion = programa.AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), a.raiz());
    const QStringList dia{u"--estacion"_s, QString::number(estacion),
                          u"--desde"_s,    u"2024-03-15"_s,
                          u"--hasta"_s,    u"2024-03-15"_s};

    // The report: the damaged stretch of the 10:00 hour, and the commercials it touches.
    const Salida g = Ejecuta(QStringList{u"grabaciones"_s} + dia +
                             QStringList{u"--formato"_s, u"json"_s, u"--sin-silencio"_s,
                                         u"--carpeta"_s, programa.carpeta()});
    QVERIFY2(g.codigo == 1, qPrintable(g.err + g.out));
    const QJsonObject raiz = QJsonDocument::fromJson(g.out.toUtf8()).object();
    QStringList tocados;
    QString danada;
    for (const QJsonValue v : raiz[u"problemas"_s].toArray()) {
      const QJsonObject p = v.toObject();
      if (p[u"estado"_s].toString() == u"dañada"_s)
        danada = p[u"inicio"_s].toString();
      for (const QJsonValue c : p[u"comerciales"_s].toArray())
        tocados << c[u"clave"_s].toString();
    }
    QCOMPARE(tocados, sinPrueba);
    if (!fragmentada)
      QCOMPARE(danada, u"2024-03-15 10:00:00"_s);

    // The batch: every commercial the report leaves covered is cut, and none it names.
    const QString salida = carpeta.filePath(u"fedatos"_s);
    const Salida s = Ejecuta(QStringList{u"generar"_s} + dia +
                             QStringList{u"--comerciales"_s, u"--salida"_s, salida, u"--margen"_s,
                                         u"1"_s, u"--carpeta"_s, programa.carpeta(),
                                         u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    QStringList cortados;
    for (const QString &c : claves)
      if (QFile::exists(salida + u"/Radio 98.5_20240315_10"_s + c.mid(1) + u"00.m4a"_s))
        cortados << c;
    QStringList esperados = claves;
    for (const QString &c : sinPrueba)
      esperados.removeAll(c);
    QVERIFY2(cortados == esperados, qPrintable(s.err + s.out));
    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files).size(), esperados.size());
    if (!fragmentada)
      QVERIFY2(s.err.contains(u"El archivo está incompleto (truncado)"_s) ||
                   s.out.contains(u"El archivo está incompleto (truncado)"_s),
               qPrintable(s.err + s.out));
  }
};

QTEST_GUILESS_MAIN(TestTruncada)
#include "tst_truncada.moc"
