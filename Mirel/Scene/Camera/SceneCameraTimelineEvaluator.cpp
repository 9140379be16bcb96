/*
 * Works out the camera for a point in time by choosing the clip state, or pair of states, that
 * applies and blending the pair. evaluate picks a clip from the projected list, which it needs
 * sorted by start time, and turns the time into linear progress. cameraSegmentAt narrows that
 * progress to one stretch of the clip, easedProgress bends it along the stretch's timing, and
 * interpolated blends settings and orientation. Springs and some Bezier curves push eased progress
 * outside 0...1, so the blending code clamps the resulting values, not the progress.
 */
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionKeyframe.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayload.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneCameraTimelineEvaluator {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Does not limit progress, so 1.1 between 0 and 10 gives 11; callers clamp where the value has a
// range.
double lerp(double a, double b, double progress) {
    return a + (b - a) * progress;
}

// At or below the lower bound gives the lower bound, above the upper bound the upper bound.
double clamped(double value, double lower, double upper) {
    if (value <= lower) {
        return lower;
    }
    return value > upper ? upper : value;
}

double squaredNorm(const SceneCameraOrientation& q) {
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

// Normalised; a zero quaternion becomes the identity.
SceneCameraOrientation normalizedOrIdentity(const SceneCameraOrientation& q) {
    const double norm = squaredNorm(q);
    // The norm is also rejected when it is NaN or has overflowed to infinity, since dividing by
    // its root would give no usable rotation.
    if (norm == 0 || !std::isfinite(norm)) {
        return SceneCameraOrientation::identity();
    }
    const double length = std::sqrt(norm);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The stretch of a clip in effect at linear progress `a`: between two keyframes (or the start
// state and the first keyframe) for a keyframed clip, else the whole clip.
struct CameraSegment {
    // Both pointers refer into the clip passed to cameraSegmentAt, so that clip must outlive the
    // segment.
    const SceneCameraSettings* start;
    const SceneCameraSettings* end;
    // Linear progress within this stretch, 0...1, not yet eased.
    double progress;
    SceneMotionTiming timing;
};

// Expects keyframes in ascending relativeTime, on the same 0...1 scale as `a`. With keyframes at
// 0.25 and 0.75, a = 0.5 selects the second as destination and the first as origin, giving
// progress (0.5 - 0.25) / 0.5 = 0.5.
CameraSegment cameraSegmentAt(const SceneCameraAnimationClip& clip, double a) {
    const SceneCameraMotionPayload& payload = clip.motionPayload;
    CameraSegment result{&clip.startState, &clip.endState, a, payload.timing};
    if (payload.schemaVersion == 3 && payload.keyframes && !payload.keyframes->empty()) {
        const auto& keyframes = *payload.keyframes;
        // Starting from the last keyframe covers an `a` beyond all of them: the loop then finds
        // nothing, progress clamps to 1 and the last keyframe's settings are held until the clip
        // ends.
        std::size_t destination = keyframes.size() - 1;
        for (std::size_t index = 0; index < keyframes.size(); ++index) {
            if (keyframes[index].relativeTime >= a) {
                destination = index;
                break;
            }
        }
        const double originTime = destination == 0 ? 0 : keyframes[destination - 1].relativeTime;
        result.start = destination == 0 ? &clip.startState : &keyframes[destination - 1].settings;
        result.end = &keyframes[destination].settings;
        // The tiny floor keeps the division defined when origin and destination share a time, for
        // example a first keyframe at 0 evaluated at a = 0, where progress becomes 0 rather than 0
        // / 0.
        const double span = std::max(keyframes[destination].relativeTime - originTime, 0x1p-52);
        result.progress = std::clamp((a - originTime) / span, 0.0, 1.0);
        // The timing stored on a keyframe shapes the stretch that leads to it, not the one that
        // leaves it.
        result.timing = keyframes[destination].timing;
    }
    // Comes last so that it overrides keyframe timings too: each stretch then holds its start
    // until its own progress reaches 1.
    if (clip.isJumpCut()) {
        result.timing = SceneMotionTiming::jumpCut();
    }
    return result;
}

double clampedPosition(double value) {
    return clamped(value, -10000, 10000);
}

SceneCameraSettings::Vector3 lerpPosition(const SceneCameraSettings::Vector3& a,
                                          const SceneCameraSettings::Vector3& b, double progress) {
    return {clampedPosition(lerp(a.x, b.x, progress)), clampedPosition(lerp(a.y, b.y, progress)),
            clampedPosition(lerp(a.z, b.z, progress))};
}

// Blends two states at eased progress. The result starts as a copy of `a`, so every setting not
// assigned below keeps its start value for the whole stretch.
SceneCameraEvaluation interpolated(const SceneCameraSettings& a, const SceneCameraSettings& b,
                                   double progress,
                                   std::optional<SceneCameraRotationInterpolation> rotation) {
    SceneCameraEvaluation result{a, {}};
    SceneCameraSettings& settings = result.settings;
    settings.rig.pivot = lerpPosition(a.rig.pivot, b.rig.pivot, progress);
    settings.rig.cameraLocalPosition =
        lerpPosition(a.rig.cameraLocalPosition, b.rig.cameraLocalPosition, progress);
    settings.fieldOfViewDegrees =
        clamped(lerp(a.fieldOfViewDegrees, b.fieldOfViewDegrees, progress), 5, 150);
    // The near plane is settled first because the far plane's floor is measured from it. Together
    // they keep zNear positive and zFar beyond it even when an overshooting curve would make them
    // cross.
    double zNear = lerp(a.clipping.zNear, b.clipping.zNear, progress);
    if (zNear <= 1e-6) {
        zNear = 1e-6;
    }
    double zFar = lerp(a.clipping.zFar, b.clipping.zFar, progress);
    if (zFar <= zNear + 1e-6) {
        zFar = zNear + 1e-6;
    }
    settings.clipping.zNear = zNear;
    settings.clipping.zFar = zFar;
    settings.imageAdjustments = imageAdjustments(a.imageAdjustments, b.imageAdjustments, progress);
    settings.lensEffects = lensEffects(a.lensEffects, b.lensEffects, progress);

    const auto& from = a.rig.orbitRotationDegrees;
    const auto& to = b.rig.orbitRotationDegrees;
    // Blending the angles themselves preserves whole turns: 0 to 720 degrees passes 360 at
    // progress 0.5 and spins twice. An empty `rotation` compares unequal and takes the other
    // branch.
    if (rotation == SceneCameraRotationInterpolation::authoredEulerTurns) {
        settings.rig.orbitRotationDegrees = {lerp(from.x, to.x, progress),
                                             lerp(from.y, to.y, progress),
                                             lerp(from.z, to.z, progress)};
        result.orientation =
            SceneCameraOrientation::fromEulerDegrees(settings.rig.orbitRotationDegrees);
    } else {
        // Here only the end orientations count, so 0 to 720 degrees does not turn at all. The
        // angles are read back from the blended orientation to keep the two in agreement, and may
        // therefore differ from the authored numbers.
        result.orientation = slerp(SceneCameraOrientation::fromEulerDegrees(from),
                                   SceneCameraOrientation::fromEulerDegrees(to), progress);
        settings.rig.orbitRotationDegrees = result.orientation.eulerDegrees();
    }
    return result;
}

// Returns a state unblended, deriving the orientation from its angles so that both parts of the
// evaluation match.
SceneCameraEvaluation holding(const SceneCameraSettings& state) {
    return {state, SceneCameraOrientation::fromEulerDegrees(state.rig.orbitRotationDegrees)};
}

}  // namespace

SceneCameraEvaluation evaluate(const SceneDocument& document, double time) {
    const SceneCameraSettings authored = SceneCameraProjection::settings(document);
    // Tracks or opaque clips in the document switch clip playback off altogether; the authored
    // camera is returned even if playable clips exist beside them.
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        return holding(authored);
    }
    const std::vector<SceneCameraAnimationClip> clips =
        SceneCameraAnimationProjection::clips(document, authored.id);
    if (clips.empty()) {
        return holding(authored);
    }
    const double duration = document.canvas.duration;
    // Infinity and NaN are caught before the clamp, so positive infinity lands at the start of the
    // timeline and not at its end.
    const double t =
        std::isfinite(time) ? std::min(std::max(time, 0.0), duration) : std::min(0.0, duration);

    SceneCameraEvaluation answer;
    if (t < clips.front().startTime) {
        answer = holding(clips.front().startState);
    } else {
        // The last clip that has started; equal start times are sorted by identifier, so the
        // larger identifier wins.
        const SceneCameraAnimationClip* active = &clips.front();
        // The scan runs over the whole list on purpose: a clip that starts while an earlier one is
        // still running takes over from its own start time. The first clip is a valid default
        // because t has already reached its start.
        for (const SceneCameraAnimationClip& clip : clips) {
            if (clip.startTime <= t) {
                active = &clip;
            }
        }
        // This test also shields the division below. Past it, startTime <= t < endTime holds, so
        // the length is positive, and a clip of zero length goes straight to its end state.
        if (t >= active->endTime) {
            answer = holding(active->endState);
        } else {
            // For a clip from 2 to 6 seconds, t = 3 gives a = 0.25.
            double a = (t - active->startTime) / (active->endTime - active->startTime);
            if (a <= 0) {
                a = 0;
            } else if (a > 1) {
                a = 1;
            }
            const CameraSegment stretch = cameraSegmentAt(*active, a);
            const double eased = easedProgress(stretch.progress, stretch.timing);
            answer = interpolated(*stretch.start, *stretch.end, eased,
                                  active->motionPayload.rotationInterpolation);
        }
    }
    // Applied after all the branches, because the clip states carry a flag of their own that would
    // otherwise show through.
    answer.settings.lensEffects.focusBlur.enabled = authored.lensEffects.focusBlur.enabled;
    return answer;
}

double cubicBezierProgress(double progress, const SceneCubicBezierTiming& curve) {
    const double a = progress;
    const auto x = [&](double t) {
        const double u = 1 - t;
        return 3 * u * u * t * curve.x1 + 3 * u * t * t * curve.x2 + t * t * t;
    };
    const auto xDerivative = [&](double t) {
        const double u = 1 - t;
        return 3 * u * u * curve.x1 + 6 * u * t * (curve.x2 - curve.x1) +
               3 * t * t * (1 - curve.x2);
    };
    const auto y = [&](double t) {
        const double u = 1 - t;
        return 3 * u * u * t * curve.y1 + 3 * u * t * t * curve.y2 + t * t * t;
    };

    double t = a;
    for (int step = 0; step < 8; ++step) {
        const double error = x(t) - a;
        const double slope = xDerivative(t);
        // Newton stops when it is close enough or when the curve is too flat to divide by its
        // slope. The test on `next` is negated so that a NaN also stops it, leaving t at its last
        // valid value.
        if (std::abs(error) <= 1e-7 || std::abs(slope) <= 1e-6) {
            break;
        }
        const double next = t - error / slope;
        if (!(next >= 0 && next <= 1)) {
            break;
        }
        t = next;
    }
    // Bisection continues from Newton's t, so a converged result leaves at the first check.
    // Otherwise the bracket 0...1 is split up to 18 times, which bounds the work and leaves t
    // within a few millionths.
    double lower = 0;
    double upper = 1;
    for (int step = 0; step < 18; ++step) {
        const double value = x(t);
        if (std::abs(value - a) <= 1e-7) {
            break;
        }
        if (value < a) {
            lower = t;
        } else {
            upper = t;
        }
        t = (lower + upper) / 2;
    }
    return y(t);
}

// Closed-form solution of a damped spring that starts at 0 with slope initialVelocity and settles
// towards 1. Mass must be positive and stiffness not negative, or the roots and divisions are
// undefined. The value at progress 1 need not be exactly 1.
double springProgress(double progress, const SceneSpringTiming& spring) {
    const double a = progress;
    const double beta = spring.damping / (2 * spring.mass);
    const double omega0 = std::sqrt(spring.stiffness / spring.mass);
    const double discriminant = omega0 * omega0 - beta * beta;
    const double velocity = spring.initialVelocity;
    // Near critical damping both other formulas would divide by almost zero, so the limiting form
    // is used.
    if (std::abs(discriminant) < 1e-6) {
        return 1 + std::exp(-beta * a) * (a * (velocity - beta) - 1);
    }
    // Underdamped, so it overshoots. Mass 1, stiffness 100, damping 10 and no initial velocity
    // give beta 5 and omegaD about 8.66: the value peaks near 1.16 at progress 0.36 and is about
    // 1.002 at progress 1.
    if (discriminant > 0) {
        const double omegaD = std::sqrt(discriminant);
        return 1 + std::exp(-beta * a) *
                       ((velocity - beta) / omegaD * std::sin(omegaD * a) - std::cos(omegaD * a));
    }
    // Overdamped: a sum of two exponentials. The coefficients add up to -1, which makes the value
    // 0 at the start.
    const double s = std::sqrt(-discriminant);
    const double r1 = -beta + s;
    const double r2 = -beta - s;
    const double coefficientA = (velocity + r2) / (r1 - r2);
    const double coefficientB = -1 - coefficientA;
    return 1 + coefficientA * std::exp(r1 * a) + coefficientB * std::exp(r2 * a);
}

double easedProgress(double progress, const SceneMotionTiming& timing) {
    double eased = progress;
    switch (timing.kind()) {
        case SceneMotionTiming::Kind::cubicBezier:
            // The pointer is not null here, because kind() and the accessor both read the active
            // alternative of the same variant. The spring case relies on the same fact.
            eased = cubicBezierProgress(progress, *timing.cubicBezierCurve());
            break;
        case SceneMotionTiming::Kind::spring:
            eased = springProgress(progress, *timing.springParameters());
            break;
        case SceneMotionTiming::Kind::jump:
            // jump and jumpCut differ strictly inside the stretch: at progress 0.5 this one gives
            // 1 and jumpCut gives 0.
            eased = progress > 0 ? 1 : 0;
            break;
        case SceneMotionTiming::Kind::linear:
            eased = progress;
            break;
        case SceneMotionTiming::Kind::jumpCut:
            eased = progress < 1 ? 0 : 1;
            break;
    }
    return std::isfinite(eased) ? eased : progress;
}

SceneCameraOrientation slerp(const SceneCameraOrientation& from, const SceneCameraOrientation& to,
                             double progress) {
    const SceneCameraOrientation qa = normalizedOrIdentity(from);
    SceneCameraOrientation qb = normalizedOrIdentity(to);
    double dot = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // A quaternion and its negation are the same rotation. Flipping one end makes the path between
    // them at most half a turn.
    if (dot < 0) {
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        dot = -dot;
    }
    SceneCameraOrientation result;
    // Ends less than about 3.6 degrees apart are blended linearly and normalised below.
    // Extrapolation is excluded, since a straight line drifts away from the arc outside the ends.
    if (dot > 0.9995 && progress >= 0 && progress <= 1) {
        result = {lerp(qa.x, qb.x, progress), lerp(qa.y, qb.y, progress),
                  lerp(qa.z, qb.z, progress), lerp(qa.w, qb.w, progress)};
    } else {
        const double norm = squaredNorm(qa);
        const SceneCameraOrientation inverse{-qa.x / norm, -qa.y / norm, -qa.z / norm, qa.w / norm};
        // The rotation that leads from qa to qb, expressed in qa's frame; this is why the scaled
        // step is multiplied on the right.
        const SceneCameraOrientation delta = normalizedOrIdentity(inverse * qb);
        const double sigma = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
        // With no measurable rotation there is no axis, and the divisions by sigma and theta below
        // would fail.
        if (sigma <= 1e-12) {
            return normalizedOrIdentity(qa);
        }
        const double theta = 2 * std::atan2(sigma, delta.w);
        // Whole turns are dropped from the progress. For ends 90 degrees apart a full turn takes
        // progress 4, so progress 5 acts like 1; a negative progress keeps its sign and turns the
        // other way.
        const double phi = theta * std::fmod(progress, kTwoPi / theta);
        const double sine = std::sin(phi / 2);
        const SceneCameraOrientation step{sine * delta.x / sigma, sine * delta.y / sigma,
                                          sine * delta.z / sigma, std::cos(phi / 2)};
        result = qa * step;
    }
    return normalizedOrIdentity(result);
}

double interpolatedFStop(double start, double end, double progress) {
    // Limits the f-number to 0.001...64, so zero or negative input gives 1000 and the final
    // division has a divisor of at least 1/64.
    const auto reciprocal = [](double value) {
        if (value <= 0.001) {
            return 1000.0;
        }
        if (value > 64) {
            return 1.0 / 64;
        }
        return 1 / value;
    };
    const double rs = reciprocal(start);
    const double re = reciprocal(end);
    const double q = std::clamp(rs + progress * (re - rs), std::min(rs, re), std::max(rs, re));
    return 1 / q;
}

SceneCameraSettings::ImageAdjustments imageAdjustments(
    const SceneCameraSettings::ImageAdjustments& a, const SceneCameraSettings::ImageAdjustments& b,
    double progress) {
    // Fields not assigned below keep the value from `a`; lensEffects works the same way.
    SceneCameraSettings::ImageAdjustments result = a;
    result.contrast = clamped(lerp(a.contrast, b.contrast, progress), 0, 1);
    result.saturation = clamped(lerp(a.saturation, b.saturation, progress), 0, 1);
    result.vignettePower = clamped(lerp(a.vignettePower, b.vignettePower, progress), 0, 1);
    result.vignetteIntensity =
        clamped(lerp(a.vignetteIntensity, b.vignetteIntensity, progress), 0, 1);
    return result;
}

SceneCameraSettings::LensEffects lensEffects(const SceneCameraSettings::LensEffects& a,
                                             const SceneCameraSettings::LensEffects& b,
                                             double progress) {
    SceneCameraSettings::LensEffects result = a;
    result.focusBlur.focus = interpolatedFStop(a.focusBlur.focus, b.focusBlur.focus, progress);
    // The lower bound keeps the focus distance above zero when the curve overshoots.
    result.focusBlur.focusDistance =
        clamped(lerp(a.focusBlur.focusDistance, b.focusBlur.focusDistance, progress), 0.01, 10000);
    result.motionBlur.intensity =
        clamped(lerp(a.motionBlur.intensity, b.motionBlur.intensity, progress), 0, 1);
    result.hdr.averageGray = clamped(lerp(a.hdr.averageGray, b.hdr.averageGray, progress), 0, 1);
    result.hdr.exposureOffset =
        clamped(lerp(a.hdr.exposureOffset, b.hdr.exposureOffset, progress), 0, 3);
    result.hdr.whitePoint = clamped(lerp(a.hdr.whitePoint, b.hdr.whitePoint, progress), 0, 1);
    result.colorFringe.strength =
        clamped(lerp(a.colorFringe.strength, b.colorFringe.strength, progress), 0, 1);
    result.colorFringe.intensity =
        clamped(lerp(a.colorFringe.intensity, b.colorFringe.intensity, progress), 0, 1);
    return result;
}

}  // namespace mirel::scene::SceneCameraTimelineEvaluator
