/*
 * Writes the size-preset and delivery-target records as JSON and reads them back. Writing goes
 * through toJSON overloads, reading through fromJSON specialisations chosen by the record type,
 * and both descend from a result through its groups to the single records. The array and optional
 * helpers carry that recursion. While reading, the coding path grows with each key and index, so a
 * failure deep inside names its exact place. The keys are spelled out separately in both
 * directions, so a renamed key must change in both places.
 */
#include "Mirel/Render/Output/RenderOutputPresetJSON.h"

#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Render/Output/WorkspaceRenderPreset.h"
#include "Mirel/Scene/JSON/JSONEnumDecoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::jsonInteger;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

namespace {

// Overload resolution on Record picks the toJSON for each element, so lists nest: writing a
// group's presets calls the summary overload, which calls arrayOf again for its resolved sizes. An
// empty vector gives an empty array, so the key is still written, as decodeArray requires it.
template <typename Record>
JSONValue arrayOf(const std::vector<Record>& records) {
    JSONArray array;
    array.reserve(records.size());
    for (const Record& record : records) {
        array.push_back(toJSON(record));
    }
    return array;
}

// Reads a required array and keeps its order. The first element that fails ends the whole decoding
// by its exception; no partial list is returned.
template <typename Record>
std::vector<Record> decodeArray(const JSONRecordReader& reader, std::string_view key) {
    const JSONArray& array = reader.array(key);
    const JSONCodingPath arrayPath = reader.pathFor(key);
    std::vector<Record> records;
    records.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) {
        // A fresh copy per element keeps the indices from piling up. A fault in the third preset
        // is reported under "presets", "2", and the next element starts again from the plain array
        // path.
        JSONCodingPath elementPath = arrayPath;
        elementPath.push_back(std::to_string(index));
        records.push_back(fromJSON<Record>(array[index], elementPath));
    }
    return records;
}

// Only an absent value gives nullopt. A value that is present must decode in full, so an
// "aspectRatio" object without "heightUnits" fails instead of counting as absent.
template <typename Record>
std::optional<Record> decodeOptional(const JSONRecordReader& reader, std::string_view key) {
    const JSONValue* value = reader.optionalValue(key);
    if (!value) {
        return std::nullopt;
    }
    return fromJSON<Record>(*value, reader.pathFor(key));
}

}  // namespace

JSONValue toJSON(RenderOutputKind kind) {
    return JSONValue(toString(kind));
}

JSONValue toJSON(const WorkspaceRenderSize& size) {
    return JSONObject{{"width", jsonInteger(size.width)}, {"height", jsonInteger(size.height)}};
}

// The two units are written as held, without reducing them: 1920 and 1080 would not become 16 and
// 9.
JSONValue toJSON(const RenderOutputPresetAspectRatio& ratio) {
    return JSONObject{{"widthUnits", jsonInteger(ratio.widthUnits)},
                      {"heightUnits", jsonInteger(ratio.heightUnits)}};
}

JSONValue toJSON(const RenderOutputPresetResolvedSize& size) {
    return JSONObject{{"resolutionID", toString(size.resolutionID)},
                      {"width", jsonInteger(size.width)},
                      {"height", jsonInteger(size.height)}};
}

// The required fields go in at once, and the two optional ones are added afterwards, because a
// braced list cannot leave out a key.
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

// The target's identifier is written even when the preset sits inside that target's own list,
// because the same record also stands alone as the "preset" of a resolved result.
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

// The default preset is given by identifier only; its full record is found in "presets".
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
    // The choices are plain numbers with no toJSON overload here, so the range constructor
    // converts them where arrayOf could not.
    JSONArray frameRates(result.frameRateChoicesFPS.begin(), result.frameRateChoicesFPS.end());
    return JSONObject{{"defaultFrameRateFPS", result.defaultFrameRateFPS},
                      {"frameRateChoicesFPS", std::move(frameRates)},
                      {"defaultClarityID", toString(result.defaultClarityID)},
                      {"clarityChoices", arrayOf(result.clarityChoices)},
                      {"targets", arrayOf(result.targets)}};
}

// The settings bring their own JSON form through a member function; the other nested values use
// the overloads above.
JSONValue toJSON(const ResolveRenderDeliveryPresetResult& result) {
    return JSONObject{{"preset", toJSON(result.preset)},
                      {"clarity", toJSON(result.clarity)},
                      {"outputKind", toJSON(result.outputKind)},
                      {"settings", result.settings.toJSON()},
                      {"targetSize", toJSON(result.targetSize)},
                      {"requiresCompositionReview", result.requiresCompositionReview},
                      {"didAdjustDimensionsForEncoding", result.didAdjustDimensionsForEncoding}};
}

// A value that is not a string fails inside decodeJSONString; the failure below is for a string
// that names no kind, such as "gif", which is a still format but not an output kind.
template <>
RenderOutputKind fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const std::optional<RenderOutputKind> kind =
        renderOutputKindFromString(scene::decodeJSONString(value, path));
    if (!kind) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, path,
                                  "Unsupported render output kind.");
    }
    return *kind;
}

// The values are passed by position, so they must follow the field order; swapping two integers
// would still compile. Braced lists evaluate left to right, so if both keys are missing, "width"
// is the one reported.
template <>
WorkspaceRenderSize fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.int64("width"), reader.int64("height")};
}

// The keys differ from those of a size on purpose of shape: an object with only "width" and
// "height" is not accepted as a ratio.
template <>
RenderOutputPresetAspectRatio fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.int64("widthUnits"), reader.int64("heightUnits")};
}

template <>
RenderOutputPresetResolvedSize fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {scene::decodeJSONEnum(reader, "resolutionID", &workspaceRenderResolutionFromString),
            reader.int64("width"), reader.int64("height")};
}

// The empty braces hold the place of the resolved sizes, which are read last. A fault in a scalar
// or optional field is therefore reported before one in the list.
template <>
RenderOutputPresetSummary fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RenderOutputPresetSummary summary{
        scene::decodeJSONEnum(reader, "id", &workspaceRenderPresetFromString),
        reader.string("displayName"),
        scene::decodeJSONEnum(reader, "sizingMode", &renderOutputPresetSizingModeFromString),
        decodeOptional<RenderOutputPresetAspectRatio>(reader, "aspectRatio"),
        decodeOptional<WorkspaceRenderSize>(reader, "fixedSize"),
        {}};
    summary.resolvedSizes = decodeArray<RenderOutputPresetResolvedSize>(reader, "resolvedSizes");
    return summary;
}

template <>
RenderOutputPresetGroup fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("id"), reader.string("displayName"),
            decodeArray<RenderOutputPresetSummary>(reader, "presets")};
}

template <>
RenderOutputResolutionSummary fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {scene::decodeJSONEnum(reader, "id", &workspaceRenderResolutionFromString),
            reader.string("displayName"), reader.int64("height")};
}

template <>
RenderOutputResolutionGroup fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("id"), reader.string("displayName"),
            decodeArray<RenderOutputResolutionSummary>(reader, "resolutions")};
}

template <>
ListRenderOutputPresetsResult fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {decodeArray<RenderOutputPresetGroup>(reader, "presetGroups"),
            decodeArray<RenderOutputResolutionGroup>(reader, "resolutionGroups")};
}

// A missing ratio becomes nullopt, which toJSON leaves out again, so the absence survives a round
// trip.
template <>
RenderDeliveryPresetSummary fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {scene::decodeJSONEnum(reader, "id", &renderDeliveryPresetIDFromString),
            scene::decodeJSONEnum(reader, "targetID", &renderDeliveryTargetIDFromString),
            scene::decodeJSONEnum(reader, "layoutID", &renderDeliveryLayoutIDFromString),
            reader.string("displayName"),
            decodeOptional<RenderOutputPresetAspectRatio>(reader, "aspectRatio")};
}

template <>
RenderDeliveryTargetSummary fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {scene::decodeJSONEnum(reader, "id", &renderDeliveryTargetIDFromString),
            reader.string("displayName"), reader.string("helpText"),
            scene::decodeJSONEnum(reader, "defaultPresetID", &renderDeliveryPresetIDFromString),
            decodeArray<RenderDeliveryPresetSummary>(reader, "presets")};
}

template <>
RenderDeliveryClaritySummary fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {scene::decodeJSONEnum(reader, "id", &renderDeliveryClarityIDFromString),
            reader.string("displayName"), reader.string("helpText"),
            reader.int64("shortEdgePixels")};
}

// Fields are assigned by name here, and each is decoded on its own: the default frame rate and
// clarity are not compared with the choices that follow.
template <>
ListRenderDeliveryTargetsResult fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ListRenderDeliveryTargetsResult result;
    result.defaultFrameRateFPS = reader.number("defaultFrameRateFPS");
    const JSONArray& frameRates = reader.array("frameRateChoicesFPS");
    for (std::size_t index = 0; index < frameRates.size(); ++index) {
        // decodeArray has no fromJSON specialisation for plain numbers to call, so this loop
        // builds the same kind of path itself: a bad second rate is reported under
        // "frameRateChoicesFPS", "1".
        JSONCodingPath elementPath = reader.pathFor("frameRateChoicesFPS");
        elementPath.push_back(std::to_string(index));
        result.frameRateChoicesFPS.push_back(
            scene::decodeJSONDouble(frameRates[index], elementPath));
    }
    result.defaultClarityID =
        scene::decodeJSONEnum(reader, "defaultClarityID", &renderDeliveryClarityIDFromString);
    result.clarityChoices = decodeArray<RenderDeliveryClaritySummary>(reader, "clarityChoices");
    result.targets = decodeArray<RenderDeliveryTargetSummary>(reader, "targets");
    return result;
}

// Each nested value is passed on together with its own path, so a fault in the preset's target is
// reported under "preset", "targetID" and not just "targetID". The output kind goes through the
// same specialisation as a bare one, so "mov" is accepted here too.
template <>
ResolveRenderDeliveryPresetResult fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ResolveRenderDeliveryPresetResult result;
    result.preset =
        fromJSON<RenderDeliveryPresetSummary>(reader.value("preset"), reader.pathFor("preset"));
    result.clarity =
        fromJSON<RenderDeliveryClaritySummary>(reader.value("clarity"), reader.pathFor("clarity"));
    result.outputKind =
        fromJSON<RenderOutputKind>(reader.value("outputKind"), reader.pathFor("outputKind"));
    result.settings =
        RenderSceneOutputSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    result.targetSize =
        fromJSON<WorkspaceRenderSize>(reader.value("targetSize"), reader.pathFor("targetSize"));
    result.requiresCompositionReview = reader.boolean("requiresCompositionReview");
    result.didAdjustDimensionsForEncoding = reader.boolean("didAdjustDimensionsForEncoding");
    return result;
}

}  // namespace mirel::render
