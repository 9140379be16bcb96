/*
 * Works out where each device stands at one timeline time. The evaluation begins with the devices'
 * own transforms, groups the transform clips by target and gives each device with clips a start
 * transform, an end transform or a blend of the two. The blend passes the time fraction through
 * the clip's easing, then interpolates position and scale per axis and rotation along the shorter
 * arc. The quaternion arithmetic uses a local type, and its result is copied back into the
 * document's type.
 */
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformTimelineEvaluator.h"

#include <cmath>
#include <map>
#include <numbers>

#include "Mirel/Scene/Clips/SceneClipEvaluationSupport.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

struct Quaternion {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;

    double squaredNorm() const { return x * x + y * y + z * z + w * w; }
    Quaternion scaled(double factor) const {
        return {x * factor, y * factor, z * factor, w * factor};
    }
    // Divides by the length, so it must not be called on a zero quaternion; where one could occur,
    // normalizedOrIdentity is used.
    Quaternion normalized() const { return scaled(1 / std::sqrt(squaredNorm())); }
    // The unit quaternion, or the identity for a zero quaternion.
    Quaternion normalizedOrIdentity() const {
        return squaredNorm() == 0 ? Quaternion{} : normalized();
    }
};

// Hamilton product; the left operand applies last.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Progress is not limited to 0..1: from 10 to 20 at 1.1 gives 21, so an easing that overshoots
// carries past the end value.
double lerp(double from, double to, double progress) {
    return from + (to - from) * progress;
}

double clampedDevicePosition(double value) {
    if (value <= -100000) {
        return -100000;
    }
    return value > 100000 ? 100000 : value;
}

// The lower limit is above zero, so an overshoot cannot flatten or mirror the device: from 1 to
// 0.1 at progress 1.2 gives -0.08, which becomes 0.0001.
double clampedScale(double value) {
    if (value <= 0.0001) {
        return 0.0001;
    }
    return value > 1000 ? 1000 : value;
}

Quaternion slerp(const Quaternion& from, const Quaternion& to, double p) {
    const Quaternion a = from.normalizedOrIdentity();
    Quaternion b = to.normalizedOrIdentity();
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation. Flipping one when the dot product is
    // negative picks the shorter way round, so a turn of 270 degrees becomes 90 degrees the other
    // way.
    if (d < 0) {
        b = b.scaled(-1);
        d = -d;
    }
    // Rotations less than about 3.6 degrees apart are blended linearly and normalized, as line and
    // arc hardly differ there. Outside 0..1 the line would leave the arc, so those values take the
    // general path.
    if (d > 0.9995 && p >= 0 && p <= 1) {
        return Quaternion{lerp(a.x, b.x, p), lerp(a.y, b.y, p), lerp(a.z, b.z, p),
                          lerp(a.w, b.w, p)}
            .normalized();
    }
    const Quaternion inverse = Quaternion{-a.x, -a.y, -a.z, a.w}.scaled(1 / a.squaredNorm());
    // The rotation that leads from a to b in a's own frame: a * delta is b, and a times a part of
    // delta lies on the way.
    const Quaternion delta = (inverse * b).normalizedOrIdentity();
    const double sigma = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // With no turn left there is no axis, and the divisions by theta and sigma below would fail.
    if (sigma <= 1e-12) {
        return a;
    }
    const double theta = 2 * std::atan2(sigma, delta.w);
    // Wraps the angle to less than one full turn. With theta at a quarter turn the limit for p is
    // 4, so p = 0.5 and p = 4.5 both give an eighth of a turn.
    const double phi = theta * std::fmod(p, 2 * std::numbers::pi / theta);
    const double s = std::sin(phi / 2);
    const Quaternion step{delta.x / sigma * s, delta.y / sigma * s, delta.z / sigma * s,
                          std::cos(phi / 2)};
    return (a * step).normalizedOrIdentity();
}

}  // namespace

SceneDeviceTransformEvaluation SceneDeviceTransformEvaluation::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    return {reader.string("targetInstanceID"),
            SceneDeviceTransform::fromJSON(reader.value("transform"), reader.pathFor("transform"))};
}

JSONValue SceneDeviceTransformEvaluation::toJSON() const {
    return JSONValue(
        JSONObject{{"targetInstanceID", targetInstanceID}, {"transform", transform.toJSON()}});
}

namespace SceneDeviceTransformTimelineEvaluator {

SceneDeviceQuaternion interpolatedQuaternion(const SceneDeviceQuaternion& from,
                                             const SceneDeviceQuaternion& to, double progress) {
    const Quaternion result =
        slerp({from.x, from.y, from.z, from.w}, {to.x, to.y, to.z, to.w}, progress);
    // Starts as a copy, so anything the type holds besides the four components comes from the
    // first rotation.
    SceneDeviceQuaternion rotation = from;
    rotation.x = result.x;
    rotation.y = result.y;
    rotation.z = result.z;
    rotation.w = result.w;
    return rotation;
}

SceneDeviceTransform interpolated(const SceneDeviceTransform& from, const SceneDeviceTransform& to,
                                  double progress) {
    SceneDeviceTransform result = from;
    result.position.x = clampedDevicePosition(lerp(from.position.x, to.position.x, progress));
    result.position.y = clampedDevicePosition(lerp(from.position.y, to.position.y, progress));
    result.position.z = clampedDevicePosition(lerp(from.position.z, to.position.z, progress));
    result.scale.x = clampedScale(lerp(from.scale.x, to.scale.x, progress));
    result.scale.y = clampedScale(lerp(from.scale.y, to.scale.y, progress));
    result.scale.z = clampedScale(lerp(from.scale.z, to.scale.z, progress));
    result.rotation = interpolatedQuaternion(from.rotation, to.rotation, progress);
    return result;
}

std::vector<SceneDeviceTransformEvaluation> staticEvaluations(
    const std::vector<SceneDeviceInstance>& devices) {
    std::vector<SceneDeviceTransformEvaluation> evaluations;
    evaluations.reserve(devices.size());
    for (const SceneDeviceInstance& device : devices) {
        // A device that no clip targets keeps this transform in the final result.
        evaluations.push_back({device.id, device.transform});
    }
    return evaluations;
}

std::vector<SceneDeviceTransformEvaluation> evaluate(const SceneDocument& document,
                                                     double timeSeconds) {
    namespace support = SceneClipEvaluationSupport;
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    std::vector<SceneDeviceTransformEvaluation> evaluations = staticEvaluations(devices);
    if (!support::isAnimatable(document)) {
        return evaluations;
    }
    std::map<std::string, std::vector<SceneDeviceTransformAnimationClip>> groups;
    for (auto& clip : SceneDeviceTransformAnimationProjection::clips(document)) {
        // Clips arrive sorted by start time and are appended in that order, so front() of a group
        // is its earliest clip, which the code below relies on.
        groups[clip.targetInstanceID].push_back(std::move(clip));
    }
    const double t = support::evaluationTime(timeSeconds, document.canvas.duration);
    for (SceneDeviceTransformEvaluation& evaluation : evaluations) {
        const auto group = groups.find(evaluation.targetInstanceID);
        if (group == groups.end()) {
            continue;
        }
        const SceneDeviceTransformAnimationClip* clip = support::activeClip(group->second, t);
        if (clip == nullptr) {
            // With no active clip the device takes the start of its earliest clip and not its own
            // stored transform.
            evaluation.transform = group->second.front().startTransform;
        } else if (t >= clip->endTimeSeconds) {
            // Uses the stored end transform as it is, so easing and rounding cannot shift the
            // final pose.
            evaluation.transform = clip->endTransform;
        } else {
            const double a = support::clipFraction(t, clip->startTimeSeconds, clip->endTimeSeconds);
            // Easing is applied once, ahead of the interpolation, so position, scale and rotation
            // share one progress and stay in step.
            const double p = SceneCameraTimelineEvaluator::easedProgress(a, clip->timing);
            evaluation.transform = interpolated(clip->startTransform, clip->endTransform, p);
        }
    }
    return evaluations;
}

}  // namespace SceneDeviceTransformTimelineEvaluator

}  // namespace mirel::scene
