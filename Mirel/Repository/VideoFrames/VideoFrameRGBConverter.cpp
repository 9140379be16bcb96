#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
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
// Steps of the table that takes R'G'B' values (0 to 1) to light: 12 bits, finer than the 10 bits
// video carries, and small enough to stay in the first-level cache.
constexpr int kDecodeSteps = 4095;
// The tables that take light to 8-bit values and to the tone map's factor are indexed by the
// light's floating-point exponent and top mantissa bits: steps of equal ratio, as fine near black
// (where the display curve is steep) as near white, found without a square root. Light below
// 2^-24 is black; the encoding has 256 steps an octave, the tone map 128.
constexpr int kDarkestExponent = -24;
constexpr int kEncodeStepsPerOctaveLog2 = 8;
constexpr int kToneStepsPerOctaveLog2 = 7;
// The tone map's table reaches 2^8, above the brightest light a PQ frame can hold after the
// primaries' mapping (10000 cd/m² over the reference, times 1.7).
constexpr int kToneTopExponent = 8;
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

// The step of `light` (at least 2^kDarkestExponent, finite) in a table of `1 << StepsLog2` steps
// an octave, and the light where a step starts.
template <int StepsLog2>
int logStep(float light) {
    const auto bits = std::bit_cast<std::uint32_t>(light);
    return static_cast<int>(bits >> (23 - StepsLog2)) - ((127 + kDarkestExponent) << StepsLog2);
}

template <int StepsLog2>
double logStepStart(int step) {
    const int octave = step >> StepsLog2;
    const int within = step & ((1 << StepsLog2) - 1);
    return std::ldexp(1 + static_cast<double>(within) / (1 << StepsLog2),
                      octave + kDarkestExponent);
}

// Four lanes of floats and of 32-bit integers: the arithmetic of a mapped frame's rows is written
// once for a lane and for four, so that four pixels go through it at a time. The same operations
// on every lane as on one value, so the bytes are the same either way.
using FloatLanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));
using WordLanes = std::uint32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

// Calls `body(x, lanes)` for each block of four pixels of a row and then for each pixel left,
// `lanes` being std::true_type for the blocks.
template <typename Body>
[[gnu::always_inline]] inline void forEachLaneBlock(int width, const Body& body) {
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        body(x, std::true_type{});
    }
    for (; x < width; ++x) {
        body(x, std::false_type{});
    }
}

template <bool Lanes, typename Value>
[[gnu::always_inline]] inline auto laneLoad(const Value* from) {
    if constexpr (Lanes) {
        using Vector = std::conditional_t<std::is_same_v<Value, float>, FloatLanes, IntLanes>;
        Vector value;
        std::memcpy(&value, from, sizeof value);
        return value;
    } else {
        return *from;
    }
}

// One sample or four, as floats.
template <bool Lanes, typename Sample>
[[gnu::always_inline]] inline auto laneSamples(const Sample* from) {
    if constexpr (Lanes) {
        return FloatLanes{static_cast<float>(from[0]), static_cast<float>(from[1]),
                          static_cast<float>(from[2]), static_cast<float>(from[3])};
    } else {
        return static_cast<float>(*from);
    }
}

template <typename Value, typename Vector>
[[gnu::always_inline]] inline void laneStore(Value* to, const Vector& value) {
    std::memcpy(to, &value, sizeof value);
}

// std::min and std::max, for a value or lanes.
template <typename Value>
[[gnu::always_inline]] inline Value laneMin(Value a, Value b) {
    return b < a ? b : a;
}

template <typename Value>
[[gnu::always_inline]] inline Value laneMax(Value a, Value b) {
    return a < b ? b : a;
}

template <typename Value>
[[gnu::always_inline]] inline Value laneSplat(float value) {
    if constexpr (std::is_same_v<Value, float>) {
        return value;
    } else {
        return Value{} + value;
    }
}

// The step of `light` (at least 2^kDarkestExponent, finite) in a table of `1 << StepsLog2` steps
// an octave, for a value or lanes.
template <int StepsLog2, typename Light>
[[gnu::always_inline]] inline auto laneLogSteps(Light light) {
    if constexpr (std::is_same_v<Light, float>) {
        const auto bits = std::bit_cast<std::uint32_t>(light);
        return static_cast<std::int32_t>(bits >> (23 - StepsLog2)) -
               ((127 + kDarkestExponent) << StepsLog2);
    } else {
        const auto bits = std::bit_cast<WordLanes>(light);
        return std::bit_cast<IntLanes>(bits >> (23 - StepsLog2)) -
               ((127 + kDarkestExponent) << StepsLog2);
    }
}

// A value from 0 to 1 as the nearest step of the decode table, held to the table: the same index
// as the value held to 0 ... 1 first (the sums stay far inside an int), without a branch.
template <typename Value>
[[gnu::always_inline]] inline auto laneDecodeSteps(Value value) {
    const Value scaled = value * static_cast<float>(kDecodeSteps) + 0.5F;
    if constexpr (std::is_same_v<Value, float>) {
        const auto step = static_cast<std::int32_t>(scaled);
        return std::min(std::max(step, std::int32_t{0}), std::int32_t{kDecodeSteps});
    } else {
        const auto step = __builtin_convertvector(scaled, IntLanes);
        const IntLanes none{};
        const IntLanes top = none + kDecodeSteps;
        return laneMin(laneMax(step, none), top);
    }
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

// Linear BT.2020 RGB and linear Display P3 RGB to linear BT.709 RGB (all D65).
constexpr std::array<float, 9> kBT2020ToBT709{
    1.660491F,  -0.587641F, -0.072850F, -0.124551F, 1.132900F,
    -0.008349F, -0.018151F, -0.100579F, 1.118730F,
};
constexpr std::array<float, 9> kDisplayP3ToBT709{
    1.224940F, -0.224940F, 0.0F, -0.042057F, 1.042057F, 0.0F, -0.019638F, -0.078636F, 1.098274F,
};

// The fast unscaled Y'CbCr-to-RGB converter of swscale writes rows in blocks of pixels and
// leaves the columns past the last whole block as they were; at other widths the exact path is
// taken.
constexpr int kFastConverterBlock = 16;

// The 4:2:0 planar formats the mapped path reads directly: 8-bit, or 10 or 12 bits in 16-bit
// little-endian samples.
int planar420Depth(int format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            return 8;
        case AV_PIX_FMT_YUV420P10LE:
            return 10;
        case AV_PIX_FMT_YUV420P12LE:
            return 12;
        default:
            return 0;
    }
}

// The luma weights of a matrix (red, blue; green is the rest).
std::pair<float, float> lumaWeights(VideoFrameMatrix matrix) {
    switch (matrix) {
        case VideoFrameMatrix::bt601:
            return {0.299F, 0.114F};
        case VideoFrameMatrix::bt709:
            return {0.2126F, 0.0722F};
        case VideoFrameMatrix::bt2020:
            return {0.2627F, 0.0593F};
    }
    return {0.2126F, 0.0722F};
}

// Where a luma sample lies among the chroma samples of its line: `weight` of sample `near` and
// the rest of sample `far`. Co-sited chroma lies on the even luma samples; centred chroma halfway
// between a pair.
struct ChromaTap {
    int near = 0;
    int far = 0;
    float weight = 1;
};

ChromaTap chromaTap(int luma, int chromaCount, bool cosited) {
    const int near = luma >> 1;
    const bool odd = (luma & 1) != 0;
    if (cosited) {
        return odd ? ChromaTap{near, std::min(near + 1, chromaCount - 1), 0.5F}
                   : ChromaTap{near, near, 1};
    }
    return {near, odd ? std::min(near + 1, chromaCount - 1) : std::max(near - 1, 0), 0.75F};
}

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
    if (primaries == AVCOL_PRI_BT2020 || (primaries == AVCOL_PRI_UNSPECIFIED &&
                                          description.transfer != VideoFrameTransfer::standard)) {
        description.primaries = VideoFramePrimaries::bt2020;
    } else if (primaries == AVCOL_PRI_SMPTE432) {
        description.primaries = VideoFramePrimaries::displayP3;
    }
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
    // A mapped 4:2:0 frame scaled: the scaler's 4:2:0 frame of the same depth at the size asked
    // for, read from its planes as a frame at its size is (half the bytes of 16-bit RGB).
    AVFrame* scaled = nullptr;
    std::vector<float> decode;
    std::vector<std::uint8_t> encode;
    std::optional<VideoFrameTransfer> tablesFor;
    // The tone map's factor for the brightest channel's light, indexed by the square root of
    // that light over `toneRange`, for the peak it was made for.
    std::vector<float> toneFactor;
    float toneRange = 1;
    std::optional<std::pair<VideoFrameTransfer, double>> toneFor;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&scaled);
    }

    // The scaler and the intermediate frames are held only while frames go the way that uses
    // them: a mapped frame read from its own planes holds none from then on (a 1080p 16-bit RGB
    // frame is 12 MB), and each way frees the intermediate of the other.
    void releaseScaler() {
        sws_freeContext(scaler);
        scaler = nullptr;
        description.reset();
        releaseWide();
        releaseScaled();
    }
    void releaseWide() { std::vector<std::uint16_t>().swap(wide); }
    void releaseScaled() { av_frame_free(&scaled); }

    // The 4:2:0 frame `frame` is scaled into, `width` × `height` of its format, made again only
    // when that changes; null when it cannot be had.
    AVFrame* scaledFrame(const AVFrame& frame, int width, int height) {
        const AVPixelFormat format = scaledFormat(static_cast<AVPixelFormat>(frame.format));
        if (scaled != nullptr && scaled->width == width && scaled->height == height &&
            scaled->format == format) {
            return scaled;
        }
        releaseScaled();
        scaled = av_frame_alloc();
        if (scaled == nullptr) {
            return nullptr;
        }
        scaled->width = width;
        scaled->height = height;
        scaled->format = format;
        if (av_frame_get_buffer(scaled, 0) < 0) {
            releaseScaled();
        }
        return scaled;
    }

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
        const int flags = SWS_BILINEAR | (width % kFastConverterBlock != 0 ? SWS_ACCURATE_RND : 0);
        scaler = sws_getContext(frame.width, frame.height,
                                scaledFormat(static_cast<AVPixelFormat>(frame.format)), width,
                                height, target, flags, nullptr, nullptr, nullptr);
        if (scaler == nullptr) {
            return false;
        }
        const int* coefficients = sws_getCoefficients(swscaleColourSpace(colours.matrix));
        // For an RGB source the matrix and range do not apply; its values are taken as they are.
        // A Y'CbCr target keeps the source's range (it is only scaled); RGB is full range.
        const AVPixFmtDescriptor* written = av_pix_fmt_desc_get(target);
        const bool rgbTarget = written != nullptr && (written->flags & AV_PIX_FMT_FLAG_RGB) != 0;
        const int range = colours.fullRange ? 1 : 0;
        sws_setColorspaceDetails(scaler, coefficients, range, coefficients, rgbTarget ? 1 : range,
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
        decode.resize(kDecodeSteps + 1);
        for (std::size_t index = 0; index < decode.size(); ++index) {
            const double value = static_cast<double>(index) / kDecodeSteps;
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
        // Octaves from 2^-24 up to 1, and 1 itself; each step encodes the light at its middle.
        const int encodeSteps = (-kDarkestExponent << kEncodeStepsPerOctaveLog2) + 1;
        encode.resize(static_cast<std::size_t>(encodeSteps));
        for (int step = 0; step < encodeSteps; ++step) {
            const double middle = step == 0 ? 0
                                  : step + 1 == encodeSteps
                                      ? 1
                                      : (logStepStart<kEncodeStepsPerOctaveLog2>(step) +
                                         logStepStart<kEncodeStepsPerOctaveLog2>(step + 1)) /
                                            2;
            encode[static_cast<std::size_t>(step)] =
                static_cast<std::uint8_t>(std::lround(255 * encodeDisplayGamma(middle)));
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
        toneRange = std::min(toneRange, std::ldexp(1.0F, kToneTopExponent) * 0.999F);
        const int toneSteps = (kToneTopExponent - kDarkestExponent) << kToneStepsPerOctaveLog2;
        toneFactor.resize(static_cast<std::size_t>(toneSteps));
        for (int step = 0; step < toneSteps; ++step) {
            const auto signal =
                static_cast<float>((logStepStart<kToneStepsPerOctaveLog2>(step) +
                                    logStepStart<kToneStepsPerOctaveLog2>(step + 1)) /
                                   2);
            toneFactor[static_cast<std::size_t>(step)] = hable(signal) / (peakCurve * signal);
        }
        toneFor = key;
    }

    // What every mapped pixel goes through: the tables and matrix of one frame, copied out of
    // the state so that the byte stores of the loops below cannot make them reload.
    struct PixelMap {
        const float* decode = nullptr;
        const std::uint8_t* encode = nullptr;
        const float* tone = nullptr;
        float toneRange = 1;
        bool hdr = false;
        bool mapsPrimaries = false;
        bool bgra = false;
        std::array<float, 9> matrix{};

        static constexpr float kDarkest = 0x1p-24F;

        // Display light from three indices of the decode table (R', G', B' over 4095) to four
        // bytes for an SDR display, BT.709 primaries, with the given alpha. The frame's kind is
        // a template argument, so that the pixel loops carry no tests of it.
        template <bool Hdr, bool MapsPrimaries, bool Bgra>
        [[gnu::always_inline]] void store(int red, int green, int blue, std::uint8_t alpha,
                                          std::uint8_t* out) const {
            float r = decode[red];
            float g = decode[green];
            float b = decode[blue];
            if constexpr (MapsPrimaries) {
                const float r709 = matrix[0] * r + matrix[1] * g + matrix[2] * b;
                const float g709 = matrix[3] * r + matrix[4] * g + matrix[5] * b;
                const float b709 = matrix[6] * r + matrix[7] * g + matrix[8] * b;
                r = r709;
                g = g709;
                b = b709;
            }
            if constexpr (Hdr) {
                // The curve on the brightest channel, the same factor on all three: hues stay.
                const float signal =
                    std::min(std::max(std::max(std::max(r, g), b), kDarkest), toneRange);
                const float factor = tone[logStep<kToneStepsPerOctaveLog2>(signal)];
                r *= factor;
                g *= factor;
                b *= factor;
            }
            // The four bytes in memory order, put together in a register (byte stores into a
            // word read back at once would stall).
            const std::uint32_t first = encoded(r);
            const std::uint32_t second = encoded(g);
            const std::uint32_t third = encoded(b);
            const std::uint32_t word = (Bgra ? third : first) | (second << 8) |
                                       ((Bgra ? first : third) << 16) |
                                       (static_cast<std::uint32_t>(alpha) << 24);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out, &word, 4);
            } else {
                const std::array<std::uint8_t, 4> bytes{
                    static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word >> 16), alpha};
                std::memcpy(out, bytes.data(), 4);
            }
        }

        // A row of opaque pixels from their decode-table indices (overwritten), the same bytes
        // as `store` gives each pixel, in stages over the row: the table reads alone, and the
        // arithmetic alone in loops the compiler does several pixels at a time. `light` holds
        // three floats a pixel.
        template <bool Hdr, bool MapsPrimaries, bool Bgra>
        void storeRow(std::int32_t* red, std::int32_t* green, std::int32_t* blue, int width,
                      float* light, std::uint8_t* out) const {
            float* const r = light;
            float* const g = r + width;
            float* const b = g + width;
            // Locals, which the stores through `r`, `g` and `b` cannot change.
            const float* const table = decode;
            const float* const factors = tone;
            const std::uint8_t* const bytes = encode;
            const float range = toneRange;
            const std::array<float, 9> m = matrix;
            for (int x = 0; x < width; ++x) {
                r[x] = table[red[x]];
                g[x] = table[green[x]];
                b[x] = table[blue[x]];
            }
            if constexpr (MapsPrimaries) {
                forEachLaneBlock(width, [&](int x, auto lanes) {
                    const auto r0 = laneLoad<lanes()>(r + x);
                    const auto g0 = laneLoad<lanes()>(g + x);
                    const auto b0 = laneLoad<lanes()>(b + x);
                    laneStore(r + x, m[0] * r0 + m[1] * g0 + m[2] * b0);
                    laneStore(g + x, m[3] * r0 + m[4] * g0 + m[5] * b0);
                    laneStore(b + x, m[6] * r0 + m[7] * g0 + m[8] * b0);
                });
            }
            if constexpr (Hdr) {
                forEachLaneBlock(width, [&](int x, auto lanes) {
                    using Value = decltype(laneLoad<lanes()>(r));
                    const auto brightest =
                        laneMax(laneMax(laneLoad<lanes()>(r + x), laneLoad<lanes()>(g + x)),
                                laneLoad<lanes()>(b + x));
                    laneStore(red + x, laneLogSteps<kToneStepsPerOctaveLog2>(
                                           laneMin(laneMax(brightest, laneSplat<Value>(kDarkest)),
                                                   laneSplat<Value>(range))));
                });
                for (int x = 0; x < width; ++x) {
                    const float factor = factors[red[x]];
                    r[x] *= factor;
                    g[x] *= factor;
                    b[x] *= factor;
                }
            }
            forEachLaneBlock(width, [&](int x, auto lanes) {
                using Value = decltype(laneLoad<lanes()>(r));
                const auto step = [](Value linear) {
                    return laneLogSteps<kEncodeStepsPerOctaveLog2>(laneMin(
                        laneMax(linear, laneSplat<Value>(kDarkest)), laneSplat<Value>(1.0F)));
                };
                laneStore(red + x, step(laneLoad<lanes()>(r + x)));
                laneStore(green + x, step(laneLoad<lanes()>(g + x)));
                laneStore(blue + x, step(laneLoad<lanes()>(b + x)));
            });
            for (int x = 0; x < width; ++x) {
                const std::uint32_t first = bytes[red[x]];
                const std::uint32_t second = bytes[green[x]];
                const std::uint32_t third = bytes[blue[x]];
                const std::uint32_t word = (Bgra ? third : first) | (second << 8) |
                                           ((Bgra ? first : third) << 16) | 0xFF000000U;
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, &word, 4);
                } else {
                    const std::array<std::uint8_t, 4> ordered{
                        static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                        static_cast<std::uint8_t>(word >> 16), 255};
                    std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, ordered.data(), 4);
                }
            }
        }

        [[gnu::always_inline]] std::uint8_t encoded(float linear) const {
            return encode[logStep<kEncodeStepsPerOctaveLog2>(
                std::min(std::max(linear, kDarkest), 1.0F))];
        }
    };

    // Calls `body` with the map's kind as three std::bool_constant arguments (tone mapped,
    // primaries mapped, BGRA order), each kind a loop of its own.
    template <typename Body>
    static void withKind(const PixelMap& map, const Body& body) {
        const auto order = [&](auto hdr, auto primaries) {
            if (map.bgra) {
                body(hdr, primaries, std::true_type{});
            } else {
                body(hdr, primaries, std::false_type{});
            }
        };
        const auto mapping = [&](auto hdr) {
            if (map.mapsPrimaries) {
                order(hdr, std::true_type{});
            } else {
                order(hdr, std::false_type{});
            }
        };
        if (map.hdr) {
            mapping(std::true_type{});
        } else {
            mapping(std::false_type{});
        }
    }

    PixelMap pixelMap(const VideoFrameColourDescription& colours, bool bgra) {
        prepareTables(colours.transfer);
        PixelMap map;
        map.hdr = colours.transfer != VideoFrameTransfer::standard;
        if (map.hdr) {
            prepareToneMap(colours.transfer, colours.peakLuminance);
        }
        map.decode = decode.data();
        map.encode = encode.data();
        map.tone = toneFactor.data();
        map.toneRange = toneRange;
        map.mapsPrimaries = colours.primaries != VideoFramePrimaries::bt709;
        map.matrix = colours.primaries == VideoFramePrimaries::displayP3 ? kDisplayP3ToBT709
                                                                         : kBT2020ToBT709;
        map.bgra = bgra;
        return map;
    }

    // Rows `first` to `last` (exclusive) of the 16-bit planar G, B, R (and A, when `hasAlpha`)
    // the scaler wrote.
    void mapWideRows(const PixelMap& shared, int width, int height, bool hasAlpha, int first,
                     int last, std::uint8_t* pixels, std::ptrdiff_t stride) const {
        const PixelMap map = shared;
        const std::uint16_t* const samples = wide.data();
        const std::size_t plane = static_cast<std::size_t>(width) * height;
        for (int y = first; y < last; ++y) {
            const std::uint16_t* inG = samples + static_cast<std::size_t>(y) * width;
            const std::uint16_t* inB = inG + plane;
            const std::uint16_t* inR = inB + plane;
            const std::uint16_t* inA = hasAlpha ? inR + plane : nullptr;
            std::uint8_t* out = pixels + y * stride;
            withKind(map, [&](auto hdr, auto primaries, auto bgra) {
                for (int x = 0; x < width; ++x) {
                    const auto alpha =
                        inA != nullptr
                            ? static_cast<std::uint8_t>((inA[x] * 255U + 32767U) / 65535U)
                            : std::uint8_t{255};
                    map.template store<hdr(), primaries(), bgra()>(
                        inR[x] >> 4, inG[x] >> 4, inB[x] >> 4, alpha,
                        out + static_cast<std::ptrdiff_t>(x) * 4);
                }
            });
        }
    }

    // Rows `first` to `last` of a 4:2:0 frame at its own size, read from its planes: each line's
    // chroma interpolated to every luma sample (as the frame's chroma siting says), then each
    // pixel's Y'CbCr taken to R'G'B' and mapped. No intermediate frame.
    template <typename Sample>
    static void mapPlanarRows(const AVFrame& frame, const VideoFrameColourDescription& colours,
                              int depth, const PixelMap& shared, int first, int last,
                              std::uint8_t* pixels, std::ptrdiff_t stride) {
        const PixelMap map = shared;
        const int width = frame.width;
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (frame.height + 1) / 2;
        const float maximum = static_cast<float>((1 << depth) - 1);
        const float step = static_cast<float>(1 << (depth - 8));
        // Y' = Y · lumaScale + lumaOffset, C' = C · chromaScale + chromaOffset.
        const float lumaScale = colours.fullRange ? 1 / maximum : 1 / (219 * step);
        const float lumaOffset = colours.fullRange ? 0 : -16 * step * lumaScale;
        const float chromaScale = colours.fullRange ? 1 / maximum : 1 / (224 * step);
        const float chromaOffset = -128 * step * chromaScale;
        const auto [kr, kb] = lumaWeights(colours.matrix);
        const float kg = 1 - kr - kb;
        const float redFromCr = 2 * (1 - kr);
        const float blueFromCb = 2 * (1 - kb);
        const float greenFromCb = -blueFromCb * kb / kg;
        const float greenFromCr = -redFromCr * kr / kg;
        const int location = tagValue(frame.chroma_location);
        const bool verticallyCosited =
            location == AVCHROMA_LOC_TOPLEFT || location == AVCHROMA_LOC_TOP;
        const bool horizontallyCosited = location != AVCHROMA_LOC_CENTER &&
                                         location != AVCHROMA_LOC_TOP &&
                                         location != AVCHROMA_LOC_BOTTOM;
        std::vector<float> lineCb(static_cast<std::size_t>(chromaWidth));
        std::vector<float> lineCr(lineCb.size());
        std::vector<float> rowCb(static_cast<std::size_t>(width));
        std::vector<float> rowCr(rowCb.size());
        std::vector<std::int32_t> indices(static_cast<std::size_t>(width) * 3);
        std::vector<float> light(indices.size());
        for (int y = first; y < last; ++y) {
            const ChromaTap vertical = chromaTap(y, chromaHeight, verticallyCosited);
            const auto* nearCb = reinterpret_cast<const Sample*>(
                frame.data[1] + static_cast<std::ptrdiff_t>(vertical.near) * frame.linesize[1]);
            const auto* farCb = reinterpret_cast<const Sample*>(
                frame.data[1] + static_cast<std::ptrdiff_t>(vertical.far) * frame.linesize[1]);
            const auto* nearCr = reinterpret_cast<const Sample*>(
                frame.data[2] + static_cast<std::ptrdiff_t>(vertical.near) * frame.linesize[2]);
            const auto* farCr = reinterpret_cast<const Sample*>(
                frame.data[2] + static_cast<std::ptrdiff_t>(vertical.far) * frame.linesize[2]);
            const float nearWeightOfLine = vertical.weight;
            const float farWeight = 1 - nearWeightOfLine;
            forEachLaneBlock(chromaWidth, [&](int c, auto lanes) {
                laneStore(lineCb.data() + c, (nearWeightOfLine * laneSamples<lanes()>(nearCb + c) +
                                              farWeight * laneSamples<lanes()>(farCb + c)) *
                                                     chromaScale +
                                                 chromaOffset);
                laneStore(lineCr.data() + c, (nearWeightOfLine * laneSamples<lanes()>(nearCr + c) +
                                              farWeight * laneSamples<lanes()>(farCr + c)) *
                                                     chromaScale +
                                                 chromaOffset);
            });
            // Each pair of luma samples around its chroma sample `c`: the first and last chroma
            // samples (whose neighbours are held to the line) one by one, those between in
            // blocks, each block's even and odd samples interleaved.
            const float nearWeight = horizontallyCosited ? 1.0F : 0.75F;
            const float oddWeight = horizontallyCosited ? 0.5F : 0.75F;
            float* cbRow = rowCb.data();
            float* crRow = rowCr.data();
            const auto spread = [&](int c) {
                const auto here = static_cast<std::size_t>(c);
                const auto before = static_cast<std::size_t>(std::max(c - 1, 0));
                const auto after = static_cast<std::size_t>(std::min(c + 1, chromaWidth - 1));
                cbRow[2 * here] = nearWeight * lineCb[here] + (1 - nearWeight) * lineCb[before];
                crRow[2 * here] = nearWeight * lineCr[here] + (1 - nearWeight) * lineCr[before];
                if (2 * c + 1 < width) {
                    cbRow[2 * here + 1] =
                        oddWeight * lineCb[here] + (1 - oddWeight) * lineCb[after];
                    crRow[2 * here + 1] =
                        oddWeight * lineCr[here] + (1 - oddWeight) * lineCr[after];
                }
            };
            const auto spreadLanes = [&](const float* line, float* row, int c) {
                const FloatLanes here = laneLoad<true>(line + c);
                const FloatLanes even =
                    nearWeight * here + (1 - nearWeight) * laneLoad<true>(line + c - 1);
                const FloatLanes odd =
                    oddWeight * here + (1 - oddWeight) * laneLoad<true>(line + c + 1);
                laneStore(row + 2 * c, __builtin_shufflevector(even, odd, 0, 4, 1, 5));
                laneStore(row + 2 * c + kLanes, __builtin_shufflevector(even, odd, 2, 6, 3, 7));
            };
            spread(0);
            int c = 1;
            for (; c + kLanes < chromaWidth; c += kLanes) {
                spreadLanes(lineCb.data(), cbRow, c);
                spreadLanes(lineCr.data(), crRow, c);
            }
            for (; c < chromaWidth; ++c) {
                spread(c);
            }
            const auto* luma = reinterpret_cast<const Sample*>(
                frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0]);
            std::uint8_t* out = pixels + y * stride;
            // R'G'B' as indices of the decode table first, in a loop of arithmetic alone that
            // the compiler can do several pixels at a time; then the row's mapping.
            std::int32_t* redIndex = indices.data();
            std::int32_t* greenIndex = redIndex + width;
            std::int32_t* blueIndex = greenIndex + width;
            forEachLaneBlock(width, [&](int x, auto lanes) {
                using Value = decltype(laneLoad<lanes()>(cbRow));
                const Value value = laneSamples<lanes()>(luma + x) * lumaScale + lumaOffset;
                const Value cb = laneLoad<lanes()>(cbRow + x);
                const Value cr = laneLoad<lanes()>(crRow + x);
                laneStore(redIndex + x, laneDecodeSteps(value + redFromCr * cr));
                laneStore(greenIndex + x,
                          laneDecodeSteps(value + greenFromCb * cb + greenFromCr * cr));
                laneStore(blueIndex + x, laneDecodeSteps(value + blueFromCb * cb));
            });
            withKind(map, [&](auto hdr, auto primaries, auto bgra) {
                map.template storeRow<hdr(), primaries(), bgra()>(redIndex, greenIndex, blueIndex,
                                                                  width, light.data(), out);
            });
        }
    }

    // The mapping is the costly part of a mapped frame: large frames are split into bands of
    // rows done side by side, so that a 1080p recording plays in real time.
    template <typename Rows>
    static void inBands(int width, int height, const Rows& rows) {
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
                helpers.emplace_back([&rows, first, last] { rows(first, last); });
            } catch (const std::system_error&) {
                // No thread to be had: this band is done here.
                rows(first, last);
            }
        }
        rows(0, height / bands);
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
    const bool mapped = colours.primaries != VideoFramePrimaries::bt709 ||
                        colours.transfer != VideoFrameTransfer::standard;
    if (!mapped) {
        state.releaseWide();
        state.releaseScaled();
        if (!state.prepareScaler(frame, width, height, bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA,
                                 colours)) {
            return false;
        }
        std::uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        return sws_scale(state.scaler, frame.data, frame.linesize, 0, frame.height, planes,
                         strides) == height;
    }
    const State::PixelMap map = state.pixelMap(colours, bgra);
    if (const int depth = planar420Depth(frame.format);
        depth != 0 && width == frame.width && height == frame.height) {
        state.releaseScaler();
        State::inBands(width, height, [&](int first, int last) {
            if (depth == 8) {
                State::mapPlanarRows<std::uint8_t>(frame, colours, depth, map, first, last, pixels,
                                                   stride);
            } else {
                State::mapPlanarRows<std::uint16_t>(frame, colours, depth, map, first, last, pixels,
                                                    stride);
            }
        });
        return true;
    }
    if (const int depth = planar420Depth(frame.format); depth != 0) {
        // Scaled in Y'CbCr (the scaling is linear, as the matrix is), then read from its planes.
        state.releaseWide();
        const AVPixelFormat format = scaledFormat(static_cast<AVPixelFormat>(frame.format));
        AVFrame* scaled = state.scaledFrame(frame, width, height);
        if (scaled == nullptr || !state.prepareScaler(frame, width, height, format, colours) ||
            sws_scale(state.scaler, frame.data, frame.linesize, 0, frame.height, scaled->data,
                      scaled->linesize) != height) {
            return false;
        }
        scaled->chroma_location = frame.chroma_location;
        State::inBands(width, height, [&](int first, int last) {
            if (depth == 8) {
                State::mapPlanarRows<std::uint8_t>(*scaled, colours, depth, map, first, last,
                                                   pixels, stride);
            } else {
                State::mapPlanarRows<std::uint16_t>(*scaled, colours, depth, map, first, last,
                                                    pixels, stride);
            }
        });
        return true;
    }
    // A frame with alpha (a transparent ProRes 4444 export) keeps it.
    const AVPixFmtDescriptor* descriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const bool hasAlpha = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    state.releaseScaled();
    if (!state.prepareScaler(frame, width, height,
                             hasAlpha ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_GBRP16, colours)) {
        return false;
    }
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    state.wide.resize(plane * (hasAlpha ? 4 : 3));
    auto* samples = reinterpret_cast<std::uint8_t*>(state.wide.data());
    std::uint8_t* planes[4] = {samples, samples + plane * 2, samples + plane * 4,
                               hasAlpha ? samples + plane * 6 : nullptr};
    int strides[4] = {width * 2, width * 2, width * 2, hasAlpha ? width * 2 : 0};
    if (sws_scale(state.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) !=
        height) {
        return false;
    }
    State::inBands(width, height, [&](int first, int last) {
        state.mapWideRows(map, width, height, hasAlpha, first, last, pixels, stride);
    });
    return true;
}

std::size_t VideoFrameRGBConverter::heldIntermediateBytes() const {
    std::size_t bytes = state_->wide.capacity() * sizeof(std::uint16_t);
    if (const AVFrame* scaled = state_->scaled; scaled != nullptr) {
        for (const AVBufferRef* buffer : scaled->buf) {
            bytes += buffer != nullptr ? buffer->size : 0;
        }
    }
    return bytes;
}

bool VideoFrameRGBConverter::holdsScaler() const {
    return state_->scaler != nullptr;
}

}  // namespace mirel::repository
