/*
 * Turns a payload into a JSON object with one member, named after its case, and back. Each case
 * has a decodeCase and an encodeCase that must agree on field keys: a table indexed by kind picks
 * the decoder, std::visit picks the encoder. A second table builds the variant from an untyped
 * case pointer and an index. The kind enum and the variant's alternatives must share one order,
 * since both tables follow the variant and fromJSON indexes by kind. A new case needs a kind, an
 * alternative in the same position, a decoder and an encoder.
 */
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

#include <array>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

using Payload = SceneOperationPayload;

// fromJSON uses a kind as an index into a table sized by the variant, so a surplus kind would read
// past its end. This compares counts only; two alternatives in swapped positions would still pass
// it.
static_assert(std::variant_size_v<Payload::Value> == kSceneOperationPayloadKindCount,
              "every payload kind has exactly one case");

// Reported when no case key is found as well as when there are several.
constexpr std::string_view kInvalidKeyCountDescription =
    "Invalid number of keys found, expected one.";

// Field keys of the coded cases.
constexpr std::string_view kUnnamed = "_0";
// Decoders and encoders share these constants, so a changed text still round-trips but no longer
// reads JSON written before the change.
constexpr std::string_view kAsset = "asset";
constexpr std::string_view kTarget = "target";
constexpr std::string_view kTrack = "track";
constexpr std::string_view kSourceInstanceID = "sourceInstanceID";
constexpr std::string_view kNewInstanceID = "newInstanceID";
constexpr std::string_view kNewTransform = "newTransform";
constexpr std::string_view kTargetInstanceID = "targetInstanceID";
constexpr std::string_view kReplacement = "replacement";
constexpr std::string_view kArticulationID = "articulationID";
constexpr std::string_view kValue = "value";
constexpr std::string_view kMinimumCanvasDuration = "minimumCanvasDuration";
constexpr std::string_view kStartTime = "startTime";
constexpr std::string_view kEndTime = "endTime";
constexpr std::string_view kUpdates = "updates";

// ---- Reading fields ---------------------------------------------------------------------------

template <typename Record>
Record record(const JSONRecordReader& reader, std::string_view key) {
    // The member's own path goes along, so a failure inside the record can say where it lies.
    return Record::fromJSON(reader.value(key), reader.pathFor(key));
}

// Gives none when the reader finds no member under the key. A member that is found must decode in
// full; a malformed one is not treated as absent.
template <typename Record>
std::optional<Record> optionalRecord(const JSONRecordReader& reader, std::string_view key) {
    if (const JSONValue* member = reader.optionalValue(key)) {
        return Record::fromJSON(*member, reader.pathFor(key));
    }
    return std::nullopt;
}

// Reads an array of records in order. An empty array gives an empty vector, and no upper bound is
// applied here.
template <typename Record>
std::vector<Record> records(const JSONRecordReader& reader, std::string_view key) {
    const JSONCodingPath arrayPath = reader.pathFor(key);
    const JSONArray& elements = decodeJSONArray(reader.value(key), arrayPath);
    std::vector<Record> result;
    result.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        // A fresh copy per element keeps the indices from piling up: the third element under "_0"
        // gets a path ending in "_0", "2", not in "_0", "0", "1", "2".
        JSONCodingPath elementPath = arrayPath;
        elementPath.push_back(std::to_string(index));
        result.push_back(Record::fromJSON(elements[index], elementPath));
    }
    return result;
}

// The endpoint is converted by free functions and has no fromJSON member to call, so record() does
// not fit it.
SceneCameraAnimationEndpoint cameraEndpoint(const JSONRecordReader& reader, std::string_view key) {
    return sceneCameraAnimationEndpointFromJSON(reader.value(key), reader.pathFor(key));
}

// ---- Writing fields ---------------------------------------------------------------------------

JSONObject::Member field(std::string_view key, JSONValue value) {
    // Taking a JSONValue lets the encoders pass text, numbers and booleans directly. The key is
    // copied because the member owns its name.
    return {std::string(key), std::move(value)};
}

// The counterpart of records(): keeps the order and writes an empty vector as an empty array, so
// the member is still there for the decoder to find.
template <typename Record>
JSONValue array(const std::vector<Record>& elements) {
    JSONArray result;
    result.reserve(elements.size());
    for (const Record& element : elements) {
        result.push_back(element.toJSON());
    }
    return result;
}

// ---- Cases ------------------------------------------------------------------------------------
// Each case has a decoder from its field object and an encoder to it.

template <typename Case>
Case decodeCase(const JSONRecordReader& reader);

// The compiler deduces which case is specialised from the return type. The primary template has no
// body, so a variant case without a specialisation breaks the build instead of failing at run
// time.
template <>
Payload::SetActiveCamera decodeCase(const JSONRecordReader& r) {
    return {record<SceneCameraSettings>(r, kUnnamed)};
}
// Plain overloads, chosen by the argument's type inside std::visit. A case without one stops
// toJSON from compiling.
JSONObject encodeCase(const Payload::SetActiveCamera& c) {
    return {field(kUnnamed, c.settings.toJSON())};
}

template <>
Payload::SetCameraFocusBlurEnabled decodeCase(const JSONRecordReader& r) {
    // "_0" can hold a bare value as well as a record; here the field object is {"_0": true} or
    // {"_0": false}.
    return {r.boolean(kUnnamed)};
}
JSONObject encodeCase(const Payload::SetCameraFocusBlurEnabled& c) {
    return {field(kUnnamed, c.enabled)};
}

template <>
Payload::SetBackground decodeCase(const JSONRecordReader& r) {
    return {record<SceneBackgroundSettings>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::SetBackground& c) {
    return {field(kUnnamed, c.settings.toJSON())};
}

template <>
Payload::SetEnvironment decodeCase(const JSONRecordReader& r) {
    return {record<SceneEnvironmentSettings>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::SetEnvironment& c) {
    return {field(kUnnamed, c.settings.toJSON())};
}

template <>
Payload::SetDirectionalLabels decodeCase(const JSONRecordReader& r) {
    return {record<SceneDirectionalLabelSettings>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::SetDirectionalLabels& c) {
    return {field(kUnnamed, c.settings.toJSON())};
}

template <>
Payload::ClearDirectionalLabels decodeCase(const JSONRecordReader& r) {
    // A single field does not imply "_0": this id is stored under its own name, and the encoder
    // has to use the same key.
    return {r.string(kSetIDKey)};
}
JSONObject encodeCase(const Payload::ClearDirectionalLabels& c) {
    return {field(kSetIDKey, c.setID)};
}

// Has the same field object as ClearDirectionalLabels, so only the case name around it tells the
// two apart.
template <>
Payload::ResetDirectionalLabelPlacement decodeCase(const JSONRecordReader& r) {
    return {r.string(kSetIDKey)};
}
JSONObject encodeCase(const Payload::ResetDirectionalLabelPlacement& c) {
    return {field(kSetIDKey, c.setID)};
}

template <>
Payload::SetDeviceAppearance decodeCase(const JSONRecordReader& r) {
    return {record<SceneDeviceAppearanceSettings>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::SetDeviceAppearance& c) {
    return {field(kUnnamed, c.settings.toJSON())};
}

template <>
Payload::ImportBackgroundMedia decodeCase(const JSONRecordReader& r) {
    // Settings are decoded before the asset, so when both are bad the failure reported is the one
    // from the settings.
    auto settings = record<SceneBackgroundMediaSettings>(r, kSettingsKey);
    return {std::move(settings), record<SceneBackgroundAssetRecord>(r, kAsset)};
}
JSONObject encodeCase(const Payload::ImportBackgroundMedia& c) {
    return {field(kSettingsKey, c.settings.toJSON()), field(kAsset, c.asset.toJSON())};
}

// Shares keys and record types with ImportBackgroundMedia. The fields alone would decode as
// either; the case name decides.
template <>
Payload::ImportEnvironmentImage decodeCase(const JSONRecordReader& r) {
    auto settings = record<SceneBackgroundMediaSettings>(r, kSettingsKey);
    return {std::move(settings), record<SceneBackgroundAssetRecord>(r, kAsset)};
}
JSONObject encodeCase(const Payload::ImportEnvironmentImage& c) {
    return {field(kSettingsKey, c.settings.toJSON()), field(kAsset, c.asset.toJSON())};
}

template <>
Payload::ImportDeviceScreenMedia decodeCase(const JSONRecordReader& r) {
    // Here the media's destination is a target record and not a settings record, so the first key
    // differs from the other image and media imports.
    auto target = record<SceneDeviceScreenTarget>(r, kTarget);
    return {std::move(target), record<SceneBackgroundAssetRecord>(r, kAsset)};
}
JSONObject encodeCase(const Payload::ImportDeviceScreenMedia& c) {
    return {field(kTarget, c.target.toJSON()), field(kAsset, c.asset.toJSON())};
}

template <>
Payload::ImportBackgroundAudio decodeCase(const JSONRecordReader& r) {
    auto track = record<SceneAudioTrack>(r, kTrack);
    return {std::move(track), record<SceneAudioAssetRecord>(r, kAsset)};
}
JSONObject encodeCase(const Payload::ImportBackgroundAudio& c) {
    return {field(kTrack, c.track.toJSON()), field(kAsset, c.asset.toJSON())};
}

template <>
Payload::UpdateBackgroundAudio decodeCase(const JSONRecordReader& r) {
    // The volume is passed on as the reader gives it; this decoder applies no range of its own.
    const double volume = r.number(kVolumeKey);
    return {volume, r.boolean(kMutedKey)};
}
JSONObject encodeCase(const Payload::UpdateBackgroundAudio& c) {
    return {field(kVolumeKey, c.volume), field(kMutedKey, c.muted)};
}

template <>
Payload::RemoveBackgroundAudio decodeCase(const JSONRecordReader&) {
    // The reader is not consulted, so members inside this case's field object are ignored.
    return {};
}
JSONObject encodeCase(const Payload::RemoveBackgroundAudio&) {
    // Gives an empty object and not an absent one: toJSON still writes the case name with this as
    // its value, and fromJSON needs that key to recognise the case.
    return {};
}

template <>
Payload::AddDevice decodeCase(const JSONRecordReader& r) {
    return {record<SceneDeviceInstance>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::AddDevice& c) {
    return {field(kUnnamed, c.instance.toJSON())};
}

template <>
Payload::DuplicateDevice decodeCase(const JSONRecordReader& r) {
    // Filled field by field because both ids are strings: swapped in a positional initialiser they
    // would still compile.
    Payload::DuplicateDevice c;
    c.sourceInstanceID = r.string(kSourceInstanceID);
    c.newInstanceID = r.string(kNewInstanceID);
    // Absence is kept as none and not replaced by a default transform, so whoever applies the
    // payload can tell the two apart.
    c.newTransform = optionalRecord<SceneDeviceTransform>(r, kNewTransform);
    return c;
}
JSONObject encodeCase(const Payload::DuplicateDevice& c) {
    JSONObject fields{field(kSourceInstanceID, c.sourceInstanceID),
                      field(kNewInstanceID, c.newInstanceID)};
    // Written only when present. A duplicate without a transform encodes to just its two ids,
    // which the decoder reads back as none.
    if (c.newTransform) {
        fields.set(std::string(kNewTransform), c.newTransform->toJSON());
    }
    return fields;
}

template <>
Payload::ReplaceDevice decodeCase(const JSONRecordReader& r) {
    // The id says which device gives way and the record describes what takes its place; the two
    // are decoded independently.
    std::string target = r.string(kTargetInstanceID);
    return {std::move(target), record<SceneDeviceInstance>(r, kReplacement)};
}
JSONObject encodeCase(const Payload::ReplaceDevice& c) {
    return {field(kTargetInstanceID, c.targetInstanceID),
            field(kReplacement, c.replacement.toJSON())};
}

template <>
Payload::MigrateResourceIdentities decodeCase(const JSONRecordReader& r) {
    return {record<SceneResourceIdentityMigrationPlan>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::MigrateResourceIdentities& c) {
    return {field(kUnnamed, c.plan.toJSON())};
}

template <>
Payload::RemoveDevice decodeCase(const JSONRecordReader& r) {
    return {r.string(kInstanceIDKey)};
}
JSONObject encodeCase(const Payload::RemoveDevice& c) {
    return {field(kInstanceIDKey, c.instanceID)};
}

template <>
Payload::SetDeviceTransform decodeCase(const JSONRecordReader& r) {
    std::string instanceID = r.string(kInstanceIDKey);
    // The transform goes under a named key because the instance id sits beside it; compare
    // SetDeviceTransforms, whose list is alone and uses "_0".
    return {std::move(instanceID), record<SceneDeviceTransform>(r, kTransformKey)};
}
JSONObject encodeCase(const Payload::SetDeviceTransform& c) {
    return {field(kInstanceIDKey, c.instanceID), field(kTransformKey, c.transform.toJSON())};
}

template <>
Payload::SetDeviceArticulation decodeCase(const JSONRecordReader& r) {
    Payload::SetDeviceArticulation c;
    c.instanceID = r.string(kInstanceIDKey);
    // Only carried along here. Decoding has no document at hand, so it cannot tell whether the
    // instance really holds this device.
    c.expectedDeviceID = r.string(kExpectedDeviceIDKey);
    c.articulationID = r.string(kArticulationID);
    c.value = r.number(kValue);
    return c;
}
JSONObject encodeCase(const Payload::SetDeviceArticulation& c) {
    return {field(kInstanceIDKey, c.instanceID), field(kExpectedDeviceIDKey, c.expectedDeviceID),
            field(kArticulationID, c.articulationID), field(kValue, c.value)};
}

template <>
Payload::SetDeviceColor decodeCase(const JSONRecordReader& r) {
    Payload::SetDeviceColor c;
    c.instanceID = r.string(kInstanceIDKey);
    c.expectedDeviceID = r.string(kExpectedDeviceIDKey);
    // An absent colour stays none, distinct from a colour id that is present, and the encoder
    // keeps the difference by leaving the key out.
    c.colorID = r.optionalString(kColorIDKey);
    return c;
}
JSONObject encodeCase(const Payload::SetDeviceColor& c) {
    JSONObject fields{field(kInstanceIDKey, c.instanceID),
                      field(kExpectedDeviceIDKey, c.expectedDeviceID)};
    // With no colour the object has two members and not a third one set to null.
    if (c.colorID) {
        fields.set(std::string(kColorIDKey), *c.colorID);
    }
    return fields;
}

template <>
Payload::SetDeviceScreenPresentation decodeCase(const JSONRecordReader& r) {
    Payload::SetDeviceScreenPresentation c;
    c.instanceID = r.string(kInstanceIDKey);
    c.expectedDeviceID = r.string(kExpectedDeviceIDKey);
    // The slot is needed besides the instance id, since the presentation applies to one screen
    // slot of the device.
    c.screenSlotID = r.string(kScreenSlotIDKey);
    c.presentation = record<SceneDeviceScreenPresentation>(r, kPresentationKey);
    return c;
}
JSONObject encodeCase(const Payload::SetDeviceScreenPresentation& c) {
    return {field(kInstanceIDKey, c.instanceID), field(kExpectedDeviceIDKey, c.expectedDeviceID),
            field(kScreenSlotIDKey, c.screenSlotID),
            field(kPresentationKey, c.presentation.toJSON())};
}

template <>
Payload::SetDeviceTransforms decodeCase(const JSONRecordReader& r) {
    // One payload carries the whole list, so the updates travel as a single operation. An empty
    // array decodes to an empty list.
    return {records<SceneDeviceTransformUpdate>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::SetDeviceTransforms& c) {
    return {field(kUnnamed, array(c.updates))};
}

template <>
Payload::SetCanvas decodeCase(const JSONRecordReader& r) {
    return {record<SceneDocument::Canvas>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::SetCanvas& c) {
    return {field(kUnnamed, c.canvas.toJSON())};
}

template <>
Payload::CreateCameraAnimationClip decodeCase(const JSONRecordReader& r) {
    auto clip = record<SceneCameraAnimationClip>(r, kUnnamed);
    // Mixes both key styles in one object: the clip under "_0" and the duration under its name, as
    // in {"_0": {...}, "minimumCanvasDuration": 5}.
    return {std::move(clip), r.number(kMinimumCanvasDuration)};
}
JSONObject encodeCase(const Payload::CreateCameraAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON()),
            field(kMinimumCanvasDuration, c.minimumCanvasDuration)};
}

template <>
Payload::CreateCameraAnimationClips decodeCase(const JSONRecordReader& r) {
    auto clips = records<SceneCameraAnimationClip>(r, kUnnamed);
    // One duration covers the whole list; it is not repeated for each clip.
    return {std::move(clips), r.number(kMinimumCanvasDuration)};
}
JSONObject encodeCase(const Payload::CreateCameraAnimationClips& c) {
    return {field(kUnnamed, array(c.clips)),
            field(kMinimumCanvasDuration, c.minimumCanvasDuration)};
}

template <>
Payload::UpdateCameraAnimationEndpoint decodeCase(const JSONRecordReader& r) {
    Payload::UpdateCameraAnimationEndpoint c;
    c.clipID = r.string(kClipIDKey);
    c.targetCameraID = r.string(kTargetCameraIDKey);
    // The endpoint is decoded by its own function, and encodeCase below must use the matching
    // writer so that the two agree on the text.
    c.endpoint = cameraEndpoint(r, kEndpointKey);
    c.settings = record<SceneCameraSettings>(r, kSettingsKey);
    return c;
}
JSONObject encodeCase(const Payload::UpdateCameraAnimationEndpoint& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetCameraIDKey, c.targetCameraID),
            field(kEndpointKey, sceneCameraAnimationEndpointToJSON(c.endpoint)),
            field(kSettingsKey, c.settings.toJSON())};
}

template <>
Payload::UpdateCameraAnimationEndpoints decodeCase(const JSONRecordReader& r) {
    // The list form keeps each clip's details inside its update record, so nothing but "_0" stands
    // at this level.
    return {records<SceneCameraAnimationEndpointUpdate>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::UpdateCameraAnimationEndpoints& c) {
    return {field(kUnnamed, array(c.updates))};
}

template <>
Payload::UpdateDirectionalLabelAnimationEndpoints decodeCase(const JSONRecordReader& r) {
    // Same outer shape as the camera endpoint list but another element type, so the fields cannot
    // be handed from one case to the other.
    return {records<SceneDirectionalLabelAnimationEndpointUpdate>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::UpdateDirectionalLabelAnimationEndpoints& c) {
    return {field(kUnnamed, array(c.updates))};
}

template <>
Payload::MoveCameraAnimationClip decodeCase(const JSONRecordReader& r) {
    Payload::MoveCameraAnimationClip c;
    c.clipID = r.string(kClipIDKey);
    c.targetCameraID = r.string(kTargetCameraIDKey);
    // A move carries the start alone, with no end or length; ResizeCameraAnimationClip is the case
    // that carries both ends.
    c.startTime = r.number(kStartTime);
    return c;
}
JSONObject encodeCase(const Payload::MoveCameraAnimationClip& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetCameraIDKey, c.targetCameraID),
            field(kStartTime, c.startTime)};
}

template <>
Payload::ResizeCameraAnimationClip decodeCase(const JSONRecordReader& r) {
    Payload::ResizeCameraAnimationClip c;
    c.clipID = r.string(kClipIDKey);
    c.targetCameraID = r.string(kTargetCameraIDKey);
    // Start and end are read independently, and this decoder does not compare them.
    c.startTime = r.number(kStartTime);
    c.endTime = r.number(kEndTime);
    return c;
}
JSONObject encodeCase(const Payload::ResizeCameraAnimationClip& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetCameraIDKey, c.targetCameraID),
            field(kStartTime, c.startTime), field(kEndTime, c.endTime)};
}

template <>
Payload::ReplaceCameraAnimationClip decodeCase(const JSONRecordReader& r) {
    // Unlike the create case, this one has no minimum canvas duration. A member of that name in
    // the field object is not read.
    return {record<SceneCameraAnimationClip>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::ReplaceCameraAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON())};
}

template <>
Payload::RemoveCameraAnimationClip decodeCase(const JSONRecordReader& r) {
    // The result is initialised by position and both values are strings, so the clip id has to
    // stay first; a swap would still compile.
    std::string clipID = r.string(kClipIDKey);
    return {std::move(clipID), r.string(kTargetCameraIDKey)};
}
JSONObject encodeCase(const Payload::RemoveCameraAnimationClip& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetCameraIDKey, c.targetCameraID)};
}

template <>
Payload::CreateDeviceTransformAnimationClip decodeCase(const JSONRecordReader& r) {
    auto clip = record<SceneDeviceTransformAnimationClip>(r, kUnnamed);
    // Follows the camera create case key for key; only the clip's record type differs.
    return {std::move(clip), r.number(kMinimumCanvasDuration)};
}
JSONObject encodeCase(const Payload::CreateDeviceTransformAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON()),
            field(kMinimumCanvasDuration, c.minimumCanvasDuration)};
}

template <>
Payload::UpdateDeviceTransformAnimationClip decodeCase(const JSONRecordReader& r) {
    return {record<SceneDeviceTransformAnimationClip>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::UpdateDeviceTransformAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON())};
}

template <>
Payload::RemoveDeviceTransformAnimationClip decodeCase(const JSONRecordReader& r) {
    std::string clipID = r.string(kClipIDKey);
    // Device clips name their target by instance id where camera clips use a camera id, so the
    // second key differs from RemoveCameraAnimationClip.
    return {std::move(clipID), r.string(kTargetInstanceID)};
}
JSONObject encodeCase(const Payload::RemoveDeviceTransformAnimationClip& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetInstanceID, c.targetInstanceID)};
}

template <>
Payload::CreateDeviceArticulationAnimationClip decodeCase(const JSONRecordReader& r) {
    auto clip = record<SceneDeviceArticulationAnimationClip>(r, kUnnamed);
    return {std::move(clip), r.number(kMinimumCanvasDuration)};
}
JSONObject encodeCase(const Payload::CreateDeviceArticulationAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON()),
            field(kMinimumCanvasDuration, c.minimumCanvasDuration)};
}

template <>
Payload::UpdateDeviceArticulationAnimationClip decodeCase(const JSONRecordReader& r) {
    return {record<SceneDeviceArticulationAnimationClip>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::UpdateDeviceArticulationAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON())};
}

template <>
Payload::UpdateDeviceArticulationAnimationEndpoints decodeCase(const JSONRecordReader& r) {
    // A single expected device id stands for all the updates in the list. The list has the key
    // "updates" and not "_0", unlike the cases that hold nothing but a list.
    std::string expectedDeviceID = r.string(kExpectedDeviceIDKey);
    return {std::move(expectedDeviceID),
            records<SceneDeviceArticulationAnimationEndpointUpdate>(r, kUpdates)};
}
JSONObject encodeCase(const Payload::UpdateDeviceArticulationAnimationEndpoints& c) {
    return {field(kExpectedDeviceIDKey, c.expectedDeviceID), field(kUpdates, array(c.updates))};
}

template <>
Payload::RemoveDeviceArticulationAnimationClip decodeCase(const JSONRecordReader& r) {
    Payload::RemoveDeviceArticulationAnimationClip c;
    c.clipID = r.string(kClipIDKey);
    c.targetInstanceID = r.string(kTargetInstanceID);
    // The articulation is part of what identifies the clip to remove, so this case has one key
    // more than the removal of a transform clip.
    c.articulationID = r.string(kArticulationID);
    return c;
}
JSONObject encodeCase(const Payload::RemoveDeviceArticulationAnimationClip& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetInstanceID, c.targetInstanceID),
            field(kArticulationID, c.articulationID)};
}

template <>
Payload::CreateDeviceScreenScrollAnimationClip decodeCase(const JSONRecordReader& r) {
    // Same layout as the other create cases: the clip first under "_0", then the duration under
    // its name.
    auto clip = record<SceneDeviceScreenScrollAnimationClip>(r, kUnnamed);
    return {std::move(clip), r.number(kMinimumCanvasDuration)};
}
JSONObject encodeCase(const Payload::CreateDeviceScreenScrollAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON()),
            field(kMinimumCanvasDuration, c.minimumCanvasDuration)};
}

template <>
Payload::UpdateDeviceScreenScrollAnimationClip decodeCase(const JSONRecordReader& r) {
    return {record<SceneDeviceScreenScrollAnimationClip>(r, kUnnamed)};
}
JSONObject encodeCase(const Payload::UpdateDeviceScreenScrollAnimationClip& c) {
    return {field(kUnnamed, c.clip.toJSON())};
}

template <>
Payload::RemoveDeviceScreenScrollAnimationClip decodeCase(const JSONRecordReader& r) {
    Payload::RemoveDeviceScreenScrollAnimationClip c;
    c.clipID = r.string(kClipIDKey);
    c.targetInstanceID = r.string(kTargetInstanceID);
    // Takes the place that the articulation id has in RemoveDeviceArticulationAnimationClip: the
    // clip is named together with its screen slot.
    c.screenSlotID = r.string(kScreenSlotIDKey);
    return c;
}
JSONObject encodeCase(const Payload::RemoveDeviceScreenScrollAnimationClip& c) {
    return {field(kClipIDKey, c.clipID), field(kTargetInstanceID, c.targetInstanceID),
            field(kScreenSlotIDKey, c.screenSlotID)};
}

template <>
Payload::SetTimelineDuration decodeCase(const JSONRecordReader& r) {
    // The duration is a bare number under "_0", passed on without a limit applied here.
    return {r.number(kUnnamed)};
}
JSONObject encodeCase(const Payload::SetTimelineDuration& c) {
    return {field(kUnnamed, c.duration)};
}

// ---- Dispatch ---------------------------------------------------------------------------------

// A table with one entry per case in variant order: `entry(std::integral_constant<size_t, Index>)`.
template <typename Entry>
constexpr auto perCase(Entry entry) {
    // The inner lambda is called at once with the indices 0 to N-1 and expands them into one
    // array. std::array deduces its element type from the entries, so entry must return the same
    // type for each index; that is why the callers spell out a return type.
    return [&]<std::size_t... Indices>(std::index_sequence<Indices...>) {
        return std::array{entry(std::integral_constant<std::size_t, Indices>{})...};
    }
    (std::make_index_sequence<std::variant_size_v<Payload::Value>>{});
}

using CaseDecoder = Payload::Value (*)(const JSONRecordReader&);

// Wraps the decoder of one case so that all cases have one signature, returning the variant and
// not the case. Only then can their addresses share a table.
template <std::size_t Index>
Payload::Value decodeAlternative(const JSONRecordReader& reader) {
    return decodeCase<std::variant_alternative_t<Index, Payload::Value>>(reader);
}

// Entry i decodes alternative i. Being constexpr, the table is ready before any dynamic
// initialisation runs, so decoding from another static initialiser finds it filled.
constexpr auto kDecoders =
    perCase([](auto index) -> CaseDecoder { return &decodeAlternative<decltype(index)::value>; });

// ---- Building from a case ---------------------------------------------------------------------

using CaseBuilder = Payload::Value (*)(const void* payloadCase, bool move);

// Builds the variant from a pointer that has lost its type. The pointer must refer to an object of
// exactly the alternative at Index; nothing can check that at run time.
template <std::size_t Index>
Payload::Value buildAlternative(const void* payloadCase, bool move) {
    using Case = std::variant_alternative_t<Index, Payload::Value>;
    // Ties the index that caseIndex gives for a type to the position in this table, so that an
    // index obtained from it leads to the cast for the same type.
    static_assert(Payload::caseIndex<Case> == Index);
    const Case& source = *static_cast<const Case*>(payloadCase);
    if (move) {
        // Only set for a non-const rvalue, so the object itself is not const.
        return Payload::Value(std::in_place_index<Index>, std::move(const_cast<Case&>(source)));
    }
    // Naming the alternative by index skips the variant's converting constructor, which would
    // weigh the source against all the alternatives. The source is only copied and stays as it
    // was.
    return Payload::Value(std::in_place_index<Index>, source);
}

// The captureless lambda is evaluated at compile time and leaves just function pointers, in the
// same order as kDecoders.
constexpr auto kBuilders =
    perCase([](auto index) -> CaseBuilder { return &buildAlternative<decltype(index)::value>; });

// The header promises moves that do not throw; the cases must keep that promise.
static_assert(std::is_nothrow_move_constructible_v<Payload::Value>);

}  // namespace

// The index is used without a bounds check, so it must be below the number of alternatives and
// belong to the type payloadCase points at. With move set, the source is left moved from.
SceneOperationPayload::SceneOperationPayload(std::size_t index, const void* payloadCase, bool move)
    : value(kBuilders[index](payloadCase, move)) {}

// Takes over a variant that is already built; fromJSON ends here with the decoder's result.
SceneOperationPayload::SceneOperationPayload(Value caseValue) : value(std::move(caseValue)) {}

// Defaulted here and not in the class, so the code that copies, moves and destroys each
// alternative is generated in this file.
SceneOperationPayload::SceneOperationPayload(const SceneOperationPayload& other) = default;
SceneOperationPayload::SceneOperationPayload(SceneOperationPayload&& other) noexcept = default;
// Assignment replaces the value with a copy or a move of the other one. The variant's own
// assignment operators would compile a path for every case into this file, doubling its cost,
// for the same result; a copy that throws leaves the payload as it was.
SceneOperationPayload& SceneOperationPayload::operator=(const SceneOperationPayload& other) {
    if (this != &other) {
        // The copy is made first because it is the step that can throw. After destroy_at only a
        // move that cannot throw follows, so value is never left without a live object.
        Value copy(other.value);
        std::destroy_at(&value);
        std::construct_at(&value, std::move(copy));
    }
    return *this;
}
SceneOperationPayload& SceneOperationPayload::operator=(SceneOperationPayload&& other) noexcept {
    // This test is essential: on self-assignment destroy_at would end the very object that the
    // next line moves from.
    if (this != &other) {
        std::destroy_at(&value);
        // The other payload keeps its case but holds a moved-from value, so it can still be
        // destroyed or assigned to.
        std::construct_at(&value, std::move(other.value));
    }
    return *this;
}
SceneOperationPayload::~SceneOperationPayload() = default;

// Variants are equal when they hold the same alternative and its contents compare equal, so two
// cases with identical fields, such as the two that hold only a set id, stay different.
bool operator==(const SceneOperationPayload& left, const SceneOperationPayload& right) {
    return left.value == right.value;
}

// Derived from kind, not stored. fromJSON finds the case by this text, so it must be one that
// sceneOperationPayloadKindFromString maps back to the same kind.
std::string_view SceneOperationPayload::caseName() const {
    return toString(kind());
}

std::size_t SceneOperationPayload::hash() const {
    // Starts from the case index and mixes in the hash of the JSON form, which spares the cases a
    // hash function each. The whole JSON tree is built on each call, so the cost grows with the
    // payload, above all for the list cases.
    std::size_t seed = kindIndex();
    seed ^= toJSON().hash() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

SceneOperationPayload SceneOperationPayload::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONObject& members = decodeJSONObject(value, path);
    std::size_t caseKeyCount = 0;
    SceneOperationPayloadKind kind{};
    const JSONValue* fields = nullptr;
    // Runs to the end and does not stop at the first match, since a second case key has to be
    // noticed. Unknown keys are skipped: one case key beside an unknown one decodes, while two
    // case keys make the count 2 and fail.
    for (const auto& [key, member] : members) {
        if (const auto named = sceneOperationPayloadKindFromString(key)) {
            ++caseKeyCount;
            kind = *named;
            fields = &member;
        }
    }
    // Also guards the dereference below: with a count of 1, fields has been set and kind belongs
    // to it.
    if (caseKeyCount != 1) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::typeMismatch, path,
                                  std::string(kInvalidKeyCountDescription));
    }
    // Adds the case name to the path, so a bad field is reported below its case and not directly
    // below the payload.
    JSONCodingPath casePath = path;
    casePath.emplace_back(toString(kind));
    const JSONRecordReader reader(*fields, std::move(casePath));
    // The kind's numeric value selects the decoder, which holds only while the enum and the
    // variant list their cases in the same order.
    return SceneOperationPayload(kDecoders[static_cast<std::size_t>(kind)](reader));
}

JSONValue SceneOperationPayload::toJSON() const {
    // std::visit calls the lambda with the concrete case type, and overload resolution then picks
    // the encodeCase for it. The result holds the fields alone.
    JSONObject fields =
        std::visit([](const auto& payloadCase) { return encodeCase(payloadCase); }, value);
    // Wraps the fields under the case name as the sole member, which is the shape that passes the
    // count check in fromJSON.
    return JSONObject{{std::string(caseName()), JSONValue(std::move(fields))}};
}

}  // namespace mirel::scene
