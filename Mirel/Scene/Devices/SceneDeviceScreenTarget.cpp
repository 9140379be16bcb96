/*
 * Ties a presentation to one screen slot of one device instance and carries that target through
 * the stored and the coded JSON form. fromStorageValue works from shape to content: it first needs
 * three strings and a presentation, then decodes the presentation, then applies the identifier
 * rules, and gives nothing at the first miss. fromJSON applies no screen rules, so its result can
 * hold identifiers that fromStorageValue would refuse, such as an empty one.
 */
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"

#include <functional>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// A missing key and a member that is not a string both come back as null, so the caller needs one
// test for either. The result is a pointer and not a copy, so use it only while the object lives.
const std::string* screenTargetStringMember(const JSONObject& object, std::string_view key) {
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
    const std::string* instanceID = screenTargetStringMember(object, kInstanceIDKey);
    const std::string* expectedDeviceID = screenTargetStringMember(object, kExpectedDeviceIDKey);
    const std::string* screenSlotID = screenTargetStringMember(object, kScreenSlotIDKey);
    const JSONValue* presentationValue = object.find(kPresentationKey);
    // Only presence is tested for the presentation here; one that is not an object gets past this
    // point and is refused by its own reader.
    if (instanceID == nullptr || expectedDeviceID == nullptr || screenSlotID == nullptr ||
        presentationValue == nullptr) {
        return std::nullopt;
    }
    std::optional<SceneDeviceScreenPresentation> presentation =
        SceneDeviceScreenPresentation::fromStorageValue(*presentationValue);
    if (!presentation) {
        return std::nullopt;
    }
    // validateIdentifier reports by throwing, and a single bad identifier discards the whole
    // target.
    try {
        SceneDeviceScreenValidator::validateIdentifier(*instanceID);
        SceneDeviceScreenValidator::validateIdentifier(*expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(*screenSlotID);
        SceneDeviceScreenValidator::validated(*presentation);
    } catch (const SceneDomainFailure&) {
        return std::nullopt;
    }
    // The identifiers are copied into the target, so it does not depend on the JSON value
    // afterwards.
    return SceneDeviceScreenTarget{*instanceID, *expectedDeviceID, *screenSlotID,
                                   std::move(*presentation)};
}

JSONValue SceneDeviceScreenTarget::storageValue() const {
    return JSONObject{{std::string(kInstanceIDKey), instanceID},
                      {std::string(kExpectedDeviceIDKey), expectedDeviceID},
                      {std::string(kScreenSlotIDKey), screenSlotID},
                      {std::string(kPresentationKey), presentation.storageValue()}};
}

SceneDeviceScreenTarget SceneDeviceScreenTarget::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScreenTarget target;
    target.instanceID = reader.string(kInstanceIDKey);
    target.expectedDeviceID = reader.string(kExpectedDeviceIDKey);
    target.screenSlotID = reader.string(kScreenSlotIDKey);
    // Passing the extended path down lets a failure inside the presentation name its place in the
    // outer document.
    target.presentation = SceneDeviceScreenPresentation::fromJSON(reader.value(kPresentationKey),
                                                                  reader.pathFor(kPresentationKey));
    return target;
}

JSONValue SceneDeviceScreenTarget::toJSON() const {
    return JSONObject{{std::string(kInstanceIDKey), instanceID},
                      {std::string(kExpectedDeviceIDKey), expectedDeviceID},
                      {std::string(kScreenSlotIDKey), screenSlotID},
                      {std::string(kPresentationKey), presentation.toJSON()}};
}

}  // namespace mirel::scene
