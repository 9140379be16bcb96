#pragma once

#include <cstddef>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The part of a screen video that plays, in seconds of the source video's own time.
struct SceneVideoTrimRange {
    double sourceStartSeconds = 0;
    double sourceEndSeconds = 0;

    friend bool operator==(const SceneVideoTrimRange&, const SceneVideoTrimRange&) = default;
    std::size_t hash() const;

    // Coded form: both keys required, nothing validated. Throws JSONDecodingFailure.
    static SceneVideoTrimRange fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
