/*
 * Combines a rewritten clip's JSON with the stored JSON, so that members no schema lists outlive
 * an edit. merging builds the combined tree, and isMergeAuthoredOnly predicts from the same inputs
 * whether that work would add anything; both apply the same survival rule, so a change to one
 * needs the same change in the other. The schema functions supply the key lists that drive this
 * rule. Their objects are static and refer to each other by address, so the references handed out
 * stay valid after the call.
 */
#include "Mirel/Scene/Clips/SceneAnimationClipJSONBridge.h"

#include <algorithm>

namespace mirel::scene::SceneAnimationClipJSONBridge {

bool MergeSchema::knows(std::string_view key) const {
    return std::find(knownKeys.begin(), knownKeys.end(), key) != knownKeys.end();
}

// Null is a normal answer, not a failure: below such a key the merge has no schema and drops
// nothing. The camera clip's "startState" is one example, being a known key without a child
// schema.
const MergeSchema* MergeSchema::child(std::string_view key) const {
    for (const auto& [childKey, childSchema] : children) {
        if (childKey == key) {
            return childSchema;
        }
    }
    return nullptr;
}

JSONValue merging(const JSONValue& preserved, const JSONValue& authored,
                  const MergeSchema* schema) {
    const JSONObject* preservedObject = preserved.object();
    const JSONObject* authoredObject = authored.object();
    // Arrays end up here as well, so a stored keyframe list is replaced whole and never merged
    // element by element.
    if (preservedObject == nullptr || authoredObject == nullptr) {
        return authored;
    }
    JSONObject result;
    // Picks what survives from the stored object. Under the camera schema, a stored
    // "sourcePresetID" that the rewrite lacks is dropped, while an unlisted key such as "note" is
    // kept.
    for (const auto& [key, value] : *preservedObject) {
        if (schema == nullptr || !schema->knows(key) || authoredObject->contains(key)) {
            result.set(key, value);
        }
    }
    for (const auto& [key, value] : *authoredObject) {
        // For example, a stored timing with "kind", "spring" and "note", rewritten as "kind" and
        // "cubicBezier", gives "kind", "note" and "cubicBezier": "spring" is known and absent, so
        // it goes.
        if (const JSONValue* kept = preservedObject->find(key)) {
            result.set(key, merging(*kept, value, schema ? schema->child(key) : nullptr));
        } else {
            result.set(key, value);
        }
    }
    return JSONValue(std::move(result));
}

bool isMergeAuthoredOnly(const JSONValue& preserved, const JSONValue& authored,
                         const MergeSchema* schema) {
    const JSONObject* preservedObject = preserved.object();
    const JSONObject* authoredObject = authored.object();
    // The pointer comparison is a shortcut: an object merged with itself gains no members.
    if (preservedObject == nullptr || authoredObject == nullptr ||
        preservedObject == authoredObject) {
        return true;
    }
    // Only stored members need a visit, since a member found in the authored object alone cannot
    // make the results differ. A known key missing there is fine because merging drops it.
    for (const auto& [key, value] : *preservedObject) {
        const JSONValue* authoredValue = authoredObject->find(key);
        if (authoredValue == nullptr) {
            if (schema == nullptr || !schema->knows(key)) {
                return false;
            }
        } else if (!isMergeAuthoredOnly(value, *authoredValue,
                                        schema ? schema->child(key) : nullptr)) {
            return false;
        }
    }
    return true;
}

// Each level is tested before it is entered, so a missing or wrongly typed parent gives nothing
// instead of a failure. SceneAnimationClipRecord relies on this to look at the version before it
// attempts a typed read.
std::optional<double> motionSchemaVersion(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const JSONValue* payload = object->find("motionPayload");
    if (payload == nullptr || payload->object() == nullptr) {
        return std::nullopt;
    }
    const JSONValue* version = payload->object()->find("schemaVersion");
    if (version == nullptr) {
        return std::nullopt;
    }
    return version->doubleValue();
}

const MergeSchema& motionTimingSchema() {
    static const MergeSchema schema{{"kind", "cubicBezier", "spring"}, {}};
    return schema;
}

const MergeSchema& cameraClipSchema() {
    // The nested schemas must be static too: the outer one stores their addresses, which would
    // dangle after the return if they were plain locals.
    static const MergeSchema labelsPosition{{"x", "y", "z"}, {}};
    static const MergeSchema payload{{"schemaVersion", "timing", "rotationInterpolation",
                                      "keyframes", "easingPreset", "jumpCut"},
                                     {{"timing", &motionTimingSchema()}}};
    static const MergeSchema schema{
        {"kind", "schemaVersion", "id", "targetCameraID", "name", "startTime", "endTime",
         "startState", "endState", "startLabelsPosition", "endLabelsPosition", "motionPayload",
         "sourcePresetID"},
        {{"startLabelsPosition", &labelsPosition},
         {"endLabelsPosition", &labelsPosition},
         {"motionPayload", &payload}}};
    return schema;
}

const MergeSchema& deviceTransformClipSchema() {
    static const MergeSchema schema{
        {"kind", "schemaVersion", "id", "targetInstanceID", "name", "startTimeSeconds",
         "endTimeSeconds", "startTransform", "endTransform", "timing"},
        {{"timing", &motionTimingSchema()}}};
    return schema;
}

const MergeSchema& deviceScreenScrollClipSchema() {
    // An optional key added to the clip must be listed here as well. Otherwise a value cleared by
    // an edit would come back from the stored JSON.
    static const MergeSchema schema{
        {"kind", "schemaVersion", "id", "targetInstanceID", "screenSlotID", "name",
         "startTimeSeconds", "endTimeSeconds", "startVerticalProgress", "endVerticalProgress",
         "timing", "keyframes"},
        {{"timing", &motionTimingSchema()}}};
    return schema;
}

const MergeSchema& deviceArticulationClipSchema() {
    // "keyframes" is listed without a child schema, which is enough for an array because the
    // authored one replaces it.
    static const MergeSchema schema{
        {"kind", "schemaVersion", "id", "targetInstanceID", "articulationID", "name",
         "startTimeSeconds", "endTimeSeconds", "startValue", "endValue", "timing", "keyframes"},
        {{"timing", &motionTimingSchema()}}};
    return schema;
}

}  // namespace mirel::scene::SceneAnimationClipJSONBridge
