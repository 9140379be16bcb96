#pragma once

#include <optional>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// A point in normalised canvas coordinates: x from 0 at the left edge to 1 at the right edge,
// y from 0 at the top edge to 1 at the bottom edge.
struct SceneBackgroundPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const SceneBackgroundPoint&, const SceneBackgroundPoint&) = default;
    std::size_t hash() const;

    // Stored form: the previous point object (when it is one) with "x" and "y" set to numbers.
    JSONValue storageValue(const JSONValue* previous = nullptr) const;
    // Reads an object whose "x" and "y" are numeric; other keys are ignored.
    static std::optional<SceneBackgroundPoint> fromStorageValue(const JSONValue* value);

    // JSON form: {"x": number, "y": number}, both required.
    static SceneBackgroundPoint fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
