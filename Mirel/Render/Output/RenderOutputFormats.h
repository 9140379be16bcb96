#pragma once

#include <optional>
#include <string_view>

namespace mirel::render {

// The flat output kind the export panel and the output pipeline use.
enum class RenderOutputKind { image, png, movie, imageSequence, web };
enum class RenderStillImageFormat { jpg, png, gif, tiff };
enum class RenderMovieCodec { h264, hevc, proRes4444 };
enum class RenderMovieContainer { mp4, mov };
enum class RenderImageSequenceFormat { png, jpg };

std::string_view toString(RenderOutputKind kind);
std::string_view toString(RenderStillImageFormat format);
std::string_view toString(RenderMovieCodec codec);
std::string_view toString(RenderMovieContainer container);
std::string_view toString(RenderImageSequenceFormat format);

// Exact matches of the stored texts. The output kind also reads "mov" as a movie.
std::optional<RenderOutputKind> renderOutputKindFromString(std::string_view text);
std::optional<RenderStillImageFormat> renderStillImageFormatFromString(std::string_view text);
std::optional<RenderMovieCodec> renderMovieCodecFromString(std::string_view text);
std::optional<RenderMovieContainer> renderMovieContainerFromString(std::string_view text);
std::optional<RenderImageSequenceFormat> renderImageSequenceFormatFromString(std::string_view text);

bool isStillImage(RenderOutputKind kind);
bool isAnimated(RenderOutputKind kind);
// PNG and TIFF keep an alpha channel.
bool preservesAlpha(RenderStillImageFormat format);
// Compares a lower-cased file extension with the ones the format accepts ("jpg"/"jpeg",
// "tif"/"tiff").
bool accepts(RenderStillImageFormat format, std::string_view fileExtension);

}  // namespace mirel::render
