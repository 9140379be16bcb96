#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene {

class SceneDomainFailure;

// The one gate every device instance passes before it is written into a scene and after it is
// read from one. Failures are SceneDomainFailure values; the boolean helpers raise nothing and
// are shared with the other validators that bound identifiers and uninterpreted JSON.
class SceneDeviceValidator {
public:
    static constexpr std::size_t kMaximumIdentifierCharacters = 180;
    static constexpr std::size_t kMaximumIdentifierBytes = 1024;
    static constexpr std::size_t kMaximumMapEntries = 64;
    static constexpr double kMaximumPositionMagnitude = 100'000;
    static constexpr double kMinimumScale = 0.0001;
    static constexpr double kMaximumScale = 1'000;
    static constexpr std::size_t kMaximumExtensionKeys = 256;
    static constexpr int kMaximumExtensionDepth = 32;
    static constexpr std::size_t kMaximumContainerEntries = 256;
    static constexpr std::size_t kMaximumStringBytes = 16'384;
    static constexpr std::size_t kMaximumNumberTokenBytes = 128;

    // Validates the instances in scene order; identifiers must be unique.
    static std::vector<SceneDeviceInstance> validated(
        const std::vector<SceneDeviceInstance>& instances);
    // `validated(instances)` for a list read validated from a document in which only the
    // instances at the `edited` positions changed since: the same result and the same first
    // failure, without validating again what already passed. A validated instance without screen
    // presentations validates to itself (its rotation is already unit and no other check changes
    // anything); one with presentations is validated again.
    static std::vector<SceneDeviceInstance> validatedEditing(
        std::vector<SceneDeviceInstance> instances, std::span<const std::size_t> edited);
    // Whether two instances hold exactly the same values: equal, numbers with the same bits and
    // extension trees identical, so that every pure step gives both the same result. Instances
    // with screen presentations are never reported the same (callers then do the full work).
    static bool isExactlySame(const SceneDeviceInstance& lhs, const SceneDeviceInstance& rhs);

    // The failure of a list that names one identifier twice.
    static SceneDomainFailure duplicateIdentifierFailure();
    // The position of the first identifier that repeats an earlier one once both are in canonical
    // composition (where a walk that remembers every identifier meets its first repeat), or
    // `identifiers.size()` when all are unique.
    static std::size_t firstRepeatedIdentifier(std::span<const std::string_view> identifiers);
    // The validated instance: rotation normalised, screen map as the screen validator returns it.
    static SceneDeviceInstance validated(const SceneDeviceInstance& instance);
    // The transform of `validated` on `device` with `transform` in place of its own, where `device`
    // is itself a validated instance: the same result and the same failure, without checking again
    // what the device alone already passed.
    static SceneDeviceTransform validatedTransform(const SceneDeviceInstance& device,
                                                   const SceneDeviceTransform& transform);
    // The checks of `validated` that read the colour, or the articulation values where only the
    // value `articulationID` changed, for an instance that passed every other check before its
    // edit and has no screen presentations: the same failure, without checking the rest again.
    static void validateEditedColor(const SceneDeviceInstance& instance);
    static void validateEditedArticulation(const SceneDeviceInstance& instance,
                                           const std::string& articulationID);

    // 1 to 180 characters, at most 1,024 UTF-8 bytes, no control or format character.
    static bool isBounded(std::string_view text);
    // True when absent, else isBounded.
    static bool isBoundedOptional(const std::optional<std::string>& text);
    // At most 256 keys, each bounded, each value bounded at depth 0.
    static bool isSafeExtensions(const JSONObject& extensionFields);
    // Whether one uninterpreted value at the given nesting depth stays within the limits.
    static bool isSafeExtensionValue(const JSONValue& value, int depth);
    // Valid UTF-8 holding no scalar of general category Cc or Cf.
    static bool hasOnlyPrintableScalars(std::string_view text);
    // `validated(instance)` without remembering the result in a validation scope, for an instance
    // validated once (a stored entry just read, whose reading the scope remembers instead).
    static SceneDeviceInstance validatedUnremembered(SceneDeviceInstance instance);
};

}  // namespace mirel::scene
