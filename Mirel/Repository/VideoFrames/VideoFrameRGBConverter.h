#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;

namespace mirel::repository {

// The Y'CbCr matrix a frame's values are read with.
enum class VideoFrameMatrix { bt601, bt709, bt2020 };

// The primaries a frame's light is given in; Display P3 is SMPTE 432's (P3 with the D65 white).
enum class VideoFramePrimaries { bt709, bt2020, displayP3 };

// The transfer a frame's values are encoded with: the usual SDR curve, or one of the two HDR ones
// (hybrid log-gamma, perceptual quantizer) that phones record with.
enum class VideoFrameTransfer { standard, hybridLogGamma, perceptualQuantizer };

// How a decoded frame's values are to be read, as the frame says it; what it leaves unsaid or
// names in a way not known here follows the usual rule (BT.709 from 720 lines up, BT.601 below;
// limited range unless the pixel format is a full-range one).
struct VideoFrameColourDescription {
    VideoFrameMatrix matrix = VideoFrameMatrix::bt709;
    bool fullRange = false;
    VideoFrameTransfer transfer = VideoFrameTransfer::standard;
    // Other primaries than BT.709's are mapped to BT.709's.
    VideoFramePrimaries primaries = VideoFramePrimaries::bt709;
    // The brightest light the tone map keeps apart from white, in cd/m² (HDR only).
    double peakLuminance = 1000;

    friend bool operator==(const VideoFrameColourDescription&,
                           const VideoFrameColourDescription&) = default;
    static VideoFrameColourDescription of(const AVFrame& frame);
};

// Channel order of the 8-bit pixels a conversion writes.
enum class VideoFrameRGBOrder { rgba, bgra };

// The one conversion of decoded video frames to the renderer's 8-bit RGB (BT.709 primaries, the
// values as a player shows them), used by every path that decodes a video. It reads the frame's
// matrix and range; a BT.2020 or Display P3 frame is mapped to BT.709 primaries, and an HLG or PQ
// frame is tone mapped to SDR. A mapped 4:2:0 frame kept at its size is read, mapped and written
// in one pass over its planes; one scaled is scaled as 4:2:0 of its depth first and then read the
// same way; other mapped frames go through 16-bit RGB first. A large mapped
// frame is done in a few bands of rows on short-lived threads of its own. The scaler is kept
// across calls and made again only when the frame's format, size or colour description changes,
// with the intermediate frame of the way the last frame went; a mapped frame read from its own
// planes frees both, so that a converter holds only what its frames still need.
// One thread at a time.
class VideoFrameRGBConverter {
public:
    explicit VideoFrameRGBConverter(VideoFrameRGBOrder order = VideoFrameRGBOrder::rgba);
    ~VideoFrameRGBConverter();
    VideoFrameRGBConverter(const VideoFrameRGBConverter&) = delete;
    VideoFrameRGBConverter& operator=(const VideoFrameRGBConverter&) = delete;

    // Converts `frame`, scaled to `width` × `height`, into `pixels` (rows `stride` bytes apart,
    // four bytes a pixel, opaque unless the frame has alpha). False when the frame has no
    // pixels or its pixel format cannot be converted; `pixels` is then left as it was or partly
    // written.
    bool convert(const AVFrame& frame, int width, int height, std::uint8_t* pixels,
                 std::ptrdiff_t stride);

    // For inspection: the bytes of the intermediate frame kept for the next conversion, and
    // whether a scaler is kept. Both only while the last frame went through them.
    std::size_t heldIntermediateBytes() const;
    bool holdsScaler() const;

private:
    struct State;
    VideoFrameRGBOrder order_;
    std::unique_ptr<State> state_;
};

}  // namespace mirel::repository
