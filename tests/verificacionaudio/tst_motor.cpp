// The check of an event's own audio against the air recordings: spoken spots with a jingle,
// put on the air through a sox chain (compression, equalisation, level, noise) into the
// logger's AAC recordings, found again by their masters in MP3, WAV or M4A.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "support/ProgramaTemporal.h"
#include "verificacionaudio/BibliotecaAudios.h"
#include "verificacionaudio/PartesOidas.h"
#include "verificacionaudio/SenalAudio.h"
#include "verificacionaudio/VerificacionAudio.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

} // namespace

class TestMotorVerificacion : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QString fuentes_, biblioteca_;
  QStringList spots_; // the sources, as aired
  QString cancion_;
  int arbol_ = 0;

  // A fresh recorder folder of its own for each case.
  ArbolGrabador NuevoArbol() { return ArbolGrabador(dir_.filePath(u"grabalia%1"_s.arg(++arbol_))); }

  ResultadoAudio Verifica(const ArbolGrabador &arbol, const EventoAudio &e,
                          const QString &biblioteca) {
    VerificadorAudio v(arbol.raiz(), BibliotecaAudios(biblioteca));
    return v.Verifica(e);
  }

  static QString Describe(const ResultadoAudio &r) {
    return u"%1 desfase %2 ms, puntaje %3, correlación %4: %5"_s.arg(TextoEstado(r.estado))
        .arg(r.desfaseMs)
        .arg(r.puntaje, 0, 'f', 3)
        .arg(r.correlacion, 0, 'f', 3)
        .arg(r.mensaje);
  }

  // An event as the log gives it: the spot's length in whole seconds, rounded up.
  EventoAudio Evento(FechaHora inicio, int spot, const QString &archivo) {
    EventoAudio e;
    e.inicio = inicio;
    e.duracionMs = qint64(std::ceil(AudioAire::Segundos(spots_[spot]))) * 1000;
    e.archivo = archivo;
    return e;
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    programa_ = std::make_unique<ProgramaTemporal>();
    AsignaParametros({u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
    fuentes_ = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"biblioteca"_s);
    QVERIFY(QDir().mkpath(fuentes_));
    QVERIFY(QDir().mkpath(biblioteca_ + u"/Comerciales/Marzo"_s));
    QVERIFY(QDir().mkpath(biblioteca_ + u"/Promos"_s));
    spots_ = AudioAire::CreaSpotsDePrueba(fuentes_);
    cancion_ = AudioAire::CreaCancion(fuentes_, u"cancion"_s, 40.0, 7);
    // The library as the booth keeps it: masters in several formats and folders.
    AudioAire::ExportaMaster(spots_[0], biblioteca_ + u"/Comerciales/Marzo/BM2002.mp3"_s);
    AudioAire::ExportaMaster(spots_[1], biblioteca_ + u"/Comerciales/SF0415.wav"_s);
    AudioAire::ExportaMaster(spots_[2], biblioteca_ + u"/Comerciales/AN1187.m4a"_s);
    AudioAire::ExportaMaster(spots_[3], biblioteca_ + u"/Promos/ESPIGA.mp3"_s);
  }

  // The spot aired `desfase` ms after (or before) its logged start: found, and its onset
  // measured within 10 ms, whatever the master's format and the recording's rate.
  void desfase_data() {
    QTest::addColumn<int>("spot");
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<int>("desfase");
    QTest::addColumn<int>("frecuencia");
    QTest::addColumn<int>("canales");
    const QString mp3 = uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s;
    const QString wav = uR"(D:\AUDIOS\COMERCIALES\sf0415.WAV)"_s;
    const QString m4a = u"/home/cabina/Comerciales/AN1187.m4a"_s;
    for (const int d : {-5000, -2400, -731, 0, 380, 2400, 5000}) {
      QTest::addRow("mp3 %d ms 44.1 kHz estéreo", d) << 0 << mp3 << d << 44100 << 2;
      QTest::addRow("wav %d ms 8 kHz mono", d) << 1 << wav << d << 8000 << 1;
    }
    QTest::addRow("m4a -5000 ms 8 kHz mono") << 2 << m4a << -5000 << 8000 << 1;
    QTest::addRow("m4a 1234 ms 44.1 kHz estéreo") << 2 << m4a << 1234 << 44100 << 2;
    QTest::addRow("m4a 4999 ms 48 kHz estéreo") << 2 << m4a << 4999 << 48000 << 2;
  }
  void desfase() {
    QFETCH(int, spot);
    QFETCH(QString, archivo);
    QFETCH(int, desfase);
    QFETCH(int, frecuencia);
    QFETCH(int, canales);
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = frecuencia;
    o.canales = canales;
    o.relleno = cancion_;
    // 80 s from 10:00:00; the spot is logged at 10:00:40.
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {80.0}, {{spots_[spot], 40.0 + desfase / 1000.0}},
                           o);
    const ResultadoAudio r = Verifica(arbol, Evento(F(10, 0, 40), spot, archivo), biblioteca_);
    qInfo().noquote() << QTest::currentDataTag() << Describe(r);
    QVERIFY2(r.estado == EstadoAudio::Verificado, qPrintable(Describe(r)));
    QVERIFY2(std::abs(r.desfaseMs - desfase) <= 10, qPrintable(Describe(r)));
    QVERIFY(r.master.endsWith(QFileInfo(archivo.section(u'\\', -1).section(u'/', -1)).suffix(),
                              Qt::CaseInsensitive));
  }

  // What was on the air at the logged time was not the spot: never verified.
  void noAiro_data() {
    QTest::addColumn<QList<AudioAire::Aparicion>>("apariciones");
    QTest::addColumn<QString>("relleno");
    QTest::addColumn<int>("frecuencia");
    QTest::addRow("silencio") << QList<AudioAire::Aparicion>{} << QString() << 44100;
    QTest::addRow("silencio 8 kHz") << QList<AudioAire::Aparicion>{} << QString() << 8000;
    QTest::addRow("otro spot") << QList<AudioAire::Aparicion>{{spots_[1], 40.0}} << cancion_
                               << 44100;
    QTest::addRow("otro spot, el suyo más tarde")
        << QList<AudioAire::Aparicion>{{spots_[3], 40.0}, {spots_[0], 80.0}} << cancion_ << 44100;
    QTest::addRow("una canción") << QList<AudioAire::Aparicion>{} << cancion_ << 44100;
    QTest::addRow("una canción 8 kHz") << QList<AudioAire::Aparicion>{} << cancion_ << 8000;
  }
  void noAiro() {
    QFETCH(QList<AudioAire::Aparicion>, apariciones);
    QFETCH(QString, relleno);
    QFETCH(int, frecuencia);
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = frecuencia;
    o.canales = frecuencia > 16000 ? 2 : 1;
    o.relleno = relleno;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {100.0}, apariciones, o);
    const ResultadoAudio r = Verifica(
        arbol, Evento(F(10, 0, 40), 0, uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s), biblioteca_);
    qInfo().noquote() << QTest::currentDataTag() << Describe(r);
    QVERIFY2(r.estado == EstadoAudio::NoCoincide, qPrintable(Describe(r)));
    QVERIFY(r.puntaje < 1.0 - kErrorBitsParte);
  }

  // Steady noise 20 dB under the spot, on top of the chain: still found, onset within 10 ms.
  void bajoRuido_data() {
    QTest::addColumn<int>("frecuencia");
    QTest::addRow("44.1 kHz") << 44100;
    QTest::addRow("8 kHz") << 8000;
  }
  void bajoRuido() {
    QFETCH(int, frecuencia);
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = frecuencia;
    o.canales = frecuencia > 16000 ? 2 : 1;
    o.relleno = cancion_;
    o.ruidoBajoSpotDb = 20.0;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {80.0}, {{spots_[3], 41.25}}, o);
    const ResultadoAudio r = Verifica(arbol, Evento(F(10, 0, 40), 3, u"ESPIGA.MP3"_s), biblioteca_);
    qInfo().noquote() << QTest::currentDataTag() << Describe(r);
    QVERIFY2(r.estado == EstadoAudio::Verificado, qPrintable(Describe(r)));
    QVERIFY2(std::abs(r.desfaseMs - 1250) <= 10, qPrintable(Describe(r)));
  }

  // A spot that starts before the hour and ends after it: the stretch is read from both
  // recordings, each at its place on the clock.
  void atraviesaLaHora() {
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.relleno = cancion_;
    // The logger restarted at 10:58:00; the next hour starts at 11:00:00.
    const QStringList rutas =
        AudioAire::EscribeAire(arbol, F(10, 58, 0), {120.0, 60.0}, {{spots_[1], 114.6}}, o);
    QCOMPARE(rutas.size(), 2);
    QVERIFY(rutas[1].endsWith(u"2024 03/20240315_110000.m4a"_s));
    const ResultadoAudio r =
        Verifica(arbol, Evento(F(10, 59, 54), 1, u"sf0415.wav"_s), biblioteca_);
    qInfo().noquote() << Describe(r);
    QVERIFY2(r.estado == EstadoAudio::Verificado, qPrintable(Describe(r)));
    QVERIFY2(std::abs(r.desfaseMs - 600) <= 10, qPrintable(Describe(r)));
  }

  // Nothing to compare with: sin_audio, saying why; an unreadable place: error.
  void sinAudio_data() {
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QString>("biblioteca");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("mensaje");
    const QString bib = biblioteca_;
    QTest::addRow("no está en la biblioteca")
        << uR"(C:\Voxeta\Comerciales\BM9999.mp3)"_s << bib << int(EstadoAudio::SinAudio)
        << u"No está «BM9999.mp3» en la carpeta de audios de la cabina."_s;
    QTest::addRow("sin Archivo") << QString() << bib << int(EstadoAudio::SinAudio)
                                 << u"El registro no indica el archivo del evento."_s;
    QTest::addRow("Archivo que es una carpeta")
        << uR"(C:\Voxeta\Comerciales\)"_s << bib << int(EstadoAudio::SinAudio)
        << u"El registro no indica el archivo del evento."_s;
    QTest::addRow("sin biblioteca")
        << uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s << QString() << int(EstadoAudio::SinAudio)
        << u"No se ha indicado la carpeta de audios de la cabina."_s;
    QTest::addRow("biblioteca inexistente")
        << uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s << bib + u"/no-montada"_s
        << int(EstadoAudio::Error)
        << u"No se encuentra la carpeta de audios de la cabina (%1/no-montada)."_s.arg(bib);
  }
  void sinAudio() {
    QFETCH(QString, archivo);
    QFETCH(QString, biblioteca);
    QFETCH(int, estado);
    QFETCH(QString, mensaje);
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = 8000;
    o.canales = 1;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {80.0}, {{spots_[0], 40.0}}, o);
    const ResultadoAudio r = Verifica(arbol, Evento(F(10, 0, 40), 0, archivo), biblioteca);
    QCOMPARE(TextoEstado(r.estado), TextoEstado(EstadoAudio(estado)));
    QCOMPARE(r.mensaje, mensaje);
  }

  // A master that never ends (a link to /dev/zero, a named pipe nobody writes) or that is a
  // broken link: an error saying what it is, at once, and the library's index passes over it.
  void masterQueNoTermina_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addRow("enlace a /dev/zero") << u"cero"_s;
    QTest::addRow("tubería") << u"tuberia"_s;
    QTest::addRow("enlace roto") << u"roto"_s;
  }
  void masterQueNoTermina() {
    QFETCH(QString, tipo);
    const QString bib = dir_.filePath(u"biblioteca-"_s + tipo);
    QVERIFY(QDir().mkpath(bib));
    const QString master = bib + u"/BM2002.mp3"_s;
    if (tipo == u"cero"_s)
      QVERIFY(QFile::link(u"/dev/zero"_s, master));
    else if (tipo == u"roto"_s)
      QVERIFY(QFile::link(bib + u"/no-existe.mp3"_s, master));
    else
      QCOMPARE(mkfifo(QFile::encodeName(master).constData(), 0600), 0);
    AudioAire::ExportaMaster(spots_[1], bib + u"/SF0415.mp3"_s);
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = 8000;
    o.canales = 1;
    o.relleno = cancion_;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {120.0}, {{spots_[0], 40.0}, {spots_[1], 60.0}}, o);
    VerificadorAudio v(arbol.raiz(), BibliotecaAudios(bib), dir_.filePath(u"cache-"_s + tipo));
    const QList<ResultadoAudio> r =
        v.Verifica({Evento(F(10, 0, 40), 0, uR"(C:\Voxeta\BM2002.mp3)"_s),
                    Evento(F(10, 1, 0), 1, u"SF0415.mp3"_s)},
                   2);
    QCOMPARE(r.size(), 2);
    QCOMPARE(TextoEstado(r[0].estado), u"error"_s);
    QCOMPARE(r[0].mensaje, u"«BM2002.mp3» en la carpeta de audios de la cabina no es un archivo "
                           "de audio (es un dispositivo, una tubería o un enlace roto): "
                           "reemplácelo por el audio."_s);
    // The rest of the library still works.
    QVERIFY2(r[1].estado == EstadoAudio::Verificado, qPrintable(r[1].mensaje));
    QCOMPARE(v.Huellas().Archivos(), 1);
  }

  // The recordings of the logged time are missing: an error with the extractor's words.
  void sinGrabacion() {
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = 8000;
    o.canales = 1;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {30.0}, {}, o);
    const ResultadoAudio r = Verifica(arbol, Evento(F(12, 0, 40), 0, u"BM2002.mp3"_s), biblioteca_);
    QCOMPARE(r.estado, EstadoAudio::Error);
    QVERIFY2(r.mensaje.startsWith(u"No se encuentra el archivo .m4a de grabalia en que comienza"_s),
             qPrintable(r.mensaje));
    QVERIFY(r.master.endsWith(u"/Comerciales/Marzo/BM2002.mp3"_s));
  }

  // A reader that keeps its file open between stretches gives, for each stretch, the samples
  // that opening the file anew for it gives: ahead, back, straight on from where the last one
  // ended, in another file and back in the first.
  void lectorQueSigueAbierto() {
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.relleno = cancion_;
    const QStringList rutas =
        AudioAire::EscribeAire(arbol, F(10, 59, 0), {60.0, 60.0}, {{spots_[0], 10.0}}, o);
    QCOMPARE(rutas.size(), 2);
    struct Tramo {
      int archivo;
      double desde, segundos;
    };
    const QList<Tramo> tramos = {{0, 12.0, 5.0}, {0, 30.25, 4.0}, {0, 3.5, 2.0},   {0, 5.5, 6.0},
                                 {1, 1.0, 3.0},  {0, 11.5, 45.0}, {0, 56.5, 10.0}, {1, 0.0, 2.0}};
    LectorSenal lector;
    for (const Tramo &t : tramos) {
      const QString tag = u"%1 desde %2 s, %3 s"_s.arg(t.archivo).arg(t.desde).arg(t.segundos);
      QString error, errorNuevo;
      const std::vector<float> leido =
          lector.Decodifica(rutas[t.archivo], t.desde, t.segundos, error);
      const std::vector<float> nuevo =
          DecodificaSenal(rutas[t.archivo], t.desde, t.segundos, errorNuevo);
      QVERIFY2(error.isEmpty() && errorNuevo.isEmpty(), qPrintable(tag + error + errorNuevo));
      QVERIFY2(!nuevo.empty(), qPrintable(tag));
      QCOMPARE(leido.size(), nuevo.size());
      // AAC's noise substitution draws from a generator that runs on from where the decoder
      // started, so noise-filled bands differ after a seek; the rest is the same. A stretch off
      // by one sample would differ by about half its level.
      double energia = 0, diferencia = 0;
      for (size_t i = 0; i < nuevo.size(); ++i) {
        energia += double(nuevo[i]) * nuevo[i];
        diferencia += double(leido[i] - nuevo[i]) * (leido[i] - nuevo[i]);
      }
      const double relativa = std::sqrt(diferencia / energia);
      qInfo().noquote() << tag << relativa;
      QVERIFY2(relativa < 0.05, qPrintable(tag + u": %1"_s.arg(relativa)));
    }
    // The second recording, open in the reader, grows to 90 s (the logger wrote on): a stretch
    // past its first end is read from the file as it is now.
    QString error;
    QVERIFY(!lector.Decodifica(rutas[1], 1.0, 1.0, error).empty());
    const ArbolGrabador otro = NuevoArbol();
    const QString larga =
        AudioAire::EscribeAire(otro, F(11, 0, 0), {90.0}, {{spots_[1], 70.0}}, o).first();
    QVERIFY(QFile::remove(rutas[1]));
    QVERIFY(QFile::copy(larga, rutas[1]));
    const std::vector<float> crecida = lector.Decodifica(rutas[1], 70.0, 5.0, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(crecida, DecodificaSenal(larga, 70.0, 5.0, error));
    // A stretch past the end fails, and the next one opens the file again and reads.
    QVERIFY(lector.Decodifica(rutas[0], 70.0, 2.0, error).empty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!lector.Decodifica(rutas[0], 1.0, 2.0, error).empty());
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }

  // A logger whose clock runs 40 s off the booth's: every spot lies outside its ±15 s window,
  // yet the run's first spots, looked for further, centre the search and every one is
  // verified with its offset; the centring is said.
  void relojDelGrabadorDesfasado() {
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.frecuencia = 8000;
    o.canales = 1;
    o.relleno = cancion_;
    // The logger's recordings from 09:57:00, each spot 40 s before the booth logged it.
    AudioAire::EscribeAire(
        arbol, F(9, 57, 0), {180.0, 420.0},
        {{spots_[0], 200.0}, {spots_[1], 250.0}, {spots_[2], 300.5}, {spots_[3], 350.0}}, o);
    const QList<EventoAudio> eventos = {
        Evento(F(10, 1, 0), 0, u"BM2002.mp3"_s), Evento(F(10, 1, 50), 1, u"SF0415.wav"_s),
        Evento(F(10, 2, 40), 2, u"AN1187.m4a"_s), Evento(F(10, 3, 30), 3, u"ESPIGA.mp3"_s)};
    VerificadorAudio v(arbol.raiz(), BibliotecaAudios(biblioteca_),
                       dir_.filePath(u"cache-reloj"_s));
    const QList<ResultadoAudio> r = v.Verifica(eventos, 2);
    const QList<qint64> esperados = {-40000, -40000, -39500, -40000};
    for (qsizetype i = 0; i < r.size(); ++i) {
      qInfo().noquote() << Describe(r[i]) << r[i].centroMs;
      QVERIFY2(r[i].estado == EstadoAudio::Verificado, qPrintable(Describe(r[i])));
      QVERIFY2(std::abs(r[i].desfaseMs - esperados[i]) <= 20, qPrintable(Describe(r[i])));
      QVERIFY2(std::abs(r[i].centroMs + 40000) <= 500, qPrintable(QString::number(r[i].centroMs)));
    }
    QVERIFY2(TextoCentrado(r).startsWith(u"La búsqueda se centró 40.0 s antes de la hora del "
                                         "registro en 4 comerciales"_s),
             qPrintable(TextoCentrado(r)));
  }

  // Many events of a run on two threads: results in the events' order, progress counted to
  // the end, and the median of the verified offsets.
  void variosEventos() {
    const ArbolGrabador arbol = NuevoArbol();
    AudioAire::OpcionesAire o;
    o.relleno = cancion_;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {200.0},
                           {{spots_[0], 20.2}, {spots_[1], 60.0}, {spots_[2], 108.4}}, o);
    const QList<EventoAudio> eventos = {
        Evento(F(10, 0, 20), 0, u"BM2002.mp3"_s), Evento(F(10, 1, 0), 1, u"SF0415.wav"_s),
        Evento(F(10, 1, 46), 2, u"AN1187.m4a"_s), Evento(F(10, 2, 30), 3, u"ESPIGA.mp3"_s),
        Evento(F(10, 3, 0), 0, u"FALTA.mp3"_s),
    };
    VerificadorAudio v(arbol.raiz(), BibliotecaAudios(biblioteca_));
    QList<int> avances;
    const QList<ResultadoAudio> r = v.Verifica(eventos, 2, [&](int n) { avances << n; });
    QCOMPARE(avances, QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(r.size(), 5);
    for (const ResultadoAudio &x : r)
      qInfo().noquote() << Describe(x);
    QCOMPARE(r[0].estado, EstadoAudio::Verificado);
    QCOMPARE(r[1].estado, EstadoAudio::Verificado);
    QCOMPARE(r[2].estado, EstadoAudio::Verificado);
    QCOMPARE(r[3].estado, EstadoAudio::NoCoincide);
    QCOMPARE(r[4].estado, EstadoAudio::SinAudio);
    QVERIFY2(std::abs(r[0].desfaseMs - 200) <= 10, qPrintable(Describe(r[0])));
    QVERIFY2(std::abs(r[1].desfaseMs - 0) <= 10, qPrintable(Describe(r[1])));
    QVERIFY2(std::abs(r[2].desfaseMs - 2400) <= 10, qPrintable(Describe(r[2])));
    int cuantos = 0;
    QCOMPARE(MedianaDesfase(r, &cuantos), r[0].desfaseMs);
    QCOMPARE(cuantos, 3);
  }
};

QTEST_GUILESS_MAIN(TestMotorVerificacion)
#include "tst_motor.moc"
