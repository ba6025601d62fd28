/*
 * Runs the tool's cuts, joins and measurements for a caller in the same process and hands failures
 * back as values: an exit code with a message, an error text or an empty optional. A command line
 * is parsed into an order whose type picks the operation, while a clip given as values skips the
 * parser and has its tag names checked here. The length query hands its opened source back for
 * later commands to reuse.
 */
#include "OrdenMp4Box.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "Argumentos.h"
#include "AudioDecodificado.h"
#include "Error.h"
#include "Fuente.h"
#include "Operaciones.h"

using mp4box::Orden;

// Working byte by byte leaves UTF-8 text intact, since ':' and '\' never occur inside a multibyte
// character. For example, a:b\c becomes a\:b\\c.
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
      mp4box::CortaTramo(orden.base, orden.inicio, orden.fin, orden.salida, orden.etiquetas);
      break;
    case Orden::Tipo::Unir:
      mp4box::UneArchivos(orden.base, orden.anexos, orden.salida);
      break;
    }
    // Reached only when nothing threw, so a parsing error also ends with code 1.
    r.codigo = 0;
  } catch (const std::exception &e) {
    r.codigo = 1;
    r.error = e.what();
  }
  return r;
}

CorteHechoMp4Box CortaMp4Box(const CorteMp4Box &corte) {
  static const char *const claves[] = {"title", "artist", "date",       "comment",
                                       "album", "genre",  "description"};
  CorteHechoMp4Box r;
  try {
    // Names must match exactly, case included; checking them before the cut means an unknown one
    // stops the call before any source is opened.
    for (const auto &e : corte.etiquetas)
      if (std::find_if(std::begin(claves), std::end(claves),
                       [&e](const char *c) { return e.first == c; }) == std::end(claves))
        throw mp4box::ErrorMp4Box("Etiqueta desconocida: \"" + e.first + "\".");
    const mp4box::AudioDecodificado a =
        mp4box::CortaTramos(corte.fuentes, corte.inicio, corte.fin, corte.salida, corte.etiquetas);
    r.audio.segundos = a.segundos;
    r.audio.cuadro = a.cuadro;
    r.codigo = 0;
  } catch (const std::exception &e) {
    r.codigo = 1;
    r.error = e.what();
  }
  return r;
}

std::optional<DuracionMp4Box> LeeDuracionMp4Box(const std::string &ruta) {
  std::unique_ptr<mp4box::Fuente> fuente;
  try {
    fuente = mp4box::AbreFuente(ruta);
  } catch (const std::exception &) {
    return std::nullopt; // the caller measures such a file its own way and says why it fails
  }
  std::optional<DuracionMp4Box> d;
  if (!fuente->grabandose() && fuente->segundosDeclarados() > 0)
    d = DuracionMp4Box{fuente->segundosDeclarados(), fuente->segundosCuadro(),
                       fuente->segundosTic()};
  // Handed back even when no length is returned; the move leaves `fuente` empty, so every read of
  // it must come before.
  mp4box::GuardaFuente(std::move(fuente));
  return d;
}

AudioMedidoMp4Box MideAudioMp4Box(const std::string &ruta) {
  AudioMedidoMp4Box m;
  try {
    const mp4box::AudioDecodificado a = mp4box::DecodificaAudio(ruta);
    m.segundos = a.segundos;
    m.cuadro = a.cuadro;
    // Tested first, so a file whose frames all failed gets this message and not a damaged count.
    // With some damaged, the lengths stay filled in beside the error.
    if (a.cuadros == 0)
      m.error = "no contiene ningún cuadro de audio que se pueda decodificar";
    else if (a.danados > 0)
      m.error = std::to_string(a.danados) + " cuadros de audio no se pueden decodificar";
  } catch (const std::exception &e) {
    m.error = e.what();
  }
  return m;
}

long long IndicesLeidosMp4Box() {
  return mp4box::IndicesLeidos();
}

void AsignaInterrupcionMp4Box(bool (*parar)()) {
  mp4box::AsignaInterrupcion(parar);
}
