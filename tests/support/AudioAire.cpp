/*
 * Makes synthetic adverts, songs and off-air recordings by mixing float samples in memory and
 * leaving speech, conversion and encoding to espeak-ng, sox and ffmpeg. Spots and songs are
 * written as mono WAV files; EscribeAire reads such files back, lays them on one continuous
 * programme, runs it through sox, adds noise and cuts it into consecutive recordings in the
 * recorder's folders. Samples pass to and from sox as headerless 32-bit floats, so both sides must
 * agree on rate and channels. Random choices use fixed or given seeds to keep results repeatable.
 * A tool or raw file that fails raises an EKvnError.
 */
#include "support/AudioAire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "common/Errores.h"
#include "support/ArbolGrabador.h"
#include "support/GeneradorGrabaciones.h"

using namespace Qt::StringLiterals;

namespace AudioAire {

namespace {

// Rate of the generated spots and songs, and the one Segundos measures at. EscribeAire works at
// its own rate and lets sox convert the sources.
constexpr int kFrecuenciaFuente = 22050;

[[noreturn]] void Falla(const QString &mensaje) {
  throw EKvnError(QStringLiteral("EAudioAire"), mensaje);
}

// Runs a program to its end and returns its standard output. Standard error is kept apart because
// the output may be raw samples, and it goes into the message if the program crashes or exits with
// a non-zero code.
QByteArray Ejecuta(const QString &programa, const QStringList &argumentos) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  // sox dithers with a random generator unless told to repeat itself: the same case must give
  // the same audio on every run.
  p.start(programa,
          programa == QStringLiteral("sox") ? QStringList{u"-R"_s} + argumentos : argumentos);
  // -1 means no time limit, here and in the read loop.
  if (!p.waitForStarted(-1))
    Falla(QStringLiteral("No se pudo ejecutar %1").arg(programa));
  // A program that reads standard input sees its end instead of waiting.
  p.closeWriteChannel();
  QByteArray salida;
  // Output is drained while the program runs, since it could block on a full pipe.
  while (p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(-1);
    salida += p.readAllStandardOutput();
  }
  // Collects what arrived between the last read and the exit.
  salida += p.readAllStandardOutput();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    Falla(QStringLiteral("%1 %2 falló: %3")
              .arg(programa, argumentos.join(u' '),
                   QString::fromLocal8Bit(p.readAllStandardError())));
  return salida;
}

// Options for one headerless float file. sox applies them to the file name that follows, so they
// must come right before it, once for the input and again for the output when both are raw.
QStringList Crudo(int frecuencia, int canales) {
  return {QStringLiteral("-t"), QStringLiteral("raw"),
          QStringLiteral("-e"), QStringLiteral("floating-point"),
          QStringLiteral("-b"), QStringLiteral("32"),
          QStringLiteral("-r"), QString::number(frecuencia),
          QStringLiteral("-c"), QString::number(canales)};
}

// A source as mono float at `frecuencia`, converted by sox once per run.
const std::vector<float> &LeeFuente(const QString &fuente, int frecuencia) {
  // The key joins path and rate, so one file read at 8000 and 22050 has two entries. A file must
  // not be rewritten under the same path after its first read, or the old samples are returned.
  // The returned reference lasts until another call adds an entry, as QHash may then move its
  // values; callers finish with one source before reading the next.
  static QHash<QString, std::vector<float>> cache;
  const QString clave = QFileInfo(fuente).absoluteFilePath() + u'@' + QString::number(frecuencia);
  auto it = cache.find(clave);
  if (it != cache.end())
    return it.value();
  const QByteArray bytes = Ejecuta(
      QStringLiteral("sox"), QStringList{fuente} + Crudo(frecuencia, 1) + QStringList{u"-"_s});
  // Four bytes per sample: one second at 22050 Hz is 88200 bytes.
  std::vector<float> muestras(size_t(bytes.size()) / sizeof(float));
  std::memcpy(muestras.data(), bytes.constData(), muestras.size() * sizeof(float));
  return cache.insert(clave, std::move(muestras)).value();
}

void EscribeCrudo(const QString &ruta, const std::vector<float> &muestras) {
  QFile f(ruta);
  // A partial write counts as a failure too, as it would shorten the audio unnoticed.
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(reinterpret_cast<const char *>(muestras.data()),
              qint64(muestras.size() * sizeof(float))) != qint64(muestras.size() * sizeof(float)))
    Falla(QStringLiteral("No se pudo escribir %1").arg(ruta));
}

// Samples come back as stored; with several channels they are interleaved.
std::vector<float> LeeCrudo(const QString &ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly))
    Falla(QStringLiteral("No se pudo leer %1").arg(ruta));
  const QByteArray bytes = f.readAll();
  std::vector<float> muestras(size_t(bytes.size()) / sizeof(float));
  std::memcpy(muestras.data(), bytes.constData(), muestras.size() * sizeof(float));
  return muestras;
}

void EscribeWav(const QString &destino, const std::vector<float> &muestras, int frecuencia) {
  QTemporaryDir tmp;
  const QString crudo = tmp.filePath(QStringLiteral("s.raw"));
  EscribeCrudo(crudo, muestras);
  // The 16-bit option stands after the input name, so it applies to the output. The temporary
  // folder can go on return because Ejecuta waits for sox to end.
  Ejecuta(QStringLiteral("sox"),
          Crudo(frecuencia, 1) + QStringList{crudo, u"-b"_s, u"16"_s, destino});
}

// Notes with a few harmonics and a decaying envelope, on a beat, in a key: music enough for
// chroma features, different for every seed.
void Musica(std::vector<float> &destino, int frecuencia, int semilla, float amplitud,
            bool acordes) {
  // Spreads neighbouring seeds far apart, wrapping at 32 bits; seed 1 becomes 2654435778. Tempo,
  // root, pattern and noise draw from this one generator in turn, so adding or moving a draw
  // changes everything after it.
  std::mt19937 azar(uint32_t(semilla) * 2654435761u + 17u);
  const double tempo = std::uniform_real_distribution<double>(84.0, 150.0)(azar);
  // At 120 beats per minute a note lasts 60 / 120 / 2 = 0.25 s, or 5512 samples at 22050 Hz.
  const double paso = 60.0 / tempo / 2.0; // eighth notes
  const int raiz = std::uniform_int_distribution<int>(45, 57)(azar);
  // Semitones of a major scale above the root, running past the octave.
  static const int escala[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};
  std::vector<int> patron(16);
  for (int &n : patron)
    n = escala[std::uniform_int_distribution<int>(0, 9)(azar)];
  // Note 69 is 440 Hz and each 12 semitones double it, so 57 gives 220 Hz.
  const auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
  const size_t largoNota = size_t(paso * frecuencia);
  std::uniform_real_distribution<float> ruido(-1.0f, 1.0f);
  for (size_t inicio = 0, k = 0; inicio < destino.size(); inicio += largoNota, ++k) {
    const int nota = raiz + 12 + patron[k % patron.size()];
    // Integer division holds the bass for four notes: k from 4 to 7 uses pattern entry 4. The
    // remainder by 12 folds high notes into one octave, which is then placed below the root.
    const int bajo = raiz + patron[(k / 4 * 4) % patron.size()] % 12 - 12;
    // The second condition cuts the last note at the end of the buffer.
    for (size_t i = 0; i < largoNota && inicio + i < destino.size(); ++i) {
      const double t = double(i) / frecuencia;
      const double env = std::exp(-t * 6.0);
      double v = 0;
      // Harmonics weigh 1, 1/4 and 1/9.
      for (int h = 1; h <= 3; ++h)
        v += std::sin(2 * std::numbers::pi * hz(nota) * h * t) / (h * h);
      v *= env;
      // Added after the envelope, so the chord does not decay with the note. The offsets 4 and 7
      // build a major triad on the bass.
      if (acordes)
        v += 0.6 * std::sin(2 * std::numbers::pi * hz(bajo) * t) +
             0.3 * std::sin(2 * std::numbers::pi * hz(bajo + 7) * t) +
             0.3 * std::sin(2 * std::numbers::pi * hz(bajo + 4) * t);
      // Notes are half a beat long, so even ones fall on the beat. The noise fades to nothing over
      // 30 ms.
      if (k % 2 == 0 && t < 0.03) // a hit on the beat
        v += ruido(azar) * (1.0 - t / 0.03);
      // Adds to what the buffer holds, so callers pass it filled with zeros.
      destino[inicio + i] += float(v) * amplitud;
    }
  }
}

// CreaSpotsDePrueba walks indices 0 to 3; its count must change with this list.
const char *const textosSpots[] = {
    "Mueblerías Bermúdez: salas, comedores y recámaras con doce meses sin intereses. Visítenos "
    "en avenida Juárez número cuatrocientos. Bermúdez, su casa empieza aquí.",
    "¿Le duele la espalda? Clínica Santa Fe tiene fisioterapia y consulta el mismo día. Llame "
    "al ochenta y uno, veinte, treinta, cuarenta. Clínica Santa Fe, cerca de usted.",
    "Este fin de semana en Autos del Norte, estrene su camioneta con enganche desde diez por "
    "ciento. Pregunte por la garantía extendida. Autos del Norte, manejamos confianza.",
    "Panadería La Espiga: pan dulce recién horneado cada mañana, pasteles para toda ocasión y "
    "entrega a domicilio. La Espiga, el sabor de siempre.",
};

} // namespace

QString CreaSpot(const QString &carpeta, const QString &nombre, const QString &texto, int semilla) {
  QTemporaryDir tmp;
  const QString voz = tmp.filePath(QStringLiteral("voz.wav"));
  // Speed and pitch come from the seed, within 140 to 179 and 30 to 69. Seed 1 gives 147 and 43.
  Ejecuta(QStringLiteral("espeak-ng"),
          {QStringLiteral("-v"), QStringLiteral("es-419"), QStringLiteral("-s"),
           QString::number(140 + (semilla * 7) % 40), QStringLiteral("-p"),
           QString::number(30 + (semilla * 13) % 40), QStringLiteral("-w"), voz, texto});
  const std::vector<float> habla = LeeFuente(voz, kFrecuenciaFuente);
  const size_t entrada = size_t(0.4 * kFrecuenciaFuente);
  // The extra 0.8 s leaves the music alone for 0.4 s before the voice and 0.4 s after it.
  std::vector<float> spot(habla.size() + entrada + size_t(0.8 * kFrecuenciaFuente), 0.0f);
  Musica(spot, kFrecuenciaFuente, semilla, 0.08f, false);
  for (size_t i = 0; i < habla.size(); ++i)
    spot[entrada + i] += 0.9f * habla[i];
  const QString destino = QDir(carpeta).filePath(nombre + QStringLiteral(".wav"));
  EscribeWav(destino, spot, kFrecuenciaFuente);
  return destino;
}

QStringList CreaSpotsDePrueba(const QString &carpeta) {
  QStringList spots;
  // Seeds 1 to 4 give each spot its own voice settings and music.
  for (int i = 0; i < 4; ++i)
    spots << CreaSpot(carpeta, u"spot%1"_s.arg(i), QString::fromUtf8(textosSpots[i]), i + 1);
  return spots;
}

QStringList CreaVersiones(const QString &carpeta) {
  // Both versions open and close with this same file, so they share their ends as well as the bed
  // under the voice.
  const QString jingle = CreaCancion(carpeta, u"jingle"_s, 2.5, 21);
  // One seed: the same bed under the same voice; only the words differ.
  const QString vozA = CreaSpot(
      carpeta, u"vozA"_s,
      u"Mueblerías Bermúdez: esta semana, salas y comedores con doce meses sin intereses y "
      "envío gratis a toda la ciudad. Visítenos en avenida Juárez."_s,
      9);
  const QString vozB =
      CreaSpot(carpeta, u"vozB"_s,
               u"Mueblerías Bermúdez: este fin de semana, recámaras completas a mitad de precio y "
               "colchones desde mil pesos. Visítenos en avenida Juárez."_s,
               9);
  QStringList versiones;
  for (const auto &[voz, nombre] :
       {std::pair{vozA, u"versionA"_s}, std::pair{vozB, u"versionB"_s}}) {
    const QString destino = QDir(carpeta).filePath(nombre + u".wav"_s);
    // Given several inputs, sox joins them in order: 2.5 s of jingle, the voice, and 2.5 s of
    // jingle again. They must share rate and channels, which holds because EscribeWav made them
    // all at the same rate in mono.
    Ejecuta(u"sox"_s, {jingle, voz, jingle, destino});
    versiones << destino;
  }
  return versiones;
}

QString CreaCancion(const QString &carpeta, const QString &nombre, double segundos, int semilla) {
  std::vector<float> cancion(size_t(segundos * kFrecuenciaFuente), 0.0f);
  // The offset keeps a song from repeating the music of a spot with the same small seed.
  Musica(cancion, kFrecuenciaFuente, semilla + 1000, 0.18f, true);
  const QString destino = QDir(carpeta).filePath(nombre + QStringLiteral(".wav"));
  EscribeWav(destino, cancion, kFrecuenciaFuente);
  return destino;
}

// The extension, in either case, picks the codec: mp3 and m4a are encoded at 128k, and any other
// becomes 16-bit PCM. An existing destination is overwritten.
void ExportaMaster(const QString &fuenteWav, const QString &destino) {
  const QString ext = QFileInfo(destino).suffix().toLower();
  QStringList codec;
  if (ext == QStringLiteral("mp3"))
    codec = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
             QStringLiteral("128k")};
  else if (ext == QStringLiteral("m4a"))
    codec = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
             QStringLiteral("128k")};
  else
    codec = {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
  Ejecuta(QStringLiteral("ffmpeg"),
          QStringList{u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-i"_s, fuenteWav} +
              codec + QStringList{destino});
}

double Segundos(const QString &fuenteWav) {
  // Counts samples after conversion, so the source's own rate does not matter.
  return double(LeeFuente(fuenteWav, kFrecuenciaFuente).size()) / kFrecuenciaFuente;
}

// The durations set both the programme's total length and where it is cut. Appearance times count
// from the start of the programme, not of a recording, so a spot can begin in one file and end in
// the next.
QStringList EscribeAire(const ArbolGrabador &arbol, FechaHora inicio,
                        const QList<double> &duraciones, const QList<Aparicion> &apariciones,
                        const OpcionesAire &o) {
  const int r = o.frecuencia;
  double total = 0;
  for (double d : duraciones)
    total += d;
  std::vector<float> programa(size_t(std::llround(total * r)), 0.0f);
  if (!o.relleno.isEmpty()) {
    const std::vector<float> &relleno = LeeFuente(o.relleno, r);
    // Filler shorter than the programme starts over; without filler the gaps stay silent.
    for (size_t i = 0; i < programa.size() && !relleno.empty(); ++i)
      programa[i] = relleno[i % relleno.size()];
  }
  // Where each appearance sits on the programme, for the noise's level.
  QList<std::pair<size_t, size_t>> tramos;
  // An appearance replaces the samples under it instead of mixing, so where two overlap the later
  // one in the list wins.
  for (const Aparicion &a : apariciones) {
    const std::vector<float> &s = LeeFuente(a.fuente, r);
    const int64_t pos = std::llround(a.segundo * r);
    // Clips to the programme. At 16000 Hz, a start of -1 s gives pos = -16000 and desde = 0, so
    // copying begins at source sample 16000, its second second. One wholly outside copies nothing
    // and leaves no stretch in tramos.
    const int64_t desde = std::max<int64_t>(0, pos);
    const int64_t hasta = std::min<int64_t>(int64_t(programa.size()), pos + int64_t(s.size()));
    for (int64_t i = desde; i < hasta; ++i)
      programa[size_t(i)] = s[size_t(i - pos)];
    if (hasta > desde)
      tramos.append({size_t(desde), size_t(hasta)});
  }

  QTemporaryDir tmp;
  const QString entrada = tmp.filePath(QStringLiteral("programa.raw"));
  const QString aire = tmp.filePath(QStringLiteral("aire.raw"));
  EscribeCrudo(entrada, programa);
  // Left empty, sox just converts the channel count. In the chain, the last equalizer follows the
  // rate to stay below half of it: at 8000 Hz it sits at 3200, at 22050 Hz at 7000.
  QStringList efectos;
  if (o.cadena)
    // Compression with no look-ahead (it would delay the audio), a broadcast-like curve, then a
    // level change.
    efectos = {u"compand"_s,
               u"0.005,0.2"_s,
               u"6:-70,-70,-40,-28,-20,-14,0,-8"_s,
               u"-2"_s,
               u"-90"_s,
               u"0"_s,
               u"equalizer"_s,
               u"120"_s,
               u"1.0q"_s,
               u"+5"_s,
               u"equalizer"_s,
               u"2800"_s,
               u"1.2q"_s,
               u"+3"_s,
               u"equalizer"_s,
               QString::number(std::min(7000, r * 2 / 5)),
               u"2.0q"_s,
               u"-4"_s,
               u"gain"_s,
               u"-4"_s};
  Ejecuta(QStringLiteral("sox"),
          Crudo(r, 1) + QStringList{entrada} + Crudo(r, o.canales) + QStringList{aire} + efectos);
  // Interleaved from here on, so frame i of the first channel is at i * o.canales.
  std::vector<float> salida = LeeCrudo(aire);

  // Default noise level, 55 dB below full scale, about 0.0018.
  double nivel = std::pow(10.0, -55.0 / 20.0);
  // Levels are measured after the chain, which alters them. The noise is set from the loudest
  // appearance, by the RMS of its first channel: a value of 20 puts it at a tenth of that RMS.
  if (o.ruidoBajoSpotDb) {
    double mayor = 0;
    for (const auto &[desde, hasta] : tramos) {
      double suma = 0;
      for (size_t i = desde; i < hasta; ++i) {
        const double v = salida[i * size_t(o.canales)];
        suma += v * v;
      }
      mayor = std::max(mayor, std::sqrt(suma / double(std::max<size_t>(1, hasta - desde))));
    }
    nivel = mayor * std::pow(10.0, -*o.ruidoBajoSpotDb / 20.0);
  }
  std::mt19937 azar(4242);
  std::normal_distribution<float> ruido(0.0f, float(nivel));
  // Each channel gets its own noise, and the clamp keeps the sum within the valid range for
  // samples.
  for (float &v : salida)
    v = std::clamp(v + ruido(azar), -1.0f, 1.0f);

  QStringList rutas;
  FechaHora momento = inicio;
  size_t desde = 0;
  for (qsizetype k = 0; k < duraciones.size(); ++k) {
    const size_t cuadros = size_t(std::llround(duraciones[k] * r));
    // Rounding each duration apart can add up to slightly more than the rounded total; the limit
    // keeps the last cut inside the buffer.
    const size_t hasta = std::min(salida.size() / size_t(o.canales), desde + cuadros);
    const std::vector<float> parte(salida.begin() + std::ptrdiff_t(desde * size_t(o.canales)),
                                   salida.begin() + std::ptrdiff_t(hasta * size_t(o.canales)));
    const QString crudo = tmp.filePath(QStringLiteral("parte%1.raw").arg(k));
    EscribeCrudo(crudo, parte);
    // The folder is looked up for each recording, so a series that crosses the end of a month is
    // split between two folders.
    const QString ruta = arbol.CarpetaMes(momento) + GeneradorGrabaciones::NombreGrabacion(momento);
    Ejecuta(QStringLiteral("ffmpeg"),
            {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"f32le"_s, u"-ar"_s,
             QString::number(r), u"-ac"_s, QString::number(o.canales), u"-i"_s, crudo, u"-c:a"_s,
             u"aac"_s, u"-b:a"_s, r <= 16000 ? u"32k"_s : u"96k"_s, ruta});
    rutas << ruta;
    // The next part begins exactly where this one ended, with no gap or overlap, and its name
    // advances by the same duration: 1.5 s moves it 1500 ms.
    desde = hasta;
    momento = momento.masMs(std::llround(duraciones[k] * 1000.0));
  }
  return rutas;
}

} // namespace AudioAire
