// The archive's health over generated logger folders: what each hour is, the stretches named,
// the silences found by decoding, the commercials each problem touches and the cache that spares
// the second look any reading of audio.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "clips/HuellaArchivo.h"
#include "estadograbaciones/CacheEstado.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "support/ArbolGrabador.h"
#include "texto/Formatos.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int d, int h, int n = 0, int s = 0) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

// One letter per hour of a day: o complete, F missing, C short, S silent, X overlapping,
// D damaged, G being written, - still to come.
QString Letras(const EstadoArchivo &e, QDate dia) {
  QString r;
  for (int h = 0; h < 24; ++h)
    switch (e.Hora(dia, h).estado) {
    case EstadoTramo::Completa:
      r += u'o';
      break;
    case EstadoTramo::Faltante:
      r += u'F';
      break;
    case EstadoTramo::Corta:
      r += u'C';
      break;
    case EstadoTramo::Silencio:
      r += u'S';
      break;
    case EstadoTramo::Superpuesta:
      r += u'X';
      break;
    case EstadoTramo::Danada:
      r += u'D';
      break;
    case EstadoTramo::Grabandose:
      r += u'G';
      break;
    case EstadoTramo::Futura:
      r += u'-';
      break;
    }
  return r;
}

QString Momento(FechaHora f) {
  return Formatos::FormateaFechaHora(QStringLiteral("dd hh:nn:ss"), f);
}

// "falta 15 03:00:00 15 04:00:00", one per problem.
QStringList Problemas(const EstadoArchivo &e) {
  QStringList r;
  for (const ProblemaGrabacion &p : e.problemas)
    r << NombreEstadoTramo(p.estado) + u' ' + Momento(p.inicio) + u' ' + Momento(p.fin);
  return r;
}

OpcionesGrabacion Hora() {
  OpcionesGrabacion o;
  o.segundos = 3600;
  o.contenido = ContenidoGrabacion::Tono;
  return o;
}

enum class Caso {
  Completo,
  HoraFaltante,
  Corta,
  Superpuestas,
  Truncada,
  NoMp4,
  Grabandose,
  FinDeMes
};

} // namespace

Q_DECLARE_METATYPE(Caso)

class TestEstado : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  int arboles_ = 0;

  // A fresh logger folder.
  ArbolGrabador NuevoArbol() {
    return ArbolGrabador(dir_.filePath(QStringLiteral("grabaciones%1").arg(++arboles_)));
  }

  // The archive of the case, every hour of the 14th to the 16th recorded but what it spoils.
  void Construye(Caso caso, const ArbolGrabador &a) {
    const OpcionesGrabacion o = Hora();
    if (caso == Caso::FinDeMes) {
      a.AgregaHoras(F(31, 0), 23, o);
      a.AgregaHoras(FechaHora::de(2024, 4, 1, 1), 23, o);
      return;
    }
    for (int h = 0; h < 3 * 24; ++h) {
      const FechaHora inicio = F(14, 0).masSegundos(qint64(h) * 3600);
      OpcionesGrabacion esta = o;
      if (inicio == F(15, 3) && caso == Caso::HoraFaltante)
        continue;
      if (inicio == F(15, 5) && caso == Caso::Corta)
        esta.segundos = 3000;
      if (inicio == F(15, 9) && caso == Caso::Truncada)
        esta.defecto = DefectoGrabacion::Truncado;
      if (inicio == F(15, 10) && caso == Caso::Grabandose)
        esta.defecto = DefectoGrabacion::SinMoov;
      if (inicio > F(15, 10) && caso == Caso::Grabandose)
        break;
      if (inicio == F(15, 11) && caso == Caso::NoMp4) {
        a.AgregaArchivo(QStringLiteral("2024 03/20240315_110000.m4a"),
                        QByteArrayLiteral("ID3 esto no es una grabación\n"));
        continue;
      }
      a.AgregaGrabacion(inicio, esta);
    }
    if (caso == Caso::Superpuestas)
      a.AgregaGrabacion(F(15, 7, 30), o, QStringLiteral("respaldo"));
  }

private Q_SLOTS:
  void estados_data() {
    QTest::addColumn<Caso>("caso");
    QTest::addColumn<QString>("ahora");
    QTest::addColumn<QString>("horas");         // of the first day asked
    QTest::addColumn<QString>("horas2");        // of the day after it, when asked
    QTest::addColumn<QStringList>("problemas"); // regular expressions, in order
    QTest::addColumn<QString>("detalle");       // of the first problem
    QTest::addColumn<bool>("fallas");

    const QString despues = QStringLiteral("2024-04-20 00:00:00");
    QTest::newRow("todo completo") << Caso::Completo << despues << u"oooooooooooooooooooooooo"_s
                                   << QString() << QStringList() << QString() << false;
    QTest::newRow("una hora falta")
        << Caso::HoraFaltante << despues << u"oooFoooooooooooooooooooo"_s << QString()
        << QStringList{u"falta 15 03:00:00 15 04:00:00"_s}
        << u"Ninguna grabación cubre de 15/03/2024 03:00:00 a 15/03/2024 04:00:00 (1 h 00 min)."_s
        << true;
    QTest::newRow("termina 10 minutos antes")
        << Caso::Corta << despues << u"oooooCoooooooooooooooooo"_s << QString()
        << QStringList{u"corta 15 05:50:00 15 06:00:00"_s}
        << u"20240315_050000.m4a termina 10 min 00 s antes de la hora siguiente: falta de "
           "15/03/2024 05:50:00 a 15/03/2024 06:00:00."_s
        << true;
    QTest::newRow("dos a la vez")
        << Caso::Superpuestas << despues << u"oooooooXXooooooooooooooo"_s << QString()
        << QStringList{u"superpuesta 15 07:30:00 15 08:00:00"_s,
                       u"superpuesta 15 08:00:00 15 08:30:00"_s}
        << u"20240315_070000.m4a y 20240315_073000.m4a graban a la vez de 15/03/2024 07:30:00 a "
           "15/03/2024 08:00:00."_s
        << false;
    // The readable part of a copy that stopped half-way plays, but the clip tool refuses the
    // whole file (not fragmented): the whole hour is damaged.
    QTest::newRow("archivo cortado")
        << Caso::Truncada << despues << u"oooooooooDoooooooooooooo"_s << QString()
        << QStringList{u"dañada 15 09:00:00 15 10:00:00"_s}
        << u"20240315_090000.m4a está cortado: se puede oír de 15/03/2024 09:00:00 a "_s << true;
    QTest::newRow("un .m4a que no es MP4")
        << Caso::NoMp4 << despues << u"oooooooooooDoooooooooooo"_s << QString()
        << QStringList{u"dañada 15 11:00:00 15 12:00:00"_s}
        << u"20240315_110000.m4a no se puede leer: No se puede leer su índice"_s << true;
    // Recorded up to 10:00; the logger is writing that hour now (no index yet).
    QTest::newRow("la hora que se graba")
        << Caso::Grabandose << u"2024-03-15 10:30:00"_s << u"ooooooooooG-------------"_s
        << QString() << QStringList{u"grabándose 15 10:00:00 15 11:00:00"_s}
        << u"20240315_100000.m4a todavía se está grabando."_s << false;
    // 23:00 of the 31st and 00:00 of the 1st missing: one hole across the months' folders.
    QTest::newRow("a través del fin de mes")
        << Caso::FinDeMes << despues << u"oooooooooooooooooooooooF"_s
        << u"Fooooooooooooooooooooooo"_s << QStringList{u"falta 31 23:00:00 01 01:00:00"_s}
        << u"Ninguna grabación cubre de 31/03/2024 23:00:00 a 01/04/2024 01:00:00 (2 h 00 min)."_s
        << true;
  }
  void estados() {
    QFETCH(Caso, caso);
    QFETCH(QString, ahora);
    QFETCH(QString, horas);
    QFETCH(QString, horas2);
    QFETCH(QStringList, problemas);
    QFETCH(QString, detalle);
    QFETCH(bool, fallas);
    const ArbolGrabador a = NuevoArbol();
    Construye(caso, a);
    const QDate dia = caso == Caso::FinDeMes ? QDate(2024, 3, 31) : QDate(2024, 3, 15);
    const QDate ultimo = horas2.isEmpty() ? dia : dia.addDays(1);
    RevisionGrabaciones r(a.raiz(), dia, ultimo, {},
                          *Formatos::LeeFechaHora(u"yyyy-mm-dd hh:nn:ss"_s, ahora), nullptr);
    QVERIFY(r.LeeEstructura());
    const EstadoArchivo e = r.Estado();
    QCOMPARE(e.Dias(), horas2.isEmpty() ? 1 : 2);
    QCOMPARE(Letras(e, dia), horas);
    if (!horas2.isEmpty())
      QCOMPARE(Letras(e, ultimo), horas2);
    const QStringList hallados = Problemas(e);
    QCOMPARE(hallados.size(), problemas.size());
    for (qsizetype i = 0; i < problemas.size(); ++i)
      QVERIFY2(QRegularExpression(u'^' + problemas[i] + u'$').match(hallados[i]).hasMatch(),
               qPrintable(hallados.join(u'\n')));
    if (!detalle.isEmpty())
      QVERIFY2(e.problemas[0].detalle.startsWith(detalle), qPrintable(e.problemas[0].detalle));
    QCOMPARE(e.HayFallas(), fallas);
  }

  // The commercials a hole leaves without a recording, by ID, key and time; a song in it and a
  // commercial beside it are not counted.
  void comercialesTocados() {
    const ArbolGrabador a = NuevoArbol();
    Construye(Caso::HoraFaltante, a);
    RevisionGrabaciones r(a.raiz(), QDate(2024, 3, 15), QDate(2024, 3, 15), {}, F(20, 0), nullptr);
    QVERIFY(r.LeeEstructura());
    EstadoArchivo e = r.Estado();
    const auto evento = [](qint64 id, FechaHora f, int segundos, int tipo, const QString &clave) {
      EventoReporte ev;
      ev.id = id;
      ev.fecha = f;
      ev.duracionMs = segundos * 1000;
      ev.tipoAudio = tipo;
      ev.clave = clave;
      return ev;
    };
    AsignaComerciales(e, {evento(10, F(15, 2, 59, 30), 30, 2, u"ANTES"_s),
                          evento(11, F(15, 3, 10), 30, 2, u"C1"_s),
                          evento(12, F(15, 3, 20), 200, 1, u"CANCION"_s),
                          evento(13, F(15, 3, 59, 50), 20, 7, u"C2"_s),
                          evento(14, F(15, 4, 0, 30), 30, 2, u"DESPUES"_s)});
    QCOMPARE(e.problemas.size(), 1);
    QStringList claves;
    for (const EventoReporte &c : e.problemas[0].comerciales)
      claves << QString::number(c.id) + u' ' + c.clave;
    QCOMPARE(claves, (QStringList{u"11 C1"_s, u"13 C2"_s}));
    QCOMPARE(e.Hora(QDate(2024, 3, 15), 3).comerciales, 2);
    QCOMPARE(e.Hora(QDate(2024, 3, 15), 4).comerciales, 0);
    QCOMPARE(e.ComercialesSinPrueba(), 2);
  }

  // A silence of 90 s inside an hour is reported, one of 30 s is not (60 s by default).
  void silencios_data() {
    QTest::addColumn<double>("segundos");
    QTest::addColumn<bool>("reportado");
    QTest::newRow("90 s") << 90.0 << true;
    QTest::newRow("30 s") << 30.0 << false;
  }
  void silencios() {
    QFETCH(double, segundos);
    QFETCH(bool, reportado);
    const ArbolGrabador a = NuevoArbol();
    // The hour is silence with a short loud mark every 10 s, but for one stretch of the row's
    // length from 20:00.
    OpcionesGrabacion o;
    o.segundos = 3600;
    for (double t = 0; t < 3600; t += 10)
      if (t < 1200 || t >= 1200 + segundos)
        o.marcas << t;
    o.marcas << 1200 - 0.05 - 1e-3;
    a.AgregaGrabacion(F(15, 12), o);
    a.AgregaHoras(F(15, 13), 1, Hora());
    RevisionGrabaciones r(a.raiz(), QDate(2024, 3, 15), QDate(2024, 3, 15), {}, F(20, 0), nullptr);
    QVERIFY(r.LeeEstructura());
    QCOMPARE(r.Pendientes(), 2);
    // The structure alone: the recorded hours wait for their silences, the others have none.
    const EstadoArchivo antes = r.Estado();
    QVERIFY(antes.Hora(QDate(2024, 3, 15), 12).silencioPendiente);
    QVERIFY(antes.Hora(QDate(2024, 3, 15), 13).silencioPendiente);
    QVERIFY(!antes.Hora(QDate(2024, 3, 15), 11).silencioPendiente);
    QCOMPARE(antes.Hora(QDate(2024, 3, 15), 12).estado, EstadoTramo::Completa);
    QVERIFY(r.EscaneaSilencios(2));
    QCOMPARE(r.Decodificadas(), 2);
    const EstadoArchivo e = r.Estado();
    for (const HoraEstado &h : e.horas)
      QVERIFY(!h.silencioPendiente);
    QList<ProblemaGrabacion> silencios;
    for (const ProblemaGrabacion &p : e.problemas)
      if (p.estado == EstadoTramo::Silencio)
        silencios << p;
    QCOMPARE(silencios.size(), reportado ? 1 : 0);
    QCOMPARE(e.Hora(QDate(2024, 3, 15), 12).estado,
             reportado ? EstadoTramo::Silencio : EstadoTramo::Completa);
    if (reportado) {
      // From the end of the mark before it to the start of the next, within a frame.
      QVERIFY2(qAbs(F(15, 12, 20).msHasta(silencios[0].inicio)) <= 300,
               qPrintable(Momento(silencios[0].inicio)));
      QVERIFY2(qAbs(F(15, 12, 21, 30).msHasta(silencios[0].fin)) <= 300,
               qPrintable(Momento(silencios[0].fin)));
      QVERIFY(silencios[0].detalle.contains(u"bajo -50 dBFS"_s));
    }
  }
};

QTEST_GUILESS_MAIN(TestEstado)
#include "tst_estado.moc"
