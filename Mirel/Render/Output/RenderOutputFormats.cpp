/*
 * Converts the output enumerations to their stored texts and back, and answers a few questions
 * about kinds and still formats. One constant table per enumeration serves both directions:
 * toString scans it by value and the FromString functions scan it by text, so an entry added to a
 * table works for writing and reading alike. The "mov" alias of the output kind is the one text
 * handled outside the tables.
 */
#include "Mirel/Render/Output/RenderOutputFormats.h"

#include <array>
#include <utility>

namespace mirel::render {
namespace {

// Scans in table order and compares whole texts, case included: in kKinds "image_sequence" is
// found, while "imageSequence" and "PNG" give nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const std::array<std::pair<Enum, std::string_view>, N>& table,
                           std::string_view text) {
    for (const auto& [value, name] : table) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

// A value without a table entry yields an empty view, not an error. The views point at string
// literals, so they stay valid for the whole run.
template <typename Enum, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

// The array size must equal the number of entries. A larger size would still compile, but the
// spare slot would pair the first enumerator with an empty name, and empty text would then read as
// `image`.
constexpr std::array<std::pair<RenderOutputKind, std::string_view>, 5> kKinds{{
    {RenderOutputKind::image, "image"},
    {RenderOutputKind::png, "png"},
    {RenderOutputKind::movie, "movie"},
    {RenderOutputKind::imageSequence, "image_sequence"},
    {RenderOutputKind::web, "web"},
}};
constexpr std::array<std::pair<RenderStillImageFormat, std::string_view>, 4> kStillFormats{{
    {RenderStillImageFormat::jpg, "jpg"},
    {RenderStillImageFormat::png, "png"},
    {RenderStillImageFormat::gif, "gif"},
    {RenderStillImageFormat::tiff, "tiff"},
}};
constexpr std::array<std::pair<RenderMovieCodec, std::string_view>, 3> kCodecs{{
    {RenderMovieCodec::h264, "h264"},
    {RenderMovieCodec::hevc, "hevc"},
    {RenderMovieCodec::proRes4444, "pro_res_4444"},
}};
constexpr std::array<std::pair<RenderMovieContainer, std::string_view>, 2> kContainers{{
    {RenderMovieContainer::mp4, "mp4"},
    {RenderMovieContainer::mov, "mov"},
}};
constexpr std::array<std::pair<RenderImageSequenceFormat, std::string_view>, 2> kSequenceFormats{{
    {RenderImageSequenceFormat::png, "png"},
    {RenderImageSequenceFormat::jpg, "jpg"},
}};

}  // namespace

std::string_view toString(RenderOutputKind kind) {
    return nameOf(kKinds, kind);
}
std::string_view toString(RenderStillImageFormat format) {
    return nameOf(kStillFormats, format);
}
std::string_view toString(RenderMovieCodec codec) {
    return nameOf(kCodecs, codec);
}
std::string_view toString(RenderMovieContainer container) {
    return nameOf(kContainers, container);
}
std::string_view toString(RenderImageSequenceFormat format) {
    return nameOf(kSequenceFormats, format);
}

// The alias works for reading only: "mov" becomes `movie`, which toString writes back as "movie".
// As a container, "mov" is an ordinary table entry.
std::optional<RenderOutputKind> renderOutputKindFromString(std::string_view text) {
    if (text == "mov") {
        return RenderOutputKind::movie;
    }
    return lookUp(kKinds, text);
}
std::optional<RenderStillImageFormat> renderStillImageFormatFromString(std::string_view text) {
    return lookUp(kStillFormats, text);
}
std::optional<RenderMovieCodec> renderMovieCodecFromString(std::string_view text) {
    return lookUp(kCodecs, text);
}
std::optional<RenderMovieContainer> renderMovieContainerFromString(std::string_view text) {
    return lookUp(kContainers, text);
}
std::optional<RenderImageSequenceFormat> renderImageSequenceFormatFromString(
    std::string_view text) {
    return lookUp(kSequenceFormats, text);
}

bool isStillImage(RenderOutputKind kind) {
    return kind == RenderOutputKind::image || kind == RenderOutputKind::png;
}
// Defined as the negation, so a kind added to the enumeration counts as animated until
// isStillImage names it.
bool isAnimated(RenderOutputKind kind) {
    return !isStillImage(kind);
}
bool preservesAlpha(RenderStillImageFormat format) {
    return format == RenderStillImageFormat::png || format == RenderStillImageFormat::tiff;
}
// The extension comes without its dot; ".png" or "PNG" matches nothing.
bool accepts(RenderStillImageFormat format, std::string_view fileExtension) {
    switch (format) {
        case RenderStillImageFormat::jpg:
            return fileExtension == "jpg" || fileExtension == "jpeg";
        case RenderStillImageFormat::png:
            return fileExtension == "png";
        case RenderStillImageFormat::gif:
            return fileExtension == "gif";
        case RenderStillImageFormat::tiff:
            return fileExtension == "tif" || fileExtension == "tiff";
    }
    // Reached only by a value outside the four enumerators.
    return false;
}

}  // namespace mirel::render
