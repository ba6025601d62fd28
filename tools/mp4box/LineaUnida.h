#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Fuente.h"

namespace mp4box {

// Opens the parts of a join in order and checks them before anything is written: the same AAC
// settings, and a recording still being written only as the last part (one in the middle would
// leave a gap in the timeline). Throws ErrorMp4Box with the reason.
std::vector<std::unique_ptr<Fuente>> AbreParte(const std::vector<std::string> &rutas);

// The frames of several recordings, read in order, on one continuous timeline: what a join
// writes, without writing it. The first part keeps its own timeline (its priming included);
// each next part leaves out its encoder delay and starts with the frame whose start lies
// nearest the true end of the audio before it (the sum of the parts' audible lengths), so every
// boundary is placed within half a frame however many parts there are. The last frame of a part
// in the middle plays whole: it is kept only when most of it is audio and not the encoder's
// padding.
class LineaUnida {
public:
  explicit LineaUnida(std::vector<std::unique_ptr<Fuente>> partes);

  const Fuente &primera() const { return *partes_.front(); }
  const Fuente &ultima() const { return *partes_.back(); }
  size_t cuantas() const { return partes_.size(); }

  // Moves the first part so that reading starts a few frames before `muestra` of its timeline
  // (never after it). Only before the first frame is read.
  void AcercaA(int64_t muestra);

  // The next frame, with `pts` and `duracion` on the joined timeline (in samples); false at
  // the end of the last part.
  bool Siguiente(CuadroAac &cuadro);

  // The sources, for keeping (GuardaFuente) once the work is done.
  std::vector<std::unique_ptr<Fuente>> Suelta() { return std::move(partes_); }

private:
  void EmpiezaParte();

  std::vector<std::unique_ptr<Fuente>> partes_;
  size_t parte_ = 0;
  bool iniciada_ = false; // the current part's first frame was chosen
  CuadroAac actual_, siguiente_;
  int64_t desplazamiento_ = 0; // joined timeline = part's timeline + this
  int64_t origen_ = 0;         // where the part's sample 0 lies on the true timeline
  int64_t duracionCuadro_ = 0; // a whole frame of the part, as the frames before the last say
  bool escrito_ = false;       // a frame of this part was given
  int64_t finCuadros_ = 0;     // end of the frames given so far
  int64_t finVerdadero_ = 0;   // end of the audio so far on the true timeline
};

} // namespace mp4box
