#include "Mirel/Scene/Operations/SceneOperation.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kIDKey = "id";
constexpr std::string_view kExpectedRevisionKey = "expectedRevision";
constexpr std::string_view kAuthorKey = "author";
constexpr std::string_view kTimestampKey = "timestamp";
constexpr std::string_view kPayloadKey = "payload";

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t SceneOperation::hash() const {
    std::size_t seed = std::hash<std::string>{}(id);
    combine(seed, std::hash<std::int64_t>{}(expectedRevision));
    combine(seed, std::hash<std::string_view>{}(toString(author)));
    combine(seed,
            std::hash<std::chrono::system_clock::rep>{}(timestamp.time_since_epoch().count()));
    combine(seed, payload.hash());
    return seed;
}

SceneOperation SceneOperation::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    std::string id = reader.string(kIDKey);
    const std::int64_t expectedRevision = reader.int64(kExpectedRevisionKey);
    const SceneOperationAuthor author =
        sceneOperationAuthorFromJSON(reader.value(kAuthorKey), reader.pathFor(kAuthorKey));
    const auto timestamp = readISO8601Date(reader, kTimestampKey);
    Payload payload = Payload::fromJSON(reader.value(kPayloadKey), reader.pathFor(kPayloadKey));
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
