// What a look learns is kept in EstadoGrabaciones.db: the second look at the same files opens no
// container and decodes no audio; a file changed since is looked at again; the manifest takes a
// kept hash only while the file's key matches; two programs writing at once leave it whole.
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include "clips/HuellaArchivo.h"
#include "estadograbaciones/CacheEstado.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "support/ArbolGrabador.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int d, int h, int n = 0, int s = 0) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

OpcionesGrabacion Hora() {
  OpcionesGrabacion o;
  o.segundos = 3600;
  o.contenido = ContenidoGrabacion::Tono;
  return o;
}

// The same hour, with two minutes of silence from 10:00 (a file the logger rewrote).
OpcionesGrabacion HoraConSilencio() {
  OpcionesGrabacion o;
  o.segundos = 3600;
  for (double t = 0; t < 3600; t += 5)
    if (t < 600 || t >= 720)
      o.marcas << t;
  return o;
}

struct Mirada {
  EstadoArchivo estado;
  int contenedores = 0;
  int decodificadas = 0;              // by this look
  long long decodificadasProceso = 0; // counted by the decoder itself
};

enum class Cambio { Reescrito, Tocado, Reemplazado };

} // namespace

Q_DECLARE_METATYPE(Cambio)

class TestCache : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  int casos_ = 0;

  Mirada Mira(const QString &raiz, const QString &db) {
    CacheEstado cache(db);
    [&] { QVERIFY2(cache.Abierta(), qPrintable(cache.error())); }();
    const long long antes = GrabacionesDecodificadas();
    RevisionGrabaciones r(raiz, QDate(2024, 3, 15), QDate(2024, 3, 15), {}, F(20, 0), &cache);
    Mirada m;
    if (!r.LeeEstructura() || !r.EscaneaSilencios(2))
      return m;
    m.estado = r.Estado();
    m.contenedores = r.ContenedoresLeidos();
    m.decodificadas = r.Decodificadas();
    m.decodificadasProceso = GrabacionesDecodificadas() - antes;
    return m;
  }

private Q_SLOTS:
  void segundaMirada_data() {
    QTest::addColumn<Cambio>("cambio");
    QTest::newRow("reescrito con otro contenido") << Cambio::Reescrito;
    QTest::newRow("tocado (otra fecha de modificación)") << Cambio::Tocado;
    QTest::newRow("reemplazado por otro archivo") << Cambio::Reemplazado;
  }
  void segundaMirada() {
    QFETCH(Cambio, cambio);
    const QString raiz = dir_.filePath(QStringLiteral("g%1").arg(++casos_));
    const QString db = dir_.filePath(QStringLiteral("cache%1.db").arg(casos_));
    ArbolGrabador a(raiz);
    const QStringList horas = a.AgregaHoras(F(15, 0), 24, Hora());
    a.AgregaHoras(F(16, 0), 1, Hora());

    const Mirada primera = Mira(raiz, db);
    // The 15th's 24 hours; the 16th's first one starts after the day asked for.
    QCOMPARE(primera.contenedores, 24);
    QCOMPARE(primera.decodificadas, 24);
    QCOMPARE(primera.decodificadasProceso, 24);
    QVERIFY(!primera.estado.HayFallas());

    // The second look reads no audio and no container.
    const Mirada segunda = Mira(raiz, db);
    QCOMPARE(segunda.contenedores, 0);
    QCOMPARE(segunda.decodificadas, 0);
    QCOMPARE(segunda.decodificadasProceso, 0);
    QCOMPARE(segunda.estado.problemas.size(), primera.estado.problemas.size());

    // A file changed since is looked at again, and only it.
    const QString cambiado = horas[10];
    switch (cambio) {
    case Cambio::Reescrito:
      GeneradorGrabaciones::EscribeGrabacion(cambiado, HoraConSilencio());
      break;
    case Cambio::Tocado: {
      QFile f(cambiado);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime));
      break;
    }
    case Cambio::Reemplazado: {
      const QString nuevo = dir_.filePath(QStringLiteral("nuevo%1.m4a").arg(casos_));
      GeneradorGrabaciones::EscribeGrabacion(nuevo, HoraConSilencio());
      QVERIFY(::rename(QFile::encodeName(nuevo).constData(),
                       QFile::encodeName(cambiado).constData()) == 0);
      break;
    }
    }
    const Mirada tercera = Mira(raiz, db);
    QCOMPARE(tercera.contenedores, 1);
    QCOMPARE(tercera.decodificadas, 1);
    QCOMPARE(tercera.decodificadasProceso, 1);
    const bool silencio = cambio != Cambio::Tocado;
    QCOMPARE(tercera.estado.Hora(QDate(2024, 3, 15), 10).estado,
             silencio ? EstadoTramo::Silencio : EstadoTramo::Completa);
  }

  // The manifest's hash of a recording: the kept one while the key matches (the file is then not
  // read), a fresh one once the file changed; the hour being written is always hashed.
  void huellaParaManifiesto() {
    const QString raiz = dir_.filePath(u"manifiesto"_s);
    ArbolGrabador a(raiz);
    const QString hora = a.AgregaGrabacion(F(15, 10), Hora());
    CacheEstado cache(dir_.filePath(u"manifiesto.db"_s));
    const HuellaArchivo real = CalculaHuella(hora);
    QCOMPARE(HuellaGrabacion(hora, cache, F(20, 0)).sha256, real.sha256);
    // What the cache holds now is what is given: a planted value shows the file was not read.
    const ClaveGrabacion clave = *ClaveGrabacion::De(hora);
    SaberGrabacion s = *cache.Busca(clave);
    QCOMPARE(s.sha256, real.sha256);
    s.sha256 = QString(64, u'a');
    QVERIFY(cache.Guarda(clave, s));
    QCOMPARE(HuellaGrabacion(hora, cache, F(20, 0)).sha256, QString(64, u'a'));
    // The hour is still being written at 10:30: hashed as it is.
    QCOMPARE(HuellaGrabacion(hora, cache, F(15, 10, 30)).sha256, real.sha256);
    // Changed after it was kept: hashed anew, and that is kept.
    GeneradorGrabaciones::EscribeGrabacion(hora, HoraConSilencio());
    const HuellaArchivo nueva = CalculaHuella(hora);
    QVERIFY(nueva.sha256 != real.sha256);
    QCOMPARE(HuellaGrabacion(hora, cache, F(20, 0)).sha256, nueva.sha256);
    QCOMPARE(cache.Busca(*ClaveGrabacion::De(hora))->sha256, nueva.sha256);
  }

  // A file kept before truncated files that are not fragmented were told apart: its rows of cut
  // files may say a clip can be cut from one, so they are looked at again; the others are kept,
  // and a cut file kept since is not forgotten on the next opening.
  void olvidaCortadasAntiguas() {
    const QString db = dir_.filePath(u"antigua.db"_s);
    const ClaveGrabacion completa{u"/a/completa.m4a"_s, 1, 1, 1, 1};
    const ClaveGrabacion cortada{u"/a/cortada.m4a"_s, 2, 2, 2, 2};
    const ClaveGrabacion nueva{u"/a/nueva.m4a"_s, 3, 3, 3, 3};
    SaberGrabacion s;
    {
      CacheEstado vieja(db);
      QVERIFY(vieja.Abierta());
      s.estructura = {LecturaContenedor::Completa, 3600, 3600, {}};
      QVERIFY(vieja.Guarda(completa, s));
      s.estructura = {LecturaContenedor::Cortada, 3600, 2000, u"cortado"_s};
      QVERIFY(vieja.Guarda(cortada, s));
    }
    {
      QSqlDatabase c = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"antigua"_s);
      c.setDatabaseName(db);
      QVERIFY(c.open());
      QSqlQuery q(c);
      QVERIFY(q.exec(u"PRAGMA user_version = 0"_s));
    }
    QSqlDatabase::removeDatabase(u"antigua"_s);
    {
      CacheEstado abierta(db);
      QVERIFY2(abierta.Abierta(), qPrintable(abierta.error()));
      QVERIFY(abierta.Busca(completa));
      QVERIFY(!abierta.Busca(cortada));
      QVERIFY(abierta.Guarda(nueva, s));
    }
    CacheEstado otra(db);
    QVERIFY(otra.Busca(completa));
    QCOMPARE(otra.Busca(nueva)->estructura, s.estructura);
  }

  // Two programs keeping what they learn in the same file at the same time: every write lands and
  // the file stays whole.
  void dosProgramasALaVez() {
    const QString db = dir_.filePath(u"ala_vez.db"_s);
    {
      CacheEstado crea(db);
      QVERIFY(crea.Abierta());
    }
    constexpr int kFilas = 300;
    const auto escribe = [&db](int programa, int *fallidas) {
      CacheEstado cache(db);
      for (int i = 0; i < kFilas; ++i) {
        ClaveGrabacion c{QStringLiteral("/p%1/%2.m4a").arg(programa).arg(i), i, i, i, i};
        SaberGrabacion s;
        s.estructura = {LecturaContenedor::Completa, 3600, 3600, {}};
        s.umbralDb = -50;
        s.silencios = {{1, 70}};
        s.sha256 = QString(64, QChar(u'0' + programa));
        if (!cache.Guarda(c, s) || !cache.Busca(c))
          ++*fallidas;
      }
    };
    int fallidas1 = 0, fallidas2 = 0;
    QThread *t1 = QThread::create(escribe, 1, &fallidas1);
    QThread *t2 = QThread::create(escribe, 2, &fallidas2);
    t1->start();
    t2->start();
    QVERIFY(t1->wait());
    QVERIFY(t2->wait());
    delete t1;
    delete t2;
    QCOMPARE(fallidas1, 0);
    QCOMPARE(fallidas2, 0);
    {
      QSqlDatabase c = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"revisa"_s);
      c.setDatabaseName(db);
      QVERIFY(c.open());
      QSqlQuery q(c);
      QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
      QCOMPARE(q.value(0).toString(), u"ok"_s);
      QVERIFY(q.exec(u"SELECT COUNT(*) FROM grabaciones"_s) && q.next());
      QCOMPARE(q.value(0).toInt(), 2 * kFilas);
    }
    QSqlDatabase::removeDatabase(u"revisa"_s);
  }
};

QTEST_GUILESS_MAIN(TestCache)
#include "tst_cache.moc"
