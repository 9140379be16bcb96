#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace mirel::repository {

namespace {

// Frames this tall and taller are HD, read with BT.709 when they do not say; shorter ones are SD.
constexpr int kHighDefinitionLines = 720;
// The luminance the HDR curves are scaled by: 1.0 in linear light is this many cd/m².
constexpr double kReferenceLuminance = 100;
// HLG's nominal display peak, and the display gamma that goes with it.
constexpr double kHybridLogGammaPeak = 1000;
constexpr double kHybridLogGammaSystemGamma = 1.2;
// Steps of the table that encodes light back to 8-bit values; it is indexed by the square root
// of the light, fine enough near black where the display curve is steep.
constexpr int kEncodeSteps = 4096;
// Steps of the tone map's table.
constexpr int kToneSteps = 4096;
// HDR frames are mapped in bands of at least this many pixels, at most this many at once.
constexpr std::size_t kPixelsPerBand = 250000;
constexpr std::size_t kMaximumBands = 4;

bool isFullRangeFormat(int format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

// The limited-range name of a full-range pixel format (the same planes): swscale reads the range
// as it is told, and warns of the old names.
AVPixelFormat scaledFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            return AV_PIX_FMT_YUV411P;
        default:
            return format;
    }
}

// A colour tag's number as stored: a decoder may pass on a number its enumeration does not name,
// which is then read as unknown, not loaded as the enumeration.
template <typename Tag>
int tagValue(const Tag& tag) {
    static_assert(sizeof(Tag) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &tag, sizeof value);
    return value;
}

std::optional<VideoFrameMatrix> namedMatrix(int space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return VideoFrameMatrix::bt709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return VideoFrameMatrix::bt601;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:  // read as its non-constant-luminance neighbour
            return VideoFrameMatrix::bt2020;
        default:
            return std::nullopt;
    }
}

int swscaleColourSpace(VideoFrameMatrix matrix) {
    switch (matrix) {
        case VideoFrameMatrix::bt601:
            return SWS_CS_ITU601;
        case VideoFrameMatrix::bt709:
            return SWS_CS_ITU709;
        case VideoFrameMatrix::bt2020:
            return SWS_CS_BT2020;
    }
    return SWS_CS_ITU709;
}

double rationalValue(AVRational value) {
    return value.den != 0 ? static_cast<double>(value.num) / value.den : 0;
}

// The brightest light a PQ frame's metadata names (content light level first, then the mastering
// display), or nothing.
std::optional<double> describedPeak(const AVFrame& frame) {
    if (const AVFrameSideData* data =
            av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        data != nullptr && data->size >= sizeof(AVContentLightMetadata)) {
        const auto* level = reinterpret_cast<const AVContentLightMetadata*>(data->data);
        if (level->MaxCLL > 0) {
            return level->MaxCLL;
        }
    }
    if (const AVFrameSideData* data =
            av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        data != nullptr && data->size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data->data);
        const double peak = rationalValue(display->max_luminance);
        if (display->has_luminance != 0 && std::isfinite(peak) && peak > 0) {
            return peak;
        }
    }
    return std::nullopt;
}

// The SDR display curve (BT.1886, gamma 2.4 on a display with a black of zero) and its inverse,
// on values from 0 to 1: what an SDR display makes of a value, and the value for a light.
double encodeDisplayGamma(double linear) {
    return std::pow(std::max(linear, 0.0), 1 / 2.4);
}

double decodeDisplayGamma(double value) {
    return std::pow(std::max(value, 0.0), 2.4);
}

// HLG's inverse camera curve: scene light from 0 to 1.
double decodeHybridLogGamma(double value) {
    constexpr double a = 0.17883277;
    constexpr double b = 0.28466892;
    constexpr double c = 0.55991073;
    return value <= 0.5 ? value * value / 3 : (std::exp((value - c) / a) + b) / 12;
}

// PQ's display curve: light in cd/m².
double decodePerceptualQuantizer(double value) {
    constexpr double m1 = 2610.0 / 16384;
    constexpr double m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096;
    constexpr double c2 = 2413.0 / 4096 * 32;
    constexpr double c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(std::max(value, 0.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// Hable's filmic curve, the tone map ffmpeg's tonemap filter calls "hable".
float hable(float x) {
    constexpr float a = 0.15F;
    constexpr float b = 0.50F;
    constexpr float c = 0.10F;
    constexpr float d = 0.20F;
    constexpr float e = 0.02F;
    constexpr float f = 0.30F;
    return (x * (x * a + b * c) + d * e) / (x * (x * a + b) + d * f) - e / f;
}

// Linear BT.2020 RGB to linear BT.709 RGB (both D65).
constexpr std::array<float, 9> kBT2020ToBT709{
    1.660491F,  -0.587641F, -0.072850F, -0.124551F, 1.132900F,
    -0.008349F, -0.018151F, -0.100579F, 1.118730F,
};

}  // namespace

VideoFrameColourDescription VideoFrameColourDescription::of(const AVFrame& frame) {
    VideoFrameColourDescription description;
    const int transfer = tagValue(frame.color_trc);
    const int primaries = tagValue(frame.color_primaries);
    description.matrix =
        namedMatrix(tagValue(frame.colorspace))
            .value_or(frame.height >= kHighDefinitionLines ? VideoFrameMatrix::bt709
                                                           : VideoFrameMatrix::bt601);
    description.fullRange =
        isFullRangeFormat(frame.format) || tagValue(frame.color_range) == AVCOL_RANGE_JPEG;
    if (transfer == AVCOL_TRC_ARIB_STD_B67) {
        description.transfer = VideoFrameTransfer::hybridLogGamma;
    } else if (transfer == AVCOL_TRC_SMPTE2084) {
        description.transfer = VideoFrameTransfer::perceptualQuantizer;
        description.peakLuminance = std::clamp(describedPeak(frame).value_or(kHybridLogGammaPeak),
                                               kReferenceLuminance, 10000.0);
    }
    // HDR video is BT.2020 whether or not it says so; SDR video only when it says so.
    description.wideGamut =
        primaries == AVCOL_PRI_BT2020 || (primaries == AVCOL_PRI_UNSPECIFIED &&
                                          description.transfer != VideoFrameTransfer::standard);
    return description;
}

struct VideoFrameRGBConverter::State {
    // The scaler and what it was made for.
    SwsContext* scaler = nullptr;
    int sourceFormat = -1;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    AVPixelFormat targetFormat = AV_PIX_FMT_NONE;
    std::optional<VideoFrameColourDescription> description;

    // The wide-gamut and HDR path: 16-bit planar RGB from the scaler, taken to light through
    // `decode`, mapped and encoded back through `encode`.
    std::vector<std::uint16_t> wide;
    std::vector<float> decode;
    std::vector<std::uint8_t> encode;
    std::optional<VideoFrameTransfer> tablesFor;
    // The tone map's factor for the brightest channel's light, indexed by the square root of
    // that light over `toneRange`, for the peak it was made for.
    std::vector<float> toneFactor;
    float toneRange = 1;
    std::optional<std::pair<VideoFrameTransfer, double>> toneFor;

    ~State() { sws_freeContext(scaler); }

    bool prepareScaler(const AVFrame& frame, int width, int height, AVPixelFormat target,
                       const VideoFrameColourDescription& colours) {
        if (scaler != nullptr && sourceFormat == frame.format && sourceWidth == frame.width &&
            sourceHeight == frame.height && targetWidth == width && targetHeight == height &&
            targetFormat == target && description && description->matrix == colours.matrix &&
            description->fullRange == colours.fullRange) {
            return true;
        }
        sws_freeContext(scaler);
        description.reset();
        scaler = sws_getContext(frame.width, frame.height,
                                scaledFormat(static_cast<AVPixelFormat>(frame.format)), width,
                                height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr) {
            return false;
        }
        const int* coefficients = sws_getCoefficients(swscaleColourSpace(colours.matrix));
        // For an RGB source the matrix and range do not apply; its values are taken as they are.
        sws_setColorspaceDetails(scaler, coefficients, colours.fullRange ? 1 : 0, coefficients, 1,
                                 0, 1 << 16, 1 << 16);
        sourceFormat = frame.format;
        sourceWidth = frame.width;
        sourceHeight = frame.height;
        targetWidth = width;
        targetHeight = height;
        targetFormat = target;
        description = colours;
        return true;
    }

    void prepareTables(VideoFrameTransfer transfer) {
        if (tablesFor == transfer) {
            return;
        }
        decode.resize(65536);
        for (std::size_t index = 0; index < decode.size(); ++index) {
            const double value = static_cast<double>(index) / 65535;
            double linear = 0;
            switch (transfer) {
                case VideoFrameTransfer::standard:
                    linear = decodeDisplayGamma(value);
                    break;
                case VideoFrameTransfer::hybridLogGamma:
                    // The display step (OOTF) taken channel by channel, as ffmpeg's zscale
                    // takes it: the SDR conversions people compare with keep this saturation.
                    linear = kHybridLogGammaPeak / kReferenceLuminance *
                             std::pow(decodeHybridLogGamma(value), kHybridLogGammaSystemGamma);
                    break;
                case VideoFrameTransfer::perceptualQuantizer:
                    linear = decodePerceptualQuantizer(value) / kReferenceLuminance;
                    break;
            }
            decode[index] = static_cast<float>(linear);
        }
        encode.resize(kEncodeSteps + 1);
        for (int step = 0; step <= kEncodeSteps; ++step) {
            const double root = static_cast<double>(step) / kEncodeSteps;
            encode[static_cast<std::size_t>(step)] =
                static_cast<std::uint8_t>(std::lround(255 * encodeDisplayGamma(root * root)));
        }
        tablesFor = transfer;
    }

    void prepareToneMap(VideoFrameTransfer transfer, double peakLuminance) {
        const std::pair key{transfer, peakLuminance};
        if (toneFor == key) {
            return;
        }
        const float peakCurve = hable(static_cast<float>(peakLuminance / kReferenceLuminance));
        // The brightest light a channel can reach after the primaries' mapping.
        toneRange = decode.back() * 1.7F;
        toneFactor.resize(kToneSteps + 1);
        for (int step = 0; step <= kToneSteps; ++step) {
            const float root = static_cast<float>(step) / kToneSteps;
            const float signal = std::max(root * root * toneRange, 1e-6F);
            toneFactor[static_cast<std::size_t>(step)] = hable(signal) / (peakCurve * signal);
        }
        toneFor = key;
    }

    // Display light in BT.2020 primaries (HDR in units of the reference luminance) to 8-bit
    // BT.709 values for an SDR display, rows `first` to `last` (exclusive).
    void mapRows(const VideoFrameColourDescription& colours, int width, int height, int first,
                 int last, std::uint8_t* pixels, std::ptrdiff_t stride, bool bgra) const {
        const bool hdr = colours.transfer != VideoFrameTransfer::standard;
        const float toneScale = kToneSteps / std::sqrt(toneRange);
        const auto& m = kBT2020ToBT709;
        const std::size_t plane = static_cast<std::size_t>(width) * height;
        // Local copies: the byte stores below may alias anything, and would reload members.
        const float* decodeTable = decode.data();
        const std::uint8_t* encodeTable = encode.data();
        const float* toneTable = toneFactor.data();
        const float range = toneRange;
        const bool wideGamut = colours.wideGamut;
        const std::array<float, 9> matrix = m;
        const auto encoded = [encodeTable](float linear) {
            return encodeTable[static_cast<int>(
                std::sqrt(std::clamp(linear, 0.0F, 1.0F)) * kEncodeSteps + 0.5F)];
        };
        for (int y = first; y < last; ++y) {
            // Planar G, B, R as swscale writes GBRP16.
            const std::uint16_t* inG = wide.data() + static_cast<std::size_t>(y) * width;
            const std::uint16_t* inB = inG + plane;
            const std::uint16_t* inR = inB + plane;
            std::uint8_t* out = pixels + y * stride;
            for (int x = 0; x < width; ++x) {
                float r = decodeTable[inR[x]];
                float g = decodeTable[inG[x]];
                float b = decodeTable[inB[x]];
                if (wideGamut) {
                    const float r709 = matrix[0] * r + matrix[1] * g + matrix[2] * b;
                    const float g709 = matrix[3] * r + matrix[4] * g + matrix[5] * b;
                    const float b709 = matrix[6] * r + matrix[7] * g + matrix[8] * b;
                    r = r709;
                    g = g709;
                    b = b709;
                }
                if (hdr) {
                    // The curve on the brightest channel, the same factor on all three: hues stay.
                    const float signal = std::clamp(std::max({r, g, b}), 0.0F, range);
                    const float factor =
                        toneTable[static_cast<int>(std::sqrt(signal) * toneScale + 0.5F)];
                    r *= factor;
                    g *= factor;
                    b *= factor;
                }
                // The four bytes in memory order, put together in a register (byte stores into
                // a word read back at once would stall).
                const std::uint32_t first = encoded(r);
                const std::uint32_t third = encoded(b);
                const std::array<std::uint8_t, 4> bytes{
                    static_cast<std::uint8_t>(bgra ? third : first), encoded(g),
                    static_cast<std::uint8_t>(bgra ? first : third), 255};
                std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, bytes.data(), 4);
            }
        }
    }

    // The mapping is the costly part of an HDR frame: large frames are split into bands of rows
    // mapped side by side, so that a 1080p recording plays in real time.
    void mapWide(const VideoFrameColourDescription& colours, int width, int height,
                 std::uint8_t* pixels, std::ptrdiff_t stride, bool bgra) {
        prepareTables(colours.transfer);
        if (colours.transfer != VideoFrameTransfer::standard) {
            prepareToneMap(colours.transfer, colours.peakLuminance);
        }
        const std::size_t area = static_cast<std::size_t>(width) * height;
        const int bands = static_cast<int>(std::clamp<std::size_t>(
            std::min<std::size_t>(area / kPixelsPerBand, std::thread::hardware_concurrency()), 1,
            kMaximumBands));
        std::vector<std::jthread> helpers;
        helpers.reserve(static_cast<std::size_t>(bands - 1));
        for (int band = 1; band < bands; ++band) {
            const int first = band * height / bands;
            const int last = (band + 1) * height / bands;
            try {
                helpers.emplace_back([=, this] {
                    mapRows(colours, width, height, first, last, pixels, stride, bgra);
                });
            } catch (const std::system_error&) {
                // No thread to be had: this band is mapped here.
                mapRows(colours, width, height, first, last, pixels, stride, bgra);
            }
        }
        mapRows(colours, width, height, 0, height / bands, pixels, stride, bgra);
    }
};

VideoFrameRGBConverter::VideoFrameRGBConverter(VideoFrameRGBOrder order)
    : order_(order), state_(std::make_unique<State>()) {}

VideoFrameRGBConverter::~VideoFrameRGBConverter() = default;

bool VideoFrameRGBConverter::convert(const AVFrame& frame, int width, int height,
                                     std::uint8_t* pixels, std::ptrdiff_t stride) {
    if (frame.width < 1 || frame.height < 1 || frame.format < 0 || width < 1 || height < 1 ||
        pixels == nullptr || stride < static_cast<std::ptrdiff_t>(width) * 4) {
        return false;
    }
    State& state = *state_;
    const VideoFrameColourDescription colours = VideoFrameColourDescription::of(frame);
    const bool bgra = order_ == VideoFrameRGBOrder::bgra;
    const bool wide = colours.wideGamut || colours.transfer != VideoFrameTransfer::standard;
    if (!wide) {
        if (!state.prepareScaler(frame, width, height, bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA,
                                 colours)) {
            return false;
        }
        std::uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        return sws_scale(state.scaler, frame.data, frame.linesize, 0, frame.height, planes,
                         strides) == height;
    }
    if (!state.prepareScaler(frame, width, height, AV_PIX_FMT_GBRP16, colours)) {
        return false;
    }
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    state.wide.resize(plane * 3);
    auto* samples = reinterpret_cast<std::uint8_t*>(state.wide.data());
    std::uint8_t* planes[4] = {samples, samples + plane * 2, samples + plane * 4, nullptr};
    int strides[4] = {width * 2, width * 2, width * 2, 0};
    if (sws_scale(state.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) !=
        height) {
        return false;
    }
    state.mapWide(colours, width, height, pixels, stride, bgra);
    return true;
}

}  // namespace mirel::repository
