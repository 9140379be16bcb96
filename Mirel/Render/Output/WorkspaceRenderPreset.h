#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::render {

// The canvas-size presets of the export panel: four follow a resolution, fourteen have a fixed
// size, one is the user's own size.
enum class WorkspaceRenderPreset {
    screen169,
    movie2391,
    screen43,
    square,
    dribbble,
    tikTok,
    phone67,
    phone58,
    phone55,
    phone47,
    phone4,
    ipad129,
    ipad11,
    ipad105,
    ipad97,
    mac,
    appleTV,
    appleWatch,
    custom,
};
enum class WorkspaceRenderResolution { thumb, p720, p1080, p2K, p4K, p8K };
enum class RenderOutputPresetSizingMode { aspectRatio, fixed, custom };

std::string_view toString(WorkspaceRenderPreset preset);
std::string_view toString(WorkspaceRenderResolution resolution);
std::string_view toString(RenderOutputPresetSizingMode mode);
std::optional<WorkspaceRenderPreset> workspaceRenderPresetFromString(std::string_view text);
std::optional<WorkspaceRenderResolution> workspaceRenderResolutionFromString(std::string_view text);
std::optional<RenderOutputPresetSizingMode> renderOutputPresetSizingModeFromString(
    std::string_view text);

struct WorkspaceRenderSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const WorkspaceRenderSize&, const WorkspaceRenderSize&) = default;
};

struct RenderOutputPresetAspectRatio {
    std::int64_t widthUnits = 1;
    std::int64_t heightUnits = 1;
    friend bool operator==(const RenderOutputPresetAspectRatio&,
                           const RenderOutputPresetAspectRatio&) = default;
};

bool supportsResolution(WorkspaceRenderPreset preset);
std::optional<WorkspaceRenderSize> fixedSize(WorkspaceRenderPreset preset);
std::optional<RenderOutputPresetAspectRatio> aspectRatio(WorkspaceRenderPreset preset);
// Pixels high of a resolution (180 to 4320).
std::int64_t height(WorkspaceRenderResolution resolution);

namespace WorkspaceRenderPresetSemantics {
// A fixed preset's size, the custom size unchanged, or for an aspect preset the resolution's
// height and the width that keeps the ratio (rounded half away from zero, then made even).
WorkspaceRenderSize resolvedSize(WorkspaceRenderPreset preset, WorkspaceRenderResolution resolution,
                                 WorkspaceRenderSize customSize);
}  // namespace WorkspaceRenderPresetSemantics

struct RenderOutputPresetResolvedSize {
    WorkspaceRenderResolution resolutionID;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const RenderOutputPresetResolvedSize&,
                           const RenderOutputPresetResolvedSize&) = default;
};

struct RenderOutputPresetSummary {
    WorkspaceRenderPreset id;
    std::string displayName;
    RenderOutputPresetSizingMode sizingMode;
    std::optional<RenderOutputPresetAspectRatio> aspectRatio;
    std::optional<WorkspaceRenderSize> fixedSize;
    std::vector<RenderOutputPresetResolvedSize> resolvedSizes;
    friend bool operator==(const RenderOutputPresetSummary&,
                           const RenderOutputPresetSummary&) = default;
};

struct RenderOutputPresetGroup {
    std::string id;
    std::string displayName;
    std::vector<RenderOutputPresetSummary> presets;
    friend bool operator==(const RenderOutputPresetGroup&,
                           const RenderOutputPresetGroup&) = default;
};

struct RenderOutputResolutionSummary {
    WorkspaceRenderResolution id;
    std::string displayName;
    std::int64_t height = 0;
    friend bool operator==(const RenderOutputResolutionSummary&,
                           const RenderOutputResolutionSummary&) = default;
};

struct RenderOutputResolutionGroup {
    std::string id;
    std::string displayName;
    std::vector<RenderOutputResolutionSummary> resolutions;
    friend bool operator==(const RenderOutputResolutionGroup&,
                           const RenderOutputResolutionGroup&) = default;
};

struct ListRenderOutputPresetsResult {
    std::vector<RenderOutputPresetGroup> presetGroups;
    std::vector<RenderOutputResolutionGroup> resolutionGroups;
    friend bool operator==(const ListRenderOutputPresetsResult&,
                           const ListRenderOutputPresetsResult&) = default;
    // The first summary with the id, searching groups and presets in order.
    const RenderOutputPresetSummary* preset(WorkspaceRenderPreset id) const;
};

// The whole catalog with display names; aspect presets list only the resolutions whose size
// the output settings accept.
class ListRenderOutputPresetsUseCase {
public:
    ListRenderOutputPresetsResult execute() const;
};

}  // namespace mirel::render
