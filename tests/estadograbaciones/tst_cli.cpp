// `fedatos-cli grabaciones` as a subprocess: the station from Config.db, its log's commercials
// from a private MariaDB server, generated recordings, the cache in the program folder.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/ArbolGrabador.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

// All fixtures live in March 2024, so a test names only the day of the month and the time.
FechaHora F(int d, int h, int n = 0, int s = 0) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

// What one run left behind. codigo stays -1 when the process never finished, which matches neither
// of the exit codes the tests expect, 0 and 1.
struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

// An hour filled with a tone, so that the silence scan finds nothing in it and the hour counts as
// complete.
OpcionesGrabacion Hora() {
  OpcionesGrabacion o;
  o.segundos = 3600;
  o.contenido = ContenidoGrabacion::Tono;
  return o;
}

} // namespace

class TestGrabacionesCli : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  // One program folder serves the whole class, so the cache left by one run is there for the next.
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  int estacion_ = 0;
  // The server hands out the event IDs, so the expected texts look them up here by key.
  QHash<QString, qint64> ids_;

  // Returns without waiting, so that a test can have two processes running at once. Each process
  // must then go through Espera, which collects its output and disposes of it.
  QProcess *Inicia(QStringList argumentos) {
    argumentos.prepend(u"grabaciones"_s);
    argumentos << u"--carpeta"_s << programa_->carpeta();
    auto *p = new QProcess(this);
    p->start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
    return p;
  }
  // Blocks for up to five minutes, then reads both streams. The process is released with
  // deleteLater, so p must not be used after this call.
  static Salida Espera(QProcess *p) {
    Salida s;
    if (p->waitForFinished(300000))
      s = {p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()),
           QString::fromUtf8(p->readAllStandardError())};
    p->deleteLater();
    return s;
  }
  Salida Ejecuta(const QStringList &argumentos) { return Espera(Inicia(argumentos)); }
  // Both dates are included: passing the same one twice asks for that single day of 24 hours.
  QStringList Dias(const QString &desde, const QString &hasta) const {
    return {u"--estacion"_s, QString::number(estacion_), u"--desde"_s, desde, u"--hasta"_s, hasta};
  }

  // Logs a commercial and keeps its ID under clave. The end is derived from the length: C4 starts
  // at 12:20:30 and lasts 30 s, so it ends at 12:21:00, inside the silence.
  void Comercial(FechaHora inicio, int segundos, const QString &clave) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = 2;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = u"Anunciante"_s;
    e.Fuente = u"PAUTA"_s;
    ids_.insert(clave, servidor_->InsertaEvento(e));
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(1, 0));
    // The 15th: 03:00 missing, 05:00 ends ten minutes early, 12:00 has 90 s of silence from
    // 12:20. The 16th is whole.
    ArbolGrabador a(dir_.filePath(u"grabalia"_s));
    for (int h = 0; h < 48; ++h) {
      // h counts on across midnight: 3 is 03:00 of the 15th and 27 is 03:00 of the 16th. The
      // comparisons below include the day, so the 16th keeps its 03:00.
      const FechaHora inicio = F(15, 0).masSegundos(qint64(h) * 3600);
      OpcionesGrabacion o = Hora();
      if (inicio == F(15, 3))
        continue;
      // 3000 s are 50 minutes: the file ends at 05:50 and the stretch up to 06:00 is lost.
      if (inicio == F(15, 5))
        o.segundos = 3000;
      if (inicio == F(15, 12)) {
        // Fresh options drop the tone set by Hora(), leaving only the marks to break the silence.
        o = OpcionesGrabacion();
        o.segundos = 3600;
        // Marks fall at 0, 10 ... 1190 and again at 1290 ... 3590 s. The ordinary gaps of 10 s are
        // too short to be reported; the one from 1200 s (12:20:00) to 1290 s (12:21:30) is not.
        for (double t = 0; t < 3600; t += 10)
          if (t < 1200 || t >= 1290)
            o.marcas << t;
        // Without this last mark the silence would begin right after the one at 1190 s, about ten
        // seconds before 12:20:00.
        o.marcas << 1200 - 0.051;
      }
      a.AgregaGrabacion(inicio, o);
    }
    // C1, C2 and C4 each fall in one of the three spoiled stretches. C3 airs in a whole hour and
    // must never be listed.
    Comercial(F(15, 3, 10), 30, u"C1"_s);
    Comercial(F(15, 5, 55), 20, u"C2"_s);
    Comercial(F(15, 10, 0), 30, u"C3"_s);
    Comercial(F(15, 12, 20, 30), 30, u"C4"_s);
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ = programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), a.raiz());
  }
  void cleanupTestCase() {
    programa_.reset();
    servidor_.reset();
  }

  // The JSON of a day with problems: every stretch, its state and the commercials it leaves
  // without proof, by ID and key; exit 1 for the daily job. Two programs look at once, on the
  // same cache, and say the same.
  void json() {
    // Both are started before either is waited for; Ejecuta would run them one after the other and
    // they would never share the cache while working.
    QProcess *uno = Inicia(Dias(u"2024-03-15"_s, u"2024-03-15"_s) << u"--formato"_s << u"json"_s);
    QProcess *otro = Inicia(Dias(u"2024-03-15"_s, u"2024-03-15"_s) << u"--formato"_s << u"json"_s);
    const Salida s = Espera(uno);
    const Salida s2 = Espera(otro);
    QVERIFY2(s.codigo == 1, qPrintable(s.err + s.out));
    QCOMPARE(s2.codigo, 1);
    QCOMPARE(s2.out, s.out);
    const QJsonObject raiz = QJsonDocument::fromJson(s.out.toUtf8()).object();
    QCOMPARE(raiz[u"estacion"_s].toObject()[u"nombre"_s].toString(), u"Radio 98.5"_s);
    QCOMPARE(raiz[u"silencio"_s].toObject()[u"revisado"_s].toBool(), true);
    QStringList vistos;
    // Each problem is flattened to "state start end [id key start, ...]", so one comparison covers
    // the order, the limits and the commercials together.
    for (const QJsonValue v : raiz[u"problemas"_s].toArray()) {
      const QJsonObject p = v.toObject();
      QStringList comerciales;
      for (const QJsonValue c : p[u"comerciales"_s].toArray())
        comerciales << QString::number(c[u"id"_s].toInteger()) + u' ' + c[u"clave"_s].toString() +
                           u' ' + c[u"inicio"_s].toString();
      vistos << p[u"estado"_s].toString() + u' ' + p[u"inicio"_s].toString() + u' ' +
                    p[u"fin"_s].toString() + u" [" + comerciales.join(u", ") + u']';
    }
    // Builds the same "id key start" text from the stored IDs. An unknown key would yield ID 0 and
    // fail the comparison.
    const auto c = [this](const char *clave, const char *inicio) -> QString {
      return QString::number(ids_.value(QString::fromLatin1(clave))) + u' ' +
             QString::fromLatin1(clave) + u' ' + QString::fromLatin1(inicio);
    };
    QCOMPARE(vistos, (QStringList{u"falta 2024-03-15 03:00:00 2024-03-15 04:00:00 ["_s +
                                      c("C1", "2024-03-15 03:10:00") + u']',
                                  u"corta 2024-03-15 05:50:00 2024-03-15 06:00:00 ["_s +
                                      c("C2", "2024-03-15 05:55:00") + u']',
                                  u"silencio 2024-03-15 12:20:00 2024-03-15 12:21:30 ["_s +
                                      c("C4", "2024-03-15 12:20:30") + u']'}));
    // With a single day asked for, the index in this array is the hour itself.
    const QJsonArray horas = raiz[u"horas"_s].toArray();
    QCOMPARE(horas.size(), 24);
    QCOMPARE(horas[3][u"estado"_s].toString(), u"falta"_s);
    QCOMPARE(horas[3][u"comerciales"_s].toInt(), 1);
    QCOMPARE(horas[10][u"estado"_s].toString(), u"completa"_s);
    // C3 does air in this hour, but the count covers only commercials touched by a problem.
    QCOMPARE(horas[10][u"comerciales"_s].toInt(), 0);
    QCOMPARE(raiz[u"resumen"_s].toObject()[u"comerciales_sin_prueba"_s].toInt(), 3);
    QCOMPARE(raiz[u"resumen"_s].toObject()[u"fallas"_s].toBool(), true);
  }

  // The text: one line per problem, then the summary; the exit code tells a daily job.
  void texto_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QStringList>("estados");
    QTest::newRow("día con problemas") << QStringList() << u"2024-03-15"_s << 1
                                       << QStringList{u"falta"_s, u"corta"_s, u"silencio"_s};
    // Without the scan the silence at 12:20 goes unreported, yet the missing and short hours still
    // give exit code 1.
    QTest::newRow("sin buscar silencios") << QStringList{u"--sin-silencio"_s} << u"2024-03-15"_s
                                          << 1 << QStringList{u"falta"_s, u"corta"_s};
    QTest::newRow("día completo") << QStringList() << u"2024-03-16"_s << 0 << QStringList();
  }
  void texto() {
    QFETCH(QStringList, extra);
    QFETCH(QString, desde);
    QFETCH(int, codigo);
    QFETCH(QStringList, estados);
    const Salida s = Ejecuta(Dias(desde, desde) + extra);
    QVERIFY2(s.codigo == codigo, qPrintable(s.err + s.out));
    QStringList lineas = s.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lineas.isEmpty());
    // The output may close with the summary or with the notice about silences not searched for;
    // either ending is accepted in every row.
    QVERIFY2(lineas.last().startsWith(u"Horas: 24 ("_s) ||
                 lineas.last().startsWith(u"No se buscaron"_s),
             qPrintable(s.out));
    QStringList hallados;
    // Problem lines are recognised by their leading year. Fields are split on two spaces, so
    // single spaces inside a field do not count, and index 2 is the third field, the state.
    for (const QString &l : lineas)
      if (l.startsWith(u"2024-"_s))
        hallados << l.section(u"  "_s, 2, 2);
    QCOMPARE(hallados, estados);
    // Both rows with problems cover the 15th, so C1 must appear in each, here with its time alone
    // and no date.
    if (!estados.isEmpty())
      QVERIFY2(s.out.contains(u"comerciales: 1 ("_s + QString::number(ids_.value(u"C1"_s)) +
                              u" C1 03:10:00)"_s),
               qPrintable(s.out));
  }
};

QTEST_GUILESS_MAIN(TestGrabacionesCli)
#include "tst_cli.moc"
