/*
 * Keeps the catalog of export presets and resolutions in constant tables and answers lookups, size
 * calculations and the full listing from them. Conversions from an enum to its data index the
 * tables directly, while conversions from text search them by name. Which size columns of a row
 * are filled decides whether a preset follows a resolution, has a fixed size or takes the user's
 * size. The listing joins these answers with display texts and drops sizes that the output
 * settings would refuse.
 */
#include "Mirel/Render/Output/WorkspaceRenderPreset.h"

#include <array>
#include <cmath>

#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::render {
namespace {

// One preset. Either the units or the fixed size is filled; zero marks the unused pair, and a row
// with both at zero takes the custom size.
struct WorkspacePresetRow {
    WorkspaceRenderPreset preset;
    std::string_view name;
    std::string_view group;
    std::int64_t widthUnits;  // aspect presets
    std::int64_t heightUnits;
    std::int64_t fixedWidth;  // fixed presets
    std::int64_t fixedHeight;
};

using P = WorkspaceRenderPreset;
// Rows must stand in the order of the WorkspaceRenderPreset enumerators, because row() uses the
// enum value as index. A row out of place would give a preset another's name and size. The order
// also sets the sequence of presets within a group.
constexpr std::array<WorkspacePresetRow, 19> kWorkspacePresets{{
    {P::screen169, "screen169", "canvas", 16, 9, 0, 0},
    {P::movie2391, "movie2391", "canvas", 239, 100, 0, 0},
    {P::screen43, "screen43", "canvas", 4, 3, 0, 0},
    {P::square, "square", "canvas", 1, 1, 0, 0},
    {P::dribbble, "dribbble", "social", 0, 0, 3200, 2400},
    {P::tikTok, "tikTok", "social", 0, 0, 1080, 1920},
    {P::phone67, "phone67", "phone", 0, 0, 1290, 2796},
    {P::phone58, "phone58", "phone", 0, 0, 1170, 2532},
    {P::phone55, "phone55", "phone", 0, 0, 1242, 2208},
    {P::phone47, "phone47", "phone", 0, 0, 750, 1334},
    {P::phone4, "phone4", "phone", 0, 0, 640, 1096},
    {P::ipad129, "ipad129", "tablet", 0, 0, 2048, 2732},
    {P::ipad11, "ipad11", "tablet", 0, 0, 1488, 2266},
    {P::ipad105, "ipad105", "tablet", 0, 0, 1668, 2224},
    {P::ipad97, "ipad97", "tablet", 0, 0, 1536, 2008},
    {P::mac, "mac", "display", 0, 0, 2880, 1800},
    {P::appleTV, "appleTV", "display", 0, 0, 3840, 2160},
    {P::appleWatch, "appleWatch", "display", 0, 0, 368, 484},
    {P::custom, "custom", "custom", 0, 0, 0, 0},
}};

struct ResolutionRow {
    WorkspaceRenderResolution resolution;
    std::string_view name;
    std::string_view displayName;
    std::int64_t height;
    std::string_view group;
};

using R = WorkspaceRenderResolution;
// Indexed by enum value as well, so the order must match WorkspaceRenderResolution. The heights
// are all even, which resolvedSize relies on when it adjusts only the width.
constexpr std::array<ResolutionRow, 6> kResolutions{{
    {R::thumb, "thumb", "Thumb", 180, "preview"},
    {R::p720, "p720", "720p", 720, "standard"},
    {R::p1080, "p1080", "1080p", 1080, "standard"},
    {R::p2K, "p2K", "2K", 1152, "high"},
    {R::p4K, "p4K", "4K", 2160, "high"},
    {R::p8K, "p8K", "8K", 4320, "high"},
}};

// Sets the order of the groups in the listing. A preset whose group is not named here would be
// left out of it.
constexpr std::array<std::string_view, 6> kPresetGroups{"canvas", "social",  "phone",
                                                        "tablet", "display", "custom"};
// Pairs a group id with its text key. They are stored separately because the key for "high" ends
// in "highResolution" and cannot be built from the id.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kResolutionGroups{{
    {"preview", "workspace.export.group.preview"},
    {"standard", "workspace.export.group.standard"},
    {"high", "workspace.export.group.highResolution"},
}};

const WorkspacePresetRow& row(WorkspaceRenderPreset preset) {
    return kWorkspacePresets[static_cast<std::size_t>(preset)];
}

}  // namespace

std::string_view toString(WorkspaceRenderPreset preset) {
    return row(preset).name;
}
std::string_view toString(WorkspaceRenderResolution resolution) {
    return kResolutions[static_cast<std::size_t>(resolution)].name;
}
std::string_view toString(RenderOutputPresetSizingMode mode) {
    switch (mode) {
        case RenderOutputPresetSizingMode::aspectRatio:
            return "aspect_ratio";
        case RenderOutputPresetSizingMode::fixed:
            return "fixed";
        case RenderOutputPresetSizingMode::custom:
            return "custom";
    }
    // Reached only by a value outside the enumerators; the result is then an empty view.
    return {};
}
// Exact, case-sensitive search; unknown text gives nothing.
std::optional<WorkspaceRenderPreset> workspaceRenderPresetFromString(std::string_view text) {
    for (const auto& candidate : kWorkspacePresets) {
        if (candidate.name == text) {
            return candidate.preset;
        }
    }
    return std::nullopt;
}
std::optional<WorkspaceRenderResolution> workspaceRenderResolutionFromString(
    std::string_view text) {
    for (const auto& candidate : kResolutions) {
        if (candidate.name == text) {
            return candidate.resolution;
        }
    }
    return std::nullopt;
}
std::optional<RenderOutputPresetSizingMode> renderOutputPresetSizingModeFromString(
    std::string_view text) {
    // Compares with toString's own output, so each spelling exists once. A new mode must be added
    // to this list too, or its text will not be recognized.
    for (const auto mode :
         {RenderOutputPresetSizingMode::aspectRatio, RenderOutputPresetSizingMode::fixed,
          RenderOutputPresetSizingMode::custom}) {
        if (toString(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

bool supportsResolution(WorkspaceRenderPreset preset) {
    return row(preset).widthUnits > 0;
}
std::optional<WorkspaceRenderSize> fixedSize(WorkspaceRenderPreset preset) {
    if (row(preset).fixedWidth == 0) {
        return std::nullopt;
    }
    return WorkspaceRenderSize{row(preset).fixedWidth, row(preset).fixedHeight};
}
std::optional<RenderOutputPresetAspectRatio> aspectRatio(WorkspaceRenderPreset preset) {
    if (!supportsResolution(preset)) {
        return std::nullopt;
    }
    return RenderOutputPresetAspectRatio{row(preset).widthUnits, row(preset).heightUnits};
}
std::int64_t height(WorkspaceRenderResolution resolution) {
    return kResolutions[static_cast<std::size_t>(resolution)].height;
}

// Tries the fixed size, then the ratio, and falls back to the custom size. The resolution matters
// only for an aspect preset, and customSize only for the custom one.
WorkspaceRenderSize WorkspaceRenderPresetSemantics::resolvedSize(
    WorkspaceRenderPreset preset, WorkspaceRenderResolution resolution,
    WorkspaceRenderSize customSize) {
    if (const auto size = fixedSize(preset)) {
        return *size;
    }
    const auto ratio = aspectRatio(preset);
    if (!ratio) {
        return customSize;
    }
    const std::int64_t pixelsHigh = height(resolution);
    // Rounding absorbs the error of the inexact ratio: 4 / 3 * 180 gives 240. For movie2391 at
    // 1080 it turns 2581.2 into 2581.
    std::int64_t width =
        std::llround(static_cast<double>(ratio->widthUnits) /
                     static_cast<double>(ratio->heightUnits) * static_cast<double>(pixelsHigh));
    // Makes an odd width even by adding a pixel, so 2581 becomes 2582.
    // RenderSceneOutputSettings::validate refuses odd sides for H.264 and HEVC movies.
    if (width % 2 != 0) {
        ++width;
    }
    return {width, pixelsHigh};
}

// The pointer refers into this result's own vectors, so it is valid only while the result lives
// and its groups are unchanged. An id that is not listed gives nullptr.
const RenderOutputPresetSummary* ListRenderOutputPresetsResult::preset(
    WorkspaceRenderPreset id) const {
    for (const auto& group : presetGroups) {
        for (const auto& summary : group.presets) {
            if (summary.id == id) {
                return &summary;
            }
        }
    }
    return nullptr;
}

// Builds the preset groups first, then the resolution groups, both in table order, so that
// repeated calls list them in the same sequence.
ListRenderOutputPresetsResult ListRenderOutputPresetsUseCase::execute() const {
    ListRenderOutputPresetsResult result;
    for (const std::string_view groupID : kPresetGroups) {
        RenderOutputPresetGroup group{
            std::string(groupID),
            RenderOutputDisplayTexts::text("workspace.export.group." + std::string(groupID)),
            {}};
        // Scans the whole table for each group, which keeps table order within the group and does
        // not need its rows to be adjacent.
        for (const auto& candidate : kWorkspacePresets) {
            if (candidate.group != groupID) {
                continue;
            }
            RenderOutputPresetSummary summary{
                candidate.preset,
                RenderOutputDisplayTexts::text("workspace.export.preset." +
                                               std::string(candidate.name)),
                supportsResolution(candidate.preset) ? RenderOutputPresetSizingMode::aspectRatio
                : fixedSize(candidate.preset)        ? RenderOutputPresetSizingMode::fixed
                                                     : RenderOutputPresetSizingMode::custom,
                aspectRatio(candidate.preset),
                fixedSize(candidate.preset),
                {}};
            if (supportsResolution(candidate.preset)) {
                for (const auto& resolution : kResolutions) {
                    // The empty custom size is never used here, since an aspect preset returns
                    // before or without it.
                    const auto size = WorkspaceRenderPresetSemantics::resolvedSize(
                        candidate.preset, resolution.resolution, {});
                    // Applies the size limits of validate, so that no listed size is refused for
                    // them. At p8K, movie2391 would be 10326 wide and is dropped, while screen169
                    // is 7680 x 4320 and just fits. The height needs no upper test because the
                    // tallest resolution is 4320.
                    if (size.width >= RenderSceneOutputSettings::kMinimumSide &&
                        size.width <= RenderSceneOutputSettings::kMaximumSide &&
                        size.height >= RenderSceneOutputSettings::kMinimumSide &&
                        size.width * size.height <= RenderSceneOutputSettings::kMaximumPixels) {
                        summary.resolvedSizes.push_back(
                            {resolution.resolution, size.width, size.height});
                    }
                }
            }
            group.presets.push_back(std::move(summary));
        }
        result.presetGroups.push_back(std::move(group));
    }
    // Resolution groups list every resolution whatever the preset; the sizes a preset really
    // offers are in its resolvedSizes.
    for (const auto& [groupID, key] : kResolutionGroups) {
        RenderOutputResolutionGroup group{
            std::string(groupID), RenderOutputDisplayTexts::text(key), {}};
        for (const auto& resolution : kResolutions) {
            if (resolution.group == groupID) {
                group.resolutions.push_back({resolution.resolution,
                                             std::string(resolution.displayName),
                                             resolution.height});
            }
        }
        result.resolutionGroups.push_back(std::move(group));
    }
    return result;
}

}  // namespace mirel::render
