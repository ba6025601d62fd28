#pragma once

#include <string>
#include <utility>
#include <vector>

// Every name of the library but its public entry points (OrdenMp4Box.h) is in this namespace:
// the programs that link it have types of their own, and two classes of one name in one program
// share one inline destructor (fedatos-cli's own struct Orden once crashed it that way).
namespace mp4box {

// One MP4/iTunes tag of the output: the metadata key libavformat writes it under ("title",
// "artist", "date", "comment", "album", "genre", "description") and its UTF-8 text.
using Etiqueta = std::pair<std::string, std::string>;

// The command line in MP4Box's syntax: options with their argument, and every other argument
// (one not starting with "-") a positional file, in any position; the last positional is the
// base file.
struct Orden {
  enum class Tipo { Version, Cortar, Unir };
  Tipo tipo = Tipo::Version;
  std::string base;                // the base file (input of a cut, first part of a join)
  std::vector<std::string> anexos; // files appended to the base by -cat, in order
  double inicio = 0, fin = 0;      // -splitx S:E, in seconds
  std::string salida;              // -out
  std::string temporal;            // -tmp (accepted; nothing is written there)
  std::vector<Etiqueta> etiquetas; // -itags, in the order given (a cut only)
};

// Reads the arguments (without the program name). Throws ErrorMp4Box with the reason when
// they do not form one of the accepted commands.
Orden LeeArgumentos(const std::vector<std::string> &args);

// "S:E" with decimal seconds ("." as separator). Throws ErrorMp4Box when malformed.
void LeeTiempos(const std::string &texto, double &inicio, double &fin);

// The argument of -itags, "name=value:name=value", MP4Box's names (title or name, artist,
// date or created, comment, album, genre, description or desc), any case. As in MP4Box, a ':'
// starts the next tag only where a tag name and '=' follow it; any other ':' and every '='
// after the first belong to the value. In a value "\:" is a ':' that never starts a tag and
// "\\" one backslash (any other backslash stays as it is), so that any text can be passed
// (EscapaValorEtiqueta writes it). Throws ErrorMp4Box for an unknown name, an item without '='
// or a name given twice.
std::vector<Etiqueta> LeeEtiquetas(const std::string &texto);

} // namespace mp4box
