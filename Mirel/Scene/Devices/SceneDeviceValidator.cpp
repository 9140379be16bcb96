/*
 * Checks device instances against text, size and number limits and returns them with a normalised
 * rotation and the screen presentations the screen validator gives back. The single-instance form
 * first looks for an exactly equal input remembered in the current validation scope, then falls
 * back to validatedUnremembered, which tests attributes, screens, bindings and transform in that
 * order. The list forms locate the first repeated identifier up front but throw for it only on
 * reaching its position. The remaining entry points recheck what an edit can have changed, and
 * they rely on the rest having passed before.
 */
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "Mirel/Scene/Common/SceneBitEquality.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {
constexpr const char* kChooseSupportedValues = "Choose supported device values and try again.";
constexpr const char* kChooseFiniteTransform = "Choose a finite device transform and try again.";

SceneDomainFailure invalidAttributes() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The device identity or attributes are invalid.", true, true,
                              std::nullopt, kChooseSupportedValues);
}

SceneDomainFailure inconsistentBinding() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The device screen binding is inconsistent.", true, true,
                              std::nullopt, kChooseSupportedValues);
}

SceneDomainFailure invalidTransform() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDeviceTransform,
                              "The device transform is invalid.", true, true, std::nullopt,
                              kChooseFiniteTransform);
}

SceneDomainFailure invalidRotation() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDeviceTransform,
                              "The device rotation quaternion is invalid.", true, true,
                              std::nullopt, kChooseFiniteTransform);
}

SceneDomainFailure duplicateIdentifier() {
    return SceneDomainFailure(SceneDomainFailure::Code::duplicateEntityID,
                              "Every device instance must have a unique identifier.", true, true,
                              std::nullopt, "Assign a new identifier to the duplicated device.");
}

// Both ends are included: -100000 passes and 100000.5 fails.
bool isWithinPositionRange(double value) {
    return std::isfinite(value) &&
           std::fabs(value) <= SceneDeviceValidator::kMaximumPositionMagnitude;
}

// Zero and negative scales fail because the smallest accepted value is 0.0001, so a mirrored or
// flattened device cannot pass.
bool isWithinScaleRange(double value) {
    return std::isfinite(value) && value >= SceneDeviceValidator::kMinimumScale &&
           value <= SceneDeviceValidator::kMaximumScale;
}

// The four objects are limited separately: each may hold up to 256 keys, and their sizes are not
// added together.
bool hasSafeTransformExtensions(const SceneDeviceTransform& transform) {
    using Validator = SceneDeviceValidator;
    return Validator::isSafeExtensions(transform.extensionFields) &&
           Validator::isSafeExtensions(transform.position.extensionFields) &&
           Validator::isSafeExtensions(transform.rotation.extensionFields) &&
           Validator::isSafeExtensions(transform.scale.extensionFields);
}

// Screen presentations are only counted here; their contents are left to
// SceneDeviceScreenValidator, which validatedUnremembered runs next.
bool hasValidAttributes(const SceneDeviceInstance& instance) {
    using Validator = SceneDeviceValidator;
    if (!Validator::isBounded(instance.id) || !Validator::isBounded(instance.deviceID) ||
        !Validator::isBoundedOptional(instance.variantID) ||
        !Validator::isBoundedOptional(instance.colorID) ||
        !Validator::isBoundedOptional(instance.modelAssetID)) {
        return false;
    }
    // Sizes are tested before the loops so that an oversized map is refused without walking its
    // entries. 64 entries pass and 65 fail.
    if (instance.screenContent.size() > Validator::kMaximumMapEntries ||
        instance.screenPresentations.size() > Validator::kMaximumMapEntries ||
        instance.articulationValues.size() > Validator::kMaximumMapEntries) {
        return false;
    }
    for (const auto& [slot, assetID] : instance.screenContent) {
        if (!Validator::isBounded(slot) || !Validator::isBounded(assetID)) {
            return false;
        }
    }
    // An articulation value has to be finite, but no range is imposed on it.
    for (const auto& [name, value] : instance.articulationValues) {
        if (!Validator::isBounded(name) || !std::isfinite(value)) {
            return false;
        }
    }
    return Validator::isSafeExtensions(instance.extensionFields) &&
           hasSafeTransformExtensions(instance.transform);
}

// Members are compared pairwise in iteration order. The four-iterator form of std::equal returns
// false when the lengths differ, so neither object is read past its end.
bool isIdenticalObject(const JSONObject& lhs, const JSONObject& rhs) {
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                      [](const JSONObject::Member& a, const JSONObject::Member& b) {
                          return a.first == b.first &&
                                 SceneValidationMemo::isIdenticalTree(a.second, b.second);
                      });
}

// Validated results by exact input, kept for the life of a validation scope: a few recent ones
// per instance identifier.
struct ValidatedDevices {
    struct Entry {
        SceneDeviceInstance input;
        SceneDeviceInstance output;
    };
    // Grows to kPerIdentifier entries and then acts as a ring in which the oldest entry is
    // overwritten. While it is still growing, next stays 0, which is the oldest entry at the
    // moment it becomes full.
    struct Bucket {
        std::vector<Entry> entries;
        std::size_t next = 0;  // the entry replaced next once full
    };
    static constexpr std::size_t kPerIdentifier = 4;
    std::unordered_map<std::string, Bucket> buckets;
};

// Covers more than its name says: the four rotation components must be finite as well. A NaN in
// the rotation is therefore reported as an invalid transform, while a finite quaternion that
// cannot be normalised is reported as an invalid rotation.
bool hasValidPositionAndScale(const SceneDeviceTransform& transform) {
    const SceneDeviceQuaternion& rotation = transform.rotation;
    return isWithinPositionRange(transform.position.x) &&
           isWithinPositionRange(transform.position.y) &&
           isWithinPositionRange(transform.position.z) && std::isfinite(rotation.x) &&
           std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w) &&
           isWithinScaleRange(transform.scale.x) && isWithinScaleRange(transform.scale.y) &&
           isWithinScaleRange(transform.scale.z);
}

// The transform's rotation, normalised, after the position, rotation and scale range checks.
SceneDeviceQuaternion validatedRotation(const SceneDeviceTransform& transform) {
    if (!hasValidPositionAndScale(transform)) {
        throw invalidTransform();
    }
    std::optional<SceneDeviceQuaternion> rotation = transform.rotation.normalized();
    if (!rotation) {
        throw invalidRotation();
    }
    return std::move(*rotation);
}
}  // namespace

namespace {

// The views point into the instances' own strings, so the instances must stay unchanged until the
// call returns. Only a position comes back, and no view outlives this function.
std::size_t firstRepeatedInstanceIdentifier(std::span<const SceneDeviceInstance> instances) {
    std::vector<std::string_view> identifiers;
    identifiers.reserve(instances.size());
    for (const SceneDeviceInstance& instance : instances) {
        identifiers.emplace_back(instance.id);
    }
    return SceneDeviceValidator::firstRepeatedIdentifier(identifiers);
}

}  // namespace

std::size_t SceneDeviceValidator::firstRepeatedIdentifier(
    std::span<const std::string_view> identifiers) {
    // Sorted by canonical form, then position: within a run of equal forms every entry after the
    // first repeats an earlier identifier.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(identifiers.size());
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        // Comparing canonical compositions makes two encodings of the same text collide, such as
        // an accented letter written as one code point or as a letter plus a combining mark.
        keys.emplace_back(support::canonicalComposition(identifiers[index]), index);
    }
    std::sort(keys.begin(), keys.end());
    // The size stands for "no repeat": no loop index ever equals it, so callers can compare
    // positions without a separate test.
    std::size_t first = identifiers.size();
    // For a, b, a, b the sorted keys are (a,0), (a,2), (b,1), (b,3). The repeats found are
    // positions 2 and 3, and the smaller, 2, is returned. The minimum is needed because runs come
    // in text order, not list order.
    for (std::size_t index = 1; index < keys.size(); ++index) {
        if (keys[index].first == keys[index - 1].first) {
            first = std::min(first, keys[index].second);
        }
    }
    return first;
}

std::vector<SceneDeviceInstance> SceneDeviceValidator::validated(
    const std::vector<SceneDeviceInstance>& instances) {
    std::vector<SceneDeviceInstance> result;
    result.reserve(instances.size());
    const std::size_t repeated = firstRepeatedInstanceIdentifier(instances);
    for (std::size_t index = 0; index < instances.size(); ++index) {
        // Tested before the instance itself is validated, and only at its own position. With
        // identifiers a, b, a and a bad second instance, the second instance's failure is thrown
        // and the duplicate is never reached.
        if (index == repeated) {
            throw duplicateIdentifier();
        }
        result.push_back(validated(instances[index]));
    }
    return result;
}

std::vector<SceneDeviceInstance> SceneDeviceValidator::validatedEditing(
    std::vector<SceneDeviceInstance> instances, std::span<const std::size_t> edited) {
    // Found once, before any element is replaced. This stays correct because validation changes
    // only the presentations and the rotation, never an identifier.
    const std::size_t repeated = firstRepeatedInstanceIdentifier(instances);
    for (std::size_t index = 0; index < instances.size(); ++index) {
        SceneDeviceInstance& instance = instances[index];
        if (index == repeated) {
            throw duplicateIdentifier();
        }
        // The edited positions may come in any order or repeat; one beyond the end of the list
        // matches no index and has no effect.
        const bool wasEdited = std::find(edited.begin(), edited.end(), index) != edited.end();
        if (wasEdited || !instance.screenPresentations.empty()) {
            // Replaced in the local copy, so a throw partway through leaves the caller's list as
            // it was.
            instance = validated(instance);
        }
    }
    return instances;
}

SceneDomainFailure SceneDeviceValidator::duplicateIdentifierFailure() {
    return duplicateIdentifier();
}

bool SceneDeviceValidator::isExactlySame(const SceneDeviceInstance& lhs,
                                         const SceneDeviceInstance& rhs) {
    // Presentations are not compared at all, so an instance that has some does not even match
    // itself. Dropping this test would let two instances that differ only in their presentations
    // count as the same.
    if (!lhs.screenPresentations.empty() || !rhs.screenPresentations.empty()) {
        return false;
    }
    const SceneDeviceTransform& a = lhs.transform;
    const SceneDeviceTransform& b = rhs.transform;
    // Coordinates are compared by bits because == treats 0.0 and -0.0 as equal, and a remembered
    // result could then carry the wrong sign of zero.
    return lhs.id == rhs.id && lhs.deviceID == rhs.deviceID && lhs.variantID == rhs.variantID &&
           lhs.colorID == rhs.colorID && lhs.modelAssetID == rhs.modelAssetID &&
           isSameBits(a.position.x, b.position.x) && isSameBits(a.position.y, b.position.y) &&
           isSameBits(a.position.z, b.position.z) && isSameBits(a.rotation.x, b.rotation.x) &&
           isSameBits(a.rotation.y, b.rotation.y) && isSameBits(a.rotation.z, b.rotation.z) &&
           isSameBits(a.rotation.w, b.rotation.w) && isSameBits(a.scale.x, b.scale.x) &&
           isSameBits(a.scale.y, b.scale.y) && isSameBits(a.scale.z, b.scale.z) &&
           lhs.screenContent == rhs.screenContent &&
           std::equal(lhs.articulationValues.begin(), lhs.articulationValues.end(),
                      rhs.articulationValues.begin(), rhs.articulationValues.end(),
                      [](const auto& x, const auto& y) {
                          return x.first == y.first && isSameBits(x.second, y.second);
                      }) &&
           isIdenticalObject(a.extensionFields, b.extensionFields) &&
           isIdenticalObject(a.position.extensionFields, b.position.extensionFields) &&
           isIdenticalObject(a.rotation.extensionFields, b.rotation.extensionFields) &&
           isIdenticalObject(a.scale.extensionFields, b.scale.extensionFields) &&
           isIdenticalObject(lhs.extensionFields, rhs.extensionFields);
}

SceneDeviceInstance SceneDeviceValidator::validated(const SceneDeviceInstance& instance) {
    // Validation is a pure function of the instance: within a validation scope an exact input
    // that already passed gives its remembered result.
    std::shared_ptr<void>* slot =
        SceneValidationMemo::slot(SceneValidationMemo::Slot::validatedDevices);
    // Without a slot there is nowhere to remember results, and the full checks at the end of the
    // function run on each call.
    if (slot != nullptr) {
        // Created on first use. The shared_ptr<void> keeps the right deleter, but the static_cast
        // below is unchecked, so nothing except a ValidatedDevices may be stored in this slot.
        if (*slot == nullptr) {
            *slot = std::make_shared<ValidatedDevices>();
        }
        // The lookup creates the bucket even when validation then throws. It simply gains no
        // entry: failures are not remembered, and the same bad input is checked again next time.
        auto& bucket = static_cast<ValidatedDevices*>(slot->get())->buckets[instance.id];
        for (const ValidatedDevices::Entry& entry : bucket.entries) {
            if (isExactlySame(entry.input, instance)) {
                return entry.output;
            }
        }
        SceneDeviceInstance result = validatedUnremembered(instance);
        // isExactlySame could never match such an entry, so storing it would only push out useful
        // ones.
        if (!instance.screenPresentations.empty()) {
            return result;
        }
        if (bucket.entries.size() < ValidatedDevices::kPerIdentifier) {
            bucket.entries.push_back(ValidatedDevices::Entry{instance, result});
        } else {
            // With four entries stored and next at 0, a fifth distinct input replaces entry 0 and
            // next becomes 1; after entry 3 is replaced it wraps to 0.
            bucket.entries[bucket.next] = ValidatedDevices::Entry{instance, result};
            bucket.next = (bucket.next + 1) % ValidatedDevices::kPerIdentifier;
        }
        return result;
    }
    return validatedUnremembered(instance);
}

// Works on its own copy, so the caller's instance is untouched on failure. The order of the steps
// decides which failure is reported when several things are wrong, and validatedTransform depends
// on that order.
SceneDeviceInstance SceneDeviceValidator::validatedUnremembered(SceneDeviceInstance instance) {
    if (!hasValidAttributes(instance)) {
        throw invalidAttributes();
    }
    instance.screenPresentations =
        SceneDeviceScreenValidator::validated(instance.screenPresentations);
    // Reads the presentations as the screen validator returned them, not as they came in. The
    // check runs one way: media needs a matching screenContent entry, but a screenContent entry
    // without a presentation is accepted.
    for (const auto& [slot, presentation] : instance.screenPresentations) {
        if (!presentation.media) {
            continue;
        }
        auto bound = instance.screenContent.find(slot);
        // The end test must come first because the second half dereferences the iterator. A slot
        // bound to asset "a" whose media refers to asset "b" fails here.
        if (bound == instance.screenContent.end() ||
            bound->second != presentation.media->reference.assetID) {
            throw inconsistentBinding();
        }
    }
    instance.transform.rotation = validatedRotation(instance.transform);
    return instance;
}

// The device must already be validated: on the shorter path its own attributes are not looked at,
// so a bad device would go unnoticed.
SceneDeviceTransform SceneDeviceValidator::validatedTransform(
    const SceneDeviceInstance& device, const SceneDeviceTransform& transform) {
    if (!device.screenPresentations.empty()) {
        // The screen checks are not known to pass again on their own output: run them all.
        SceneDeviceInstance carrier = device;
        // Only the carrier's transform is swapped, so the full run sees the new placement together
        // with the device's existing screens.
        carrier.transform = transform;
        return validated(carrier).transform;
    }
    // Of the attribute checks only the transform's extension fields differ from the device's,
    // which passed them all; without presentations the screen checks read nothing.
    if (!hasSafeTransformExtensions(transform)) {
        throw invalidAttributes();
    }
    SceneDeviceTransform result = transform;
    result.rotation = validatedRotation(transform);
    return result;
}

void SceneDeviceValidator::validateEditedColor(const SceneDeviceInstance& instance) {
    if (!isBoundedOptional(instance.colorID)) {
        throw invalidAttributes();
    }
}

void SceneDeviceValidator::validateEditedArticulation(const SceneDeviceInstance& instance,
                                                      const std::string& articulationID) {
    // An identifier absent from the map is a failure, so this suits a value that was set, not one
    // that was removed. The end test comes before the value is read through the iterator.
    const auto value = instance.articulationValues.find(articulationID);
    if (instance.articulationValues.size() > kMaximumMapEntries ||
        value == instance.articulationValues.end() || !isBounded(articulationID) ||
        !std::isfinite(value->second)) {
        throw invalidAttributes();
    }
}

bool SceneDeviceValidator::isBounded(std::string_view text) {
    return support::isBoundedText(text, kMaximumIdentifierCharacters, kMaximumIdentifierBytes);
}

bool SceneDeviceValidator::isBoundedOptional(const std::optional<std::string>& text) {
    return !text || isBounded(*text);
}

bool SceneDeviceValidator::isSafeExtensions(const JSONObject& extensionFields) {
    if (extensionFields.size() > kMaximumExtensionKeys) {
        return false;
    }
    for (const auto& [key, value] : extensionFields) {
        if (!isBounded(key) || !isSafeExtensionValue(value, 0)) {
            return false;
        }
    }
    return true;
}

// The depth test comes first and so caps the recursion. A field's own value is at depth 0 and each
// container adds one: an empty array at depth 32 passes, but any element inside it would be at
// depth 33 and fail.
bool SceneDeviceValidator::isSafeExtensionValue(const JSONValue& value, int depth) {
    if (depth > kMaximumExtensionDepth) {
        return false;
    }
    switch (value.kind()) {
        case JSONValue::Kind::object: {
            const JSONObject& object = *value.object();
            if (object.size() > kMaximumContainerEntries) {
                return false;
            }
            for (const auto& [key, member] : object) {
                // Nested keys obey the same text limits as top-level ones, and the first bad
                // member ends the walk.
                if (!isBounded(key) || !isSafeExtensionValue(member, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case JSONValue::Kind::array: {
            const JSONArray& array = *value.array();
            if (array.size() > kMaximumContainerEntries) {
                return false;
            }
            for (const JSONValue& element : array) {
                if (!isSafeExtensionValue(element, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case JSONValue::Kind::string:
            // Counts bytes, not characters, and places no restriction on control characters; those
            // are refused in keys but not in string values.
            return value.string()->size() <= kMaximumStringBytes;
        case JSONValue::Kind::number:
            return std::isfinite(*value.number());
        case JSONValue::Kind::signedInteger:
        case JSONValue::Kind::unsignedInteger:
        case JSONValue::Kind::boolean:
        case JSONValue::Kind::null:
            return true;
        // The length is tested first, so the syntax check never sees a token longer than 128
        // bytes.
        case JSONValue::Kind::rawNumber: {
            const std::string& token = *value.rawNumberToken();
            return token.size() <= kMaximumNumberTokenBytes &&
                   LosslessJSONValueCodec::isValidNumberToken(token);
        }
    }
    // A kind that no case handles is refused, so a newly added kind fails until it is given its
    // own limits.
    return false;
}

bool SceneDeviceValidator::hasOnlyPrintableScalars(std::string_view text) {
    // Ill-formed UTF-8 counts as containing a control character.
    return !support::containsControlOrFormatCharacter(text);
}

}  // namespace mirel::scene
