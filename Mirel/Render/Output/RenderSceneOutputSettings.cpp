/*
 * Holds the rules for output settings: how a duration becomes a frame count, which combinations of
 * kind, codec, container and transparency are accepted, and how the settings travel as JSON.
 * Validation relies on the frame count for animated kinds, so timing limits live in one place.
 * Decoding does not validate; a caller that needs accepted settings must call validate with the
 * kind, duration and background, which the JSON does not carry.
 */
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

#include <cmath>
#include <limits>

#include "Mirel/Render/Output/RenderOutputFailures.h"
#include "Mirel/Scene/JSON/JSONEnumDecoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {
namespace {

using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// Upper limit for the uncompressed frames of a web output, in bytes (384 MiB). At 1920 x 1080 a
// frame takes 8,294,400 bytes, so 48 frames fit and 49 are refused.
constexpr std::int64_t kWebRawFrameBudget = 402'653'184;

// a * b within int64, nothing on overflow.
std::optional<std::int64_t> checkedProduct(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

// Multiplies duration by rate and rounds a partial frame up: 2.01 s at 30 fps is 60.3, so 61
// frames.
std::optional<std::int64_t> RenderSceneOutputSettings::frameCount(double duration) const {
    if (!std::isfinite(duration) || duration <= 0 || !std::isfinite(frameRate) || frameRate < 1 ||
        frameRate > 1000) {
        return std::nullopt;
    }
    double x = duration * frameRate;
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    // Absorb floating-point noise, so that 8.3 s at 30 fps is 249 frames and not 250.
    const double rounded = std::round(x);
    // The gap from x to the next larger double. It grows with x, so the tolerance of 8 gaps stays
    // in proportion to the rounding error of the product, where a fixed epsilon would not.
    const double ulp = std::nextafter(x, std::numeric_limits<double>::infinity()) - x;
    // Requiring at least 1 keeps a tiny positive x from snapping to 0. A real fraction lies far
    // outside the tolerance and still rounds up below.
    if (rounded >= 1 && std::fabs(x - rounded) <= 8 * ulp) {
        x = rounded;
    }
    const double count = std::ceil(x);
    // The range is tested while the count is still a double, so the cast below only sees 1 to
    // 36,000. At 30 fps the limit is reached at 20 minutes.
    if (count < 1 || count > static_cast<double>(kMaximumFrameCount)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(count);
}

// Runs the checks common to all kinds first, then what the kind needs to be present, then how its
// format goes with transparency and size. The order matters, since later steps dereference
// optionals that earlier steps have proved to be set.
void RenderSceneOutputSettings::validate(RenderOutputKind kind, double duration,
                                         bool hasTransparentBackground) const {
    const auto refuse = [] { throw RenderOutputFailures::invalidSettings(); };
    if (width < kMinimumSide || width > kMaximumSide || height < kMinimumSide ||
        height > kMaximumSide) {
        refuse();
    }
    // The side limits above keep this product small enough not to overflow. They alone would admit
    // 7680 x 7680; this limit refuses it, while 7680 x 4320 passes exactly, in either orientation.
    if (width * height > kMaximumPixels) {
        refuse();
    }
    if (!std::isfinite(frameRate)) {
        refuse();
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(quality >= 0 && quality <= 1)) {
        refuse();
    }
    std::optional<std::int64_t> frames;
    switch (kind) {
        case RenderOutputKind::image:
            if (!stillImageFormat || jittering) {
                refuse();
            }
            break;
        case RenderOutputKind::png:
            if (jittering) {
                refuse();
            }
            break;
        case RenderOutputKind::movie:
        case RenderOutputKind::imageSequence:
        case RenderOutputKind::web:
            // The rate limits of 1 to 1000 are applied here through frameCount, so a still is only
            // held to a finite rate.
            frames = frameCount(duration);
            if (!frames) {
                refuse();
            }
            break;
    }
    switch (kind) {
        case RenderOutputKind::image:
            // The dereference is valid because the first switch refused an image without a format.
            if (hasTransparentBackground && !preservesAlpha(*stillImageFormat)) {
                refuse();
            }
            break;
        case RenderOutputKind::png:
            break;
        case RenderOutputKind::imageSequence:
            if (hasTransparentBackground && imageSequenceFormat == RenderImageSequenceFormat::jpg) {
                refuse();
            }
            break;
        case RenderOutputKind::movie:
            // ProRes 4444 needs the mov container and then leaves the switch, so the transparency
            // and even-side rules below do not apply to it.
            if (movieCodec == RenderMovieCodec::proRes4444) {
                if (movieContainer != RenderMovieContainer::mov) {
                    refuse();
                }
                break;
            }
            // Among the remaining codecs, a transparent background is accepted only for HEVC in a
            // mov container.
            if (hasTransparentBackground && (movieCodec != RenderMovieCodec::hevc ||
                                             movieContainer != RenderMovieContainer::mov)) {
                refuse();
            }
            if (width % 2 != 0 || height % 2 != 0) {
                refuse();
            }
            break;
        case RenderOutputKind::web:
            break;
    }
    if (kind == RenderOutputKind::web) {
        // Width * height * frames * 4 bytes, with an overflow at any step treated as too large.
        // The frame count is set here because the first switch refused a web output without one.
        std::optional<std::int64_t> bytes = checkedProduct(width, height);
        if (bytes) {
            bytes = checkedProduct(*bytes, *frames);
        }
        if (bytes) {
            bytes = checkedProduct(*bytes, 4);
        }
        if (!bytes || *bytes > kWebRawFrameBudget) {
            throw RenderOutputFailures::webPayloadTooLarge();
        }
    }
}

RenderSceneOutputSettings RenderSceneOutputSettings::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RenderSceneOutputSettings settings;
    settings.width = reader.int64("width");
    settings.height = reader.int64("height");
    settings.frameRate = reader.number("frameRate");
    settings.quality = reader.number("quality");
    settings.movieCodec = scene::decodeJSONEnum(reader, "movieCodec", &renderMovieCodecFromString);
    settings.movieContainer =
        scene::decodeJSONEnum(reader, "movieContainer", &renderMovieContainerFromString);
    settings.imageSequenceFormat =
        scene::decodeJSONEnum(reader, "imageSequenceFormat", &renderImageSequenceFormatFromString);
    // The only key that may be missing; leaving the field empty matches toJSON, which omits it
    // when there is no format.
    if (reader.optionalValue("stillImageFormat")) {
        settings.stillImageFormat =
            scene::decodeJSONEnum(reader, "stillImageFormat", &renderStillImageFormatFromString);
    }
    settings.antialiasing = reader.boolean("antialiasing");
    settings.jittering = reader.boolean("jittering");
    return settings;
}

JSONValue RenderSceneOutputSettings::toJSON() const {
    JSONObject object{
        {"width", scene::jsonInteger(width)},
        {"height", scene::jsonInteger(height)},
        {"frameRate", frameRate},
        {"quality", quality},
        {"movieCodec", toString(movieCodec)},
        {"movieContainer", toString(movieContainer)},
        {"imageSequenceFormat", toString(imageSequenceFormat)},
        {"antialiasing", antialiasing},
        {"jittering", jittering},
    };
    if (stillImageFormat) {
        object.set("stillImageFormat", JSONValue(toString(*stillImageFormat)));
    }
    return object;
}

}  // namespace mirel::render
