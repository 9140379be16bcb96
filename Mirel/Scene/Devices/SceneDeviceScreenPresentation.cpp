/*
 * Reads, writes and hashes the settings of one device screen in two JSON forms. In the storage
 * form, unknown keys of the object become extension fields on reading and are laid back at the
 * same level on writing, and a broken screen rule gives nothing instead of a SceneDomainFailure.
 * The coded form keeps extension fields under their own key, reports unknown orientation words by
 * throwing with a path, and leaves the screen rules to the caller.
 */
#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"

#include <array>
#include <functional>
#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {
constexpr const char* kOrientation = "orientation";
constexpr const char* kOrientationPolicy = "orientationPolicy";
constexpr const char* kAutomaticOrientation = "automaticOrientation";
constexpr const char* kMedia = "media";
constexpr const char* kVideoTrim = "videoTrim";
constexpr const char* kVideoAudioVolume = "videoAudioVolume";

// The storage keys that have a field of their own. fromStorageValue copies every other key into
// extensionFields, so a new stored key must be listed here or it would be kept twice, as a field
// and as an extension.
constexpr std::array<std::string_view, 6> kStoredKeys = {
    kOrientation, kOrientationPolicy, kAutomaticOrientation, kMedia, kVideoTrim, kVideoAudioVolume};

// Treats an absent key and an explicit null alike, which matches storageValue writing null for
// each unset optional member.
bool isPresentationMemberMissingOrNull(const JSONValue* value) {
    return value == nullptr || value->isNull();
}

// A stored trim is a non-empty object holding both bounds as numbers.
std::optional<SceneVideoTrimRange> storedTrim(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr || object->empty()) {
        return std::nullopt;
    }
    const JSONValue* start = object->find(kSourceStartSecondsKey);
    const JSONValue* end = object->find(kSourceEndSecondsKey);
    if (start == nullptr || end == nullptr) {
        return std::nullopt;
    }
    // One bad bound discards the trim as a whole; whether the two bounds fit together is left to
    // the validation at the end of fromStorageValue.
    std::optional<double> startSeconds = start->doubleValue();
    std::optional<double> endSeconds = end->doubleValue();
    if (!startSeconds || !endSeconds) {
        return std::nullopt;
    }
    return SceneVideoTrimRange{*startSeconds, *endSeconds};
}

// Gives nothing both for an unset member and for an unreadable one, and tells them apart through
// readable. That flag is written only when a non-null member exists, so the caller has to set it
// to true first: null leaves it true, the text "sideways" turns it false.
std::optional<SceneDeviceScreenOrientation> orientationMember(const JSONObject& object,
                                                              const char* key, bool& readable) {
    const JSONValue* value = object.find(key);
    if (isPresentationMemberMissingOrNull(value)) {
        return std::nullopt;
    }
    const std::string* text = value->string();
    std::optional<SceneDeviceScreenOrientation> orientation =
        text == nullptr ? std::nullopt : sceneDeviceScreenOrientationFromString(*text);
    readable = orientation.has_value();
    return orientation;
}

SceneDeviceScreenOrientation decodeOrientation(const JSONValue& value, const JSONCodingPath& path) {
    std::string text = decodeJSONString(value, path);
    std::optional<SceneDeviceScreenOrientation> orientation =
        sceneDeviceScreenOrientationFromString(text);
    if (!orientation) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, path,
                                  "Unknown device screen orientation \"" + text + "\".");
    }
    return *orientation;
}
}  // namespace

std::size_t SceneDeviceScreenPresentation::hash() const {
    std::size_t seed = static_cast<std::size_t>(orientation);
    combineHash(seed, static_cast<std::size_t>(orientationPolicy));
    // The 1 is added so that a settled portrait, whose enumerator is 0, does not look like an
    // unset value: unset gives 0, portrait 1, landscape 2.
    combineHash(seed,
                automaticOrientation ? 1 + static_cast<std::size_t>(*automaticOrientation) : 0);
    // Media contributes its asset identifier only; equal media always share it.
    combineHash(seed, media ? std::hash<std::string>{}(media->reference.assetID) : 0);
    combineHash(seed, videoTrim ? videoTrim->hash() : 0);
    combineHash(seed, hashDouble(videoAudioVolume));
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

std::optional<SceneDeviceScreenPresentation> SceneDeviceScreenPresentation::fromStorageValue(
    const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        return std::nullopt;
    }
    SceneDeviceScreenPresentation presentation;

    // The orientation must be present and readable; the policy fallback below is derived from it,
    // so it is read first.
    const JSONValue* orientationValue = object->find(kOrientation);
    const std::string* orientationText =
        orientationValue == nullptr ? nullptr : orientationValue->string();
    std::optional<SceneDeviceScreenOrientation> orientation =
        orientationText == nullptr ? std::nullopt
                                   : sceneDeviceScreenOrientationFromString(*orientationText);
    if (!orientation) {
        return std::nullopt;
    }
    presentation.orientation = *orientation;

    // A policy that is missing or not a string falls back to the fixed policy of the orientation;
    // a string naming no policy makes the presentation unreadable.
    presentation.orientationPolicy = fixedOrientationPolicy(*orientation);
    if (const JSONValue* policyValue = object->find(kOrientationPolicy)) {
        if (const std::string* policyText = policyValue->string()) {
            std::optional<SceneDeviceScreenOrientationPolicy> policy =
                sceneDeviceScreenOrientationPolicyFromString(*policyText);
            if (!policy) {
                return std::nullopt;
            }
            presentation.orientationPolicy = *policy;
        }
    }

    bool readable = true;
    presentation.automaticOrientation = orientationMember(*object, kAutomaticOrientation, readable);
    if (!readable) {
        return std::nullopt;
    }

    // Missing or null media means an empty screen, but media that is present and unreadable
    // rejects the whole presentation, so damaged settings are not mistaken for an empty slot.
    const JSONValue* mediaValue = object->find(kMedia);
    if (!isPresentationMemberMissingOrNull(mediaValue)) {
        presentation.media = SceneBackgroundMediaSettings::fromStorageValue(mediaValue);
        if (!presentation.media) {
            return std::nullopt;
        }
    }

    const JSONValue* trimValue = object->find(kVideoTrim);
    if (!isPresentationMemberMissingOrNull(trimValue)) {
        presentation.videoTrim = storedTrim(*trimValue);
        if (!presentation.videoTrim) {
            return std::nullopt;
        }
    }

    // The volume is lenient: a missing key, or a value with no double form, gives full volume. A
    // number outside 0 to 1 is kept here and then refused by the validator.
    const JSONValue* volumeValue = object->find(kVideoAudioVolume);
    std::optional<double> volume =
        volumeValue == nullptr ? std::nullopt : volumeValue->doubleValue();
    presentation.videoAudioVolume = volume.value_or(1.0);

    // Whatever this record does not know is carried along, so storageValue can write it back even
    // without a previous value.
    for (const auto& [key, member] : *object) {
        bool known = false;
        for (std::string_view storedKey : kStoredKeys) {
            known = known || key == storedKey;
        }
        if (!known) {
            presentation.extensionFields.set(key, member);
        }
    }

    // Runs last because the rules relate members to each other, such as a trim to its media. The
    // returned copy is ignored, as validated hands the presentation back unchanged; only
    // SceneDomainFailure becomes an empty result, other exceptions pass through.
    try {
        SceneDeviceScreenValidator::validated(presentation);
    } catch (const SceneDomainFailure&) {
        return std::nullopt;
    }
    return presentation;
}

JSONValue SceneDeviceScreenPresentation::storageValue(const JSONValue* preserving) const {
    // Three layers are written in rising priority: the previous object, then extensionFields, then
    // the record's own members. An extension field named "media" is therefore overwritten, and a
    // key dropped from extensionFields survives if the previous object still has it.
    JSONObject object;
    if (preserving != nullptr && preserving->object() != nullptr) {
        object = *preserving->object();
    }
    for (const auto& [key, member] : extensionFields) {
        object.set(key, member);
    }
    object.set(kOrientation, std::string(toString(orientation)));
    object.set(kOrientationPolicy, std::string(toString(orientationPolicy)));
    object.set(kAutomaticOrientation, automaticOrientation
                                          ? JSONValue(std::string(toString(*automaticOrientation)))
                                          : JSONValue(nullptr));
    if (media) {
        JSONValue previousMedia =
            object.find(kMedia) != nullptr ? *object.find(kMedia) : JSONValue();
        object.set(kMedia, media->storageValue(&previousMedia));
    } else {
        object.set(kMedia, nullptr);
    }
    // Only the two bounds are replaced inside an existing trim object, so its other keys stay.
    // Clearing the trim writes null and drops those keys as well.
    if (videoTrim) {
        JSONObject trim;
        const JSONValue* previousTrim = object.find(kVideoTrim);
        if (previousTrim != nullptr && previousTrim->object() != nullptr) {
            trim = *previousTrim->object();
        }
        trim.set(std::string(kSourceStartSecondsKey), videoTrim->sourceStartSeconds);
        trim.set(std::string(kSourceEndSecondsKey), videoTrim->sourceEndSeconds);
        object.set(kVideoTrim, std::move(trim));
    } else {
        object.set(kVideoTrim, nullptr);
    }
    object.set(kVideoAudioVolume, videoAudioVolume);
    return object;
}

SceneDeviceScreenPresentation SceneDeviceScreenPresentation::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScreenPresentation presentation;
    presentation.orientation =
        decodeOrientation(reader.value(kOrientation), reader.pathFor(kOrientation));
    // Set before the policy is looked up, so a landscape record without a policy ends as fixed
    // landscape and not as the struct's automatic default.
    presentation.orientationPolicy = fixedOrientationPolicy(presentation.orientation);
    if (std::optional<std::string> policyText = reader.optionalString(kOrientationPolicy)) {
        std::optional<SceneDeviceScreenOrientationPolicy> policy =
            sceneDeviceScreenOrientationPolicyFromString(*policyText);
        if (!policy) {
            throw JSONDecodingFailure(
                JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kOrientationPolicy),
                "Unknown device screen orientation policy \"" + *policyText + "\".");
        }
        presentation.orientationPolicy = *policy;
    }
    if (const JSONValue* automatic = reader.optionalValue(kAutomaticOrientation)) {
        presentation.automaticOrientation =
            decodeOrientation(*automatic, reader.pathFor(kAutomaticOrientation));
    }
    if (const JSONValue* media = reader.optionalValue(kMedia)) {
        presentation.media = SceneBackgroundMediaSettings::fromJSON(*media, reader.pathFor(kMedia));
    }
    if (const JSONValue* trim = reader.optionalValue(kVideoTrim)) {
        presentation.videoTrim = SceneVideoTrimRange::fromJSON(*trim, reader.pathFor(kVideoTrim));
    }
    // The screen rules are not applied to this number, so code that needs a volume from 0 to 1 has
    // to call the validator itself.
    presentation.videoAudioVolume = reader.optionalNumber(kVideoAudioVolume).value_or(1.0);
    if (std::optional<JSONRecordReader> extensions = reader.optionalObject(kExtensionFieldsKey)) {
        presentation.extensionFields = extensions->members();
    }
    return presentation;
}

// Leaves unset optionals out, unlike storageValue, which writes them as null.
JSONValue SceneDeviceScreenPresentation::toJSON() const {
    JSONObject object{{kOrientation, std::string(toString(orientation))},
                      {kOrientationPolicy, std::string(toString(orientationPolicy))},
                      {kVideoAudioVolume, videoAudioVolume},
                      {std::string(kExtensionFieldsKey), extensionFields}};
    if (automaticOrientation) {
        object.set(kAutomaticOrientation, std::string(toString(*automaticOrientation)));
    }
    if (media) {
        object.set(kMedia, media->toJSON());
    }
    if (videoTrim) {
        object.set(kVideoTrim, videoTrim->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
