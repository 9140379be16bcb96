/*
 * Converts motion timings to and from JSON and checks their parameters. The kind string selects
 * the variant alternative, and a payload record is read or written just for the Bezier and spring
 * kinds. Reading does not check ranges: validate is a separate step that callers must run before
 * relying on the limits that the easing formulas need. Decoding reports a JSONDecodingFailure,
 * while validation reports a SceneDomainFailure.
 */
#include "Mirel/Scene/Camera/SceneMotionTiming.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kCubicBezierKey = "cubicBezier";
constexpr std::string_view kSpringKey = "spring";

// Kind strings in the order of SceneMotionTiming::Kind.
constexpr std::array<std::string_view, 5> kKindStrings{"cubic_bezier", "spring", "jump", "linear",
                                                       "jump_cut"};

constexpr std::string_view kSpringUnsupportedMessage =
    "The animation spring timing is unsupported.";
constexpr std::string_view kBezierUnsupportedMessage =
    "The animation Bezier timing is unsupported.";
constexpr std::string_view kMotionSuggestedAction = "Choose supported animation motion values.";

// Marked noreturn because it ends in a throw; both range checks in validate report through it and
// differ just in the message.
[[noreturn]] void failTiming(std::string_view message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidAnimationClip, std::string(message),
                             true, true, std::nullopt, std::string(kMotionSuggestedAction));
}

// Both bounds are included, and a NaN fails the comparisons and counts as outside.
bool timingValueWithin(double value, double lower, double upper) {
    return value >= lower && value <= upper;
}

}  // namespace

SceneCubicBezierTiming SceneCubicBezierTiming::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The values fill the struct by position, so this order must match the member declarations:
    // x1, y1, x2, y2.
    return {reader.number("x1"), reader.number("y1"), reader.number("x2"), reader.number("y2")};
}

JSONValue SceneCubicBezierTiming::toJSON() const {
    return JSONObject{{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}};
}

SceneSpringTiming SceneSpringTiming::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Positional as well: mass, stiffness, damping, initialVelocity.
    return {reader.number("mass"), reader.number("stiffness"), reader.number("damping"),
            reader.number("initialVelocity")};
}

JSONValue SceneSpringTiming::toJSON() const {
    return JSONObject{{"mass", mass},
                      {"stiffness", stiffness},
                      {"damping", damping},
                      {"initialVelocity", initialVelocity}};
}

SceneMotionTiming SceneMotionTiming::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const std::string kindString = reader.string(kKindKey);
    // The position of the matching string is cast straight to Kind, so the string table, the enum
    // and the variant's alternatives must keep one shared order. Adding a kind means extending all
    // three at the same place, plus the switch.
    for (std::size_t index = 0; index < kKindStrings.size(); ++index) {
        if (kKindStrings[index] != kindString) {
            continue;
        }
        switch (static_cast<Kind>(index)) {
            case Kind::cubicBezier:
                // The nested record gets its own path, so a failure inside it can be located below
                // this timing rather than at the timing itself.
                return cubicBezier(SceneCubicBezierTiming::fromJSON(
                    reader.value(kCubicBezierKey), reader.pathFor(kCubicBezierKey)));
            case Kind::spring:
                return spring(SceneSpringTiming::fromJSON(reader.value(kSpringKey),
                                                          reader.pathFor(kSpringKey)));
            case Kind::jump:
                return jump();
            case Kind::linear:
                return linear();
            case Kind::jumpCut:
                return jumpCut();
        }
    }
    // Reached when no string matched, since each case above returns. The comparison is exact, so
    // "Linear" is rejected where "linear" is accepted.
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kKindKey),
                              "Unknown motion timing kind \"" + kindString + "\".");
}

JSONValue SceneMotionTiming::toJSON() const {
    // Uses the variant index to look up the kind string, the reverse of the cast in fromJSON.
    JSONObject object{{std::string(kKindKey), std::string(kKindStrings[value.index()])}};
    // At most one accessor returns a payload. For jump, linear and jump_cut both return null and
    // the object holds the kind alone.
    if (const auto* curve = cubicBezierCurve()) {
        object.set(std::string(kCubicBezierKey), curve->toJSON());
    } else if (const auto* parameters = springParameters()) {
        object.set(std::string(kSpringKey), parameters->toJSON());
    }
    return object;
}

// Jump, linear and jump_cut have no parameters and pass without a check.
void SceneMotionTimingValidator::validate(const SceneMotionTiming& timing) {
    if (const auto* spring = timing.springParameters()) {
        const bool finite = std::isfinite(spring->mass) && std::isfinite(spring->stiffness) &&
                            std::isfinite(spring->damping) &&
                            std::isfinite(spring->initialVelocity);
        // The lower bounds on mass and stiffness keep springProgress from dividing by zero or
        // taking the root of a negative number. Damping may be 0, which gives a spring that swings
        // without settling.
        if (!finite || !timingValueWithin(spring->mass, 0.001, 1000) ||
            !timingValueWithin(spring->stiffness, 0.001, 1000000) ||
            !timingValueWithin(spring->damping, 0, 100000) ||
            !(std::abs(spring->initialVelocity) <= 10000)) {
            failTiming(kSpringUnsupportedMessage);
        }
    } else if (const auto* curve = timing.cubicBezierCurve()) {
        const bool finite = std::isfinite(curve->x1) && std::isfinite(curve->y1) &&
                            std::isfinite(curve->x2) && std::isfinite(curve->y2);
        // x1 and x2 must stay in 0...1 so that x rises along the curve and each progress has one
        // solution in cubicBezierProgress. The y values may go beyond it to allow overshoot: y1 =
        // 1.5 passes, x1 = 1.2 throws.
        if (!finite || !timingValueWithin(curve->x1, 0, 1) || !timingValueWithin(curve->x2, 0, 1) ||
            !(std::abs(curve->y1) <= 10) || !(std::abs(curve->y2) <= 10)) {
            failTiming(kBezierUnsupportedMessage);
        }
    }
}

}  // namespace mirel::scene
