/*
 * Hashes a scene operation and converts it to and from JSON. The envelope fields are handled here,
 * while the payload is handed to SceneOperationPayload with its own coding path. An operation
 * whose timestamp has a fraction of a second does not read back equal, because the text drops it.
 */
#include "Mirel/Scene/Operations/SceneOperation.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kTimestampKey = "timestamp";
constexpr std::string_view kPayloadKey = "payload";

}  // namespace

std::size_t SceneOperation::hash() const {
    std::size_t seed = std::hash<std::string>{}(id);
    combineHash(seed, std::hash<std::int64_t>{}(expectedRevision));
    combineHash(seed, std::hash<std::string_view>{}(toString(author)));
    // Uses the full clock precision, as equality does, and not the whole seconds of the JSON form.
    combineHash(seed,
                std::hash<std::chrono::system_clock::rep>{}(timestamp.time_since_epoch().count()));
    combineHash(seed, payload.hash());
    return seed;
}

SceneOperation SceneOperation::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The members are read in this order, so when several are bad the failure names the first: a
    // missing id is reported before a missing payload.
    std::string id = reader.string(kIDKey);
    const std::int64_t expectedRevision = reader.int64(kExpectedRevisionKey);
    const SceneOperationAuthor author =
        sceneOperationAuthorFromJSON(reader.value(kAuthorKey), reader.pathFor(kAuthorKey));
    const auto timestamp = readISO8601Date(reader, kTimestampKey);
    Payload payload = Payload::fromJSON(reader.value(kPayloadKey), reader.pathFor(kPayloadKey));
    // Aggregate initialisation goes by position, so these values must follow the declaration order
    // of the fields in SceneOperation.
    return SceneOperation{std::move(id), expectedRevision, author, timestamp, std::move(payload)};
}

JSONValue SceneOperation::toJSON() const {
    return JSONObject{
        {std::string(kIDKey), JSONValue(id)},
        {std::string(kExpectedRevisionKey), jsonInteger(expectedRevision)},
        {std::string(kAuthorKey), sceneOperationAuthorToJSON(author)},
        {std::string(kTimestampKey), iso8601DateJSON(timestamp)},
        {std::string(kPayloadKey), payload.toJSON()},
    };
}

}  // namespace mirel::scene
