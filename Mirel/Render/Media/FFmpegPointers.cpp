/*
 * Frees frames and packets through FFmpeg's own functions, which take the pointer's address, here
 * that of the parameter.
 */
#include "Mirel/Render/Media/FFmpegPointers.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

namespace mirel::render {

void AVFrameDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

void AVPacketDeleter::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

}  // namespace mirel::render
