#pragma once

#include <QString>

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Decodes one audio file with FFmpeg into interleaved signed 16-bit samples at the file's own
// rate, with the file's channels or mixed down to mono. Sample 0 is the first audible sample:
// encoder priming and the padding after the last sample (the MP4 edit list) are left out, so
// the length is exact. Seeks are sample-exact: decoding restarts a few frames early and the
// samples before the target are dropped, so a seek then a read gives what reading straight
// through gives (AAC's noise substitution draws from a generator that runs on from the start of
// the file, so noise-filled bands may differ in the last bit). Not thread-safe; one owner at a
// time.
class DecodificadorAudio {
public:
  DecodificadorAudio();
  ~DecodificadorAudio();
  DecodificadorAudio(const DecodificadorAudio &) = delete;
  DecodificadorAudio &operator=(const DecodificadorAudio &) = delete;

  // Opens the file; returns 0 or an error code of CodigoErrorAudio.
  int Abre(const QString &archivo, bool mono);

  // Bounds on what opening and reading may take from now on: at most `bytes` read from the
  // file and `milisegundos` of wall clock (0: no bound), and a stop when `detener` answers
  // true. FFmpeg asks between reads, so a file that never ends (a device, a stalled share)
  // fails the open or read in progress. Agotado() says whether a bound ended the last one.
  struct Limites {
    int64_t bytes = 0;
    int64_t milisegundos = 0;
    std::function<bool()> detener;
  };
  void Limita(Limites limites);
  bool Agotado() const { return agotado_; }

  int Canales() const { return canales_; }
  int Frecuencia() const { return frecuencia_; }
  // Length in sample frames (one sample per channel).
  int64_t Muestras() const { return total_; }
  // Index of the next sample frame a read returns.
  int64_t Posicion() const { return posicion_; }

  // Moves to sample frame `muestra` (0..Muestras()); false when outside the file or the file
  // cannot seek there.
  bool Busca(int64_t muestra);
  // Reads up to `maximo` sample frames into `destino` (maximo * Canales() values). Returns the
  // frames read: fewer than asked only at the end; 0 at the end; -1 on a decoding failure.
  int64_t Lee(int16_t *destino, int64_t maximo);

private:
  enum class Paso { Muestras, Fin, Error };
  Paso DecodificaSiguiente();
  bool Convierte(AVFrame *cuadro, int64_t indice);
  int64_t CuentaMuestras();

  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> formato_;
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> codec_;
  std::unique_ptr<SwrContext, void (*)(SwrContext *)> conversor_;
  std::unique_ptr<AVPacket, void (*)(AVPacket *)> paquete_;
  std::unique_ptr<AVFrame, void (*)(AVFrame *)> cuadro_;

  static int Interrumpe(void *decodificador);

  Limites limites_;
  QElapsedTimer reloj_;
  int64_t bytesAlLimitar_ = 0;
  AVFormatContext *abriendo_ = nullptr; // the context being opened or open, for Interrumpe
  bool agotado_ = false;

  int flujo_ = -1;
  int canales_ = 0;
  int frecuencia_ = 0;
  bool mono_ = false;
  int64_t origen_ = 0; // stream timestamp of sample 0
  int64_t total_ = 0;
  int64_t posicion_ = 0;
  int64_t siguienteIndice_ = -1; // sample index expected for a frame without timestamp
  bool finEntrada_ = false;      // the demuxer has no more packets (decoder drained or draining)

  // The converter's output for one frame, kept to spare an allocation per frame.
  std::vector<int16_t> convertidas_;
  // Converted samples not yet handed out, starting at sample index pendienteIndice_.
  std::vector<int16_t> pendiente_;
  size_t pendienteInicio_ = 0; // in sample frames
  int64_t pendienteIndice_ = 0;

  // Input format the converter was made for.
  int convFormato_ = -1, convCanales_ = 0, convFrecuencia_ = 0;
  uint64_t convMascara_ = 0;
};
