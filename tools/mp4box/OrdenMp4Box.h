#pragma once

#include <optional>
#include <string>
#include <vector>

// What one run of the clip tool gives: its exit code (0 only on success), what it prints on
// standard output and its error message (without the "mp4box: " prefix the executable adds).
struct ResultadoOrdenMp4Box {
  int codigo = 1;
  std::string salida;
  std::string error;
};

// Runs one command of the clip tool in the calling process, given as the arguments that follow
// the program's name (MP4Box's syntax: -splitx S:E IN -out OUT [-tmp DIR] [-itags TAGS],
// -cat B A -out OUT, -version). The mp4box executable is this call and nothing more, so both write
// the same bytes. Paths are the file system's bytes. Safe to call from several threads at once.
ResultadoOrdenMp4Box EjecutaOrdenMp4Box(const std::vector<std::string> &argumentos);

// One clip cut in the calling process, given as values: the recordings in order (read as one
// continuous timeline, as -cat joins them, without writing the join), the stretch in seconds of
// the first one's timeline, the clip to write and its tags (libavformat's keys: title, artist,
// date, comment, album, genre, description; an empty value is not written). Only the clip is
// written, under a temporary name beside it until it is whole. Paths are the file system's bytes.
struct CorteMp4Box {
  std::vector<std::string> fuentes;
  double inicio = 0, fin = 0;
  std::string salida;
  std::vector<std::pair<std::string, std::string>> etiquetas;
};
// A file's audio as a decoder hears it: the decoded samples' length and the longest decoded
// frame, in seconds, counted from the decoded frames alone and never from what the header
// states. `error` says why when the file could not be decoded whole (no frame decoded, or any
// frame the decoder refused).
struct AudioMedidoMp4Box {
  double segundos = 0;
  double cuadro = 0;
  std::string error;
};
AudioMedidoMp4Box MideAudioMp4Box(const std::string &ruta);

// `codigo` 0 on success; otherwise `error` says why (the messages of -splitx and -cat). On
// success `audio` is what the clip decoded to before it got its name (the tool checks every clip
// so), the same measure as MideAudioMp4Box's.
struct CorteHechoMp4Box : ResultadoOrdenMp4Box {
  AudioMedidoMp4Box audio;
};
CorteHechoMp4Box CortaMp4Box(const CorteMp4Box &corte);

// A tag's value as -itags takes it whatever it holds: a backslash before every ':' and every
// backslash.
// Items are then joined as "name=" + value with ':'.
std::string EscapaValorEtiqueta(const std::string &valor);

// A finished recording's audible length as its container declares it, with the granularity it
// is stated in (one codec frame, one tick of the track's clock), all in seconds.
struct DuracionMp4Box {
  double segundos = 0;
  double cuadro = 0;
  double tic = 0;
};
// Read through the sources that cuts and joins keep open, so that measuring a recording and then
// cutting clips from it reads its index once. Nothing when the tool would not cut the file
// (missing, damaged, not AAC), when it is still being recorded, or when it declares no length.
std::optional<DuracionMp4Box> LeeDuracionMp4Box(const std::string &ruta);

// How many times this process has read a file's index: a file opened, not one kept from an
// earlier command.
long long IndicesLeidosMp4Box();

// What the in-process commands' file reads ask, on the calling thread, whether to stop (see
// mp4box::AsignaInterrupcion). The executable sets none: a signal ends it.
void AsignaInterrupcionMp4Box(bool (*parar)());
