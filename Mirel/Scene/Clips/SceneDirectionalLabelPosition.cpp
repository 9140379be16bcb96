/*
 * Hashes a directional-label position, converts it to and from JSON, and checks its range.
 * Decoding accepts out-of-range numbers, so a decoded position has to go through validated before
 * its limits can be relied on.
 */
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"

#include <cmath>

#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationValidator.h"

namespace mirel::scene {

namespace {

constexpr const char* kPositionUnsupported =
    "The directional-label keyframe position is unsupported.";

// The limit is inclusive on both sides: with 10000, both 10000 and -10000 pass and 10000.5 does
// not. NaN and infinities are refused.
bool withinMagnitude(double value, double limit) {
    return std::isfinite(value) && std::fabs(value) <= limit;
}

}  // namespace

std::size_t SceneDirectionalLabelPosition::hash() const {
    std::size_t seed = hashDouble(x) * 31 + hashDouble(y);
    // The added 1 keeps a present z whose hash is 0 apart from an absent z, which contributes 0.
    // The two compare as unequal.
    return seed * 31 + (z ? hashDouble(*z) + 1 : 0);
}

SceneDirectionalLabelPosition SceneDirectionalLabelPosition::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDirectionalLabelPosition position;
    position.x = reader.number("x");
    position.y = reader.number("y");
    position.z = reader.optionalNumber("z");
    return position;
}

JSONValue SceneDirectionalLabelPosition::toJSON() const {
    JSONObject object{{"x", x}, {"y", y}};
    // An absent z leaves the key out instead of writing null.
    if (z) {
        object.set("z", *z);
    }
    return JSONValue(std::move(object));
}

SceneDirectionalLabelPosition SceneDirectionalLabelAnimationValidator::validated(
    const SceneDirectionalLabelPosition& position) {
    if (!withinMagnitude(position.x, 10000) || !withinMagnitude(position.y, 10000) ||
        (position.z && !withinMagnitude(*position.z, 200))) {
        throwClipFailure(SceneDomainFailure::Code::invalidAnimationClip, kPositionUnsupported, true,
                         SceneDirectionalLabelAnimationValidator::kSuggestedAction);
    }
    return position;
}

}  // namespace mirel::scene
