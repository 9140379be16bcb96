#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"

#include <functional>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kInstanceID = "instanceID";
constexpr const char* kExpectedDeviceID = "expectedDeviceID";
constexpr const char* kScreenSlotID = "screenSlotID";
constexpr const char* kPresentation = "presentation";

const std::string* stringMember(const JSONObject& object, const char* key) {
    const JSONValue* value = object.find(key);
    return value == nullptr ? nullptr : value->string();
}
}  // namespace

std::size_t SceneDeviceScreenTarget::hash() const {
    std::size_t seed = std::hash<std::string>{}(instanceID);
    combineHash(seed, std::hash<std::string>{}(expectedDeviceID));
    combineHash(seed, std::hash<std::string>{}(screenSlotID));
    combineHash(seed, presentation.hash());
    return seed;
}

std::optional<SceneDeviceScreenTarget> SceneDeviceScreenTarget::fromStorageValue(
    const JSONValue* value) {
    if (value == nullptr || value->object() == nullptr) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    const std::string* instanceID = stringMember(object, kInstanceID);
    const std::string* expectedDeviceID = stringMember(object, kExpectedDeviceID);
    const std::string* screenSlotID = stringMember(object, kScreenSlotID);
    const JSONValue* presentationValue = object.find(kPresentation);
    if (instanceID == nullptr || expectedDeviceID == nullptr || screenSlotID == nullptr ||
        presentationValue == nullptr) {
        return std::nullopt;
    }
    std::optional<SceneDeviceScreenPresentation> presentation =
        SceneDeviceScreenPresentation::fromStorageValue(*presentationValue);
    if (!presentation) {
        return std::nullopt;
    }
    try {
        SceneDeviceScreenValidator::validateIdentifier(*instanceID);
        SceneDeviceScreenValidator::validateIdentifier(*expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(*screenSlotID);
        SceneDeviceScreenValidator::validated(*presentation);
    } catch (const SceneDomainFailure&) {
        return std::nullopt;
    }
    return SceneDeviceScreenTarget{*instanceID, *expectedDeviceID, *screenSlotID,
                                   std::move(*presentation)};
}

JSONValue SceneDeviceScreenTarget::storageValue() const {
    return JSONObject{{kInstanceID, instanceID},
                      {kExpectedDeviceID, expectedDeviceID},
                      {kScreenSlotID, screenSlotID},
                      {kPresentation, presentation.storageValue()}};
}

SceneDeviceScreenTarget SceneDeviceScreenTarget::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScreenTarget target;
    target.instanceID = reader.string(kInstanceID);
    target.expectedDeviceID = reader.string(kExpectedDeviceID);
    target.screenSlotID = reader.string(kScreenSlotID);
    target.presentation = SceneDeviceScreenPresentation::fromJSON(reader.value(kPresentation),
                                                                  reader.pathFor(kPresentation));
    return target;
}

JSONValue SceneDeviceScreenTarget::toJSON() const {
    return JSONObject{{kInstanceID, instanceID},
                      {kExpectedDeviceID, expectedDeviceID},
                      {kScreenSlotID, screenSlotID},
                      {kPresentation, presentation.toJSON()}};
}

}  // namespace mirel::scene
