#include "OrdenMp4Box.h"

#include <exception>

#include "Argumentos.h"
#include "Error.h"
#include "Operaciones.h"

using mp4box::Orden;

std::string EscapaValorEtiqueta(const std::string &valor) {
  std::string r;
  r.reserve(valor.size());
  for (const char c : valor) {
    if (c == ':' || c == '\\')
      r += '\\';
    r += c;
  }
  return r;
}

ResultadoOrdenMp4Box EjecutaOrdenMp4Box(const std::vector<std::string> &argumentos) {
  ResultadoOrdenMp4Box r;
  try {
    const Orden orden = mp4box::LeeArgumentos(argumentos);
    switch (orden.tipo) {
    case Orden::Tipo::Version:
      r.salida = std::string("mp4box (Fedatos) ") + FEDATOS_VERSION +
                 " - corta y une audio AAC en MP4, compatible con MP4Box\n";
      break;
    case Orden::Tipo::Cortar:
      CortaTramo(orden.base, orden.inicio, orden.fin, orden.salida, orden.etiquetas);
      break;
    case Orden::Tipo::Unir:
      UneArchivos(orden.base, orden.anexos, orden.salida);
      break;
    }
    r.codigo = 0;
  } catch (const std::exception &e) {
    r.codigo = 1;
    r.error = e.what();
  }
  return r;
}
