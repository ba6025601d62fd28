#include "Argumentos.h"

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

} // namespace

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
    } else {
      throw ErrorMp4Box("Opción desconocida: " + a + ".");
    }
  }
  if (version && !cortar && orden.anexos.empty()) {
    orden.tipo = Orden::Tipo::Version;
    return orden;
  }
  if (cortar && !orden.anexos.empty())
    throw ErrorMp4Box("No se puede cortar (-splitx) y unir (-cat) en la misma orden.");
  if (!cortar && orden.anexos.empty())
    throw ErrorMp4Box("Uso: mp4box -splitx INICIO:FIN ENTRADA -out SALIDA [-tmp CARPETA]\n"
                      "     mp4box -cat AGREGADO BASE -out SALIDA\n"
                      "     mp4box -version");
  if (posicionales.empty())
    throw ErrorMp4Box("Falta el archivo de entrada.");
  orden.base = posicionales.back();
  if (orden.salida.empty())
    throw ErrorMp4Box("Falta el archivo de salida (-out).");
  if (cortar) {
    orden.tipo = Orden::Tipo::Cortar;
    if (orden.inicio >= orden.fin)
      throw ErrorMp4Box("El inicio del corte debe ser menor que su fin.");
  } else {
    orden.tipo = Orden::Tipo::Unir;
  }
  return orden;
}

} // namespace mp4box
