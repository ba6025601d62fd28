#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Argumentos.h"
#include "AudioDecodificado.h"
#include "Fuente.h"
#include "Recursos.h"

namespace mp4box {

// The output .m4a: written under a temporary name in the destination's folder and renamed
// over the destination only by Termina(), once it decodes whole to the frames written, so that
// a failed run leaves no file. Frames are given
// on the output timeline in samples; frames before 0 become hidden pre-roll behind the edit
// list that the muxer writes from the first frame's negative time; a last frame shorter than a
// frame is stored whole, its end left out by the edit list. Tags with a value become the file's
// iTunes metadata (the ilst atoms the mov muxer writes for its standard keys). The file's
// creation time is when it was written.
class Destino {
public:
  Destino(const std::string &ruta, const AVCodecParameters *parametros,
          const std::vector<mp4box::Etiqueta> &etiquetas = {});
  ~Destino();
  Destino(const Destino &) = delete;
  Destino &operator=(const Destino &) = delete;

  void Escribe(CuadroAac &cuadro, int64_t pts, int64_t duracion);
  // Returns the audio the file decodes to (checked against the frames written).
  AudioDecodificado Termina();

private:
  void Descarta(); // closes and deletes the temporary file
  void EscribePaquete(AVPacket *p, int64_t pts, int64_t duracion);
  AudioDecodificado CompruebaDecodificado(int64_t finAudible) const;

  std::string ruta_, temporal_;
  SalidaAv salida_;
  AVStream *flujo_ = nullptr;
  int frecuencia_ = 0;
  int64_t cuadro_ = 1024; // samples of one codec frame
  int64_t cuadros_ = 0;
  bool terminado_ = false;
  // MP4 (ISO family): the last frame is stored whole and the edit list ends the audio where it
  // ends (decoders that judge a frame by its stored length drop a shortened last frame).
  bool isoBmff_ = false;
  // The frame given last, written when the next one comes or at the end: whether it is the
  // last one is known only then.
  PaqueteAv pendiente_;
  bool hayPendiente_ = false;
  int64_t ptsPendiente_ = 0, duracionPendiente_ = 0;
};

// Sets the audible end of the single-track MP4 file `ruta` (written by Destino, index last) to
// `finAudible` samples at `frecuencia`: its edit list's end and the track's length (the movie's
// length also counts the hidden pre-roll, for readers that measure it on the media).
void TerminaAudioEn(const std::string &ruta, int64_t finAudible, int frecuencia);

} // namespace mp4box
