#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::workspace::WorkspaceExportFormatting {

// The separator between the parts of one summary line (" · ").
inline constexpr const char16_t* kMiddleDot = u" \u00B7 ";

// A byte count in decimal file units (KB, MB and, when allowed, GB) with adaptive precision:
// whole kilobytes, megabytes to one decimal, gigabytes to two, trailing zeros dropped
// ("285 KB", "1.5 MB"). Below a kilobyte: bytes. In the current locale's number format.
QString byteCount(std::int64_t bytes, bool allowsGigabytes = true);
// An integer with the current locale's grouping ("1,920").
QString groupedInteger(std::int64_t value);
// "1,920 × 1,080" with grouping; "1920 × 1080" without.
QString pixelSize(std::int64_t width, std::int64_t height, bool grouped = true);
// A frame rate with 0 to 2 fraction digits in the current locale (29.97, 30, 23.98).
QString frameRate(double framesPerSecond);
// Minutes, a colon and seconds with two decimals padded to five characters: 0:10.00, 1:05.50.
// A non-finite time counts as 0.
QString preciseTimecode(double seconds);
// Format names shown verbatim: JPG, PNG, GIF, TIFF; MP4, MOV; H264, HEVC, Apple ProRes4444.
QString formatName(render::RenderStillImageFormat format);
QString formatName(render::RenderImageSequenceFormat format);
QString containerName(render::RenderMovieContainer container);
QString codecName(render::RenderMovieCodec codec);
// The folder of `file` as a person reads it: "~" for the home folder and paths below it.
QString abbreviatedFolder(const std::filesystem::path& file);

}  // namespace mirel::workspace::WorkspaceExportFormatting
