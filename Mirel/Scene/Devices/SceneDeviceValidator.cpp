#include "Mirel/Scene/Devices/SceneDeviceValidator.h"

#include <cmath>
#include <set>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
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

bool isWithinPositionRange(double value) {
    return std::isfinite(value) &&
           std::fabs(value) <= SceneDeviceValidator::kMaximumPositionMagnitude;
}

bool isWithinScaleRange(double value) {
    return std::isfinite(value) && value >= SceneDeviceValidator::kMinimumScale &&
           value <= SceneDeviceValidator::kMaximumScale;
}

bool hasValidAttributes(const SceneDeviceInstance& instance) {
    using Validator = SceneDeviceValidator;
    if (!Validator::isBounded(instance.id) || !Validator::isBounded(instance.deviceID) ||
        !Validator::isBoundedOptional(instance.variantID) ||
        !Validator::isBoundedOptional(instance.colorID) ||
        !Validator::isBoundedOptional(instance.modelAssetID)) {
        return false;
    }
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
    for (const auto& [name, value] : instance.articulationValues) {
        if (!Validator::isBounded(name) || !std::isfinite(value)) {
            return false;
        }
    }
    const SceneDeviceTransform& transform = instance.transform;
    return Validator::isSafeExtensions(instance.extensionFields) &&
           Validator::isSafeExtensions(transform.extensionFields) &&
           Validator::isSafeExtensions(transform.position.extensionFields) &&
           Validator::isSafeExtensions(transform.rotation.extensionFields) &&
           Validator::isSafeExtensions(transform.scale.extensionFields);
}

bool hasValidPositionAndScale(const SceneDeviceTransform& transform) {
    const SceneDeviceQuaternion& rotation = transform.rotation;
    return isWithinPositionRange(transform.position.x) &&
           isWithinPositionRange(transform.position.y) &&
           isWithinPositionRange(transform.position.z) && std::isfinite(rotation.x) &&
           std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w) &&
           isWithinScaleRange(transform.scale.x) && isWithinScaleRange(transform.scale.y) &&
           isWithinScaleRange(transform.scale.z);
}
}  // namespace

std::vector<SceneDeviceInstance> SceneDeviceValidator::validated(
    const std::vector<SceneDeviceInstance>& instances) {
    std::vector<SceneDeviceInstance> result;
    result.reserve(instances.size());
    std::set<std::string> seen;
    for (const SceneDeviceInstance& instance : instances) {
        if (!seen.insert(instance.id).second) {
            throw duplicateIdentifier();
        }
        result.push_back(validated(instance));
    }
    return result;
}

SceneDeviceInstance SceneDeviceValidator::validated(const SceneDeviceInstance& instance) {
    if (!hasValidAttributes(instance)) {
        throw invalidAttributes();
    }
    SceneDeviceInstance result = instance;
    result.screenPresentations =
        SceneDeviceScreenValidator::validated(instance.screenPresentations);
    for (const auto& [slot, presentation] : result.screenPresentations) {
        if (!presentation.media) {
            continue;
        }
        auto bound = result.screenContent.find(slot);
        if (bound == result.screenContent.end() ||
            bound->second != presentation.media->reference.assetID) {
            throw inconsistentBinding();
        }
    }
    if (!hasValidPositionAndScale(instance.transform)) {
        throw invalidTransform();
    }
    std::optional<SceneDeviceQuaternion> rotation = instance.transform.rotation.normalized();
    if (!rotation) {
        throw invalidRotation();
    }
    result.transform.rotation = std::move(*rotation);
    return result;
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
            return value.string()->size() <= kMaximumStringBytes;
        case JSONValue::Kind::number:
            return std::isfinite(*value.number());
        case JSONValue::Kind::signedInteger:
        case JSONValue::Kind::unsignedInteger:
        case JSONValue::Kind::boolean:
        case JSONValue::Kind::null:
            return true;
        case JSONValue::Kind::rawNumber: {
            const std::string& token = *value.rawNumberToken();
            return token.size() <= kMaximumNumberTokenBytes &&
                   LosslessJSONValueCodec::isValidNumberToken(token);
        }
    }
    return false;
}

bool SceneDeviceValidator::hasOnlyPrintableScalars(std::string_view text) {
    // Ill-formed UTF-8 counts as containing a control character.
    return !support::containsControlOrFormatCharacter(text);
}

}  // namespace mirel::scene
