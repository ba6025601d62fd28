#pragma once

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

// A tag's value as -itags takes it whatever it holds: a backslash before every ':' and every
// backslash.
// Items are then joined as "name=" + value with ':'.
std::string EscapaValorEtiqueta(const std::string &valor);
