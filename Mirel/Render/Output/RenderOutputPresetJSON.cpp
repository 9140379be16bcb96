#include "Mirel/Render/Output/RenderOutputPresetJSON.h"

#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Render/Output/WorkspaceRenderPreset.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {

using scene::JSONArray;
using scene::jsonInteger;
using scene::JSONObject;
using scene::JSONValue;

namespace {

template <typename Record>
JSONValue arrayOf(const std::vector<Record>& records) {
    JSONArray array;
    array.reserve(records.size());
    for (const Record& record : records) {
        array.push_back(toJSON(record));
    }
    return array;
}

}  // namespace

JSONValue toJSON(const WorkspaceRenderSize& size) {
    return JSONObject{{"width", jsonInteger(size.width)}, {"height", jsonInteger(size.height)}};
}

JSONValue toJSON(const RenderOutputPresetAspectRatio& ratio) {
    return JSONObject{{"widthUnits", jsonInteger(ratio.widthUnits)},
                      {"heightUnits", jsonInteger(ratio.heightUnits)}};
}

JSONValue toJSON(const RenderOutputPresetResolvedSize& size) {
    return JSONObject{{"resolutionID", toString(size.resolutionID)},
                      {"width", jsonInteger(size.width)},
                      {"height", jsonInteger(size.height)}};
}

JSONValue toJSON(const RenderOutputPresetSummary& summary) {
    JSONObject object{{"id", toString(summary.id)},
                      {"displayName", summary.displayName},
                      {"sizingMode", toString(summary.sizingMode)},
                      {"resolvedSizes", arrayOf(summary.resolvedSizes)}};
    if (summary.aspectRatio) {
        object.set("aspectRatio", toJSON(*summary.aspectRatio));
    }
    if (summary.fixedSize) {
        object.set("fixedSize", toJSON(*summary.fixedSize));
    }
    return object;
}

JSONValue toJSON(const RenderOutputPresetGroup& group) {
    return JSONObject{
        {"id", group.id}, {"displayName", group.displayName}, {"presets", arrayOf(group.presets)}};
}

JSONValue toJSON(const RenderOutputResolutionSummary& summary) {
    return JSONObject{{"id", toString(summary.id)},
                      {"displayName", summary.displayName},
                      {"height", jsonInteger(summary.height)}};
}

JSONValue toJSON(const RenderOutputResolutionGroup& group) {
    return JSONObject{{"id", group.id},
                      {"displayName", group.displayName},
                      {"resolutions", arrayOf(group.resolutions)}};
}

JSONValue toJSON(const ListRenderOutputPresetsResult& result) {
    return JSONObject{{"presetGroups", arrayOf(result.presetGroups)},
                      {"resolutionGroups", arrayOf(result.resolutionGroups)}};
}

JSONValue toJSON(const RenderDeliveryPresetSummary& summary) {
    JSONObject object{{"id", toString(summary.id)},
                      {"targetID", toString(summary.targetID)},
                      {"layoutID", toString(summary.layoutID)},
                      {"displayName", summary.displayName}};
    if (summary.aspectRatio) {
        object.set("aspectRatio", toJSON(*summary.aspectRatio));
    }
    return object;
}

JSONValue toJSON(const RenderDeliveryTargetSummary& summary) {
    return JSONObject{{"id", toString(summary.id)},
                      {"displayName", summary.displayName},
                      {"helpText", summary.helpText},
                      {"defaultPresetID", toString(summary.defaultPresetID)},
                      {"presets", arrayOf(summary.presets)}};
}

JSONValue toJSON(const RenderDeliveryClaritySummary& summary) {
    return JSONObject{{"id", toString(summary.id)},
                      {"displayName", summary.displayName},
                      {"helpText", summary.helpText},
                      {"shortEdgePixels", jsonInteger(summary.shortEdgePixels)}};
}

JSONValue toJSON(const ListRenderDeliveryTargetsResult& result) {
    JSONArray frameRates(result.frameRateChoicesFPS.begin(), result.frameRateChoicesFPS.end());
    return JSONObject{{"defaultFrameRateFPS", result.defaultFrameRateFPS},
                      {"frameRateChoicesFPS", std::move(frameRates)},
                      {"defaultClarityID", toString(result.defaultClarityID)},
                      {"clarityChoices", arrayOf(result.clarityChoices)},
                      {"targets", arrayOf(result.targets)}};
}

JSONValue toJSON(const ResolveRenderDeliveryPresetResult& result) {
    return JSONObject{{"preset", toJSON(result.preset)},
                      {"clarity", toJSON(result.clarity)},
                      {"outputKind", toString(result.outputKind)},
                      {"settings", result.settings.toJSON()},
                      {"targetSize", toJSON(result.targetSize)},
                      {"requiresCompositionReview", result.requiresCompositionReview},
                      {"didAdjustDimensionsForEncoding", result.didAdjustDimensionsForEncoding}};
}

}  // namespace mirel::render
