#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Audio as the check compares it: mono, 32-bit float, at one rate for every file (Chromaprint's
// own working rate, so that it does not resample again).
inline constexpr int kFrecuenciaAnalisis = 11025;

// What one read (opening the file included) may take: a file that never ends, or a share that
// stalls, fails that read with the reason instead of holding a thread.
inline constexpr int64_t kBytesPorLectura = int64_t(256) << 20;
inline constexpr int64_t kMilisegundosPorLectura = 60'000;

// Decodes `archivo` from sample `desdeSegundos` for at most `segundos` (negative: to the end),
// mixed down to mono and resampled to kFrecuenciaAnalisis. Sample 0 of the result is the
// file's sample at `desdeSegundos` (the resampler's delay is taken out). Empty with `error` set
// when the file cannot be opened, sought or decoded, or the read passes its bounds or
// `detener` answers true.
std::vector<float> DecodificaSenal(const QString &archivo, double desdeSegundos, double segundos,
                                   QString &error, const std::function<bool()> &detener = {});

class DecodificadorAudio;
class RemuestreoSenal;

// DecodificaSenal that keeps the last file open for the next call: the stretches of one hour's
// events are read from the same recording, and opening an hour-long MP4 reads its whole index.
// Its resampler is kept too, started afresh for each call (its filter is costly to make).
// A file is opened anew after a failure, and for a stretch past its end as it was opened (it may
// have grown since). One owner at a time.
class LectorSenal {
public:
  // `detener`, when given, is asked between the file's reads: true ends the read in progress.
  explicit LectorSenal(std::function<bool()> detener = {});
  ~LectorSenal();
  LectorSenal(const LectorSenal &) = delete;
  LectorSenal &operator=(const LectorSenal &) = delete;

  std::vector<float> Decodifica(const QString &archivo, double desdeSegundos, double segundos,
                                QString &error);

private:
  std::function<bool()> detener_;
  QString abierto_;
  std::unique_ptr<DecodificadorAudio> decodificador_;
  std::unique_ptr<RemuestreoSenal> remuestreo_;
};
