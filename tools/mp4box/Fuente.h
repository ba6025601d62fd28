#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Recursos.h"

namespace mp4box {

// One AAC frame as the listener's timeline places it: `pts` is the first sample it yields
// (in samples at the stream's rate, negative for the encoder's priming), `duracion` how many
// of its samples are audible (the last frame may be shorter than a frame).
struct CuadroAac {
  PaqueteAv paquete;
  int64_t pts = 0;
  int64_t duracion = 0;
  int64_t fin() const { return pts + duracion; }
};

// An .m4a opened for stream copy: the AAC track's frames in order, with the file's edit list
// and encoder delay already applied to their times (libavformat's mov demuxer does this).
// Opening refuses a missing, empty, unreadable or truncated file and a file without AAC audio.
// A fragmented recording that is still being written is read up to its last complete fragment.
class Fuente {
public:
  explicit Fuente(const std::string &ruta);

  const std::string &ruta() const { return ruta_; }
  const AVCodecParameters *parametros() const { return flujo_->codecpar; }
  int frecuencia() const { return flujo_->codecpar->sample_rate; }
  int canales() const { return flujo_->codecpar->ch_layout.nb_channels; }
  // Audible length in seconds as the container declares it (0 when unknown); for a recording
  // still being written, the length of its complete fragments.
  double segundosDeclarados() const;
  // One codec frame and one tick of the track's clock, in seconds.
  double segundosCuadro() const;
  double segundosTic() const { return av_q2d(flujo_->time_base); }
  // Whether the file is a fragmented recording whose last fragment is not complete yet.
  bool grabandose() const { return limite_ >= 0; }

  // Moves so that the next frames read start a few frames before `muestra` (never after it);
  // reading from the start is the fallback when the file cannot seek. AcercaA(0): the start.
  void AcercaA(int64_t muestra);

  // The next frame; false at the end of the track.
  bool Siguiente(CuadroAac &cuadro);

private:
  void CompruebaCompleto(int64_t tamano);
  void CompruebaTiempos();
  // Refuses a frame whose time or length no real AAC track gives (see CompruebaTiempos).
  void CompruebaCuadro(const CuadroAac &cuadro);
  void CompruebaPaso(int64_t a, int64_t b) const;
  bool Lee(AVPacket *p); // the next packet of the track, none past `limite_`
  int64_t Muestras(int64_t ts) const;

  std::string ruta_;
  EntradaAv entrada_;
  AVStream *flujo_ = nullptr;
  int64_t limite_ = -1;     // where the unfinished fragment starts (bytes); -1: none
  int64_t finCompleto_ = 0; // end of the complete fragments, in samples
  PaqueteAv reserva_;       // a packet read ahead, to learn when the one before it ends
  bool hayReserva_ = false;
  bool leido_ = false; // frames were read: the start is no longer where reading goes on
  // One codec frame in samples at the track's rate (1024 or 960; twice that when the rate
  // stated is SBR's output rate).
  int64_t cuadro_ = 1024;
  double ticMuestras_ = 0;          // one tick of the track's clock, in samples
  int64_t ptsAnterior_ = INT64_MIN; // the frame given before, for the step between frames
};

// Opens a source, or takes back one kept by GuardaFuente for the same file if the file has not
// changed since (size and modification time): a batch cuts many clips from the same hours, and
// each hour's index is read once. Throws as the constructor does.
std::unique_ptr<Fuente> AbreFuente(const std::string &ruta);
// Keeps a finished recording's source for the next AbreFuente (the last few are kept).
void GuardaFuente(std::unique_ptr<Fuente> fuente);
// What the sources' reads ask, on the reading thread, whether to stop (FFmpeg's interrupt
// callback): a read stopped so fails with "se interrumpió la lectura". None by default; the
// program that calls the tool in-process gives its cancellation.
void AsignaInterrupcion(bool (*parar)());
// The interrupt callback that asks it, for any file the tool opens.
AVIOInterruptCB Interrupcion();
// Walks the file's top-level boxes. For a fragmented file (one with "moof" boxes) that ends
// inside a fragment, returns where that fragment starts; otherwise -1. A source reads a file's
// frames up to there; a file that is not fragmented and whose index names a frame past its end
// is refused whole as truncated (whoever reports what can be cut applies the same rule).
int64_t InicioFragmentoIncompleto(const std::string &ruta, int64_t tamano);
// How many times this process has read a file's index (opened a source that was not kept).
long long IndicesLeidos();

} // namespace mp4box
