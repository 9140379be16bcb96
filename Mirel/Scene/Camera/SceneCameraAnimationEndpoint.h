#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Which end of a camera clip a change names; stored as "start" or "end".
enum class SceneCameraAnimationEndpoint { start, end };

std::string_view toString(SceneCameraAnimationEndpoint endpoint);
// Exact match of "start" or "end"; any other text is no endpoint.
std::optional<SceneCameraAnimationEndpoint> sceneCameraAnimationEndpointFromString(
    std::string_view text);

JSONValue sceneCameraAnimationEndpointToJSON(SceneCameraAnimationEndpoint endpoint);
// Throws JSONDecodingFailure: type mismatch for a non-string, data corrupted for another text.
SceneCameraAnimationEndpoint sceneCameraAnimationEndpointFromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path = {});

}  // namespace mirel::scene
