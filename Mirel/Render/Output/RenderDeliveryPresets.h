/*
 * Declares the vocabulary of quick export and its two use cases, one listing the choices and one
 * resolving a choice. A caller shows the list result, then puts a preset, clarity and frame rate
 * from it into a request along with facts about the canvas. The resolved result carries complete
 * output settings, plus flags for what the user may want to know before exporting.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Output/WorkspaceRenderPreset.h"

namespace mirel::render {

enum class RenderDeliveryTargetID { canvas, landscapeVideo, shortVideo, socialPost };
// The values serve as row indices in the implementation's tables, as do those of the other three
// enums. Adding or moving an enumerator means changing the matching tables too.
enum class RenderDeliveryPresetID {
    canvasSource,
    landscapeVideo169,
    landscapeVideo43,
    shortVideoPortrait916,
    socialPostPortrait34,
    socialPostPortrait45,
    socialPostSquare,
};
enum class RenderDeliveryLayoutID {
    sourceCanvas,
    landscape169,
    portrait916,
    landscape43,
    portrait34,
    portrait45,
    square,
};
// Each value stands for the length of the shorter side: 720, 1080 or 2160 pixels.
enum class RenderDeliveryClarityID { compact720p, highDefinition1080p, ultraHighDefinition4K };

std::string_view toString(RenderDeliveryTargetID id);
std::string_view toString(RenderDeliveryPresetID id);
std::string_view toString(RenderDeliveryLayoutID id);
std::string_view toString(RenderDeliveryClarityID id);
// These parsers accept exactly the names the toString overloads give, and return nothing
// otherwise.
std::optional<RenderDeliveryTargetID> renderDeliveryTargetIDFromString(std::string_view text);
std::optional<RenderDeliveryPresetID> renderDeliveryPresetIDFromString(std::string_view text);
std::optional<RenderDeliveryLayoutID> renderDeliveryLayoutIDFromString(std::string_view text);
std::optional<RenderDeliveryClarityID> renderDeliveryClarityIDFromString(std::string_view text);

struct RenderDeliveryPresetSummary {
    RenderDeliveryPresetID id;
    RenderDeliveryTargetID targetID;
    RenderDeliveryLayoutID layoutID;
    std::string displayName;
    // Empty when the preset keeps the canvas's own shape.
    std::optional<RenderOutputPresetAspectRatio> aspectRatio;
    friend bool operator==(const RenderDeliveryPresetSummary&,
                           const RenderDeliveryPresetSummary&) = default;
};

struct RenderDeliveryTargetSummary {
    RenderDeliveryTargetID id;
    std::string displayName;
    std::string helpText;
    // One of the entries in presets, meant as the initial selection.
    RenderDeliveryPresetID defaultPresetID;
    std::vector<RenderDeliveryPresetSummary> presets;
    friend bool operator==(const RenderDeliveryTargetSummary&,
                           const RenderDeliveryTargetSummary&) = default;
};

struct RenderDeliveryClaritySummary {
    RenderDeliveryClarityID id;
    std::string displayName;
    std::string helpText;
    // The shorter side of the output, be it width or height.
    std::int64_t shortEdgePixels = 0;
    friend bool operator==(const RenderDeliveryClaritySummary&,
                           const RenderDeliveryClaritySummary&) = default;
};

struct ListRenderDeliveryTargetsResult {
    // Has to be one of frameRateChoicesFPS, as the resolver refuses other rates.
    double defaultFrameRateFPS = 30;
    std::vector<double> frameRateChoicesFPS;
    RenderDeliveryClarityID defaultClarityID = RenderDeliveryClarityID::ultraHighDefinition4K;
    std::vector<RenderDeliveryClaritySummary> clarityChoices;
    std::vector<RenderDeliveryTargetSummary> targets;
    friend bool operator==(const ListRenderDeliveryTargetsResult&,
                           const ListRenderDeliveryTargetsResult&) = default;

    // Both lookups return null when nothing matches, and otherwise a pointer into this object,
    // which must outlive it.
    const RenderDeliveryTargetSummary* target(RenderDeliveryTargetID id) const;
    const RenderDeliveryPresetSummary* preset(RenderDeliveryPresetID id) const;
};

class ListRenderDeliveryTargetsUseCase {
public:
    ListRenderDeliveryTargetsResult execute() const;
};

struct ResolveRenderDeliveryPresetRequest {
    RenderDeliveryPresetID presetID;
    RenderDeliveryClarityID clarityID;
    // In pixels. Each side must be from 16 to 16384, even for presets that don't use the canvas's
    // shape.
    WorkspaceRenderSize sourceCanvasSize;
    // In seconds, finite and above zero. The default of 0 is refused, so a caller has to set it.
    double duration = 0;
    double frameRateFPS = 30;
    bool hasTransparentBackground = false;
};

struct ResolveRenderDeliveryPresetResult {
    RenderDeliveryPresetSummary preset;
    RenderDeliveryClaritySummary clarity;
    RenderOutputKind outputKind = RenderOutputKind::movie;
    RenderSceneOutputSettings settings;
    // The even size to encode, equal to the width and height in settings.
    WorkspaceRenderSize targetSize;
    // True when a fixed layout's ratio differs from the canvas's; the source canvas never sets it.
    bool requiresCompositionReview = false;
    // True when a scaled side was odd and lost one pixel.
    bool didAdjustDimensionsForEncoding = false;
    friend bool operator==(const ResolveRenderDeliveryPresetResult&,
                           const ResolveRenderDeliveryPresetResult&) = default;
};

// Turns a quick-export choice into opaque H.264 movie settings for the canvas: the short edge
// is the clarity's, the long edge follows the layout (or the canvas), both made even.
class ResolveRenderDeliveryPresetUseCase {
public:
    // Throws ProjectOperationFailure.
    ResolveRenderDeliveryPresetResult execute(
        const ResolveRenderDeliveryPresetRequest& request) const;
};

}  // namespace mirel::render
