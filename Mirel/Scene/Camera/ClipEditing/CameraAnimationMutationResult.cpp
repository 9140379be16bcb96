/*
 * Builds the record of a camera-animation change and converts it to and from JSON. A committed
 * change combines fields shared with other scene mutations, taken from the transaction, with the
 * camera details and the state of the document passed in. Reading and writing also handle the
 * shared fields through common helpers before adding the camera ones, so key names must stay the
 * same on both sides.
 */
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"

#include <algorithm>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

CameraAnimationMutationResult CameraAnimationMutationResult::committed(
    const SceneDocument& document, const SceneMutationTransactionResult& transaction,
    CameraAnimationMutationKind kind, const std::optional<std::string>& targetCameraID,
    const std::optional<std::string>& clipID, std::vector<std::string> updatedClipIDs) {
    CameraAnimationMutationResult result;
    copySceneMutationResultFields(transaction, result);
    result.kind = kind;
    result.targetCameraID = targetCameraID;
    result.clipID = clipID;
    // Sorting must come first, because unique drops just neighbouring duplicates: b, a, b becomes
    // a, b, b and then a, b. The order the caller passed in is lost.
    std::sort(updatedClipIDs.begin(), updatedClipIDs.end());
    updatedClipIDs.erase(std::unique(updatedClipIDs.begin(), updatedClipIDs.end()),
                         updatedClipIDs.end());
    result.updatedClipIDs = std::move(updatedClipIDs);
    // The clip is looked up in the given document, so the record shows it as it stands there.
    if (clipID) {
        result.clip = SceneCameraAnimationProjection::clip(*clipID, document);
    }
    result.canvasDuration = document.canvas.duration;
    return result;
}

std::size_t CameraAnimationMutationResult::hash() const {
    // Hashing goes through the JSON form, so a field left out of toJSON does not affect the hash,
    // and each call builds the whole object.
    return toJSON().hash();
}

CameraAnimationMutationResult CameraAnimationMutationResult::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    CameraAnimationMutationResult result;
    readSceneMutationResultFields(reader, result);
    const std::string kindText = reader.string("kind");
    // An unknown kind stops the decoding, with the failure pointing at the "kind" key and quoting
    // the text found.
    const auto kind = cameraAnimationMutationKindFromString(kindText);
    if (!kind) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("kind"),
                                  "Cannot initialize from invalid string value " + kindText);
    }
    result.kind = *kind;
    result.targetCameraID = reader.optionalString("targetCameraID");
    result.clipID = reader.optionalString("clipID");
    // A list that is present is taken in its stored order, without the sorting and duplicate
    // removal done for a committed change. When it is absent, the single clip identifier, if there
    // is one, becomes the list.
    if (const JSONArray* identifiers = reader.optionalArray("updatedClipIDs")) {
        JSONCodingPath elementPath = reader.pathFor("updatedClipIDs");
        // Adds one slot to the path that the loop overwrites with each index, so a bad third
        // element is reported under "2".
        elementPath.emplace_back();
        for (std::size_t index = 0; index < identifiers->size(); ++index) {
            elementPath.back() = std::to_string(index);
            result.updatedClipIDs.push_back(decodeJSONString((*identifiers)[index], elementPath));
        }
    } else if (result.clipID) {
        result.updatedClipIDs = {*result.clipID};
    }
    if (const JSONValue* clip = reader.optionalValue("clip")) {
        result.clip = SceneCameraAnimationClip::fromJSON(*clip, reader.pathFor("clip"));
    }
    result.canvasDuration = reader.number("canvasDuration");
    // Warnings are optional when reading, although toJSON writes the key each time.
    if (reader.optionalValue("warnings") != nullptr) {
        result.warnings = decodeApplicationWarnings(reader, "warnings");
    }
    return result;
}

JSONValue CameraAnimationMutationResult::toJSON() const {
    JSONArray identifiers;
    for (const std::string& identifier : updatedClipIDs) {
        identifiers.emplace_back(identifier);
    }
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("kind", JSONValue(toString(kind)));
    // Optional values that are not set leave their key out instead of writing null, which matches
    // the optional reads in fromJSON.
    if (targetCameraID) {
        object.set("targetCameraID", JSONValue(*targetCameraID));
    }
    if (clipID) {
        object.set("clipID", JSONValue(*clipID));
    }
    // Written even when the list is empty, unlike the optional keys around it.
    object.set("updatedClipIDs", JSONValue(std::move(identifiers)));
    if (clip) {
        object.set("clip", clip->toJSON());
    }
    object.set("canvasDuration", JSONValue(canvasDuration));
    object.set("warnings", encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene
