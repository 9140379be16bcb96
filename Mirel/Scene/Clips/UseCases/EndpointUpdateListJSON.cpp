/*
 * Converts a list of articulation endpoint updates to and from a JSON array, in order, so that the
 * request, the result and the use case's intent share one encoding.
 */
#include "Mirel/Scene/Clips/UseCases/EndpointUpdateListJSON.h"

#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

std::vector<SceneDeviceArticulationAnimationEndpointUpdate> decodeArticulationEndpointUpdates(
    const JSONRecordReader& reader, std::string_view key) {
    const JSONArray& values = reader.array(key);
    std::vector<SceneDeviceArticulationAnimationEndpointUpdate> updates;
    updates.reserve(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        // The path is rebuilt for each element and ends in its index, so a failure in the second
        // update can be reported at "updates", "1" instead of at the whole array.
        JSONCodingPath path = reader.pathFor(key);
        path.push_back(std::to_string(index));
        updates.push_back(
            SceneDeviceArticulationAnimationEndpointUpdate::fromJSON(values[index], path));
    }
    return updates;
}

JSONValue encodeArticulationEndpointUpdates(
    const std::vector<SceneDeviceArticulationAnimationEndpointUpdate>& updates) {
    JSONArray values;
    values.reserve(updates.size());
    for (const auto& update : updates) {
        values.push_back(update.toJSON());
    }
    return values;
}

}  // namespace mirel::scene
