#pragma once

#include <cstddef>
#include <optional>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// A device orientation as a quaternion; `w` is the scalar part.
struct SceneDeviceQuaternion {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;
    JSONObject extensionFields;

    // The squared norm below which (inclusive) a rotation has no usable direction.
    static constexpr double kMinimumSquaredNorm = 1e-24;

    // (0, 0, 0, 1), with no extension fields.
    static SceneDeviceQuaternion identity() { return {}; }

    // x² + y² + z² + w², evaluated in that order.
    double squaredNorm() const;

    // The unit quaternion of this rotation, extension fields kept; nothing when a component is
    // not finite or the squared norm is not finite or at most kMinimumSquaredNorm.
    // Idempotent bit for bit: a quaternion whose squared norm already lies within a few ulps of 1
    // (every result of this function does) comes back unchanged, so normalising a stored,
    // already normalised rotation never moves its last bit.
    std::optional<SceneDeviceQuaternion> normalized() const;

    friend bool operator==(const SceneDeviceQuaternion&, const SceneDeviceQuaternion&) = default;
    std::size_t hash() const;

    // Coded form: "x", "y", "z", "w" and "extensionFields", all required.
    // Throws JSONDecodingFailure.
    static SceneDeviceQuaternion fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
