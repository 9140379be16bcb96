#pragma once

#include <optional>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// An RGBA colour, sRGB and not premultiplied. The record accepts any numbers; the validators of
// the records that hold a colour enforce the 0...1 range.
struct SceneBackgroundColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const SceneBackgroundColor&, const SceneBackgroundColor&) = default;
    std::size_t hash() const;

    // True when all four components are finite and within 0...1 (negative zero included).
    bool hasComponentsInUnitRange() const;

    // Stored form in the scene document: `previous` (the value stored at the same place, if any)
    // keeps every key except the four components, which are set to JSON numbers.
    JSONValue storageValue(const JSONValue* previous = nullptr) const;
    // Reads the stored form: an object with numeric "red", "green" and "blue"; "alpha" must be
    // numeric when `requiresAlpha`, else a missing or non-numeric alpha reads as 1. No range
    // check. Gives nothing for a missing or malformed value.
    static std::optional<SceneBackgroundColor> fromStorageValue(const JSONValue* value,
                                                                bool requiresAlpha);

    // JSON form of requests, results and operations: all four keys written and required.
    static SceneBackgroundColor fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
