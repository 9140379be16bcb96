/*
 * Turns rig angles into quaternions and back, and turns vectors by them. The conversions from and
 * to degrees normalise their quaternion, while the product, the vector rotation and the JSON
 * reading and writing take the components as they are. A caller holding a quaternion of unknown
 * length therefore normalises it before rotating().
 */
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr double kOrientationDegreesPerRadian = 57.29577951308232;
}  // namespace

SceneCameraOrientation SceneCameraOrientation::fromEulerDegrees(
    const SceneCameraSettings::EulerAngles& angles) {
    // The remainder keeps the sign: 450 becomes 90 and yields pi/4, -450 yields -pi/4. Whole turns
    // drop out before halving, so 360 gives w = 1 rather than -1.
    const auto halfAngle = [](double degrees) {
        return std::fmod(degrees, 360.0) * std::numbers::pi / 180.0 / 2.0;
    };
    const double hx = halfAngle(angles.x);
    const double hy = halfAngle(angles.y);
    const double hz = halfAngle(angles.z);
    const SceneCameraOrientation qx{std::sin(hx), 0, 0, std::cos(hx)};
    const SceneCameraOrientation qy{0, std::sin(hy), 0, std::cos(hy)};
    const SceneCameraOrientation qz{0, 0, std::sin(hz), std::cos(hz)};
    return (qz * qy * qx).normalized();
}

SceneCameraSettings::EulerAngles SceneCameraOrientation::eulerDegrees() const {
    const SceneCameraOrientation q = normalized();
    const double ex = std::atan2(2 * (q.x * q.w + q.y * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));
    // Rounding can push the sine just past 1, where asin would return NaN. For (0, 0.7071, 0,
    // 0.7071) it is about 1, so Y comes out near 90.
    const double sine = std::clamp(2 * (q.w * q.y - q.x * q.z), -1.0, 1.0);
    const double ey = std::asin(sine);
    const double ez = std::atan2(2 * (q.z * q.w + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
    return {ex * kOrientationDegreesPerRadian, ey * kOrientationDegreesPerRadian,
            ez * kOrientationDegreesPerRadian};
}

SceneCameraOrientation SceneCameraOrientation::normalized() const {
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // The negated test also catches NaN, which an infinite angle produces through fmod.
    if (!(length > 0) || !std::isfinite(length)) {
        return identity();
    }
    return {x / length, y / length, z / length, w / length};
}

SceneCameraOrientation SceneCameraOrientation::operator*(const SceneCameraOrientation& o) const {
    return {
        w * o.x + x * o.w + y * o.z - z * o.y,
        w * o.y - x * o.z + y * o.w + z * o.x,
        w * o.z + x * o.y - y * o.x + z * o.w,
        w * o.w - x * o.x - y * o.y - z * o.z,
    };
}

SceneCameraSettings::Vector3 SceneCameraOrientation::rotating(
    const SceneCameraSettings::Vector3& vector) const {
    // The conjugate equals the inverse only at unit length: (0, 0, 0, 2) would turn (1, 0, 0) into
    // (4, 0, 0).
    const SceneCameraOrientation turned =
        *this * SceneCameraOrientation{vector.x, vector.y, vector.z, 0} * conjugate();
    return {turned.x, turned.y, turned.z};
}

SceneCameraOrientation SceneCameraOrientation::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.number("x"), reader.number("y"), reader.number("z"), reader.number("w")};
}

JSONValue SceneCameraOrientation::toJSON() const {
    return JSONObject{{"x", x}, {"y", y}, {"z", z}, {"w", w}};
}

}  // namespace mirel::scene
