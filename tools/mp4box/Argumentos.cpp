/*
 * Turns the command line into one checked Orden: a cut, a join or a version request. LeeArgumentos
 * walks the arguments once, handing the value of -splitx to LeeTiempos and that of -itags to
 * LeeEtiquetas, and checks which options go together only after the walk, so their order does not
 * matter. Nothing is kept between calls, and bad input leaves as an ErrorMp4Box with a message for
 * the user. No file is opened or looked for here.
 */
#include "Argumentos.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "Error.h"

namespace mp4box {
namespace {

double LeeSegundos(const std::string &texto, const std::string &todo) {
  double valor = 0;
  const char *fin = texto.data() + texto.size();
  const auto [resto, ec] = std::from_chars(texto.data(), fin, valor);
  if (texto.empty() || ec != std::errc() || resto != fin || !std::isfinite(valor) || valor < 0)
    throw ErrorMp4Box("Tiempos inválidos para -splitx: \"" + todo +
                      "\" (se espera INICIO:FIN en segundos, por ejemplo 20:95.5).");
  return valor;
}

// MP4Box's tag names and the libavformat metadata key each one is written under.
struct NombreEtiqueta {
  const char *nombre;
  const char *clave;
};
// Names must be in lower case here, because ClaveEn lowers the text before comparing. Adding a
// name also changes how values split, since ":name=" then starts a new tag.
constexpr NombreEtiqueta nombresEtiqueta[] = {
    {"title", "title"},      {"name", "title"},   {"artist", "artist"},
    {"date", "date"},        {"created", "date"}, {"comment", "comment"},
    {"album", "album"},      {"genre", "genre"},  {"description", "description"},
    {"desc", "description"},
};

// The lambda takes unsigned char because tolower is undefined for negative char values, which
// UTF-8 bytes can be.
std::string Minusculas(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  return t;
}

// The key of the tag name at `pos` when "name=" starts there; empty otherwise.
std::string ClaveEn(const std::string &texto, size_t pos, size_t *finNombre = nullptr) {
  const size_t igual = texto.find('=', pos);
  if (igual == std::string::npos)
    return {};
  // The candidate is everything up to the next '=', so a ':' or a space inside it prevents a
  // match: " B:artist" is no name.
  const std::string nombre = Minusculas(texto.substr(pos, igual - pos));
  for (const NombreEtiqueta &n : nombresEtiqueta)
    if (nombre == n.nombre) {
      if (finNombre)
        *finNombre = igual;
      return n.clave;
    }
  return {};
}

} // namespace

std::vector<Etiqueta> LeeEtiquetas(const std::string &texto) {
  std::vector<Etiqueta> etiquetas;
  size_t pos = 0;
  // For "title=A: B:artist=C" the first ':' stays in the value, as " B:artist" is no name; the
  // second is followed by "artist=", so the tags are title "A: B" and artist "C".
  while (pos < texto.size()) {
    size_t igual = 0;
    const std::string clave = ClaveEn(texto, pos, &igual);
    if (clave.empty()) {
      // Only the first item can fail here: a later one starts after a ':' where ClaveEn already
      // matched. "foo:title=1" meets ':' first and lacks a value; "foo=1" is an unknown name.
      const size_t fin = std::min(texto.find('=', pos), texto.find(':', pos));
      if (fin == std::string::npos || texto[fin] != '=')
        throw ErrorMp4Box("Etiqueta sin valor en -itags: \"" + texto.substr(pos, fin - pos) +
                          "\" (se espera nombre=valor).");
      throw ErrorMp4Box("Etiqueta desconocida en -itags: \"" + texto.substr(pos, fin - pos) +
                        "\" (se aceptan title, artist, date, comment, album, genre y "
                        "description).");
    }
    // Keys are compared, not the names typed, so "title=A:name=B" counts as a repeat.
    for (const Etiqueta &e : etiquetas)
      if (e.first == clave)
        throw ErrorMp4Box("La etiqueta " + clave + " aparece más de una vez en -itags.");
    std::string valor;
    size_t i = igual + 1;
    for (; i < texto.size(); ++i) {
      const char c = texto[i];
      if (c == '\\' && i + 1 < texto.size() && (texto[i + 1] == ':' || texto[i + 1] == '\\')) {
        // Stepping over the escaped character keeps it from the separator test below:
        // "title=A\:artist=B" is one title, "A:artist=B".
        valor += texto[++i];
      } else if (c == ':' && !ClaveEn(texto, i + 1).empty()) {
        break;
      } else {
        valor += c;
      }
    }
    etiquetas.emplace_back(clave, valor);
    // Skips the ':' that ended the value; after the last value pos passes the end and the loop
    // stops.
    pos = i + 1;
  }
  return etiquetas;
}

// Splits at the first ':', so "1:2:3" fails because "2:3" is not a number. `inicio` is already
// assigned if the second half throws, and the order of the two times is checked in LeeArgumentos.
void LeeTiempos(const std::string &texto, double &inicio, double &fin) {
  const auto dos = texto.find(':');
  if (dos == std::string::npos)
    LeeSegundos({}, texto); // throws with the usage
  inicio = LeeSegundos(texto.substr(0, dos), texto);
  fin = LeeSegundos(texto.substr(dos + 1), texto);
}

Orden LeeArgumentos(const std::vector<std::string> &args) {
  Orden orden;
  bool version = false, cortar = false;
  std::vector<std::string> posicionales;
  // Moves the caller's index onto the value, so the loop never classifies it: a value starting
  // with '-' is taken as it is.
  auto argumentoDe = [&](size_t &i) -> const std::string & {
    if (i + 1 >= args.size())
      throw ErrorMp4Box("Falta el valor de la opción " + args[i] + ".");
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a.empty() || a[0] != '-' || a == "-") {
      posicionales.push_back(a);
    } else if (a == "-version") {
      version = true;
    } else if (a == "-splitx") {
      if (cortar)
        throw ErrorMp4Box("La opción -splitx aparece más de una vez.");
      cortar = true;
      LeeTiempos(argumentoDe(i), orden.inicio, orden.fin);
    } else if (a == "-cat") {
      orden.anexos.push_back(argumentoDe(i));
    } else if (a == "-out") {
      orden.salida = argumentoDe(i);
    } else if (a == "-tmp") {
      orden.temporal = argumentoDe(i);
    } else if (a == "-itags" || a == "-tags") {
      if (!orden.etiquetas.empty())
        throw ErrorMp4Box("La opción -itags aparece más de una vez.");
      orden.etiquetas = LeeEtiquetas(argumentoDe(i));
    } else {
      throw ErrorMp4Box("Opción desconocida: " + a + ".");
    }
  }
  // A version request returns before the file checks, so it needs neither input nor output. Beside
  // -splitx or -cat, -version has no effect.
  if (version && !cortar && orden.anexos.empty()) {
    orden.tipo = Orden::Tipo::Version;
    return orden;
  }
  if (cortar && !orden.anexos.empty())
    throw ErrorMp4Box("No se puede cortar (-splitx) y unir (-cat) en la misma orden.");
  if (!cortar && !orden.etiquetas.empty())
    throw ErrorMp4Box("Las etiquetas (-itags) sólo se escriben al cortar (-splitx).");
  if (!cortar && orden.anexos.empty())
    throw ErrorMp4Box(
        "Uso: mp4box -splitx INICIO:FIN ENTRADA -out SALIDA [-tmp CARPETA] [-itags ETIQUETAS]\n"
        "     mp4box -cat AGREGADO BASE -out SALIDA\n"
        "     mp4box -version\n"
        "ETIQUETAS: nombre=valor:nombre=valor, con los nombres title (o name), artist, date\n"
        "(o created), comment, album, genre y description (o desc). Un ':' seguido de un\n"
        "nombre y '=' empieza la siguiente etiqueta, como en MP4Box; cualquier otro ':' y\n"
        "todo '=' después del primero son parte del valor. En un valor, \\: es un ':' que\n"
        "nunca empieza etiqueta y \\\\ una barra invertida. Un valor vacío no se escribe.");
  if (posicionales.empty())
    throw ErrorMp4Box("Falta el archivo de entrada.");
  // In "-cat B A -out C" B was consumed by -cat, so A is the base. Earlier positionals are
  // ignored.
  orden.base = posicionales.back();
  if (orden.salida.empty())
    throw ErrorMp4Box("Falta el archivo de salida (-out).");
  if (cortar) {
    orden.tipo = Orden::Tipo::Cortar;
    // Equal times are refused too, as the cut would be empty.
    if (orden.inicio >= orden.fin)
      throw ErrorMp4Box("El inicio del corte debe ser menor que su fin.");
  } else {
    orden.tipo = Orden::Tipo::Unir;
  }
  return orden;
}

} // namespace mp4box
