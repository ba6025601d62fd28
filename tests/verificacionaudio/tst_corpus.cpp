// Proof of air where a station bills: an advertiser's versions that share their jingle, music
// bed and voice, a tag that is the opening of the spot it belongs to, spots cut short or with
// a stretch of other audio inside, the announcer talking over the end, heavy noise, through the
// air chain into 8 kHz mono and 44.1 kHz stereo loggers. Nothing that did not fully air as
// logged is ever `verificado`.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "support/ProgramaTemporal.h"
#include "verificacionaudio/BibliotecaAudios.h"
#include "verificacionaudio/HuellasBiblioteca.h"
#include "verificacionaudio/VerificacionAudio.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

void Sox(const QStringList &argumentos) {
  QProcess p;
  // Repeatable: sox's dither is random otherwise, and every run must hear the same audio.
  p.start(u"sox"_s, QStringList{u"-R"_s} + argumentos);
  QVERIFY2(p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
           qPrintable(argumentos.join(u' ') + u": "_s +
                      QString::fromLocal8Bit(p.readAllStandardError())));
}

// Where the programme starts and where each spot is placed on it.
constexpr double kSegundoSpot = 30.0;

} // namespace

class TestCorpusVerificacion : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QString fuentes_, biblioteca_, cancion_;
  // Sources as aired: A and B are one advertiser's versions (same jingle, bed and voice, another
  // offer), T is A's 5 s opening used as a tag, O another advertiser's spot.
  QString a_, b_, t_, o_;
  int arbol_ = 0;

  QString Fuente(const QString &nombre) const { return fuentes_ + u'/' + nombre + u".wav"_s; }

  // `fuente` from `desde` for `segundos` s (negative: to its end), as a source of its own.
  QString Recorte(const QString &fuente, const QString &nombre, double desde, double segundos) {
    const QString destino = Fuente(nombre);
    QStringList args{fuente, destino, u"trim"_s, QString::number(desde)};
    if (segundos >= 0)
      args << QString::number(segundos);
    Sox(args);
    return destino;
  }

  // The programme with the cases' appearances, into a fresh logger's folder; the verifier's
  // result for the event logged at kSegundoSpot with `registrado`'s length and file.
  ResultadoAudio AlAire(const QList<AudioAire::Aparicion> &apariciones, const QString &registrado,
                        const AudioAire::OpcionesAire &opciones) {
    const ArbolGrabador arbol(dir_.filePath(u"grabalia%1"_s.arg(++arbol_)));
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {90.0}, apariciones, opciones);
    EventoAudio e;
    e.inicio = F(10, 0, int(kSegundoSpot));
    e.duracionMs = qint64(std::ceil(AudioAire::Segundos(Fuente(registrado)))) * 1000;
    e.archivo = uR"(C:\Voxeta\Comerciales\)"_s + registrado.toUpper() + u".mp3"_s;
    VerificadorAudio v(arbol.raiz(), BibliotecaAudios(biblioteca_),
                       dir_.filePath(u"HuellasAudios.db"_s));
    return v.Verifica(e);
  }

  static QString Describe(const ResultadoAudio &r) {
    QStringList oido;
    for (const auto &[d, h] : r.oidoMs)
      oido << u"%1-%2"_s.arg(d).arg(h);
    return u"%1 desfase %2 ms, escala %3, puntaje %4, oído [%5] de %6 ms, aire %7: %8"_s
        .arg(TextoEstado(r.estado))
        .arg(r.desfaseMs)
        .arg(r.escala, 0, 'f', 3)
        .arg(r.puntaje, 0, 'f', 3)
        .arg(oido.join(u' '))
        .arg(r.duracionMasterMs)
        .arg(QFileInfo(r.audioAire).fileName(), r.mensaje);
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = std::make_unique<ProgramaTemporal>();
    AsignaParametros({u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    fuentes_ = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"biblioteca"_s);
    QVERIFY(QDir().mkpath(fuentes_));
    QVERIFY(QDir().mkpath(biblioteca_));
    cancion_ = AudioAire::CreaCancion(fuentes_, u"cancion"_s, 60.0, 3);
    const QStringList versiones = AudioAire::CreaVersiones(fuentes_);
    a_ = Fuente(u"a"_s);
    b_ = Fuente(u"b"_s);
    QVERIFY(QFile::copy(versiones[0], a_) && QFile::copy(versiones[1], b_));
    t_ = Recorte(a_, u"t"_s, 0, 5.0);
    o_ = AudioAire::CreaSpotsDePrueba(fuentes_)[1];
    for (const auto &[fuente, nombre] : {std::pair{a_, u"A"_s}, std::pair{b_, u"B"_s},
                                         std::pair{t_, u"T"_s}, std::pair{o_, u"O"_s}})
      AudioAire::ExportaMaster(fuente, biblioteca_ + u'/' + nombre + u".mp3"_s);
    qInfo() << "A" << AudioAire::Segundos(a_) << "s, B" << AudioAire::Segundos(b_) << "s";
  }

  // The library knows A, B and T share material, and O nothing; a second load fingerprints
  // nothing, and a changed master is fingerprinted again.
  void hermanosYCache() {
    const QString cache = dir_.filePath(u"cache-propia.db"_s);
    const BibliotecaAudios b(biblioteca_);
    const HuellasBiblioteca primera = HuellasBiblioteca::Carga(b, cache, 2);
    QCOMPARE(primera.Calculadas(), 4);
    const auto nombres = [](const QStringList &rutas) {
      QStringList r;
      for (const QString &x : rutas)
        r << QFileInfo(x).fileName();
      return r;
    };
    QCOMPARE(nombres(primera.Hermanos(biblioteca_ + u"/A.mp3"_s)),
             QStringList({u"B.mp3"_s, u"T.mp3"_s}));
    QCOMPARE(nombres(primera.Hermanos(biblioteca_ + u"/B.mp3"_s)),
             QStringList({u"A.mp3"_s, u"T.mp3"_s}));
    QCOMPARE(nombres(primera.Hermanos(biblioteca_ + u"/O.mp3"_s)), QStringList());

    const HuellasBiblioteca segunda = HuellasBiblioteca::Carga(b, cache, 2);
    QCOMPARE(segunda.Calculadas(), 0);
    QCOMPARE(segunda.Archivos(), 4);
    QCOMPARE(nombres(segunda.Hermanos(biblioteca_ + u"/A.mp3"_s)),
             QStringList({u"B.mp3"_s, u"T.mp3"_s}));

    // O replaced by another spot (its size and time change): fingerprinted again, and now a
    // sibling of nobody still.
    const QString o = biblioteca_ + u"/O.mp3"_s;
    QVERIFY(QFile::remove(o));
    AudioAire::ExportaMaster(AudioAire::CreaSpotsDePrueba(fuentes_)[2], o);
    QFile cambiado(o);
    QVERIFY(cambiado.open(QIODevice::ReadWrite));
    QVERIFY(cambiado.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
    cambiado.close();
    const HuellasBiblioteca tercera = HuellasBiblioteca::Carga(b, cache, 2);
    QCOMPARE(tercera.Calculadas(), 1);
    QCOMPARE(HuellasBiblioteca::Carga(b, cache, 2).Calculadas(), 0);
    QVERIFY(tercera.Muestras(o) > 0);
  }

  // What aired where the log says A (or B, or T) aired, and what the check must say.
  void airings_data() {
    QTest::addColumn<QString>("registrado");
    QTest::addColumn<QList<AudioAire::Aparicion>>("apariciones");
    QTest::addColumn<int>("frecuencia");
    QTest::addColumn<double>("ruidoDb"); // 0: light hiss only
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("aire");       // otra_version: the master that aired
    QTest::addColumn<QList<double>>("oido"); // incompleto: [from, to] s heard of the master
    QTest::addColumn<double>("escala");      // how much faster it aired
    const double largoA = AudioAire::Segundos(a_);
    const double s = kSegundoSpot;
    using Ap = QList<AudioAire::Aparicion>;
    const int v = int(EstadoAudio::Verificado), inc = int(EstadoAudio::Incompleto),
              otra = int(EstadoAudio::OtraVersion);
    for (const int hz : {44100, 8000}) {
      const char *logger = hz == 8000 ? "8 kHz mono" : "44.1 kHz estéreo";
      QTest::addRow("A completo, %s", logger)
          << u"a"_s << Ap{{a_, s + 0.35}} << hz << 0.0 << v << QString() << QList<double>{} << 1.0;
      for (const double f : {0.50, 0.85, 0.95}) {
        const QString corto =
            Recorte(a_, u"a%1"_s.arg(int(f * 100)), 0, std::round(f * largoA * 100) / 100);
        QTest::addRow("A cortado al %d %%, %s", int(f * 100), logger)
            << u"a"_s << Ap{{corto, s + 0.35}} << hz << 0.0 << inc << QString()
            << QList<double>{0, f * largoA} << 1.0;
      }
      // Its middle fifth replaced by another spot's audio.
      const QString inicio = Recorte(a_, u"a-inicio"_s, 0, 0.4 * largoA);
      const QString otro = Recorte(o_, u"o-medio"_s, 3.0, 0.2 * largoA);
      const QString fin = Recorte(a_, u"a-fin"_s, 0.6 * largoA, -1);
      QTest::addRow("A con el medio reemplazado, %s", logger)
          << u"a"_s << Ap{{inicio, s}, {otro, s + 0.4 * largoA}, {fin, s + 0.6 * largoA}} << hz
          << 0.0 << inc << QString() << QList<double>{0, 0.4 * largoA, 0.6 * largoA, largoA} << 1.0;
      // The automation started it 4 s late into itself (its start never aired).
      const QString tarde = Recorte(a_, u"a-tarde"_s, 4.0, -1);
      QTest::addRow("A sin sus primeros 4 s, %s", logger)
          << u"a"_s << Ap{{tarde, s + 4.0}} << hz << 0.0 << inc << QString()
          << QList<double>{4.0, largoA} << 1.0;
      QTest::addRow("B al aire por A, %s", logger) << u"a"_s << Ap{{b_, s + 0.2}} << hz << 0.0
                                                   << otra << u"B.mp3"_s << QList<double>{} << 1.0;
      QTest::addRow("A al aire por B, %s", logger) << u"b"_s << Ap{{a_, s - 1.1}} << hz << 0.0
                                                   << otra << u"A.mp3"_s << QList<double>{} << 1.0;
      QTest::addRow("T al aire por A, %s", logger)
          << u"a"_s << Ap{{t_, s}} << hz << 0.0 << otra << u"T.mp3"_s << QList<double>{} << 1.0;
      QTest::addRow("A al aire por T, %s", logger) << u"t"_s << Ap{{a_, s + 0.5}} << hz << 0.0
                                                   << otra << u"A.mp3"_s << QList<double>{} << 1.0;
      QTest::addRow("T completo, %s", logger)
          << u"t"_s << Ap{{t_, s + 0.5}} << hz << 0.0 << v << QString() << QList<double>{} << 1.0;
      QTest::addRow("A bajo ruido a 5 dB, %s", logger)
          << u"a"_s << Ap{{a_, s + 0.8}} << hz << 5.0 << v << QString() << QList<double>{} << 1.0;
    }
    // The announcer talks over its last 3 s as loud as the spot: still all of it aired.
    const QString voz = AudioAire::CreaSpot(fuentes_, u"locutor"_s,
                                            u"Y seguimos con más música en su estación."_s, 30);
    const QString conLocutor = Fuente(u"a-locutor"_s);
    const QString vozRecortada = Recorte(voz, u"locutor-3s"_s, 0.4, 3.0);
    Sox({u"-m"_s, u"-v"_s, u"0.7"_s, a_, u"-v"_s, u"0.7"_s,
         u"|sox -R "_s + vozRecortada + u" -p pad "_s + QString::number(largoA - 3.0), conLocutor});
    // Played faster or slower to fit a break: with the pitch kept (tempo) or not (speed).
    for (const auto &[efecto, factor] :
         {std::pair{u"tempo"_s, 0.96}, std::pair{u"tempo"_s, 1.04}, std::pair{u"speed"_s, 1.02}}) {
      const QString destino = Fuente(u"a-%1-%2"_s.arg(efecto).arg(factor));
      Sox({a_, destino, efecto, QString::number(factor), u"rate"_s, u"22050"_s});
      for (const int hz : {44100, 8000})
        QTest::addRow("A a %s %.2f, %s", qPrintable(efecto), factor,
                      hz == 8000 ? "8 kHz mono" : "44.1 kHz estéreo")
            << u"a"_s << QList<AudioAire::Aparicion>{{destino, s + 0.25}} << hz << 0.0 << v
            << QString() << QList<double>{} << factor;
    }
    // Faster and cut short: still incompleto, never verified.
    const QString rapidoCorto =
        Recorte(Fuente(u"a-tempo-1.04"_s), u"a-tempo-corto"_s, 0, 0.85 * largoA / 1.04);
    QTest::addRow("A a tempo 1.04 cortado al 85 %%, 8 kHz mono")
        << u"a"_s << QList<AudioAire::Aparicion>{{rapidoCorto, s}} << 8000 << 0.0 << inc
        << QString() << QList<double>{0, 0.85 * largoA} << 1.04;
    for (const int hz : {44100, 8000})
      QTest::addRow("A con el locutor encima de sus últimos 3 s, %s",
                    hz == 8000 ? "8 kHz mono" : "44.1 kHz estéreo")
          << u"a"_s << QList<AudioAire::Aparicion>{{conLocutor, s}} << hz << 0.0 << v << QString()
          << QList<double>{} << 1.0;
  }
  void airings() {
    QFETCH(QString, registrado);
    QFETCH(QList<AudioAire::Aparicion>, apariciones);
    QFETCH(int, frecuencia);
    QFETCH(double, ruidoDb);
    QFETCH(int, estado);
    QFETCH(QString, aire);
    QFETCH(QList<double>, oido);
    QFETCH(double, escala);
    AudioAire::OpcionesAire o;
    o.frecuencia = frecuencia;
    o.canales = frecuencia > 16000 ? 2 : 1;
    o.relleno = cancion_;
    if (ruidoDb > 0)
      o.ruidoBajoSpotDb = ruidoDb;
    const ResultadoAudio r = AlAire(apariciones, registrado, o);
    qInfo().noquote() << QTest::currentDataTag() << Describe(r);
    QCOMPARE(TextoEstado(r.estado), TextoEstado(EstadoAudio(estado)));
    // Where it began on the air, from the logged start, to the sample's ms.
    const double inicioAire = apariciones.first().segundo - kSegundoSpot;
    // Within 20 ms at the master's own speed, 50 ms at another.
    const double tolerancia = escala == 1.0 ? 20.0 : 50.0;
    if (r.estado == EstadoAudio::Verificado || r.estado == EstadoAudio::OtraVersion)
      QVERIFY2(std::abs(double(r.desfaseMs) - inicioAire * 1000.0) <= tolerancia,
               qPrintable(Describe(r)));
    if (r.estado == EstadoAudio::Verificado)
      QVERIFY2(std::abs(r.escala - escala) <= 0.006, qPrintable(Describe(r)));
    if (!aire.isEmpty()) {
      QCOMPARE(QFileInfo(r.audioAire).fileName(), aire);
      QCOMPARE(QFileInfo(r.master).fileName().toLower(), registrado + u".mp3"_s);
      QVERIFY2(r.mensaje.contains(aire), qPrintable(r.mensaje));
    }
    if (!oido.isEmpty()) {
      QCOMPARE(r.oidoMs.size(), oido.size() / 2);
      for (qsizetype i = 0; i < r.oidoMs.size(); ++i) {
        QVERIFY2(std::abs(double(r.oidoMs[i].first) - oido[2 * i] * 1000.0) <= 1000.0,
                 qPrintable(Describe(r)));
        QVERIFY2(std::abs(double(r.oidoMs[i].second) - oido[2 * i + 1] * 1000.0) <= 1000.0,
                 qPrintable(Describe(r)));
      }
      QVERIFY2(r.mensaje.startsWith(u"Se oyeron "_s), qPrintable(r.mensaje));
    }
  }
};

QTEST_GUILESS_MAIN(TestCorpusVerificacion)
#include "tst_corpus.moc"
