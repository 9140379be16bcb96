#include "Mirel/Scene/Devices/SceneDeviceQuaternion.h"

#include <cmath>
#include <limits>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// How far from 1 a squared norm may be for the quaternion to count as already normalised. One
// scaling pass lands within about 14 units of rounding of 1 (2^-53 each); this leaves room to
// spare while staying far below any visible change of orientation.
constexpr double kUnitSquaredNormTolerance = 32 * std::numeric_limits<double>::epsilon();
constexpr int kMaximumScalingPasses = 4;

bool isUnit(double squaredNorm) {
    return std::fabs(squaredNorm - 1) <= kUnitSquaredNormTolerance;
}
}  // namespace

double SceneDeviceQuaternion::squaredNorm() const {
    return x * x + y * y + z * z + w * w;
}

std::optional<SceneDeviceQuaternion> SceneDeviceQuaternion::normalized() const {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(w)) {
        return std::nullopt;
    }
    double norm = squaredNorm();
    if (!std::isfinite(norm) || !(norm > kMinimumSquaredNorm)) {
        return std::nullopt;
    }
    // Scaling a value that is already unit could move its last bit; leaving it alone makes the
    // operation a fixed point on its own results. A second pass is only a safety net: one pass
    // always lands inside the tolerance.
    SceneDeviceQuaternion result = *this;
    for (int pass = 0; pass < kMaximumScalingPasses && !isUnit(norm); ++pass) {
        double scale = 1 / std::sqrt(norm);
        result.x *= scale;
        result.y *= scale;
        result.z *= scale;
        result.w *= scale;
        norm = result.squaredNorm();
    }
    return result;
}

std::size_t SceneDeviceQuaternion::hash() const {
    std::size_t seed = hashDouble(x);
    combineHash(seed, hashDouble(y));
    combineHash(seed, hashDouble(z));
    combineHash(seed, hashDouble(w));
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

SceneDeviceQuaternion SceneDeviceQuaternion::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceQuaternion rotation;
    rotation.x = reader.number(kXKey);
    rotation.y = reader.number(kYKey);
    rotation.z = reader.number(kZKey);
    rotation.w = reader.number(kWKey);
    rotation.extensionFields = reader.object(kExtensionFieldsKey).members();
    return rotation;
}

JSONValue SceneDeviceQuaternion::toJSON() const {
    return JSONObject{{std::string(kXKey), x},
                      {std::string(kYKey), y},
                      {std::string(kZKey), z},
                      {std::string(kWKey), w},
                      {std::string(kExtensionFieldsKey), extensionFields}};
}

}  // namespace mirel::scene
