// Benchmark of the proof-of-air check on a month: 3,000 commercials of 20 to 60 s over 31 days
// of hourly recordings (44.1 kHz stereo AAC at 96 kb/s, an hour each), checked against their
// masters (MP3) by VerificadorAudio on two threads, as `fedatos-cli verificar-audio` runs it.
// Target: at most 60 s.
//
// The month's 744 recordings are one real hour made through the air chain (eight spots in it,
// one every 7.5 minutes, over a song), linked under every hour's name: every commercial decodes
// its own stretch of a full hour-long file and every recording is measured once, as in a real
// month, but the file's bytes come from the page cache after the first reads (a month of
// distinct files, ~31 GB, would be read from disk or a share: about 1.5 MB per commercial). The
// check keeps a recording open only for the next events of the same name, so the links are
// opened as distinct files.
// Then a batch of 200 of those commercials (40 s margins, the manifest and its hashes) with and
// without the check, in the same run, the least any check that hears each whole spot must pay
// (decoding the 200 spots' logged spans and nothing more) and the check of those 200 alone.
// Target: the check at most 1.5 times that least. Then a library of 5,000 masters (the spots'
// MP3s linked under 5,000 names) indexed once on two threads (target 2 minutes) and read back
// from its cache (under 1 s).
// With FEDATOS_BENCH_UMBRALES set, first the distributions the part thresholds were chosen
// from (see README, "Verificación por audio").
// The targets are for two cores: on a machine with more, the whole run is held to two of them
// (the batch's check, like the manifest's hashing, takes one thread per core it may use).
// Prints one "CIFRA|..." line per figure for bench/run after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "audio/DecodificadorAudio.h"
#include "clips/GeneracionLote.h"
#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "support/ProgramaTemporal.h"
#include "verificacionaudio/HuellaAudio.h"
#include "verificacionaudio/HuellasBiblioteca.h"
#include "verificacionaudio/PartesOidas.h"
#include "verificacionaudio/SenalAudio.h"
#include "verificacionaudio/VerificacionAudio.h"
#include "verificacionaudio/VerificacionLote.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kComerciales = 3000;
constexpr int kDias = 31;
constexpr int kSpots = 8;
constexpr double kSegundosEntreSpots = 450.0;
constexpr int kClipsLote = 200;
constexpr int kMargenLote = 40;

const char *const frases[] = {
    "Mueblerías Bermúdez: salas, comedores y recámaras con doce meses sin intereses.",
    "¿Le duele la espalda? Clínica Santa Fe tiene fisioterapia y consulta el mismo día.",
    "Este fin de semana en Autos del Norte, estrene su camioneta con enganche desde diez por "
    "ciento.",
    "Panadería La Espiga: pan dulce recién horneado cada mañana y pasteles para toda ocasión.",
    "Ferretería El Clavo: herramientas, pintura y material eléctrico a precio de mayoreo.",
    "Óptica Visión Clara: examen de la vista sin costo al comprar sus lentes.",
    "Gimnasio Fuerza Total: inscripción gratis este mes y clases de baile los sábados.",
    "Restaurante Los Arcos: comida corrida de lunes a viernes y mariscos los domingos.",
};

// The batch of the first kClipsLote commercials into `carpeta`, with the audio check or
// without; its wall-clock seconds, or -1 when a clip is missing (or, with the check, a spot is
// not verified).
double Lote(const QList<EventoAudio> &eventos, const QString &grabaciones,
            const QString &biblioteca, const QString &carpeta, bool conVerificacion) {
  PeticionLote p;
  for (int i = 0; i < kClipsLote; ++i) {
    FilaLote f;
    f.seleccionado = true;
    f.evento.id = i + 1;
    f.evento.fecha = eventos[i].inicio;
    f.evento.duracionMs = eventos[i].duracionMs;
    f.evento.archivo = eventos[i].archivo;
    f.evento.tipoAudio = 2;
    f.evento.clave = u"SPOT%1"_s.arg(i);
    f.evento.descripcion = u"Anunciante"_s;
    p.filas.append(f);
  }
  p.filasDataSet = int(p.filas.size());
  p.rutaGrabalia = grabaciones;
  p.nombreEstacion = u"Radio Bench"_s;
  p.idEstacion = 1;
  p.margen = [] { return kMargenLote; };
  p.pideCarpeta = [carpeta](const QString &, const QString &) -> std::optional<QString> {
    return carpeta;
  };
  p.creaCarpeta = true;
  if (conVerificacion)
    p.verificaAudio = VerificacionAudioLote(grabaciones, biblioteca, {});
  QElapsedTimer t;
  t.start();
  const ResultadoLote r = GeneraFedatos(p);
  const double segundos = double(t.nsecsElapsed()) / 1e9;
  int verificados = 0;
  for (const ResultadoAudio &a : r.Audios())
    verificados += a.estado == EstadoAudio::Verificado;
  QTextStream(stdout) << "  " << r.LineaAudio() << Qt::endl;
  if (r.Generados() != kClipsLote || (conVerificacion && verificados != kClipsLote))
    return -1;
  return segundos;
}

// Holds the process to the first two cores it may run on; how many it may run on now.
int DosNucleos() {
  cpu_set_t actual;
  CPU_ZERO(&actual);
  if (sched_getaffinity(0, sizeof actual, &actual) != 0)
    return -1;
  cpu_set_t dos;
  CPU_ZERO(&dos);
  for (int c = 0, tomados = 0; c < CPU_SETSIZE && tomados < 2; ++c)
    if (CPU_ISSET(c, &actual)) {
      CPU_SET(c, &dos);
      ++tomados;
    }
  if (sched_setaffinity(0, sizeof dos, &dos) != 0)
    return CPU_COUNT(&actual);
  return CPU_COUNT(&dos);
}

// The least any check that hears each spot must do: decode the logged span of the first
// kClipsLote commercials, and nothing else (no margin, no resampling, no fingerprint), on two
// threads, each keeping its hour's recording open. Its wall-clock seconds, or -1 on a failure.
double SoloDecodificar(const QList<EventoAudio> &eventos, const ArbolGrabador &arbol,
                       FechaHora mes) {
  std::atomic<int> siguiente{0}, fallos{0};
  const auto trabajador = [&] {
    DecodificadorAudio d;
    QString abierto;
    std::vector<int16_t> muestras;
    for (int i; (i = siguiente.fetch_add(1)) < kClipsLote;) {
      const EventoAudio &e = eventos[i];
      const qint64 segundoEnHora = mes.msHasta(e.inicio) / 1000 % 3600;
      const FechaHora inicioHora = e.inicio.masSegundos(-segundoEnHora);
      const QString archivo =
          arbol.CarpetaMes(inicioHora) + GeneradorGrabaciones::NombreGrabacion(inicioHora);
      if (archivo != abierto) {
        if (d.Abre(archivo, true) != 0) {
          ++fallos;
          continue;
        }
        abierto = archivo;
      }
      const int64_t n = e.duracionMs * d.Frecuencia() / 1000;
      muestras.resize(size_t(n));
      if (!d.Busca(segundoEnHora * d.Frecuencia()) || d.Lee(muestras.data(), n) != n)
        ++fallos;
    }
  };
  QElapsedTimer t;
  t.start();
  std::thread a(trabajador), b(trabajador);
  a.join();
  b.join();
  return fallos == 0 ? double(t.nsecsElapsed()) / 1e9 : -1;
}

double CargaMedia() {
  double carga[1] = {0};
  return getloadavg(carga, 1) == 1 ? carga[0] : -1;
}

// CPU seconds of the whole process (every thread): what the work costs on an idle machine.
double SegundosCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Sox(const QStringList &argumentos) {
  QProcess p;
  p.start(u"sox"_s, argumentos);
  p.waitForFinished(-1);
}

// What the parts of a master measure where it aired and where it did not: the waveform's
// correlation and the fingerprint's bit error rate of every part, by whether that part truly
// aired there (parts astride a cut are left out). Prints the distributions the thresholds
// were chosen from.
void MideUmbrales(const QString &carpeta, const QString &cancion, QTextStream &out) {
  QDir().mkpath(carpeta);
  const QStringList versiones = AudioAire::CreaVersiones(carpeta);
  const QString a = versiones[0];
  const QString otro = AudioAire::CreaSpotsDePrueba(carpeta)[1];
  const double largo = AudioAire::Segundos(a);
  const QString mitad = carpeta + u"/a-mitad.wav"_s, inicio = carpeta + u"/a-inicio.wav"_s,
                fin = carpeta + u"/a-fin.wav"_s, medio = carpeta + u"/o-medio.wav"_s,
                voz = AudioAire::CreaSpot(carpeta, u"locutor"_s,
                                          u"Y seguimos con más música en su estación."_s, 30),
                vozCorta = carpeta + u"/locutor-3s.wav"_s, locutor = carpeta + u"/a-locutor.wav"_s,
                tempo = carpeta + u"/a-tempo.wav"_s;
  Sox({a, mitad, u"trim"_s, u"0"_s, QString::number(largo / 2)});
  Sox({a, inicio, u"trim"_s, u"0"_s, QString::number(0.4 * largo)});
  Sox({a, fin, u"trim"_s, QString::number(0.6 * largo)});
  Sox({otro, medio, u"trim"_s, u"3"_s, QString::number(0.2 * largo)});
  Sox({voz, vozCorta, u"trim"_s, u"0.4"_s, u"3"_s});
  Sox({u"-m"_s, u"-v"_s, u"0.7"_s, a, u"-v"_s, u"0.7"_s,
       u"|sox "_s + vozCorta + u" -p pad "_s + QString::number(largo - 3.0), locutor});
  Sox({a, tempo, u"tempo"_s, u"1.04"_s, u"rate"_s, u"22050"_s});
  QString error;
  const std::vector<float> master = DecodificaSenal(a, 0, -1, error);
  const std::vector<uint32_t> huella = HuellaCruda(master);

  struct Caso {
    const char *nombre;
    QList<AudioAire::Aparicion> apariciones;
    double desde, hasta; // seconds of the master that aired
    double ruidoDb;
  };
  const double s0 = 30.0;
  const QList<Caso> casos = {
      {"completo", {{a, s0}}, 0, largo, 0},
      {"cortado a la mitad", {{mitad, s0}}, 0, largo / 2, 0},
      {"el medio reemplazado",
       {{inicio, s0}, {medio, s0 + 0.4 * largo}, {fin, s0 + 0.6 * largo}},
       -1,
       -1,
       0},
      {"el locutor encima de los últimos 3 s", {{locutor, s0}}, 0, largo, 0},
      {"ruido a 5 dB", {{a, s0}}, 0, largo, 5.0},
      {"tempo 1.04", {{tempo, s0}}, 0, largo, 0},
      {"otro spot", {{otro, s0}}, 0, 0, 0},
  };
  std::vector<double> nccSi, nccNo, bitsSi, bitsNo;
  int oidasSi = 0, oidasNo = 0;
  int arbolN = 0;
  for (const Caso &c : casos)
    for (const int hz : {44100, 8000}) {
      ArbolGrabador arbol(carpeta + u"/umbral%1"_s.arg(++arbolN));
      AudioAire::OpcionesAire o;
      o.frecuencia = hz;
      o.canales = hz > 16000 ? 2 : 1;
      o.relleno = cancion;
      if (c.ruidoDb > 0)
        o.ruidoBajoSpotDb = c.ruidoDb;
      const QString grabacion = AudioAire::EscribeAire(arbol, FechaHora::de(2024, 3, 1, 10, 0, 0),
                                                       {90.0}, c.apariciones, o)
                                    .first();
      const std::vector<float> tramo = DecodificaSenal(grabacion, s0 - 15, largo + 30, error);
      const Escucha e = EscuchaMaster(master, huella, tramo, HuellaCruda(tramo), 0.3);
      const auto tramos = e.Tramos();
      const size_t n = e.partes.size();
      for (size_t p = 0; p < n; ++p) {
        const double d = largo * double(p) / double(n), h = largo * double(p + 1) / double(n);
        bool aire = false, fuera = false;
        if (c.desde < 0) { // the middle replaced
          aire = h <= 0.4 * largo || d >= 0.6 * largo;
          fuera = d >= 0.4 * largo && h <= 0.6 * largo;
        } else {
          aire = d >= c.desde && h <= c.hasta;
          fuera = h <= c.desde || d >= c.hasta;
        }
        const ParteOida &x = e.partes[p];
        if (aire) {
          nccSi.push_back(x.correlacion);
          bitsSi.push_back(x.errorBits);
          oidasSi += x.oida ? 1 : 0;
        } else if (fuera) {
          nccNo.push_back(x.correlacion);
          bitsNo.push_back(x.errorBits);
          oidasNo += x.oida ? 1 : 0;
        }
      }
      out << "  " << c.nombre << ", " << hz << " Hz: " << e.Oidas() << " de " << n
          << " partes oídas, escala " << QString::number(e.escala, 'f', 3) << Qt::endl;
    }
  // Where the line lies for the announcer over the last 3 s: louder and louder over the spot
  // (the chain's compressor then brings the sum down), until a part is no longer heard.
  for (const int db : {0, 6, 12, 18, 24}) {
    const QString mezcla = carpeta + u"/a-locutor-%1.wav"_s.arg(db);
    Sox({u"-m"_s, u"-v"_s, u"0.12"_s, a, u"-v"_s, QString::number(0.12 * std::pow(10.0, db / 20.0)),
         u"|sox "_s + vozCorta + u" -p pad "_s + QString::number(largo - 3.0), mezcla});
    for (const int hz : {44100, 8000}) {
      ArbolGrabador arbol(carpeta + u"/umbral%1"_s.arg(++arbolN));
      AudioAire::OpcionesAire o;
      o.frecuencia = hz;
      o.canales = hz > 16000 ? 2 : 1;
      o.relleno = cancion;
      const QString grabacion = AudioAire::EscribeAire(arbol, FechaHora::de(2024, 3, 1, 10, 0, 0),
                                                       {90.0}, {{mezcla, s0}}, o)
                                    .first();
      const std::vector<float> tramo = DecodificaSenal(grabacion, s0 - 15, largo + 30, error);
      const Escucha e = EscuchaMaster(master, huella, tramo, HuellaCruda(tramo), 0.3);
      out << "  locutor " << db << " dB sobre el spot en sus últimos 3 s, " << hz
          << " Hz: " << e.Oidas() << " de " << e.partes.size() << " partes oídas" << Qt::endl;
    }
  }
  const auto cuantil = [](std::vector<double> v, double q) {
    if (v.empty())
      return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
  };
  out << "Partes que salieron al aire (" << nccSi.size() << "): correlación mín "
      << QString::number(cuantil(nccSi, 0), 'f', 3) << ", 5 % "
      << QString::number(cuantil(nccSi, 0.05), 'f', 3) << ", mediana "
      << QString::number(cuantil(nccSi, 0.5), 'f', 3) << "; bits distintos mediana "
      << QString::number(cuantil(bitsSi, 0.5), 'f', 3) << ", 95 % "
      << QString::number(cuantil(bitsSi, 0.95), 'f', 3) << ", máx "
      << QString::number(cuantil(bitsSi, 1.0), 'f', 3) << "; oídas " << oidasSi << Qt::endl;
  out << "Partes que no salieron (" << nccNo.size() << "): correlación máx "
      << QString::number(cuantil(nccNo, 1.0), 'f', 3) << ", 95 % "
      << QString::number(cuantil(nccNo, 0.95), 'f', 3) << ", mediana "
      << QString::number(cuantil(nccNo, 0.5), 'f', 3) << "; bits distintos mín "
      << QString::number(cuantil(bitsNo, 0), 'f', 3) << ", 5 % "
      << QString::number(cuantil(bitsNo, 0.05), 'f', 3) << ", mediana "
      << QString::number(cuantil(bitsNo, 0.5), 'f', 3) << "; oídas " << oidasNo << Qt::endl;
  // The rule (heard: correlation at least kCorrelacionParte, or bits at most a threshold) on
  // these parts, for a few bit thresholds.
  for (const double umbral : {0.15, 0.18, 0.20, 0.22, 0.25, 0.30}) {
    int si = 0, no = 0;
    for (size_t i = 0; i < nccSi.size(); ++i)
      si += nccSi[i] >= kCorrelacionParte || bitsSi[i] <= umbral ? 1 : 0;
    for (size_t i = 0; i < nccNo.size(); ++i)
      no += nccNo[i] >= kCorrelacionParte || bitsNo[i] <= umbral ? 1 : 0;
    out << "  bits <= " << QString::number(umbral, 'f', 2) << ": oídas " << si << " de "
        << nccSi.size() << " que salieron, " << no << " de " << nccNo.size() << " que no"
        << Qt::endl;
  }
  out << "CIFRA|umbral de correlación de una parte|" << kCorrelacionParte
      << "|máx. de las que no salieron / mín. de las que salieron|"
      << QString::number(cuantil(nccNo, 1.0), 'f', 3) << " / "
      << QString::number(cuantil(nccSi, 0), 'f', 3) << "|entre ambos\n";
}

// The library index: `masters` names under `carpeta` (hard links of the spots' masters, read
// from the page cache), indexed on two threads into a fresh cache, then read back from it.
void MideIndice(const QString &carpeta, const QString &biblioteca, int masters, QTextStream &out) {
  QDir().mkpath(carpeta);
  const QStringList originales = QDir(biblioteca).entryList({u"*.mp3"_s}, QDir::Files);
  for (int i = 0; i < masters; ++i) {
    const QString origen = biblioteca + u'/' + originales[i % originales.size()];
    const QString nombre = carpeta + u"/M%1.mp3"_s.arg(i, 5, 10, QLatin1Char('0'));
    if (::link(QFile::encodeName(origen).constData(), QFile::encodeName(nombre).constData()) != 0)
      QFile::copy(origen, nombre);
  }
  const QString cache = carpeta + u"/../indice.db"_s;
  QElapsedTimer t;
  t.start();
  const HuellasBiblioteca primera = HuellasBiblioteca::Carga(BibliotecaAudios(carpeta), cache, 2);
  const double indexar = double(t.nsecsElapsed()) / 1e9;
  t.restart();
  const HuellasBiblioteca segunda = HuellasBiblioteca::Carga(BibliotecaAudios(carpeta), cache, 2);
  const double leer = double(t.nsecsElapsed()) / 1e9;
  out << "Biblioteca de " << masters << " audios: indexada en " << QString::number(indexar, 'f', 1)
      << " s (" << primera.Calculadas() << " huellas), leída del caché en "
      << QString::number(leer, 'f', 2) << " s (" << segunda.Calculadas() << " huellas)."
      << Qt::endl;
  out << "CIFRA|índice de una biblioteca de " << masters << " audios, 2 hilos|"
      << QString::number(indexar, 'f', 1) << " s|leído del caché|" << QString::number(leer, 'f', 2)
      << " s|<= 120 s / < 1 s\n";
}

} // namespace

int main(int argc, char **argv) {
  // Before any thread starts, so that every one inherits it.
  const int nucleos = DosNucleos();
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  out << "Núcleos usados: " << nucleos << " (de " << sysconf(_SC_NPROCESSORS_ONLN) << ")."
      << Qt::endl;
  ProgramaTemporal programa;
  AsignaParametros({u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s});
  const QDir raiz(programa.carpeta());
  const QString fuentes = raiz.filePath(u"fuentes"_s), biblioteca = raiz.filePath(u"audios"_s);
  QDir().mkpath(fuentes);
  QDir().mkpath(biblioteca);

  // Spots of 20 to 60 s: three to nine sentences, each spot over its own jingle.
  QStringList spots;
  for (int i = 0; i < kSpots; ++i) {
    QString texto;
    for (int k = 0; k < 3 + i * 6 / (kSpots - 1); ++k)
      texto += QString::fromUtf8(frases[(i + k) % kSpots]) + u' ';
    spots << AudioAire::CreaSpot(fuentes, u"spot%1"_s.arg(i), texto, 11 + i);
    AudioAire::ExportaMaster(spots.last(), biblioteca + u"/SPOT%1.mp3"_s.arg(i));
  }
  const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 200.0, 5);
  if (qEnvironmentVariableIsSet("FEDATOS_BENCH_UMBRALES")) {
    out << "Partes de un master, al aire y no, por la cadena de aire..." << Qt::endl;
    MideUmbrales(raiz.filePath(u"umbrales"_s), cancion, out);
  }

  out << "Haciendo una hora de aire con " << kSpots << " spots..." << Qt::endl;
  const FechaHora mes = FechaHora::de(2024, 3, 1);
  ArbolGrabador arbol(raiz.filePath(u"grabaciones"_s));
  AudioAire::OpcionesAire o;
  o.relleno = cancion;
  QList<AudioAire::Aparicion> apariciones;
  QList<double> segundosSpot;
  for (int i = 0; i < kSpots; ++i) {
    apariciones.append({spots[i], 60.0 + i * kSegundosEntreSpots + 0.137 * i});
    segundosSpot << AudioAire::Segundos(spots[i]);
  }
  const QString plantilla = AudioAire::EscribeAire(arbol, mes, {3600.0}, apariciones, o).first();
  // Hard links: the month takes one hour's room on disk.
  const int horas = kDias * 24;
  for (int h = 1; h < horas; ++h) {
    const FechaHora inicio = mes.masSegundos(qint64(h) * 3600);
    const QString nombre = arbol.CarpetaMes(inicio) + GeneradorGrabaciones::NombreGrabacion(inicio);
    if (::link(QFile::encodeName(plantilla).constData(), QFile::encodeName(nombre).constData()) !=
            0 &&
        !QFile::copy(plantilla, nombre)) {
      out << "no se pudo hacer " << nombre << '\n';
      return 1;
    }
  }

  // About four commercials an hour, each logged at the whole second before its spot aired.
  QList<EventoAudio> eventos;
  for (int k = 0; k < kComerciales; ++k) {
    const int hora = k * (kDias * 24) / kComerciales;
    const int spot = (k * 3 + hora) % kSpots;
    EventoAudio e;
    const double aire = apariciones[spot].segundo;
    e.inicio = mes.masSegundos(qint64(hora) * 3600 + qint64(aire));
    e.duracionMs = qint64(std::ceil(segundosSpot[spot])) * 1000;
    e.archivo = uR"(C:\Voxeta\Comerciales\SPOT%1.mp3)"_s.arg(spot);
    eventos.append(e);
  }
  qint64 minimo = 1'000'000, maximo = 0;
  for (const EventoAudio &e : eventos) {
    minimo = std::min(minimo, e.duracionMs);
    maximo = std::max(maximo, e.duracionMs);
  }
  out << kComerciales << " comerciales de " << minimo / 1000 << " a " << maximo / 1000 << " s en "
      << horas << " grabaciones de una hora." << Qt::endl;

  QElapsedTimer t;
  t.start();
  const double cpu0 = SegundosCpu();
  VerificadorAudio verificador(arbol.raiz(), BibliotecaAudios(biblioteca));
  const QList<ResultadoAudio> r = verificador.Verifica(eventos, 2, [&](int n) {
    if (n % 500 == 0)
      out << "  " << n << " en " << QString::number(double(t.nsecsElapsed()) / 1e9, 'f', 1) << " s"
          << Qt::endl;
  });
  const double segundos = double(t.nsecsElapsed()) / 1e9;
  const double cpu = SegundosCpu() - cpu0;
  int verificados = 0;
  for (const ResultadoAudio &x : r)
    verificados += x.estado == EstadoAudio::Verificado;
  int cuantos = 0;
  const qint64 mediana = MedianaDesfase(r, &cuantos);
  out << "Verificados " << verificados << " de " << r.size() << "; mediana del desfase " << mediana
      << " ms." << Qt::endl;
  out << "Mes completo con 2 hilos: " << QString::number(segundos, 'f', 1) << " s ("
      << QString::number(segundos * 1000.0 / kComerciales, 'f', 1) << " ms por comercial); "
      << "CPU " << QString::number(cpu, 'f', 1) << " s ("
      << QString::number(cpu * 1000.0 / kComerciales, 'f', 1)
      << " ms por comercial, la mitad en dos núcleos libres: " << QString::number(cpu / 2.0, 'f', 1)
      << " s)." << Qt::endl;

  // The same work on one thread, over the first 300 commercials: what the pool gains.
  const QList<EventoAudio> muestra = eventos.mid(0, 300);
  t.restart();
  VerificadorAudio uno(arbol.raiz(), BibliotecaAudios(biblioteca));
  uno.Verifica(muestra, 1);
  const double unHilo = double(t.nsecsElapsed()) / 1e9 * 1000.0 / muestra.size();
  out << "Un hilo: " << QString::number(unHilo, 'f', 1) << " ms por comercial." << Qt::endl;

  if (verificados != kComerciales) {
    out << "la verificación no encontró todos los spots\n";
    return 1;
  }

  // The batch with and without the check, in the same run, each twice in turn (the second
  // pair is reported: the first one warms the page cache and the decoders alike).
  out << "Lote de " << kClipsLote << " fedatos (margen " << kMargenLote
      << " s), sin y con verificación por audio..." << Qt::endl;
  double sin = 0, con = 0;
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    sin =
        Lote(eventos, arbol.raiz(), biblioteca, raiz.filePath(u"lote_sin_%1"_s.arg(vuelta)), false);
    con =
        Lote(eventos, arbol.raiz(), biblioteca, raiz.filePath(u"lote_con_%1"_s.arg(vuelta)), true);
    if (sin < 0 || con < 0) {
      out << "el lote no hizo todos los fedatos o no verificó todos los spots\n";
      return 1;
    }
    out << "  vuelta " << vuelta + 1 << ": sin verificación " << QString::number(sin, 'f', 2)
        << " s, con verificación " << QString::number(con, 'f', 2) << " s (+"
        << QString::number((con / sin - 1.0) * 100.0, 'f', 0) << " %); carga media "
        << QString::number(CargaMedia(), 'f', 2) << Qt::endl;
  }
  const double decodificar = SoloDecodificar(eventos, arbol, mes);
  if (decodificar < 0) {
    out << "no se pudo decodificar el audio de los spots del lote\n";
    return 1;
  }
  // The check of the same 200 spots alone (masters decoded and library indexed included),
  // against that least.
  t.restart();
  VerificadorAudio solo(arbol.raiz(), BibliotecaAudios(biblioteca), raiz.filePath(u"solo.db"_s));
  solo.Verifica(eventos.mid(0, kClipsLote), 2);
  const double verificar200 = double(t.nsecsElapsed()) / 1e9;
  out << "Verificar los " << kClipsLote
      << " spots del lote, 2 hilos: " << QString::number(verificar200, 'f', 2) << " s, "
      << QString::number(verificar200 / decodificar, 'f', 2)
      << " veces lo mínimo (solo decodificar)." << Qt::endl;
  MideIndice(raiz.filePath(u"biblioteca5000"_s), biblioteca, 5000, out);
  out << "Solo decodificar el audio de los " << kClipsLote
      << " spots del lote, 2 hilos: " << QString::number(decodificar, 'f', 2) << " s (+"
      << QString::number(decodificar / sin * 100.0, 'f', 0)
      << " % del lote sin verificación: lo mínimo que añade oír cada spot entero)." << Qt::endl;
  out << "CIFRA|verificación de un mes, 3000 comerciales, 2 hilos|"
      << QString::number(segundos, 'f', 1) << " s|por comercial, 1 hilo × 3000|"
      << QString::number(unHilo * kComerciales / 1000.0, 'f', 1) << " s|<= 60 s\n";
  out << "CIFRA|verificación de un mes, CPU / 2 núcleos|" << QString::number(cpu / 2.0, 'f', 1)
      << " s|tiempo real, 2 hilos|" << QString::number(segundos, 'f', 1) << " s|<= 60 s\n";
  out << "CIFRA|verificación, por comercial, 2 hilos|"
      << QString::number(segundos * 1000.0 / kComerciales, 'f', 1) << " ms|por comercial, 1 hilo|"
      << QString::number(unHilo, 'f', 1) << " ms|<= 60 ms\n";
  out << "CIFRA|lote de 200 fedatos con verificación por audio|" << QString::number(con, 'f', 2)
      << " s|el mismo lote sin verificación|" << QString::number(sin, 'f', 2) << " s|<= 1.25\n";
  out << "CIFRA|solo decodificar el audio de los 200 spots, 2 hilos|"
      << QString::number(decodificar, 'f', 2) << " s|el mismo lote sin verificación|"
      << QString::number(sin, 'f', 2) << " s|lo mínimo que añade la verificación\n";
  out << "CIFRA|verificar los 200 spots, 2 hilos|" << QString::number(verificar200, 'f', 2)
      << " s|solo decodificarlos|" << QString::number(decodificar, 'f', 2) << " s|<= 1.5\n";
  return 0;
}
