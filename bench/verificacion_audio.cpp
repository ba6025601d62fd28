// Benchmark of the proof-of-air check on a month: 3,000 commercials of 20 to 60 s over 31 days
// of hourly recordings (44.1 kHz stereo AAC at 96 kb/s, an hour each), checked against their
// masters (MP3) by VerificadorAudio on two threads, as `fedatos-cli verificar-audio` runs it.
//
// The month's 744 recordings are one real hour made through the air chain (eight spots in it,
// one every 7.5 minutes, over a song), linked under every hour's name: every commercial decodes
// its own stretch of a full hour-long file and every recording is measured once, as in a real
// month, but the file's bytes come from the page cache after the first reads (a month of
// distinct files, ~31 GB, would be read from disk or a share: about 1.5 MB per commercial). The
// check keeps a recording open only for the next events of the same name, so the links are
// opened as distinct files.
// Then a batch of 200 of those commercials (40 s margins, the manifest and its hashes) with and
// without the check, in the same run: the check from the batch's worker before the clips are
// cut, as the window and `fedatos-cli generar --audios` run it. Target: the check adds at most
// 25 % to a batch. Beside it, the least any check that hears each whole spot adds: decoding the
// 200 spots' logged spans and nothing more.
// The targets are for two cores: on a machine with more, the whole run is held to two of them
// (the batch's check, like the manifest's hashing, takes one thread per core it may use).
// Prints one "CIFRA|..." line per figure for bench/run after a readable summary.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <atomic>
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
  out << "Solo decodificar el audio de los " << kClipsLote
      << " spots del lote, 2 hilos: " << QString::number(decodificar, 'f', 2) << " s (+"
      << QString::number(decodificar / sin * 100.0, 'f', 0)
      << " % del lote sin verificación: lo mínimo que añade oír cada spot entero)." << Qt::endl;
  out << "CIFRA|verificación de un mes, 3000 comerciales, 2 hilos|"
      << QString::number(segundos, 'f', 1) << " s|por comercial, 1 hilo × 3000|"
      << QString::number(unHilo * kComerciales / 1000.0, 'f', 1) << " s|<= 180 s\n";
  out << "CIFRA|verificación de un mes, CPU / 2 núcleos|" << QString::number(cpu / 2.0, 'f', 1)
      << " s|tiempo real, 2 hilos|" << QString::number(segundos, 'f', 1) << " s|<= 180 s\n";
  out << "CIFRA|verificación, por comercial, 2 hilos|"
      << QString::number(segundos * 1000.0 / kComerciales, 'f', 1) << " ms|por comercial, 1 hilo|"
      << QString::number(unHilo, 'f', 1) << " ms|<= 60 ms\n";
  out << "CIFRA|lote de 200 fedatos con verificación por audio|" << QString::number(con, 'f', 2)
      << " s|el mismo lote sin verificación|" << QString::number(sin, 'f', 2) << " s|<= 1.25\n";
  out << "CIFRA|solo decodificar el audio de los 200 spots, 2 hilos|"
      << QString::number(decodificar, 'f', 2) << " s|el mismo lote sin verificación|"
      << QString::number(sin, 'f', 2) << " s|lo mínimo que añade la verificación\n";
  return 0;
}
