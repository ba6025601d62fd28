#pragma once

#include <string>
#include <vector>

// In a namespace of its own: fedatos-cli, which links this library, has another struct Orden,
// and two classes of one name in one program share one inline destructor (a crash).
namespace mp4box {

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
};

// Reads the arguments (without the program name). Throws ErrorMp4Box with the reason when
// they do not form one of the accepted commands.
Orden LeeArgumentos(const std::vector<std::string> &args);

// "S:E" with decimal seconds ("." as separator). Throws ErrorMp4Box when malformed.
void LeeTiempos(const std::string &texto, double &inicio, double &fin);

} // namespace mp4box
