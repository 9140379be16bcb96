/*
 * Holds the fixed tables behind quick export and answers two requests from them: listing the
 * choices, and turning one choice into movie settings. Several tables are indexed directly by enum
 * value, so their row order has to follow the enums in the header. Listing joins the tables with
 * display texts into a self-contained result. Resolving checks the request, scales the layout to
 * the chosen short edge, makes both sides even, and then validates the finished settings before
 * returning them.
 */
#include "Mirel/Render/Output/RenderDeliveryPresets.h"

#include <array>
#include <cmath>

#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

// One quick-export preset. The units are a ratio, not pixels; widthUnits alone decides whether the
// canvas's shape is used, so a row with 0 there has its heightUnits ignored.
struct DeliveryPresetRow {
    RenderDeliveryPresetID id;
    std::string_view name;
    RenderDeliveryTargetID target;
    RenderDeliveryLayoutID layout;
    std::int64_t widthUnits;  // 0: the canvas's own shape
    std::int64_t heightUnits;
};

using PID = RenderDeliveryPresetID;
using TID = RenderDeliveryTargetID;
using LID = RenderDeliveryLayoutID;
// Rows stand in the order of RenderDeliveryPresetID, because toString and the resolver use the
// enum value as the row index. A new preset needs its row at the same position as its enumerator.
// The order within one target is also the order in which the list result shows its presets.
constexpr std::array<DeliveryPresetRow, 7> kDeliveryPresets{{
    {PID::canvasSource, "canvas.source_canvas", TID::canvas, LID::sourceCanvas, 0, 0},
    {PID::landscapeVideo169, "landscape_video.landscape_16_9", TID::landscapeVideo,
     LID::landscape169, 16, 9},
    {PID::landscapeVideo43, "landscape_video.landscape_4_3", TID::landscapeVideo, LID::landscape43,
     4, 3},
    {PID::shortVideoPortrait916, "short_video.portrait_9_16", TID::shortVideo, LID::portrait916, 9,
     16},
    {PID::socialPostPortrait34, "social_post.portrait_3_4", TID::socialPost, LID::portrait34, 3, 4},
    {PID::socialPostPortrait45, "social_post.portrait_4_5", TID::socialPost, LID::portrait45, 4, 5},
    {PID::socialPostSquare, "social_post.square", TID::socialPost, LID::square, 1, 1},
}};

// In the order of RenderDeliveryTargetID, which toString relies on. The name serves both as the
// stable identifier and as the last part of the display-text key.
constexpr std::array<std::pair<TID, std::string_view>, 4> kTargets{{
    {TID::canvas, "canvas"},
    {TID::landscapeVideo, "landscape_video"},
    {TID::shortVideo, "short_video"},
    {TID::socialPost, "social_post"},
}};
// Runs parallel to kTargets: entry i is the default of target i, so social_post at index 3 starts
// with the 3:4 portrait. Each entry has to be a preset whose row names that same target.
constexpr std::array<PID, 4> kDefaultPresets{PID::canvasSource, PID::landscapeVideo169,
                                             PID::shortVideoPortrait916, PID::socialPostPortrait34};
// Indexed by RenderDeliveryLayoutID, whose order differs from the preset table: portrait_9_16
// comes before landscape_4_3 here.
constexpr std::array<std::string_view, 7> kLayouts{
    "source_canvas", "landscape_16_9", "portrait_9_16", "landscape_4_3",
    "portrait_3_4",  "portrait_4_5",   "square"};
// The same layouts in the same order, in the spelling the display-text keys use.
constexpr std::array<std::string_view, 7> kLayoutKeys{"sourceCanvas", "landscape169", "portrait916",
                                                      "landscape43",  "portrait34",   "portrait45",
                                                      "square"};
// Identifier and short edge in pixels, indexed by RenderDeliveryClarityID. The short edges are
// even, so only the long edge can come out odd when a layout is scaled.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> kClarities{{
    {"compact_720p", 720},
    {"hd_1080p", 1080},
    {"ultra_hd_4k", 2160},
}};
constexpr std::array<double, 4> kFrameRates{24, 30, 60, 120};

// The failure is built on the first call and copied on later ones, so its two texts are looked up
// once per process.
ProjectOperationFailure invalidPreset() {
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::invalidOperation,
        RenderOutputDisplayTexts::text("workspace.export.delivery.invalidPreset"), true, true,
        std::nullopt,
        RenderOutputDisplayTexts::text("workspace.export.delivery.invalidPresetAction"));
    return failure;
}

// Joins a table row with its localised layout name. The ratio stays empty for the source canvas,
// whose units are 0, so callers can tell "follows the canvas" from a fixed shape.
RenderDeliveryPresetSummary summary(const DeliveryPresetRow& row) {
    std::optional<RenderOutputPresetAspectRatio> ratio;
    if (row.widthUnits > 0) {
        ratio = RenderOutputPresetAspectRatio{row.widthUnits, row.heightUnits};
    }
    return {row.id, row.target, row.layout,
            RenderOutputDisplayTexts::text(
                "workspace.export.delivery.layout." +
                std::string(kLayoutKeys[static_cast<std::size_t>(row.layout)])),
            ratio};
}

// Indexes the table without a range check, so the resolver tests the clarity before calling this.
// The help text's key is the name's key plus ".help".
RenderDeliveryClaritySummary claritySummary(RenderDeliveryClarityID id) {
    const auto& [name, shortEdge] = kClarities[static_cast<std::size_t>(id)];
    const std::string key = "workspace.export.delivery.clarity." + std::string(name);
    return {id, RenderOutputDisplayTexts::text(key), RenderOutputDisplayTexts::text(key + ".help"),
            shortEdge};
}

}  // namespace

// Like the three overloads below, this takes the enum value as an index and expects a declared
// enumerator. The views refer to static tables and stay valid for the whole run.
std::string_view toString(RenderDeliveryTargetID id) {
    return kTargets[static_cast<std::size_t>(id)].second;
}
std::string_view toString(RenderDeliveryPresetID id) {
    return kDeliveryPresets[static_cast<std::size_t>(id)].name;
}
std::string_view toString(RenderDeliveryLayoutID id) {
    return kLayouts[static_cast<std::size_t>(id)];
}
std::string_view toString(RenderDeliveryClarityID id) {
    return kClarities[static_cast<std::size_t>(id)].first;
}
// The parsers compare whole strings, case included, and return nothing for an unknown name.
std::optional<RenderDeliveryTargetID> renderDeliveryTargetIDFromString(std::string_view text) {
    for (const auto& [id, name] : kTargets) {
        if (name == text) {
            return id;
        }
    }
    return std::nullopt;
}
std::optional<RenderDeliveryLayoutID> renderDeliveryLayoutIDFromString(std::string_view text) {
    for (std::size_t index = 0; index < kLayouts.size(); ++index) {
        if (kLayouts[index] == text) {
            // The position found is the enum value, the reverse of the lookup in toString.
            return static_cast<RenderDeliveryLayoutID>(index);
        }
    }
    return std::nullopt;
}
std::optional<RenderDeliveryPresetID> renderDeliveryPresetIDFromString(std::string_view text) {
    for (const auto& row : kDeliveryPresets) {
        if (row.name == text) {
            return row.id;
        }
    }
    return std::nullopt;
}
std::optional<RenderDeliveryClarityID> renderDeliveryClarityIDFromString(std::string_view text) {
    for (std::size_t index = 0; index < kClarities.size(); ++index) {
        if (kClarities[index].first == text) {
            return static_cast<RenderDeliveryClarityID>(index);
        }
    }
    return std::nullopt;
}

// The pointer refers into this result's own vector, so it lasts only as long as the result lives
// and its targets stay unchanged. Null means the target isn't listed.
const RenderDeliveryTargetSummary* ListRenderDeliveryTargetsResult::target(
    RenderDeliveryTargetID id) const {
    for (const auto& candidate : targets) {
        if (candidate.id == id) {
            return &candidate;
        }
    }
    return nullptr;
}

// Searches the presets of each target in turn; the pointer has the same lifetime as the one from
// target().
const RenderDeliveryPresetSummary* ListRenderDeliveryTargetsResult::preset(
    RenderDeliveryPresetID id) const {
    for (const auto& candidate : targets) {
        for (const auto& presetSummary : candidate.presets) {
            if (presetSummary.id == id) {
                return &presetSummary;
            }
        }
    }
    return nullptr;
}

ListRenderDeliveryTargetsResult ListRenderDeliveryTargetsUseCase::execute() const {
    ListRenderDeliveryTargetsResult result;
    result.frameRateChoicesFPS.assign(kFrameRates.begin(), kFrameRates.end());
    for (std::size_t index = 0; index < kClarities.size(); ++index) {
        result.clarityChoices.push_back(
            claritySummary(static_cast<RenderDeliveryClarityID>(index)));
    }
    for (std::size_t index = 0; index < kTargets.size(); ++index) {
        const auto& [id, name] = kTargets[index];
        const std::string key = "workspace.export.delivery.target." + std::string(name);
        RenderDeliveryTargetSummary target{id,
                                           RenderOutputDisplayTexts::text(key),
                                           RenderOutputDisplayTexts::text(key + ".help"),
                                           kDefaultPresets[index],
                                           {}};
        // Collects this target's rows in table order: landscape_video gets 16:9 and then 4:3,
        // while canvas gets a single preset.
        for (const auto& row : kDeliveryPresets) {
            if (row.target == id) {
                target.presets.push_back(summary(row));
            }
        }
        result.targets.push_back(std::move(target));
    }
    return result;
}

ResolveRenderDeliveryPresetResult ResolveRenderDeliveryPresetUseCase::execute(
    const ResolveRenderDeliveryPresetRequest& request) const {
    // The cast turns a negative enum value into a very large index, so one upper bound per table
    // rejects values on both sides of the range.
    const auto presetIndex = static_cast<std::size_t>(request.presetID);
    const auto clarityIndex = static_cast<std::size_t>(request.clarityID);
    if (presetIndex >= kDeliveryPresets.size() || clarityIndex >= kClarities.size()) {
        throw invalidPreset();
    }
    const DeliveryPresetRow& row = kDeliveryPresets[presetIndex];
    const auto& canvas = request.sourceCanvasSize;
    // The limits are inclusive: 16 and 16384 pass. Positive sides also keep the divisions below
    // away from zero. The finite test is needed because a NaN duration would slip past the
    // comparison with 0.
    if (canvas.width < 16 || canvas.width > 16384 || canvas.height < 16 || canvas.height > 16384 ||
        !std::isfinite(request.duration) || request.duration <= 0) {
        throw invalidPreset();
    }
    bool knownRate = false;
    for (const double rate : kFrameRates) {
        // Exact comparison, so 29.97 is refused rather than matched to 30, and NaN matches no
        // rate.
        knownRate = knownRate || rate == request.frameRateFPS;
    }
    if (!knownRate) {
        throw invalidPreset();
    }
    // Tested after the other arguments, so a request that is also invalid in another way reports
    // the invalid preset first.
    if (request.hasTransparentBackground) {
        throw ProjectOperationFailure(
            ProjectOperationFailure::Code::unsupportedFormat,
            RenderOutputDisplayTexts::text("workspace.export.delivery.transparentUnsupported"),
            true, true, std::nullopt,
            RenderOutputDisplayTexts::text(
                "workspace.export.delivery.transparentUnsupportedAction"));
    }
    const RenderDeliveryClaritySummary clarity = claritySummary(request.clarityID);
    const std::int64_t shortEdge = clarity.shortEdgePixels;
    // The source canvas uses its own pixel size as the ratio. A 1920 by 1080 canvas at 720 becomes
    // 720 * 1920 / 1080 = 1280 wide and 720 high.
    const std::int64_t widthUnits = row.widthUnits > 0 ? row.widthUnits : canvas.width;
    const std::int64_t heightUnits = row.widthUnits > 0 ? row.heightUnits : canvas.height;
    WorkspaceRenderSize scaled;
    // The clarity sets the shorter side, whichever that is. 4:5 at 1080 gives 1080 by 1350; a
    // square takes the second branch and gets the short edge twice.
    if (heightUnits < widthUnits) {
        scaled = {std::llround(static_cast<double>(shortEdge) * static_cast<double>(widthUnits) /
                               static_cast<double>(heightUnits)),
                  shortEdge};
    } else {
        scaled = {shortEdge,
                  std::llround(static_cast<double>(shortEdge) * static_cast<double>(heightUnits) /
                               static_cast<double>(widthUnits))};
    }
    // Clearing the lowest bit rounds an odd side down to even. A 1000 by 700 canvas at 1080 scales
    // to 1542.86, rounds to 1543 and is encoded as 1542 by 1080. The fixed layouts are even at all
    // three clarities, so just the source canvas can change here.
    const WorkspaceRenderSize encoded{scaled.width & ~std::int64_t{1},
                                      scaled.height & ~std::int64_t{1}};

    ResolveRenderDeliveryPresetResult result;
    result.preset = summary(row);
    result.clarity = clarity;
    result.settings.width = encoded.width;
    result.settings.height = encoded.height;
    result.settings.frameRate = request.frameRateFPS;
    result.settings.quality = 0.72;
    result.settings.movieCodec = RenderMovieCodec::h264;
    result.settings.movieContainer = RenderMovieContainer::mp4;
    result.settings.imageSequenceFormat = RenderImageSequenceFormat::png;
    result.settings.stillImageFormat.reset();
    result.settings.antialiasing = true;
    result.settings.jittering = false;
    // Runs once every setting is in place. The last argument is false because a transparent
    // background has already been refused above.
    result.settings.validate(RenderOutputKind::movie, request.duration, false);
    result.targetSize = encoded;
    // Compares the two ratios by cross-multiplying, which avoids rounding. 1920 by 1080 against
    // 16:9 gives 17280 on both sides, so no review; against 9:16 it gives 30720 and 9720, so the
    // framing needs a look.
    result.requiresCompositionReview =
        row.widthUnits > 0 && canvas.width * row.heightUnits != canvas.height * row.widthUnits;
    // Looks at the size before the lowest bit was cleared, since the encoded size is even by then.
    result.didAdjustDimensionsForEncoding = scaled.width % 2 != 0 || scaled.height % 2 != 0;
    return result;
}

}  // namespace mirel::render
