/*
 * Converts the import result to and from JSON. Shared helpers handle the mutation fields and those
 * of the imported copy, leaving the target and the picture size to the code here. Decoding checks
 * form only: whether the sizes, revisions and digest fit the request is decided by the use case's
 * result validation.
 */
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaResult.h"

#include <limits>

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

// Reads 64 bits and tests the range before narrowing, so with a 32-bit int the value 2,147,483,648
// is refused instead of turning into a different number. Zero and negative sides pass here.
int decodedPixelSide(const JSONRecordReader& reader, std::string_view key) {
    const std::int64_t value = reader.int64(key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "The pixel size does not fit an integer.");
    }
    return static_cast<int>(value);
}

}  // namespace

ImportSceneDeviceScreenMediaResult ImportSceneDeviceScreenMediaResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneDeviceScreenMediaResult result;
    readSceneMutationResultFields(reader, result);
    result.target =
        SceneDeviceScreenTarget::fromJSON(reader.value("target"), reader.pathFor("target"));
    result.pixelWidth = decodedPixelSide(reader, "pixelWidth");
    result.pixelHeight = decodedPixelSide(reader, "pixelHeight");
    readImportedCopyFields(reader, result);
    return result;
}

JSONValue ImportSceneDeviceScreenMediaResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("target", target.toJSON());
    object.set("pixelWidth", jsonInteger(pixelWidth));
    object.set("pixelHeight", jsonInteger(pixelHeight));
    setImportedCopyFieldsJSON(*this, object);
    return object;
}

}  // namespace mirel::scene
