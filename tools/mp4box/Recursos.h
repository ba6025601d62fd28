#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace mp4box {

// Owners for the FFmpeg objects the tool uses, so that every path out of a routine frees them.
struct CierraEntradaAv {
  void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct LiberaPaqueteAv {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct LiberaCodecAv {
  void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct LiberaCuadroAv {
  void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct CierraSalidaAv {
  void operator()(AVFormatContext *f) const {
    if (f->pb)
      avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

using EntradaAv = std::unique_ptr<AVFormatContext, CierraEntradaAv>;
using SalidaAv = std::unique_ptr<AVFormatContext, CierraSalidaAv>;
using PaqueteAv = std::unique_ptr<AVPacket, LiberaPaqueteAv>;
using CodecAv = std::unique_ptr<AVCodecContext, LiberaCodecAv>;
using CuadroAv = std::unique_ptr<AVFrame, LiberaCuadroAv>;

PaqueteAv NuevoPaqueteAv();

} // namespace mp4box
