#include "clips/DuracionFedato.h"

#include "clips/FedatosUtils.h"
#include "common/Cancelacion.h"
#include "common/RegistroFFmpeg.h"

#include <QFile>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

QString Segundos(double s) {
  return QString::number(s, 'f', 3);
}

} // namespace

DuracionContenedor LeeDuracionContenedor(const QString &archivo) {
  DesviaRegistroFFmpeg();
  DuracionContenedor d;
  if (!NoEsArchivoComun(archivo).isEmpty())
    return d;
  AVFormatContext *fc = avformat_alloc_context();
  if (!fc)
    return d;
  // A cancelled batch or an interruption signal stops the reading.
  fc->interrupt_callback = {[](void *) { return DebeDetenerse() ? 1 : 0; }, nullptr};
  if (avformat_open_input(&fc, QFile::encodeName(archivo).constData(), nullptr, nullptr) < 0)
    return d;
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream *st = fc->streams[i];
    const AVCodecParameters *p = st->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_AUDIO || p->sample_rate <= 0)
      continue;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      d.segundos = double(st->duration) * av_q2d(st->time_base);
      d.tic = av_q2d(st->time_base);
    } else if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0) {
      d.segundos = double(fc->duration) / AV_TIME_BASE;
      d.tic = 1.0 / AV_TIME_BASE;
    } else {
      break;
    }
    d.cuadro = double(p->frame_size > 0 ? p->frame_size : 1024) / p->sample_rate;
    d.valida = true;
    break;
  }
  avformat_close_input(&fc);
  return d;
}

double DuracionGrabacion(const QString &archivo, const DuracionContenedor &contenedor,
                         QString &error) {
  if (!contenedor.valida)
    return DuracionArchivo(archivo, error);
  error.clear();
  return contenedor.segundos;
}

QString VerificaDuracionFedato(const QString &fedato, const DuracionContenedor &fuente,
                               double inicio, double fin, DuracionContenedor *medida,
                               const QString &nombre) {
  const QString mostrado = nombre.isEmpty() ? fedato : nombre;
  const DuracionContenedor clip = LeeDuracionContenedor(fedato);
  if (medida)
    *medida = clip;
  if (!clip.valida)
    return QStringLiteral("No se pudo leer la duración del fedato generado: \"") + mostrado +
           QStringLiteral("\".");
  const double hasta = fuente.valida ? std::min(fin, fuente.segundos) : fin;
  const double pedida = std::max(0.0, hasta - inicio);
  const double tolerancia = std::max(clip.cuadro, fuente.cuadro) + clip.tic + fuente.tic;
  if (std::abs(clip.segundos - pedida) <= tolerancia)
    return {};
  return QStringLiteral("El fedato generado dura ") + Segundos(clip.segundos) +
         QStringLiteral(" segundos en lugar de ") + Segundos(pedida) +
         QStringLiteral(" y se descartó: \"") + mostrado + QStringLiteral("\".");
}
