/*
 * Reads the AAC set-up of a stream and tells in words how two of them differ. LeeConfiguracionAac
 * starts from the values libavformat gives and, when there are at least two set-up bytes, replaces
 * them with what a bit reader finds there. The fields have no fixed offsets, so each read depends
 * on the ones before it having consumed exactly their bits. DiferenciaConfiguracion then compares
 * two results field by field.
 */
#include "ConfiguracionAac.h"

namespace mp4box {

namespace {

// Reads bits most significant first; past the end it gives zeros and says so.
class LectorBits {
public:
  LectorBits(const uint8_t *datos, int tamano) : datos_(datos), total_(int64_t(tamano) * 8) {}
  uint32_t Lee(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      // pos_ keeps advancing past the end, so Quedan can go negative; its callers' ">=" tests
      // still hold then.
      const int bit = pos_ < total_ ? (datos_[pos_ / 8] >> (7 - pos_ % 8)) & 1 : 0;
      v = (v << 1) | uint32_t(bit);
    }
    return v;
  }
  int64_t Quedan() const { return total_ - pos_; }
  bool Agotado() const { return pos_ > total_; }

private:
  const uint8_t *datos_;
  int64_t total_, pos_ = 0;
};

int LeeTipoObjeto(LectorBits &b) {
  const int t = int(b.Lee(5));
  // 31 is an escape: six more bits follow, giving types 32 to 95.
  return t == 31 ? 32 + int(b.Lee(6)) : t;
}

int LeeFrecuencia(LectorBits &b) {
  static const int tabla[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};
  const uint32_t i = b.Lee(4);
  // Index 15 means the rate itself follows in 24 bits; 13 and 14 have no entry and give 0.
  if (i == 15)
    return int(b.Lee(24));
  return i < sizeof tabla / sizeof tabla[0] ? tabla[i] : 0;
}

// The object types whose specific part starts with the GA fields (frame length, core coder).
bool EsGeneral(int tipo) {
  // For a type outside this list the bits after the channel field have another layout, so the
  // caller stops reading there and keeps 1024 samples a frame.
  switch (tipo) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 6:
  case 7:
  case 17:
  case 19:
  case 20:
  case 21:
  case 22:
  case 23:
    return true;
  default:
    return false;
  }
}

std::string NombreTipo(int tipo) {
  switch (tipo) {
  case 1:
    return "AAC Main";
  case 2:
    return "AAC-LC";
  case 3:
    return "AAC SSR";
  case 4:
    return "AAC LTP";
  default:
    return "AAC de tipo " + std::to_string(tipo);
  }
}

const char *Con(bool si) {
  return si ? "con" : "sin";
}

} // namespace

ConfiguracionAac LeeConfiguracionAac(const AVCodecParameters *p) {
  ConfiguracionAac c;
  c.frecuencia = p->sample_rate;
  c.canales = p->ch_layout.nb_channels;
  c.muestrasCuadro = 1024;
  if (p->profile >= 0)
    c.tipoObjeto = p->profile + 1; // libavcodec numbers the AAC profiles from 0 for Main
  const bool heDelDemuxer = p->profile == FF_PROFILE_AAC_HE || p->profile == FF_PROFILE_AAC_HE_V2;
  if (p->extradata_size >= 2) {
    // The bytes 12 10 (hex) read as 00010 0100 0010 000: type 2, index 4 for 44100 Hz, two
    // channels, then three zero flags, so 1024 samples a frame and no extension.
    LectorBits b(p->extradata, p->extradata_size);
    c.tipoObjeto = LeeTipoObjeto(b);
    c.frecuencia = LeeFrecuencia(b);
    const int configuracionCanales = int(b.Lee(4));
    bool explicito = false;
    if (c.tipoObjeto == 5 || c.tipoObjeto == 29) { // SBR signalled first, the core after
      explicito = true;
      c.sbr = true;
      c.ps = c.tipoObjeto == 29;
      // The value is dropped but must be read to reach the core type. c.frecuencia keeps the
      // core's rate, as it does with trailing signalling, so both forms compare alike.
      LeeFrecuencia(b); // the output rate: twice the core's
      c.tipoObjeto = LeeTipoObjeto(b);
    }
    if (configuracionCanales > 0)
      c.canales = configuracionCanales == 7 ? 8 : configuracionCanales;
    // The trailing extension ("SBR present or not") only follows a plain GA part.
    if (EsGeneral(c.tipoObjeto) && configuracionCanales > 0) {
      c.muestrasCuadro = b.Lee(1) ? 960 : 1024;
      if (b.Lee(1))
        b.Lee(14); // core coder delay
      const bool extension = b.Lee(1);
      // These reads only move past fields that exist for some types; skipping one would shift the
      // search for the trailing extension.
      if (c.tipoObjeto == 6 || c.tipoObjeto == 20)
        b.Lee(3);
      if (extension) {
        if (c.tipoObjeto == 22)
          b.Lee(16);
        if (c.tipoObjeto == 17 || c.tipoObjeto == 19 || c.tipoObjeto == 20 || c.tipoObjeto == 23)
          b.Lee(3);
        b.Lee(1);
      }
      // The order of the conditions matters, since each read consumes bits: 11 for the marker and
      // 5 for the type are the 16 asked for first.
      if (!explicito && b.Quedan() >= 16 && b.Lee(11) == 0x2b7 && LeeTipoObjeto(b) == 5) {
        c.sbr = b.Lee(1);
        if (c.sbr) {
          LeeFrecuencia(b);
          // 11 bits of marker and one flag make the 12 required.
          if (b.Quedan() >= 12 && b.Lee(11) == 0x548)
            c.ps = b.Lee(1);
        }
      }
    }
  }
  // SBR without signalling in the set-up bytes is found by the decoder in the stream itself.
  c.sbr = c.sbr || heDelDemuxer;
  // The HE v2 profile sets both flags, as heDelDemuxer covers it too.
  c.ps = c.ps || p->profile == FF_PROFILE_AAC_HE_V2;
  return c;
}

// Reports only the first difference, in the order tested; an empty text means all six fields
// match. Rates are the core's, so HE-AAC with a 22050 Hz core against plain 44100 Hz AAC-LC is
// reported as a rate difference, before SBR is looked at.
std::string DiferenciaConfiguracion(const ConfiguracionAac &a, const ConfiguracionAac &b) {
  if (a.tipoObjeto != b.tipoObjeto)
    return "distinto tipo de AAC: " + NombreTipo(a.tipoObjeto) + " y " + NombreTipo(b.tipoObjeto);
  if (a.frecuencia != b.frecuencia)
    return "distinta frecuencia de muestreo: " + std::to_string(a.frecuencia) + " y " +
           std::to_string(b.frecuencia) + " Hz";
  if (a.canales != b.canales)
    return "distinto número de canales: " + std::to_string(a.canales) + " y " +
           std::to_string(b.canales);
  if (a.sbr != b.sbr)
    return std::string("distinto uso de SBR (HE-AAC): ") + Con(a.sbr) + " SBR y " + Con(b.sbr) +
           " SBR";
  if (a.ps != b.ps)
    return std::string("distinto uso de estéreo paramétrico (HE-AAC v2): ") + Con(a.ps) + " PS y " +
           Con(b.ps) + " PS";
  if (a.muestrasCuadro != b.muestrasCuadro)
    return "distinta longitud de cuadro: " + std::to_string(a.muestrasCuadro) + " y " +
           std::to_string(b.muestrasCuadro) + " muestras";
  return {};
}

} // namespace mp4box
