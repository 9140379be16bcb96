#pragma once

#include <memory>

struct AVFrame;
struct AVPacket;

namespace mirel::render {

// Owning pointers to FFmpeg's frames and packets, freed with av_frame_free and av_packet_free.
struct AVFrameDeleter {
    void operator()(AVFrame* frame) const;
};
using AVFramePointer = std::unique_ptr<AVFrame, AVFrameDeleter>;

struct AVPacketDeleter {
    void operator()(AVPacket* packet) const;
};
using AVPacketPointer = std::unique_ptr<AVPacket, AVPacketDeleter>;

}  // namespace mirel::render
