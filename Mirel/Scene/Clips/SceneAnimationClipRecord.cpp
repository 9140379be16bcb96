/*
 * Turns one stored clip entry into a record that keeps the raw JSON and, for a recognised kind and
 * version, adds one typed clip parsed from it. Both factories go through the constructor, which
 * fills one cache at most, so the accessors can simply take the first one they find. An
 * unrecognised entry leaves the caches null, whereas a recognised entry that cannot be read throws
 * and yields no record. The members are public and nothing here refreshes a cache, so code that
 * replaces rawValue must replace the typed clip with it.
 */
#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/SceneAnimationClipJSONBridge.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"

namespace mirel::scene {

namespace {

// Null equals only null. The pointer test comes first because copied records share their clips,
// which spares a comparison of all members.
template <typename Clip>
bool sameCache(const std::shared_ptr<const Clip>& lhs, const std::shared_ptr<const Clip>& rhs) {
    if (lhs == nullptr || rhs == nullptr) {
        return lhs == rhs;
    }
    return lhs == rhs || *lhs == *rhs;
}

// A decoding failure from fromJSON passes straight through to whoever builds the record, with the
// path available to say where the entry was.
template <typename Clip>
std::shared_ptr<const Clip> readClip(const JSONValue& value, const JSONCodingPath& path) {
    return std::make_shared<const Clip>(Clip::fromJSON(value, path));
}

}  // namespace

SceneAnimationClipRecord::SceneAnimationClipRecord(JSONValue value, const JSONCodingPath& path)
    : rawValue(std::move(value)) {
    // The body has to read rawValue, since the parameter has already been moved from.
    const JSONObject* object = rawValue.object();
    if (object == nullptr) {
        return;
    }
    const JSONValue* kindValue = object->find("kind");
    const JSONValue* versionValue = object->find("schemaVersion");
    const std::string* kind = kindValue ? kindValue->string() : nullptr;
    // Any version other than 1 leaves the entry opaque, even when its kind is known.
    const bool isVersion1 = versionValue && versionValue->doubleValue() == 1.0;
    if (kind == nullptr || !isVersion1) {
        return;
    }
    if (*kind == SceneCameraAnimationClip::kKind) {
        const auto motionVersion = SceneAnimationClipJSONBridge::motionSchemaVersion(rawValue);
        // A motion version of 4 makes the whole clip opaque, so it is kept as stored instead of
        // failing to decode. A missing version is not caught here and goes on to the typed read,
        // which requires one. The negated range also counts NaN as outside.
        if (motionVersion && !(*motionVersion >= 1 && *motionVersion <= 3)) {
            return;
        }
        cachedCameraClip = readClip<SceneCameraAnimationClip>(rawValue, path);
    } else if (*kind == SceneDeviceTransformAnimationClip::kKind) {
        cachedDeviceTransformClip = readClip<SceneDeviceTransformAnimationClip>(rawValue, path);
    } else if (*kind == SceneDeviceArticulationAnimationClip::kKind) {
        cachedDeviceArticulationClip =
            readClip<SceneDeviceArticulationAnimationClip>(rawValue, path);
    } else if (*kind == SceneDeviceScreenScrollAnimationClip::kKind) {
        cachedDeviceScreenScrollClip =
            readClip<SceneDeviceScreenScrollAnimationClip>(rawValue, path);
    }
}

SceneAnimationClipRecord SceneAnimationClipRecord::fromRawValue(const JSONValue& rawValue,
                                                                const JSONCodingPath& path) {
    return SceneAnimationClipRecord(rawValue, path);
}

SceneAnimationClipRecord SceneAnimationClipRecord::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    return SceneAnimationClipRecord(value, path);
}

bool SceneAnimationClipRecord::isOpaque() const {
    return !cachedCameraClip && !cachedDeviceTransformClip && !cachedDeviceArticulationClip &&
           !cachedDeviceScreenScrollClip;
}

// Returns a copy of the string, which the caller may keep after the record is gone.
std::optional<std::string> SceneAnimationClipRecord::typedClipID() const {
    if (cachedCameraClip) {
        return cachedCameraClip->id;
    }
    if (cachedDeviceTransformClip) {
        return cachedDeviceTransformClip->id;
    }
    if (cachedDeviceArticulationClip) {
        return cachedDeviceArticulationClip->id;
    }
    if (cachedDeviceScreenScrollClip) {
        return cachedDeviceScreenScrollClip->id;
    }
    return std::nullopt;
}

// Points into the shared clip and copies nothing, which suits loops over every record such as the
// uniqueness check. Replacing the cache can leave the pointer dangling.
const std::string* SceneAnimationClipRecord::typedClipIdentifier() const {
    if (cachedCameraClip) {
        return &cachedCameraClip->id;
    }
    if (cachedDeviceTransformClip) {
        return &cachedDeviceTransformClip->id;
    }
    if (cachedDeviceArticulationClip) {
        return &cachedDeviceArticulationClip->id;
    }
    if (cachedDeviceScreenScrollClip) {
        return &cachedDeviceScreenScrollClip->id;
    }
    return nullptr;
}

// Camera clips name this member differently from the three device kinds, so callers that compare
// ends across kinds, such as the timeline duration check, go through here.
std::optional<double> SceneAnimationClipRecord::typedClipEndTime() const {
    if (cachedCameraClip) {
        return cachedCameraClip->endTime;
    }
    if (cachedDeviceTransformClip) {
        return cachedDeviceTransformClip->endTimeSeconds;
    }
    if (cachedDeviceArticulationClip) {
        return cachedDeviceArticulationClip->endTimeSeconds;
    }
    if (cachedDeviceScreenScrollClip) {
        return cachedDeviceScreenScrollClip->endTimeSeconds;
    }
    return std::nullopt;
}

// cameraClipSource is left out, so records that differ only in it are equal. The hash uses
// rawValue alone, which agrees with this because equal records have equal raw values.
bool operator==(const SceneAnimationClipRecord& lhs, const SceneAnimationClipRecord& rhs) {
    return lhs.rawValue == rhs.rawValue && sameCache(lhs.cachedCameraClip, rhs.cachedCameraClip) &&
           sameCache(lhs.cachedDeviceTransformClip, rhs.cachedDeviceTransformClip) &&
           sameCache(lhs.cachedDeviceArticulationClip, rhs.cachedDeviceArticulationClip) &&
           sameCache(lhs.cachedDeviceScreenScrollClip, rhs.cachedDeviceScreenScrollClip);
}

}  // namespace mirel::scene
